#include "raw/thermo/scan_event.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace quillon::thermo {
namespace {

// Preamble bytes whose meaning is known.
constexpr int kPolarity = 4;
constexpr int kDataMode = 5;
constexpr int kMsOrder = 6;
constexpr int kScanType = 7;
constexpr int kDependent = 10;
constexpr int kIonization = 11;
constexpr int kWideband = 32;
constexpr int kAnalyzer = 40;
constexpr int kSupplemental = 120;

// Flag bytes: 1 = token on, 0 = off, 2 = not applicable.
constexpr std::uint8_t kFlagOn = 1;

std::size_t reactionSize(std::uint32_t version) { return version >= 66 ? 56 : 32; }

void readReactions(Cursor& cur, std::uint32_t version, ScanEvent& event) {
  const std::uint32_t n = cur.count(reactionSize(version), "reaction");
  event.reactions.resize(n);
  for (auto& r : event.reactions) {
    r.precursorMz = cur.f64();
    r.width = cur.f64();
    r.energy = cur.f64();
    r.wordA = cur.u32();
    r.wordB = cur.u32();
    if (version >= 66) cur.skip(24);
  }
}

void readTail(Cursor& cur, std::uint32_t version) {
  if (version >= 66) cur.skip(std::uint64_t(cur.count(8, "event tail value")) * 8);
  cur.skip(8);
}

// The line being composed, and the codes it had to show in stand-in form.
struct Line {
  std::string text;
  std::vector<UnverifiedCode>& unverified;

  void word(std::string_view w) {
    if (w.empty()) return;
    if (!text.empty()) text += ' ';
    text += w;
  }
  // Reports `what` (once per line), written as `shown`.
  void note(std::string what, const std::string& shown) {
    if (std::none_of(unverified.begin(), unverified.end(),
                     [&](const UnverifiedCode& u) { return u.what == what; }))
      unverified.push_back({std::move(what), shown});
  }
  // "<prefix><code>", a form no real token has.
  std::string standIn(const char* what, const char* prefix, int code) {
    std::string shown = prefix + std::to_string(code);
    note(std::string(what) + " code " + std::to_string(code), shown);
    return shown;
  }
};

void appendAnalyzer(Line& line, std::uint8_t code) {
  switch (code) {
    case 0:
      return line.word("ITMS");
    case 4:
      return line.word("FTMS");
    case 6:
      return;  // triple quadrupoles print no analyzer
    case 7:
      return line.word("ASTMS");
    default:
      return line.word(line.standIn("analyzer", "analyzer", code));
  }
}

void appendIonization(Line& line, std::uint8_t code) {
  switch (code) {
    case 3:
      return line.word("ESI");
    case 5:
      return line.word("NSI");
    default:
      return line.word(line.standIn("ionization", "ionization", code));
  }
}

void appendScanType(Line& line, std::uint8_t code) {
  switch (code) {
    case 0:
      return line.word("Full");
    case 3:
      return line.word("SRM");
    case 6:
      return line.word("Q1MS");
    default:
      return line.word(line.standIn("scan type", "scantype", code));
  }
}

// to_chars rounds as the C library's "%.*f" does, but never writes the
// locale's decimal comma (the dialog runs under the user's locale).
void appendFixed(std::string& out, double v, int decimals) {
  char buf[400];
  const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  out.append(buf, result.ec == std::errc() ? result.ptr : buf);
}

// Activation codes (word A >> 1) with a verified token; others print as
// "act<code>:" before the energy, a form no real activation uses, so the scan keeps
// its "@" (and classifies by it) but no activation is claimed.
void appendActivation(Line& line, const Reaction& r) {
  const std::uint32_t code = r.wordA >> 1;
  if (code == 6) return;  // "any": triple-quadrupole reactions print the precursor alone
  std::string& out = line.text;
  out += '@';
  switch (code) {
    case 0:
      out += "cid";
      break;
    case 4:
      out += "etd";
      break;
    case 5:
      out += "hcd";
      break;
    default:
      out += line.standIn("activation", "act", int(code)) + ":";
      break;
  }
  appendFixed(out, r.energy, 2);
}

// The MS order, a signed byte: n >= 1 prints "ms"/"msN", -1 a parent-ion scan
// ("pr"), -2 a neutral-loss scan ("cnl"). Returns whether the event's reactions
// belong on the line (MS1 pseudo-reactions do not).
bool appendMsOrder(Line& line, int order, std::uint8_t scanType) {
  if (order == -1 || order == -2) {
    line.word(order == -1 ? "pr" : "cnl");
    return true;
  }
  if (order < 1) {
    line.word(line.standIn("MS order", "msorder", order));
    return true;
  }
  if (scanType != 6) line.word(order == 1 ? "ms" : "ms" + std::to_string(order));  // Q1MS has no ms token
  return order >= 2;
}

void appendRanges(std::string& out, const ScanEvent& e, int decimals) {
  if (e.ranges.empty()) return;
  out += " [";
  for (std::size_t i = 0; i < e.ranges.size(); ++i) {
    if (i) out += ", ";
    appendFixed(out, e.ranges[i].low, decimals);
    out += '-';
    appendFixed(out, e.ranges[i].high, decimals);
  }
  out += ']';
}

void appendFlags(Line& line, const ScanEvent& e, std::uint32_t version) {
  if (e.preamble[kDependent] == kFlagOn) line.word("d");
  if (version >= 66 && e.preamble[kWideband] == kFlagOn) line.word("w");
  if (e.preambleSize > kSupplemental && e.preamble[kSupplemental] == kFlagOn) {
    // Before version 66 the byte was 0 in every file seen; its meaning there is unknown.
    if (version < 66) line.note("supplemental-activation flag before version 66", "sa");
    line.word("sa");
  }
}

}  // namespace

std::size_t eventPreambleSize(std::uint32_t version) {
  if (version < 62) return 80;
  if (version == 62) return 120;
  return version < 66 ? 128 : 136;
}

// Supplemental activations (EThcD, ETciD) repeat their stage's precursor after
// it, so the last reaction is always the last stage's.
double lastStagePrecursorMz(const ScanEvent& e) {
  const int order = static_cast<std::int8_t>(e.preamble[kMsOrder]);
  return order >= 2 && !e.reactions.empty() ? e.reactions.back().precursorMz : 0.0;
}

void readScanEvent(Cursor& cur, std::uint32_t version, ScanEvent& event) {
  event.preambleSize = eventPreambleSize(version);
  const unsigned char* p = cur.take(event.preambleSize);
  std::copy(p, p + event.preambleSize, event.preamble.begin());
  readReactions(cur, version, event);
  const std::uint32_t ranges = cur.count(16, "mass range");
  event.ranges.resize(ranges);
  for (auto& r : event.ranges) {
    r.low = cur.f64();
    r.high = cur.f64();
  }
  const std::uint32_t coefficients = cur.count(8, "conversion coefficient");
  event.coefficients.resize(coefficients);
  for (auto& c : event.coefficients) c = cur.f64();
  readTail(cur, version);
}

std::string composeFilterLine(const ScanEvent& e, std::uint32_t version, const FilterSettings& settings,
                              std::vector<UnverifiedCode>& unverified) {
  unverified.clear();
  const auto& b = e.preamble;
  Line line{{}, unverified};
  appendAnalyzer(line, b[kAnalyzer]);
  line.word(b[kPolarity] == 1   ? "+"
            : b[kPolarity] == 0 ? "-"
                                : line.standIn("polarity", "polarity", b[kPolarity]));
  line.word(b[kDataMode] == 1   ? "p"
            : b[kDataMode] == 0 ? "c"
                                : line.standIn("data mode", "mode", b[kDataMode]));
  appendIonization(line, b[kIonization]);
  if (settings.compensationVoltage) {
    line.word("cv=");
    appendFixed(line.text, *settings.compensationVoltage, 2);
  }
  appendFlags(line, e, version);
  appendScanType(line, b[kScanType]);
  if (appendMsOrder(line, static_cast<std::int8_t>(b[kMsOrder]), b[kScanType])) {
    for (const auto& r : e.reactions) {
      line.text += ' ';
      appendFixed(line.text, r.precursorMz, settings.decimals);
      appendActivation(line, r);
    }
  }
  appendRanges(line.text, e, settings.decimals);
  return std::move(line.text);
}

}  // namespace quillon::thermo
