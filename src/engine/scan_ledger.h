#pragma once
// The account of one input file's scans: every scan the walk meets ends in
// exactly one row, so the rows add up to the scans read. The summaries, the
// dialog and the report print from it.
#include <array>
#include <string>
#include <vector>

#include "engine/conversion_settings.h"
#include "engine/output_kinds.h"
#include "raw/scan_kind.h"

namespace quillon {

// Why a scan of a wanted kind was not written; each is the work of one setting.
enum DropReason { DropFewPeaks = 0, DropNoCharge, DropChargeAbove5, DropAveragedEmpty, DropReasonCount };
using DropCounts = std::array<long, DropReasonCount>;

struct ScanLedger {
  long read = 0;  // scans the walk met; every row below counts some of them
  std::array<long, OutputKindCount> written{};
  std::array<long, OutputKindCount> keptUnwritten{};  // kept for a report that writes no spectrum file
  std::array<DropCounts, OutputKindCount> dropped{};  // wanted kind, left out by a setting
  long outsideRetention = 0;                          // never classified
  std::array<long, OutputKindCount> notAsked{};       // of a kind this run did not ask for
  std::array<long, SkipReasonCount> skipped{};        // left out by a filter text, or of no output kind
  // Beside the rows: what the outputs other than the spectrum kinds' files got
  // of the scans, by output (the MS2 records of the MGF file, the spectra of the mzML file).
  std::array<long, OutputCount> besides{};

  // The rows added up: equals `read` for every file whose outputs were kept.
  long accounted() const;
  void add(const ScanLedger& other);
};

// "fewer than 75 peaks (--min-peaks)": the reason as the settings make it, with its option.
std::string dropReasonText(DropReason reason, const ConversionSettings& s);

// One row of a ledger as a user reads it, e.g. {230, "neutral-loss scans (no output kind)"}.
struct LedgerRow {
  long count = 0;
  std::string text;
};

// "230 scans of no output kind: ...", "1 scan ...": the row as printed.
std::string rowText(const LedgerRow& row);

// The rows of `ledger` other than the written and dropped counts of the wanted
// kinds (those read per kind): filter texts, scans not asked for and scans of
// no output kind, largest first, each with the option that controls it.
std::vector<LedgerRow> otherRows(const ScanLedger& ledger, const ConversionSettings& s);

// The scans outside the retention-time window as a row.
LedgerRow outsideRetentionRow(long scans);

// What a file's account says that the user should be warned about, one line
// each, naming the file: nothing written of any kind asked for although scans
// were read, or a kind that lost most of its scans to one setting.
std::vector<std::string> ledgerWarnings(const std::string& file, const ScanLedger& ledger,
                                        const ConversionSettings& s);

}  // namespace quillon
