// The report page: the bytes become run facts and scans (every double as its
// raw bits, so NaN, infinities and the largest values come up), the page is
// built, and it must be well-formed XML whose picture coordinates are finite
// numbers, with a bounded number of axis ticks.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "report/qc_report.h"

namespace {

// Hands the fuzz input out piece by piece. Reads past the end give zeros instead of failing, so an
// input of any length, even an empty one, builds a whole set of facts.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  template <typename T>
  T next() {
    T value{};
    // The inner min keeps the subtraction from wrapping once at_ has passed the end. With 3 bytes
    // left, a double gets those 3 and zeros for the rest; at_ still moves by 8, so empty() turns
    // true.
    const std::size_t n = std::min(sizeof(T), size_ - std::min(at_, size_));
    std::memcpy(&value, data_ + at_, n);
    at_ += sizeof(T);
    return value;
  }
  std::string text() {
    // The length byte is taken modulo 48, so 50 asks for 2 characters; the text ends early when
    // the input does.
    const std::size_t n = next<std::uint8_t>() % 48;
    std::string out;
    for (std::size_t i = 0; i < n && !empty(); ++i) out += static_cast<char>(next<std::uint8_t>());
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Letters and blanks are skipped, and whatever else stands in the text must start a finite number.
// "M10 20L30 5" passes; a comma fails, and so does "1e999", which from_chars reports as out of
// range.
bool finiteNumbers(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (*p == ' ' || std::isalpha(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    double v = 0;
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    p = r.ptr;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon::report;
  Bytes in(data, size);
  RunFacts facts;
  facts.file = in.text();
  facts.instrumentModel = in.text();
  facts.instrumentSerial = in.text();
  facts.creationDate = in.next<double>();
  facts.minPeaks = in.next<std::uint16_t>();
  facts.dropReasons = {in.text(), in.text(), in.text()};
  facts.notices = {in.text()};
  Aggregator aggregator;
  // A scan uses 47 bytes, so the cap is reached at about 940 kB. A last scan cut short is filled
  // with zeros.
  for (int scans = 0; !in.empty() && scans < 20000; ++scans) {
    Scan scan;
    scan.kind = static_cast<quillon::ScanKind>(in.next<std::uint8_t>() % 10);  // numbers of no kind too
    scan.rt = in.next<double>();
    scan.totalIonCurrent = in.next<double>();
    scan.basePeakIntensity = in.next<double>();
    scan.precursorMz = in.next<double>();
    scan.charge = in.next<std::int8_t>();
    scan.injectionTime = in.next<double>();
    scan.peaks = in.next<std::int32_t>();
    const auto fate = in.next<std::uint8_t>();
    scan.fate = static_cast<Scan::Fate>(fate % 3);
    // One byte sets two fields: 13 gives fate 13 % 3 = 1 and reason (13 >> 2) % 3 = 0.
    scan.dropReason = (fate >> 2) % 3;
    aggregator.add(scan);
  }
  const std::string html = pageHtml(aggregator, facts);
  pugi::xml_document page;
  if (page.load_string(html.c_str()).status != pugi::status_ok) __builtin_trap();
  for (const pugi::xpath_node& svg : page.select_nodes("//*[local-name()='svg']")) {
    // The ticks are counted for one picture at a time, not over the page.
    if (svg.node().select_nodes(".//*[@class='tick']").size() > 64) __builtin_trap();
    for (const pugi::xpath_node& n : svg.node().select_nodes(".//*")) {
      for (const pugi::xml_attribute& a : n.node().attributes()) {
        const std::string_view name = a.name();
        const bool coordinate = name == "d" || name == "x" || name == "y" || name == "x1" || name == "x2" ||
                                name == "y1" || name == "y2" || name == "width" || name == "height";
        if (coordinate && !finiteNumbers(a.value())) __builtin_trap();
      }
    }
  }
  return 0;
}
