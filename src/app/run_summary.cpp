/*
 * Turns the outcome of a run into text: short states for one file or the batch, a block of summary
 * lines, and a single-line summary. The texts are built from each file's flags and its ledger of
 * counts. The per-kind texts take a FileOutcome, so batchTotals adds the files up into one such
 * record and the single-line summary reuses the same helpers for the whole batch. Nothing here
 * changes the outcome it is given.
 */
#include "app/run_summary.h"

#include <algorithm>
#include <filesystem>

#include "base/file_name.h"
#include "engine/output_names.h"
#include "spectra/number_format.h"

namespace quillon {
namespace {

// The stop is tested first, so a stopped file reads "stopped" whether or not it wrote output, and
// never "FAILED".
const char* fileState(const FileOutcome& file) {
  if (file.stopped) return "stopped";
  return file.converted ? "converted" : "FAILED";
}

// Stopped before it wrote anything: it counts as not begun.
bool stoppedBeforeOutput(const FileOutcome& file) { return file.stopped && !file.converted; }

// "kept the earlier run.ms2; the part up to the stop is run.partial.ms2".
std::string partialText(const std::string& partial) {
  static constexpr std::string_view Tag = ".partial";
  std::string earlier = partial;
  // Only the last tag is removed, so a name that holds the tag itself keeps it:
  // "a.partial.partial.ms2" gives "a.partial.ms2".
  if (const std::size_t at = earlier.rfind(Tag); at != std::string::npos) earlier.erase(at, Tag.size());
  return "kept the earlier " + earlier + "; the part up to the stop is " + partial;
}

// "1 file", "2 files".
std::string filesText(long count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// A cause on one line: the bin-size refusal spans two.
std::string oneLine(std::string text) {
  // The search goes on from the inserted "; ", which holds no newline, so the loop ends: "a\nb"
  // becomes "a; b".
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
    text.replace(at, 1, "; ");
  return text;
}

// The folder the run wrote into, absolute: an empty one is the working folder.
std::string absoluteFolder(const std::string& folder) {
  std::error_code error;
  // With the error code, a failed lookup does not throw; the folder is then shown as it was given.
  // lexically_normal works on the text alone, so "/data/./out" becomes "/data/out" without
  // following links.
  const std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? "." : folder, error);
  if (error) return withFolderSeparator(folder);
  return withFolderSeparator(absolute.lexically_normal().string());
}

// Sorts each file into one group. Files without an entry in the outcome were not begun, and those
// stopped before any output join them. Example: a batch of 5 with three entries, one converted,
// one failed and one stopped without output, gives 2 + 1 = 3 not started and reads "Stopped: kept
// 1 file converted, 1 failed, 3 not started".
std::string runState(const RunOutcome& outcome, std::size_t batchSize) {
  long converted = 0, failed = 0, notStarted = static_cast<long>(batchSize) - static_cast<long>(outcome.files.size());
  std::string partial;
  for (const FileOutcome& file : outcome.files) {
    if (stoppedBeforeOutput(file)) {
      ++notStarted;
    } else if (!file.converted) {
      // A stopped file without output was caught by the branch above, so what arrives here failed
      // by itself.
      ++failed;
    } else if (file.stopped) {
      partial = fileNameOf(file.rawFile);
    } else {
      ++converted;
    }
  }
  if (!outcome.stopped) return filesText(converted) + " converted, " + std::to_string(failed) + " failed";
  std::string text = "Stopped: kept " + filesText(converted) + " converted";
  if (!partial.empty()) text += " and " + partial + " up to the stop";
  if (failed > 0) text += ", " + std::to_string(failed) + " failed";
  if (notStarted > 0) text += ", " + std::to_string(notStarted) + " not started";
  return text;
}

}  // namespace

namespace {

// "; 14 dropped: fewer than 75 peaks (--min-peaks)" for each setting that dropped scans of `kind`.
std::string droppedText(const FileOutcome& file, int kind, const ConversionSettings& s) {
  // Each part starts with "; " so that the result can be appended straight to a count; without
  // drops it is empty and adds nothing.
  std::string text;
  for (int reason = 0; reason < DropReasonCount; ++reason) {
    const long count = file.ledger.dropped[kind][reason];
    if (count == 0) continue;
    text += "; " + std::to_string(count) + " dropped: " + dropReasonText(static_cast<DropReason>(reason), s);
  }
  return text;
}

// The MGF file's line; its drops are those of the MS2 records when no MS2 file shows them.
std::string mgfSummary(const FileOutcome& file, const ConversionSettings& s) {
  std::string text = "MGF " + std::to_string(file.ledger.besides[OutMgf]) + " written";
  if (!wanted(s, OutMs2)) text += droppedText(file, OutMs2, s);
  return text;
}

}  // namespace

std::string fileStateText(const FileOutcome& file) {
  if (file.stopped)
    return stoppedBeforeOutput(file) ? "stopped before it wrote anything" : "stopped: kept what came before";
  if (file.converted) return "converted";
  // The row names the file already: a cause that begins with its path goes without it.
  std::string cause = file.error;
  // rfind from position 0 is a test for a prefix. With the file "a.raw", the error "a.raw: no
  // scans" is shown as "FAILED: no scans".
  if (const std::string named = file.rawFile + ": "; cause.rfind(named, 0) == 0) cause.erase(0, named.size());
  return "FAILED: " + oneLine(cause);
}

std::string writtenText(const FileOutcome& file, const ConversionSettings& s) {
  std::string text;
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    if (!wanted(s, kind)) continue;
    // A report-only run writes no spectra, so its counts come from what was kept for the report.
    const long count = s.reportOnly ? file.ledger.keptUnwritten[kind] : file.ledger.written[kind];
    if (!text.empty()) text += ", ";
    text += std::string(OutputKinds[kind].name) + " " + std::to_string(count);
  }
  // These two kinds are counted in `besides`, apart from the `written` array of the loop above,
  // and are left out of a report-only run.
  const std::pair<OutputKind, long> others[] = {{OutMgf, file.ledger.besides[OutMgf]}, {OutMzml, file.ledger.besides[OutMzml]}};
  for (const auto& [kind, written] : others) {
    if (!writes(s, kind) || s.reportOnly) continue;
    if (!text.empty()) text += ", ";
    text += std::string(OutputKinds[kind].name) + " " + std::to_string(written);
  }
  return text;
}

long droppedCount(const FileOutcome& file, const ConversionSettings& s) {
  long dropped = 0;
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    if (!wanted(s, kind)) continue;
    for (long count : file.ledger.dropped[kind]) dropped += count;
  }
  return dropped;
}

// A stop by itself is no failure. A refusal or the run's own failed flag counts even when no file
// has an entry.
bool anyFailure(const RunOutcome& outcome) {
  if (outcome.failed || !outcome.refused.empty()) return true;
  return std::any_of(outcome.files.begin(), outcome.files.end(),
                     [](const FileOutcome& file) { return !file.converted && !file.stopped; });
}

// Unlike runState, this counts a stopped file as stopped whether or not it wrote output. A batch
// of 5 with one converted, one failed and one stopped entry reads "5 files: 1 converted, 1 FAILED,
// 1 stopped, 2 not started".
std::string batchResultText(const RunOutcome& outcome, std::size_t batchSize) {
  if (!outcome.refused.empty()) return "Nothing converted";
  long converted = 0, failed = 0, stopped = 0;
  for (const FileOutcome& file : outcome.files) {
    if (file.stopped) {
      ++stopped;
    } else if (file.converted) {
      ++converted;
    } else {
      ++failed;
    }
  }
  const long notStarted = static_cast<long>(batchSize) - static_cast<long>(outcome.files.size());
  std::string text =
      filesText(static_cast<long>(batchSize)) + ": " + std::to_string(converted) + " converted";
  if (failed > 0) text += ", " + std::to_string(failed) + " FAILED";
  if (stopped > 0) text += ", " + std::to_string(stopped) + " stopped";
  if (notStarted > 0) text += ", " + std::to_string(notStarted) + " not started";
  return text;
}

std::string fileProgressText(int position, int total, double seconds) {
  // 100L makes the product a long before the division, which rounds down: 1 of 3 is 33. The clamp
  // holds a position past the total at 100, and an unknown total of 0 shows 0.
  const long percent = total > 0 ? std::clamp(100L * position / total, 0L, 100L) : 0L;
  const long whole = seconds > 0 ? static_cast<long>(seconds) : 0L;
  const auto twoDigits = [](long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  std::string clock = twoDigits(whole % 60);
  // Hours appear only from 3600 seconds on: 75.9 seconds shows "1:15" and 3725 seconds "1:02:05".
  // The leading unit is not padded.
  if (whole >= 3600) {
    clock = std::to_string(whole / 3600) + ":" + twoDigits(whole / 60 % 60) + ":" + clock;
  } else {
    clock = std::to_string(whole / 60) + ":" + clock;
  }
  return std::to_string(percent) + "%  " + clock;
}

// Works for one file and for the sums of batchTotals alike, since it reads only the ledger.
std::string kindSummary(const FileOutcome& file, int kind, const ConversionSettings& s) {
  std::string text = std::string(OutputKinds[kind].name) + " ";
  if (s.reportOnly) {
    text += std::to_string(file.ledger.keptUnwritten[kind]) + " kept for the report";
  } else {
    text += std::to_string(file.ledger.written[kind]) + " written";
  }
  return text + droppedText(file, kind, s);
}

std::string outsideRetentionText(long scans) {
  return rowText(outsideRetentionRow(scans));
}

// Only the ledger, the partial files and the MSMAT rows are summed. The other fields keep their
// defaults, so the result must not be used for a state or a file name.
FileOutcome batchTotals(const RunOutcome& outcome) {
  FileOutcome total;
  for (const FileOutcome& file : outcome.files) {
    total.ledger.add(file.ledger);
    for (const std::string& partial : file.partialFiles) total.partialFiles.push_back(partial);
    // A negative count means no MSMAT rows to report, so such files are skipped and a negative
    // start is lifted to 0 before adding: -1, 10 and 5 give 15.
    if (file.msmatRows >= 0) total.msmatRows = std::max(total.msmatRows, 0L) + file.msmatRows;
  }
  return total;
}

std::vector<std::string> summaryLines(const RunOutcome& outcome, const ConversionSettings& s) {
  std::vector<std::string> lines{"Summary:"};
  for (const FileOutcome& file : outcome.files) {
    std::string line =
        "  " + file.rawFile + ": " + fileState(file) + " in " + fixedText(file.seconds, 2) + " s";
    if (file.msmatRows >= 0) line += "; MSMAT rows: " + std::to_string(file.msmatRows);
    if (!file.error.empty()) line += "; " + file.error;
    lines.push_back(std::move(line));
    if (file.ledger.read > 0) lines.push_back("    " + rowText({file.ledger.read, "scans read"}));
    // A file that did not convert still gets its count lines if any kind has a written count; the
    // comparison is with an all-zero array.
    const bool keptSpectra = file.converted || file.ledger.written != decltype(file.ledger.written){};
    for (int kind = 0; kind < OutputKindCount && keptSpectra; ++kind) {
      if (wanted(s, kind)) lines.push_back("    " + kindSummary(file, kind, s));
    }
    if (keptSpectra && writes(s, OutMgf)) lines.push_back("    " + mgfSummary(file, s));
    // Here the file must have converted; written counts of other kinds are not enough, as they are
    // for the MGF line.
    if (file.converted && writes(s, OutMzml))
      lines.push_back("    mzML " + std::to_string(file.ledger.besides[OutMzml]) + " spectra written");
    if (!file.reportFile.empty()) lines.push_back("    report: " + file.reportFile);
    if (!file.mzqcFile.empty()) lines.push_back("    mzQC: " + file.mzqcFile);
    if (file.ledger.outsideRetention > 0) lines.push_back("    " + outsideRetentionText(file.ledger.outsideRetention));
    for (const LedgerRow& row : otherRows(file.ledger, s)) lines.push_back("    " + rowText(row));
    for (const std::string& partial : file.partialFiles) lines.push_back("    " + partialText(partial));
    for (const std::string& notice : file.notices) lines.push_back("    warning: " + notice);
  }
  if (outcome.stopped) lines.emplace_back("  Stopped before the end of the batch.");
  return lines;
}

std::string summaryLine(const RunOutcome& outcome, const ConversionSettings& s, std::size_t batchSize,
                        const std::string& outputFolder) {
  // The empty batch and the refusal return early, because there are no totals worth showing for
  // them.
  if (batchSize == 0) return "No file converted: the batch is empty.";
  if (!outcome.refused.empty()) return "Nothing converted: " + outcome.refused + ".";
  std::string text = runState(outcome, batchSize) + ".";
  for (const FileOutcome& file : outcome.files) {
    // Causes are put on one line here because the whole summary is a single line; summaryLines
    // shows the error as it is.
    if (!file.converted && !file.stopped)
      text += " " + fileNameOf(file.rawFile) + " failed: " + oneLine(file.error) + ".";
  }
  // From here on the text speaks of the whole batch, with the same helpers that summaryLines calls
  // for each file.
  const FileOutcome total = batchTotals(outcome);
  if (total.ledger.read > 0) text += " " + rowText({total.ledger.read, "scans read"}) + ".";
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    if (wanted(s, kind)) text += " " + kindSummary(total, kind, s) + ".";
  }
  if (writes(s, OutMgf)) text += " " + mgfSummary(total, s) + ".";
  if (writes(s, OutMzml)) text += " mzML " + std::to_string(total.ledger.besides[OutMzml]) + " spectra written.";
  if (total.msmatRows >= 0) text += " MSMAT rows: " + std::to_string(total.msmatRows) + ".";
  if (total.ledger.outsideRetention > 0) text += " " + outsideRetentionText(total.ledger.outsideRetention) + ".";
  for (const LedgerRow& row : otherRows(total.ledger, s)) text += " " + rowText(row) + ".";
  for (const std::string& partial : total.partialFiles) text += " " + partialText(partial) + ".";
  std::vector<std::string> warnings;
  for (const FileOutcome& file : outcome.files) warnings.insert(warnings.end(), file.notices.begin(), file.notices.end());
  if (!warnings.empty()) {
    // Only the first warning is spelled out and the rest are counted: with three, the text shows
    // one and mentions 2 more.
    text += " Warning: " + warnings.front() + ".";
    if (warnings.size() > 1) text += " " + std::to_string(warnings.size() - 1) + " more warnings in the tooltip.";
  }
  return text + " Output folder: " + absoluteFolder(outputFolder);
}

}  // namespace quillon
