#pragma once
// The outputs of a run as the settings ask for them: the table of kinds joined
// to the settings that choose its rows.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/kinds.h"
#include "engine/conversion_settings.h"
#include "spectra/spectrum_file_writer.h"

namespace quillon {

// The setting that asks for each output.
inline constexpr std::int32_t ConversionSettings::*OutputFlags[OutputCount] = {
    &ConversionSettings::outputMs1,   &ConversionSettings::outputMs2,  &ConversionSettings::outputMs3,
    &ConversionSettings::outputZs,    &ConversionSettings::outputUzs,  &ConversionSettings::outputSrm,
    &ConversionSettings::outputMsmat, &ConversionSettings::writeReport, &ConversionSettings::writeReport,
    &ConversionSettings::outputMzml, &ConversionSettings::outputMgf};

// Whether the settings ask for output `kind` (MSMAT and the report included).
inline bool wanted(const ConversionSettings& s, int kind) { return s.*OutputFlags[kind] != 0; }
// Whether a run with `s` writes output `kind`: --report-only writes the report alone.
bool writes(const ConversionSettings& s, OutputKind kind);
// The final names of the outputs a run with `s` writes for an input of base name
// `base` into `folder` (empty or ending in "/"), in table order.
std::vector<std::string> outputNames(const ConversionSettings& s, const std::string& folder,
                                     const std::string& base);
bool anySpectrumOutput(const ConversionSettings& s);
// Whether the run keeps records of spectrum kind `kind`: its file, or another
// output written from its records (MGF from the MS2 records), asks for them.
bool keepsRecords(const ConversionSettings& s, OutputKind kind);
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
