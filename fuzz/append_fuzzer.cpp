// Format detection and append: the writer meets an existing file of any
// content under one of the output names, recognises it or says it cannot, and
// appends a record to what it recognised. Never a crash, only OutputError.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "spectra/spectrum_file_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const Suffixes[] = {".ms1", ".ms2", ".bms1", ".cms1", ".bms2", ".cms2", ".psm", ".zs", ".txt"};
  if (size == 0) return 0;
  const std::string suffix = Suffixes[data[0] % (sizeof Suffixes / sizeof *Suffixes)];
  std::string name = "/tmp/quillon-append-fuzz-XXXXXX" + suffix;
  const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return 0;
  const bool whole = ::write(fd, data + 1, size - 1) == static_cast<ssize_t>(size - 1);
  ::close(fd);
  if (whole) {
    quillon::MessageLog messages;
    quillon::SpectrumFileWriter writer(messages);
    quillon::SpectrumCollection records;
    quillon::Spectrum s;
    s.setScanNumber(7, false);
    s.setScanNumber(7, true);
    s.setPrecursorMz(500.25);
    s.addChargeState(2, 999.49);
    s.addPeak(100.5, 12.0f);
    records.addSpectrum(s);
    quillon::detectFileFormat(name, messages);
    try {
      writer.appendFile(name, records);
    } catch (const quillon::OutputError&) {
    }
  }
  ::unlink(name.c_str());
  return 0;
}
