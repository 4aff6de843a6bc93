#pragma once
// What a run did, counted and worded once for the terminal's summary and the
// dialog's summary line: files converted or failed, spectra written per kind,
// scans dropped by each filter, scans outside the retention-time window.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/conversion_run.h"

namespace quillon {

// "MS2 0 written; 17 dropped: fewer than 75 peaks (--min-peaks)": one wanted kind.
std::string kindSummary(const FileOutcome& file, int kind, const ConversionSettings& s);

// "12 scans dropped: outside the retention-time window (--rt-min/--rt-max)".
std::string outsideRetentionText(long scans);

// Every file's counts added up: spectra written and dropped per kind, scans
// outside the window, MSMAT rows (-1 when no file wrote a matrix).
FileOutcome batchTotals(const RunOutcome& outcome);

// The terminal's summary, one entry per line: "Summary:", then per file its
// state and time, its wanted kinds, its scans outside the window and warnings.
std::vector<std::string> summaryLines(const RunOutcome& outcome, const ConversionSettings& s);

// A file's state in the dialog's table: "converted", "stopped" (with what it
// kept) or "FAILED: " and the cause on one line, without the file's path.
std::string fileStateText(const FileOutcome& file);

// The spectra a file wrote of each wanted kind: "MS1 120, MS2 340" (in a report
// alone, those kept for it).
std::string writtenText(const FileOutcome& file, const ConversionSettings& s);

// The scans of the wanted kinds a setting left out, added up.
long droppedCount(const FileOutcome& file, const ConversionSettings& s);

// The batch bar's text at the end of a run: "3 files: 2 converted, 1 FAILED".
std::string batchResultText(const RunOutcome& outcome, std::size_t batchSize);
// Whether the run failed anywhere: a file, a setting that ended the batch, a refusal.
bool anyFailure(const RunOutcome& outcome);

// The file bar's text: the share of the file done and the time it has taken,
// "37%  1:05" (hours shown from the first hour on: "1:02:05").
std::string fileProgressText(int position, int total, double seconds);

// The whole run on one line: how many of `batchSize` files were converted,
// stopped or failed (with each failure's cause), the batch's totals per kind and
// the output folder. `s` are the settings the run read.
std::string summaryLine(const RunOutcome& outcome, const ConversionSettings& s, std::size_t batchSize,
                        const std::string& outputFolder);

}  // namespace quillon
