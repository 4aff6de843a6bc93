/*
 * Builds a filter line from scan metadata in a fixed order: analyzer, polarity, mode, ionization,
 * then the scan body with its precursors and range. Missing leading parts are dropped together
 * with their blank. completeEarlierStages has to run before composeFilterLine when an MSn scan
 * lists too few precursors, as the composer prints just what the list holds.
 */
#include "raw/filter_compose.h"

#include <algorithm>
#include <charconv>

namespace quillon::raw {
namespace {

void appendToken(std::string& out, std::string_view token) {
  if (token.empty()) return;
  if (!out.empty()) out += ' ';
  out += token;
}

void appendPrecursors(std::string& out, const std::vector<PrecursorDescription>& precursors) {
  for (const PrecursorDescription& p : precursors) {
    out += ' ';
    if (!p.known) {
      out += '@';
      continue;
    }
    appendFixed2(out, p.mz);
    out += '@';
    out += p.activation;
    if (p.hasEnergy) appendFixed2(out, p.energy);
  }
}

}  // namespace

void appendFixed2(std::string& out, double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  // A number too long for the 64 characters is left out, and the string stays unchanged.
  if (ec == std::errc()) out.append(text, end);
}

bool lacksEarlierStages(const ScanDescription& scan) {
  // False when no precursor is listed; composeFilterLine then writes a bare "ms3".
  return scan.msLevel > 2 && !scan.precursors.empty() &&
         scan.precursors.size() < static_cast<std::size_t>(scan.msLevel - 1);
}

void completeEarlierStages(ScanDescription& scan, const std::vector<PrecursorDescription>& parents) {
  if (!lacksEarlierStages(scan)) return;
  const std::size_t missing = static_cast<std::size_t>(scan.msLevel - 1) - scan.precursors.size();
  std::vector<PrecursorDescription> earlier(missing);
  for (PrecursorDescription& p : earlier) p.known = false;
  const std::size_t taken = std::min(missing, parents.size());
  // Aligned at the end, where the stages nearest the scan belong: for level 4 with one precursor
  // listed and one parent stage, missing is 2 and the list becomes unknown, parent, listed.
  std::copy(parents.end() - static_cast<std::ptrdiff_t>(taken), parents.end(),
            earlier.end() - static_cast<std::ptrdiff_t>(taken));
  scan.precursors.insert(scan.precursors.begin(), earlier.begin(), earlier.end());
}

std::string composeFilterLine(const ScanDescription& scan) {
  std::string line = scan.analyzer;
  if (scan.polarity) appendToken(line, std::string(1, scan.polarity));
  if (scan.mode) appendToken(line, std::string(1, scan.mode));
  appendToken(line, scan.ionization);
  std::string body;
  // The flags win over msLevel, and srm over zoom.
  if (scan.srm) {
    body = "SRM ms2";
    appendPrecursors(body, scan.precursors);
  } else if (scan.zoom) {
    body = "Z ms";
  } else if (scan.msLevel == 1) {
    body = "Full ms";
  } else if (scan.msLevel > 1 && scan.precursors.empty()) {
    // Without "@" a "Full ms2" line would classify as a full MS1 scan.
    body = "ms" + std::to_string(scan.msLevel);
  } else if (scan.msLevel > 1) {
    body = "Full ms" + std::to_string(scan.msLevel);
    appendPrecursors(body, scan.precursors);
  }
  // An unknown level without a flag yields no body, and the range is then dropped as well.
  if (body.empty()) return line;
  if (scan.hasRange) {
    body += " [";
    appendFixed2(body, scan.low);
    body += '-';
    appendFixed2(body, scan.high);
    body += ']';
  }
  appendToken(line, body);
  return line;
}

}  // namespace quillon::raw
