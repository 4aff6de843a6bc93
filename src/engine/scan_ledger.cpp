/*
 * Turns the count of what became of a file's scans into rows of text and into warnings. The rows
 * come from two places: the drops per spectrum kind and the window's count are gathered for
 * warnings only, while otherRows gives the remaining losses to the report as well. Ledgers can be
 * added together, and accounted tells how many scans have landed in some row. The settings supply
 * the limits and option names in the texts, so they should be the ones the scans were counted
 * under.
 */
#include "engine/scan_ledger.h"

#include <algorithm>
#include <numeric>

#include "engine/settings_table.h"

namespace quillon {
namespace {

using S = ConversionSettings;

// The start value 0L makes the running total a long; a plain 0 would add up in int.
long sum(const auto& counts) { return std::accumulate(counts.begin(), counts.end(), 0L); }

template <typename Array>
void addTo(Array& to, const Array& from) {
  // Both arrays have the same type and therefore the same size, so one bound serves for both.
  for (std::size_t i = 0; i < to.size(); ++i) to[i] += from[i];
}

// The rows counted per spectrum kind; with `dropped`, `outsideRetention` and
// `skipped` they are every row of the account.
constexpr std::array<long, OutputKindCount> ScanLedger::*KindRows[] = {
    &ScanLedger::written, &ScanLedger::keptUnwritten, &ScanLedger::notAsked};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The option that sets what a row counts, in brackets after its text; a window's two as low/high.
std::string byOption(std::string_view option) { return " (" + std::string(option) + ")"; }
std::string byOptions(std::string_view low, std::string_view high) {
  return " (" + std::string(low) + "/" + std::string(high) + ")";
}

// Every row but the written ones, with the dropped ones of each wanted kind.
std::vector<LedgerRow> allLossRows(const ScanLedger& ledger, const ConversionSettings& s) {
  std::vector<LedgerRow> rows;
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    for (int reason = 0; reason < DropReasonCount; ++reason) {
      const long count = ledger.dropped[kind][reason];
      if (count > 0)
        rows.push_back({count, std::string(OutputKinds[kind].name) + " scans dropped: " +
                                   dropReasonText(static_cast<DropReason>(reason), s)});
    }
  }
  if (ledger.outsideRetention > 0) rows.push_back(outsideRetentionRow(ledger.outsideRetention));
  for (LedgerRow& row : otherRows(ledger, s)) rows.push_back(std::move(row));
  // Largest loss first, as ledgerWarnings shows only the front of the list. Equal counts keep the
  // order they were added in, so the same ledger always gives the same text.
  std::stable_sort(rows.begin(), rows.end(), [](const LedgerRow& a, const LedgerRow& b) { return a.count > b.count; });
  return rows;
}

}  // namespace

std::string rowText(const LedgerRow& row) {
  // Only a text that opens with "scans " is put in the singular: a count of 1 with "scans dropped:
  // x" gives "1 scan dropped: x", the 5 characters of "scans" being replaced.
  const bool one = row.count == 1 && row.text.starts_with("scans ");
  return std::to_string(row.count) + " " + (one ? "scan" + row.text.substr(5) : row.text);
}

// Neither `read` nor `besides` is part of this total. A row added to KindRows is counted here and
// merged in add without further change; a count kept outside that table has to be added to both by
// hand.
long ScanLedger::accounted() const {
  long total = outsideRetention + sum(skipped);
  for (auto row : KindRows) total += sum(this->*row);
  for (const DropCounts& counts : dropped) total += sum(counts);
  return total;
}

void ScanLedger::add(const ScanLedger& other) {
  read += other.read;
  for (auto row : KindRows) addTo(this->*row, other.*row);
  for (int kind = 0; kind < OutputKindCount; ++kind) addTo(dropped[kind], other.dropped[kind]);
  outsideRetention += other.outsideRetention;
  addTo(skipped, other.skipped);
  addTo(besides, other.besides);
}

std::string dropReasonText(DropReason reason, const ConversionSettings& s) {
  switch (reason) {
    case DropFewPeaks:
      return "fewer than " + std::to_string(s.ms2MinPeaks) + " peaks" + byOption(optionName(&S::ms2MinPeaks));
    case DropNoCharge:
      // With limits of 600 and 3500 the text reads "no charge with (M+H)+ in 600-3500", followed
      // by the two options in brackets.
      return "no charge with (M+H)+ in " + std::to_string(s.ms2MinMH) + "-" + std::to_string(s.ms2MaxMH) +
             byOptions(optionName(&S::ms2MinMH), optionName(&S::ms2MaxMH));
    case DropChargeAbove5:
      return "precursor charge above 5" + byOption(optionName(&S::allowChargeAbove5));
    case DropAveragedEmpty:
      return "no averaged peak at or above " + std::to_string(s.intensityCutoff) +
             byOption(optionName(&S::intensityCutoff));
    // Not a reason but their number; it is listed so that the switch names every enumerator
    // without a default, and it yields an empty text.
    case DropReasonCount:
      break;
  }
  return {};
}

std::vector<LedgerRow> otherRows(const ScanLedger& ledger, const ConversionSettings& s) {
  std::vector<LedgerRow> rows;
  // The count is declared in the condition, so a zero makes no row; the rows below follow the same
  // rule.
  if (const long n = ledger.skipped[static_cast<int>(SkipReason::CustomFilter)])
    rows.push_back({n, "scans dropped: filter line without " + quoted(s.customFilterText) +
                           byOption(optionName(&S::customFilterText))});
  if (const long n = ledger.skipped[static_cast<int>(SkipReason::FilterText)])
    rows.push_back(
        {n, "scans dropped: filter line without " + quoted(s.filterText) + byOption(optionName(&S::filterText))});
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    if (const long n = ledger.notAsked[kind])
      rows.push_back({n, std::string("scans not asked for: ") + OutputKinds[kind].name +
                             byOption(OutputKinds[kind].option)});
  }
  for (int reason = 0; reason < SkipReasonCount; ++reason) {
    const char* name = SkipReasons[reason].scans;  // "": a filter text's work, not a kind
    if (*name != '\0' && ledger.skipped[reason] > 0)
      rows.push_back({ledger.skipped[reason], std::string("scans of no output kind: ") + name});
  }
  return rows;
}

// Makes a row for any count, zero included; allLossRows checks the count before asking.
LedgerRow outsideRetentionRow(long scans) {
  return {scans, "scans dropped: outside the retention-time window" +
                     byOptions(optionName(&S::rtMin), optionName(&S::rtMax))};
}

// Gives either one warning that nothing was kept or, for a file with kept spectra, a warning for
// each wanted kind that lost more than half its scans to a single reason.
std::vector<std::string> ledgerWarnings(const std::string& file, const ScanLedger& ledger,
                                        const ConversionSettings& s) {
  long kept = 0;
  bool anyKind = false;
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    if (!wanted(s, kind)) continue;
    anyKind = true;
    // Spectra kept but not written count too, so a run that writes none of them is not reported as
    // having lost everything.
    kept += ledger.written[kind] + ledger.keptUnwritten[kind];
  }
  if (!anyKind) return {};  // an MSMAT-only run writes no spectrum by design
  std::vector<std::string> warnings;
  if (ledger.read > 0 && kept == 0) {
    std::string text = file + ": no spectrum written of its " + std::to_string(ledger.read) + " scans read: ";
    const std::vector<LedgerRow> rows = allLossRows(ledger, s);
    // At most the three largest losses, joined by "; ", to keep the warning to one readable line.
    for (std::size_t i = 0; i < rows.size() && i < 3; ++i) text += (i ? "; " : "") + rowText(rows[i]);
    warnings.push_back(text);
    // The kinds are not looked at one by one after this, since their drops already took part in
    // the rows above.
    return warnings;
  }
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    if (!wanted(s, kind)) continue;
    // Scans of this kind that a filter text or the window removed are not in this sum, so the
    // share is taken of those that reached the keep-or-drop decision.
    const long scans = ledger.written[kind] + ledger.keptUnwritten[kind] + sum(ledger.dropped[kind]);
    for (int reason = 0; reason < DropReasonCount; ++reason) {
      const long count = ledger.dropped[kind][reason];
      // Strictly more than half: of 60 scans, 30 lost give 60 <= 60 and no warning, 31 give 62 and
      // a warning. Two reasons cannot both pass, so a kind is named at most once, and a kind
      // without scans stops at 0 <= 0.
      if (count * 2 <= scans) continue;
      warnings.push_back(file + ": " + OutputKinds[kind].name + " lost " + std::to_string(count) + " of its " +
                         std::to_string(scans) + " scans: " +
                         dropReasonText(static_cast<DropReason>(reason), s));
    }
  }
  return warnings;
}

}  // namespace quillon
