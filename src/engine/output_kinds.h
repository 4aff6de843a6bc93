#pragma once
// The outputs of a run in their fixed order, described once: every place that
// names, routes, creates, counts or reports an output kind reads this table.
#include <array>
#include <cstdint>
#include <string>

#include "engine/conversion_settings.h"
#include "raw/scan_kind.h"
#include "spectra/spectrum_file_writer.h"

namespace quillon {

// The six spectrum kinds; OutputKindCount also stands for "no spectrum output".
enum OutputKind { OutMs1 = 0, OutMs2, OutMs3, OutZs, OutUzs, OutSrm, OutputKindCount };
// The MSMAT matrix follows them in the table; it has no spectrum buffer.
inline constexpr int OutMsmat = OutputKindCount;
// The quality-control report: an output of every kind's file, in no table of kinds.
inline constexpr int OutReport = OutMsmat + 1;
inline constexpr const char* ReportSuffix = ".qc.html";

// Text when binaryOutput is off; compressed needs binaryOutput as well.
enum OutputForm { FormText = 0, FormBinary, FormCompressed };

struct OutputKindInfo {
  const char* name;        // in buffer messages, run-header options and summaries
  const char* option;      // the command-line switch that asks for it
  const char* suffix[3];   // by OutputForm
  ScanKind scanKind;       // the scans it keeps
  std::int32_t ConversionSettings::*flag;
  std::int32_t plainWord;       // first word of its binary files: MS1 files and ZS/UZS 1, MS2/MS3 and SRM 3
  std::int32_t compressedWord;  // and of its compressed files: one more
};

inline constexpr OutputKindInfo OutputKinds[OutputKindCount + 1] = {
    {"MS1", "-ms1", {".ms1", ".bms1", ".cms1"}, ScanKind::Ms1, &ConversionSettings::outputMs1, 1, 2},
    {"MS2", "-ms2", {".ms2", ".bms2", ".cms2"}, ScanKind::Ms2, &ConversionSettings::outputMs2, 3, 4},
    {"MS3", "-ms3", {".ms3", ".bms3", ".cms3"}, ScanKind::Ms3, &ConversionSettings::outputMs3, 3, 4},
    {"ZS", "-zs", {".zs", ".bzs", ".czs"}, ScanKind::Zs, &ConversionSettings::outputZs, 1, 2},
    {"UZS", "-uzs", {".uzs", ".buzs", ".cuzs"}, ScanKind::Uzs, &ConversionSettings::outputUzs, 1, 2},
    {"SRM", "-srm", {".srm", ".bsrm", ".csrm"}, ScanKind::Srm, &ConversionSettings::outputSrm, 3, 4},
    {"MSMAT", "-msmat", {".msmat", ".msmat", ".msmat"}, ScanKind::Skip, &ConversionSettings::outputMsmat, 0, 0},
};

// Whether the settings ask for output `kind` (MSMAT included).
inline bool wanted(const ConversionSettings& s, int kind) { return s.*OutputKinds[kind].flag != 0; }
bool anySpectrumOutput(const ConversionSettings& s);
// Why the settings ask for nothing to write, or "" when they ask for something
// (a custom filter's file is an MS1 or MS2 file): one refusal for the command
// line and the dialog.
std::string noOutputKindProblem(const ConversionSettings& s);
OutputForm outputForm(const ConversionSettings& s);
// The spectrum kind that keeps scans of `scan`, or OutputKindCount.
OutputKind outputKindOf(ScanKind scan);
// How every file of `kind` is written under the settings: its form, first word and decimals.
SpectrumForm spectrumForm(OutputKind kind, const ConversionSettings& s);
// The run header's options: the names of the wanted spectrum kinds joined by "/".
std::string runHeaderOptions(const ConversionSettings& s);
// "MS1 12, MS2 30": the count of each wanted spectrum kind.
std::string countsText(const std::array<long, OutputKindCount>& counts, const ConversionSettings& s);

}  // namespace quillon
