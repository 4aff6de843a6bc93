#include "app/run_summary.h"

#include <algorithm>
#include <filesystem>

#include "engine/output_names.h"
#include "spectra/number_format.h"

namespace quillon {
namespace {

const char* fileState(const FileOutcome& file) {
  if (!file.converted) return "FAILED";
  return file.stopped ? "stopped" : "converted";
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "1 file", "2 files".
std::string filesText(long count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// A cause on one line: the bin-size refusal spans two.
std::string oneLine(std::string text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
    text.replace(at, 1, "; ");
  return text;
}

// The folder the run wrote into, absolute: an empty one is the working folder.
std::string absoluteFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? "." : folder, error);
  if (error) return withFolderSeparator(folder);
  return withFolderSeparator(absolute.lexically_normal().string());
}

std::string runState(const RunOutcome& outcome, std::size_t batchSize) {
  long converted = 0, failed = 0;
  std::string partial;
  for (const FileOutcome& file : outcome.files) {
    if (!file.converted) {
      ++failed;
    } else if (file.stopped) {
      partial = fileNameOf(file.rawFile);
    } else {
      ++converted;
    }
  }
  const long notStarted = static_cast<long>(batchSize) - static_cast<long>(outcome.files.size());
  if (!outcome.stopped) return filesText(converted) + " converted, " + std::to_string(failed) + " failed";
  std::string text = "Stopped: kept " + filesText(converted) + " converted";
  if (!partial.empty()) text += " and " + partial + " up to the stop";
  if (failed > 0) text += ", " + std::to_string(failed) + " failed";
  if (notStarted > 0) text += ", " + std::to_string(notStarted) + " not started";
  return text;
}

}  // namespace

std::string kindSummary(const FileOutcome& file, int kind, const ConversionSettings& s) {
  std::string text =
      std::string(OutputKinds[kind].name) + " " + std::to_string(file.spectraWritten[kind]) + " written";
  for (int reason = 0; reason < DropReasonCount; ++reason) {
    const long count = file.dropped[kind][reason];
    if (count == 0) continue;
    text += "; " + std::to_string(count) + " dropped: " + dropReasonText(static_cast<DropReason>(reason), s);
  }
  return text;
}

std::string outsideRetentionText(long scans) {
  return std::to_string(scans) + " scans dropped: outside the retention-time window (--rt-min/--rt-max)";
}

FileOutcome batchTotals(const RunOutcome& outcome) {
  FileOutcome total;
  for (const FileOutcome& file : outcome.files) {
    for (int kind = 0; kind < OutputKindCount; ++kind) {
      total.spectraWritten[kind] += file.spectraWritten[kind];
      for (int reason = 0; reason < DropReasonCount; ++reason)
        total.dropped[kind][reason] += file.dropped[kind][reason];
    }
    total.outsideRetention += file.outsideRetention;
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
    const bool wroteSpectra =
        !s.reportOnly && (file.converted || file.spectraWritten != decltype(file.spectraWritten){});
    for (int kind = 0; kind < OutputKindCount && wroteSpectra; ++kind) {
      if (wanted(s, kind)) lines.push_back("    " + kindSummary(file, kind, s));
    }
    if (!file.reportFile.empty()) lines.push_back("    report: " + file.reportFile);
    if (file.outsideRetention > 0) lines.push_back("    " + outsideRetentionText(file.outsideRetention));
    for (const std::string& notice : file.notices) lines.push_back("    warning: " + notice);
  }
  if (outcome.stopped) lines.emplace_back("  Stopped before the end of the batch.");
  return lines;
}

std::string summaryLine(const RunOutcome& outcome, const ConversionSettings& s, std::size_t batchSize,
                        const std::string& outputFolder) {
  if (batchSize == 0) return "No file converted: the batch is empty.";
  std::string text = runState(outcome, batchSize) + ".";
  for (const FileOutcome& file : outcome.files) {
    if (!file.converted) text += " " + fileNameOf(file.rawFile) + " failed: " + oneLine(file.error) + ".";
  }
  const FileOutcome total = batchTotals(outcome);
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    if (wanted(s, kind)) text += " " + kindSummary(total, kind, s) + ".";
  }
  if (total.msmatRows >= 0) text += " MSMAT rows: " + std::to_string(total.msmatRows) + ".";
  if (total.outsideRetention > 0) text += " " + outsideRetentionText(total.outsideRetention) + ".";
  return text + " Output folder: " + absoluteFolder(outputFolder);
}

}  // namespace quillon
