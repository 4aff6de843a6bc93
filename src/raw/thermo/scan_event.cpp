#include "raw/thermo/scan_event.h"

#include <charconv>
#include <cstdio>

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

[[noreturn]] void refuse(const Context& ctx, int scan, const std::string& what) {
  fail(ReaderError::Unsupported, ctx, scan, what + " has no known filter-line form");
}

const char* analyzerToken(std::uint8_t code, const Context& ctx, int scan) {
  switch (code) {
    case 0:
      return "ITMS";
    case 4:
      return "FTMS";
    case 6:
      return "";  // triple quadrupoles print no analyzer
    default:
      refuse(ctx, scan, "analyzer code " + std::to_string(code));
  }
}

const char* ionizationToken(std::uint8_t code, const Context& ctx, int scan) {
  switch (code) {
    case 3:
      return "ESI";
    case 5:
      return "NSI";
    default:
      refuse(ctx, scan, "ionization code " + std::to_string(code));
  }
}

const char* scanTypeToken(std::uint8_t code, const Context& ctx, int scan) {
  switch (code) {
    case 0:
      return "Full";
    case 3:
      return "SRM";
    case 6:
      return "Q1MS";
    default:
      refuse(ctx, scan, "scan type code " + std::to_string(code));
  }
}

// to_chars rounds as the C library's "%.*f" does, but never writes the
// locale's decimal comma (the dialog runs under the user's locale).
void appendFixed(std::string& out, double v, int decimals) {
  char buf[400];
  const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  out.append(buf, result.ec == std::errc() ? result.ptr : buf);
}

void appendToken(std::string& out, const char* token) {
  if (*token == '\0') return;
  if (!out.empty()) out += ' ';
  out += token;
}

// Activation codes (word A >> 1) with a verified token; others print as
// "act<code>:" before the energy, a form no real activation uses, so the scan keeps
// its "@" (and classifies by it) but no activation is claimed.
void appendActivation(std::string& out, const Reaction& r) {
  const std::uint32_t code = r.wordA >> 1;
  if (code == 6) return;  // "any": triple-quadrupole reactions print the precursor alone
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
      out += "act" + std::to_string(code) + ":";
      break;
  }
  appendFixed(out, r.energy, 2);
}

void appendMsOrder(std::string& out, const ScanEvent& e, std::uint8_t scanType, const Context& ctx,
                   int scan) {
  const int order = static_cast<std::int8_t>(e.preamble[kMsOrder]);
  if (order < 1) refuse(ctx, scan, "MS order " + std::to_string(order));
  if (scanType == 6) return;  // Q1MS carries no ms token
  out += order == 1 ? " ms" : " ms" + std::to_string(order);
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

void appendFlags(std::string& out, const ScanEvent& e, std::uint32_t version, const Context& ctx, int scan) {
  if (e.preamble[kDependent] == kFlagOn) out += " d";
  if (version >= 66 && e.preamble[kWideband] == kFlagOn) out += " w";
  if (e.preambleSize > kSupplemental && e.preamble[kSupplemental] == kFlagOn) {
    if (version < 66) refuse(ctx, scan, "supplemental-activation flag before version 66");
    out += " sa";
  }
}

}  // namespace

std::size_t eventPreambleSize(std::uint32_t version) {
  if (version < 62) return 80;
  if (version == 62) return 120;
  return version < 66 ? 128 : 136;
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

std::string composeFilterLine(const ScanEvent& e, std::uint32_t version, int decimals, const Context& ctx,
                              int scan) {
  const auto& b = e.preamble;
  std::string out = analyzerToken(b[kAnalyzer], ctx, scan);
  if (b[kPolarity] > 1) refuse(ctx, scan, "polarity code " + std::to_string(b[kPolarity]));
  appendToken(out, b[kPolarity] == 1 ? "+" : "-");
  if (b[kDataMode] > 1) refuse(ctx, scan, "data mode code " + std::to_string(b[kDataMode]));
  out += b[kDataMode] == 1 ? " p" : " c";
  out += ' ';
  out += ionizationToken(b[kIonization], ctx, scan);
  appendFlags(out, e, version, ctx, scan);
  out += ' ';
  out += scanTypeToken(b[kScanType], ctx, scan);
  appendMsOrder(out, e, b[kScanType], ctx, scan);
  if (static_cast<std::int8_t>(b[kMsOrder]) >= 2) {  // MS1 pseudo-reactions are not printed
    for (const auto& r : e.reactions) {
      out += ' ';
      appendFixed(out, r.precursorMz, decimals);
      appendActivation(out, r);
    }
  }
  appendRanges(out, e, decimals);
  return out;
}

}  // namespace quillon::thermo
