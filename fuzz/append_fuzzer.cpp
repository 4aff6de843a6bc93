// The writer as the conversion drives it: records of any values, in any form and
// with any decimals, created into a new file and appended to an existing file of
// any content, by name or through a held handle. Append adds exactly the encoded
// records to what the file held, create writes the header before them. Never a
// crash, only OutputError.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "spectra/spectrum_file_writer.h"

namespace {

// Takes values off the front of the input; zeros once it runs out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
  bool empty() const { return left_ == 0; }
  template <typename T>
  T take() {
    T value{};
    const std::size_t n = left_ < sizeof value ? left_ : sizeof value;
    std::memcpy(&value, data_, n);
    data_ += n;
    left_ -= n;
    return value;
  }
  std::string text(std::size_t n) {
    if (n > left_) n = left_;
    std::string s(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    left_ -= n;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t left_;
};

// Any precision a command line can give, within what formats in a few kilobytes
// a number: negative ones, the exact range and past it (padded with zeros).
std::int32_t decimals(Bytes& in) { return static_cast<std::int32_t>(in.take<std::uint8_t>()) * 5 - 40; }

quillon::Spectrum record(Bytes& in) {
  static constexpr quillon::ScanKind Kinds[] = {quillon::ScanKind::Ms1, quillon::ScanKind::Ms2,
                                                quillon::ScanKind::Ms3, quillon::ScanKind::Zs,
                                                quillon::ScanKind::Uzs, quillon::ScanKind::Srm,
                                                quillon::ScanKind::Skip};
  quillon::Spectrum s;
  s.scanKind = Kinds[in.take<std::uint8_t>() % std::size(Kinds)];
  s.firstScan = in.take<std::int32_t>();
  s.lastScan = in.take<std::int32_t>();
  s.precursorMz = in.take<double>();
  s.retentionTime = in.take<float>();
  s.basePeakIntensity = in.take<float>();
  s.basePeakMz = in.take<double>();
  s.conversionA = in.take<double>();
  s.conversionB = in.take<double>();
  s.totalIonCurrent = in.take<double>();
  s.ionInjectionTime = in.take<float>();
  for (int z = in.take<std::uint8_t>() % 4; z > 0; --z)
    s.chargeStates.push_back({in.take<std::int32_t>(), in.take<double>()});
  for (int p = in.take<std::uint8_t>(); p > 0 && !in.empty(); --p)
    s.peaks.push_back({in.take<double>(), in.take<float>()});
  return s;
}

std::string contents(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const auto how = in.take<std::uint8_t>();
  quillon::SpectrumForm form;
  form.text = how % 3 == 0;
  form.compressed = how % 3 == 2;
  form.firstWord = how / 3 % 5;
  form.mzDecimals = decimals(in);
  form.intensityDecimals = decimals(in);
  form.precursorDecimals = decimals(in);
  const bool held = (how & 0x80) != 0;
  const std::string existing = in.text(in.take<std::uint8_t>());
  quillon::SpectrumCollection records;
  records.addHeaderLine(in.text(in.take<std::uint8_t>() % 128).c_str());
  while (!in.empty()) records.addSpectrum(record(in));

  std::vector<char> encoded;
  quillon::PeakScratch scratch;
  quillon::SpectrumFileWriter::encodeRecords(form, records.spectra(), encoded, scratch);
  const std::string bytes(encoded.begin(), encoded.end());

  std::string name = "/tmp/quillon-append-fuzz-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return 0;
  const bool whole = ::write(fd, existing.data(), existing.size()) == static_cast<ssize_t>(existing.size());
  quillon::SpectrumFileWriter writer;
  try {
    if (whole) {
      writer.append(held ? quillon::OutputTarget(fd, name) : quillon::OutputTarget(name), form, records);
      if (contents(name) != existing + bytes) std::abort();
      writer.create(held ? quillon::OutputTarget(fd, name) : quillon::OutputTarget(name), form, records);
      const std::string created = contents(name);
      if (created.size() < bytes.size() || created.compare(created.size() - bytes.size(), bytes.size(), bytes) != 0)
        std::abort();
      const std::size_t header = created.size() - bytes.size();
      if (!form.text && header != 8 + quillon::RunHeaderSlots * quillon::RunHeaderSlotSize) std::abort();
    }
  } catch (const quillon::OutputError&) {
  }
  ::close(fd);
  ::unlink(name.c_str());
  return 0;
}
