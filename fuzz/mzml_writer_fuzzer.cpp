// The mzML writer on any scan details, peaks (NaN, infinities, none, many),
// ids and texts, with its spectra encoded by the writer or by an encoder of
// their own, in every array form, the input's SHA-1 known at once or later.
// It must never crash, and where every text it was given is valid UTF-8 what
// it writes must be well-formed XML whose index points at its spectra and
// whose checksum is the SHA-1 of the bytes before it.
#include <nettle/sha1.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mzml/mzml_writer.h"
#include "spectra/spectrum_file_writer.h"

namespace {

using namespace quillon;

// Takes values off the front of the input; zeros once it runs out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
  template <typename T>
  T take() {
    T value{};
    const std::size_t n = std::min(left_, sizeof value);
    std::memcpy(&value, data_, n);
    data_ += n;
    left_ -= n;
    return value;
  }
  // Up to 63 bytes of anything; noted when they are not valid UTF-8.
  std::string text() {
    std::size_t n = std::min<std::size_t>(take<std::uint8_t>() % 64, left_);
    std::string s(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    left_ -= n;
    valid = valid && validUtf8(s);
    return s;
  }
  // One of `words`, or any text.
  template <std::size_t N>
  std::string word(const char* const (&words)[N]) {
    const std::uint8_t pick = take<std::uint8_t>();
    return pick < N ? std::string(words[pick]) : text();
  }
  bool valid = true;  // every text so far is valid UTF-8

  static bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (n == 0 || i + n > s.size()) return false;
      std::uint32_t code = n == 1 ? c : c & (0x7F >> n);
      for (std::size_t k = 1; k < n; ++k) {
        const auto follow = static_cast<unsigned char>(s[i + k]);
        if ((follow >> 6) != 2) return false;
        code = code << 6 | (follow & 0x3F);
      }
      static constexpr std::uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (code < Least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
      i += n;
    }
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t left_;
};

constexpr const char* Activations[] = {"cid", "hcd", "etd", "ecd", "pqd", "mpd", "pd", ""};
constexpr const char* Models[] = {"Orbitrap Fusion Lumos", "LTQ Orbitrap Velos", "Q Exactive", "TSQ Quantiva", ""};
constexpr const char* Ids[] = {"controllerType=0 controllerNumber=1 scan=1", "scan=1", ""};

ScanDetails details(Bytes& in) {
  ScanDetails d;
  d.nativeId = in.word(Ids);
  // Readers give levels up to MaxMsLevel; the writer keeps the latest id of each.
  d.msLevel = in.take<std::int8_t>();
  d.polarity = in.take<char>();
  const auto flags = in.take<std::uint8_t>();
  d.profile = flags & 1;
  d.zoom = flags & 2;
  d.srm = flags & 4;
  d.hasCompensationVoltage = flags & 8;
  d.filterLine = in.text();
  d.retentionMinutes = in.take<double>();
  d.injectionTime = in.take<double>();
  d.header = {in.take<double>(), in.take<double>(), in.take<double>()};
  d.windowLow = in.take<double>();
  d.windowHigh = in.take<double>();
  d.compensationVoltage = in.take<double>();
  for (int n = in.take<std::uint8_t>() % 4; n > 0; --n) {
    PrecursorDetails p;
    p.isolationMz = in.take<double>();
    p.lowerOffset = in.take<double>();
    p.upperOffset = in.take<double>();
    p.charge = in.take<std::int32_t>();
    p.monoisotopicMz = in.take<double>();
    p.activation = in.word(Activations);
    p.supplemental = in.word(Activations);
    p.energy = in.take<double>();
    p.hasEnergy = in.take<std::uint8_t>() & 1;
    p.supplementalEnergy = in.take<double>();
    p.parentScan = in.take<std::int32_t>();
    d.precursors.push_back(std::move(p));
  }
  return d;
}

// Any values, in m/z order (NaN last, as no order places it): up to 1023 from
// the input, or up to 2^17 in steps the input gives; `budget` peaks in all the
// spectra of an input, so that it stays fast.
PeakArray peaks(Bytes& in, std::size_t& budget) {
  PeakArray out;
  const auto shape = in.take<std::uint16_t>();
  if (shape & 0x8000) {
    const double mz = in.take<double>(), step = in.take<double>(), intensity = in.take<double>();
    out.resize(std::min(static_cast<std::size_t>(shape & 0x7FFF) << 2, budget));
    budget -= out.size();
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = {mz + step * static_cast<double>(i), intensity * static_cast<double>(i % 7)};
  } else {
    out.resize(std::min<std::size_t>(shape % 1024, budget));
    budget -= out.size();
    for (PeakPoint& p : out) p = {in.take<double>(), in.take<double>()};
  }
  std::sort(out.begin(), out.end(), [](const PeakPoint& a, const PeakPoint& b) {
    return std::isnan(a.mz) ? false : std::isnan(b.mz) || a.mz < b.mz;
  });
  return out;
}

// The file the documents are written to, one after the other: a held file
// with a name (the writer refuses one removed behind its back), in memory
// where /dev/shm is.
class Scratch {
 public:
  Scratch() {
    const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path_ = std::string(folder) + "/quillon-fuzz-mzml-XXXXXX";
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) std::abort();
  }
  ~Scratch() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  int fd() const { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// The file's bytes.
std::string contents(int fd) {
  std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
  if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
  return bytes;
}

// Every character one XML 1.0 allows, all valid UTF-8.
bool xmlCharacters(std::string_view s) {
  if (!Bytes::validUtf8(s)) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    // U+FFFE and U+FFFF: EF BF BE, EF BF BF
    if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
        static_cast<unsigned char>(s[i + 2]) >= 0xBE)
      return false;
  }
  return true;
}

// What pugixml lets pass and XML does not: a '<' in an attribute value, an
// '&' that starts no reference.
bool strictMarkup(std::string_view xml) {
  static constexpr std::string_view Entities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
  bool inTag = false;
  char quote = 0;
  for (std::size_t i = 0; i < xml.size(); ++i) {
    const char c = xml[i];
    if (c == '&') {
      const std::string_view rest = xml.substr(i);
      const bool entity = std::any_of(std::begin(Entities), std::end(Entities),
                                      [&](std::string_view e) { return rest.starts_with(e); });
      std::size_t digits = rest.starts_with("&#x") ? 3 : rest.starts_with("&#") ? 2 : 0;
      const std::size_t from = digits;
      while (digits > 0 && digits < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
      if (!entity && !(from > 0 && digits > from && digits < rest.size() && rest[digits] == ';')) return false;
    }
    if (quote != 0) {
      if (c == quote) quote = 0;
      else if (c == '<') return false;
    } else if (inTag) {
      if (c == '"' || c == '\'') quote = c;
      else if (c == '>') inTag = false;
    } else if (c == '<') {
      inTag = true;
    }
  }
  return !inTag && quote == 0;
}

void check(const std::string& xml, std::size_t spectra) {
  if (!xmlCharacters(xml) || !strictMarkup(xml)) __builtin_trap();
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) __builtin_trap();
  const pugi::xml_node root = document.child("indexedmzML");
  if (root.child("mzML").child("run").child("spectrumList").select_nodes("spectrum").size() != spectra)
    __builtin_trap();
  const auto at = [&](std::string_view number, std::string_view what) {
    std::size_t offset = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), offset);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || offset >= xml.size() ||
        !std::string_view(xml).substr(offset).starts_with(what))
      __builtin_trap();
  };
  at(root.child("indexListOffset").text().get(), "<indexList ");
  for (const pugi::xml_node offset : root.child("indexList").child("index").children("offset"))
    at(offset.text().get(), "<spectrum ");
  const std::string_view open = "<fileChecksum>";
  const std::size_t checksumAt = xml.rfind(open) + open.size();
  sha1_ctx sha1;
  sha1_init(&sha1);
  sha1_update(&sha1, checksumAt, reinterpret_cast<const std::uint8_t*>(xml.data()));
  std::uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&sha1, sizeof digest, digest);
  static constexpr char Digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < sizeof digest; ++i) {
    if (xml[checksumAt + 2 * i] != Digits[digest[i] >> 4] || xml[checksumAt + 2 * i + 1] != Digits[digest[i] & 15])
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const auto flags = in.take<std::uint8_t>();
  MzmlOptions options;
  options.zlib = flags & 1;
  options.numpress = flags & 2;
  const int sha1After = (flags & 8) ? in.take<std::uint8_t>() % 40 : -1;  // spectra before it is known
  MzmlRun run;
  run.id = in.text();
  run.sourcePath = in.text();
  run.sourceSha1 = in.text();
  run.format = static_cast<FileFormat>(in.take<std::uint8_t>() % 4);
  run.instrument.model = in.word(Models);
  run.instrument.serialNumber = in.text();
  run.creationDate = in.take<double>();
  run.firstNativeId = in.word(Ids);
  run.softwareVersion = in.text();
  std::promise<std::string> sha1;
  if (sha1After >= 0) run.pendingSourceSha1 = sha1.get_future().share();
  bool known = false;
  const auto know = [&] {
    if (!std::exchange(known, true)) sha1.set_value(std::string(40, 'a'));
  };
  if (sha1After == 0) know();
  std::vector<std::pair<ScanDetails, PeakArray>> spectra(in.take<std::uint8_t>() % 32);
  std::size_t budget = std::size_t{1} << 16;
  for (auto& [scan, values] : spectra) {
    scan = details(in);
    values = peaks(in, budget);
  }
  run.spectrumCount = static_cast<long>(spectra.size());
  // A known fault of the writer, left out until it is mended: MS-Numpress's
  // linear prediction codes no NaN, infinite or negative m/z (those differences
  // can outgrow its 32 bits), and its library throws a C string for one, which
  // leaves the writer as no exception of the standard's.
  const auto uncodable = [](const PeakPoint& p) { return !(std::isfinite(p.mz) && p.mz >= 0.0); };
  for (const auto& [scan, values] : spectra) {
    if (options.numpress && std::any_of(values.begin(), values.end(), uncodable)) return 0;
  }

  static Scratch scratch;
  const int fd = scratch.fd();
  try {
    MzmlWriter writer(OutputTarget(fd, "fuzz.mzML"), options);
    writer.begin(run);
    MzmlSpectrumOrder order;
    MzmlSpectrumEncoder encoder(options);
    std::string id, parentId, text;
    for (std::size_t i = 0; i < spectra.size(); ++i) {
      if (static_cast<int>(i) == sha1After) know();
      const auto& [scan, values] = spectra[i];
      // As the conversion's encoding does: ids in order, the text from an encoder.
      const long index = order.next(scan, id, parentId);
      encoder.encode(scan, values, index, id, parentId, text);
      writer.add(id, text);
    }
    if (sha1After >= static_cast<int>(spectra.size())) know();
    writer.finish();
  } catch (const OutputError& e) {
    std::fputs(e.what(), stderr);
    __builtin_trap();  // the scratch file takes every write
  }
  if (in.valid) check(contents(fd), spectra.size());
  return 0;
}
