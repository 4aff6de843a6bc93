/*
 * Answers, from the settings alone, which outputs a run produces, what they are called and how
 * their spectra are written. The settings say which kinds are wanted, the OutputKinds table
 * supplies names, suffixes and options, and outputForm picks the text, binary or compressed
 * variant that both file names and spectrum forms follow.
 */
#include "engine/output_kinds.h"

namespace quillon {
namespace {

// The wanted spectrum kinds' names joined by `separator`, each followed by what
// `after` appends for it.
template <typename After>
std::string wantedList(const ConversionSettings& s, const char* separator, After after) {
  std::string text;
  for (int k = 0; k < OutputKindCount; ++k) {
    if (!wanted(s, k)) continue;
    // Tested before the name is added, so the separator only stands between entries: kinds A and B
    // with "/" give "A/B".
    if (!text.empty()) text += separator;
    text += OutputKinds[k].name;
    after(text, k);
  }
  return text;
}

}  // namespace

bool anySpectrumOutput(const ConversionSettings& s) { return !runHeaderOptions(s).empty(); }

bool keepsRecords(const ConversionSettings& s, OutputKind kind) {
  // MGF output needs the OutMs2 records even when that kind is not itself wanted, unless only the
  // report is made.
  return wanted(s, kind) || (kind == OutMs2 && s.outputMgf && !s.reportOnly);
}

bool writes(const ConversionSettings& s, OutputKind kind) {
  // In a report-only run, the report and the kinds tied to it by `with` are still written; other
  // wanted kinds are not.
  return wanted(s, kind) && (kind == OutReport || OutputKinds[kind].with == OutReport || !s.reportOnly);
}

std::vector<std::string> outputNames(const ConversionSettings& s, const std::string& folder,
                                     const std::string& base) {
  std::vector<std::string> names;
  const OutputForm form = outputForm(s);
  for (int kind = 0; kind < OutputCount; ++kind) {
    if (!writes(s, static_cast<OutputKind>(kind))) continue;
    // Nothing is put between folder and base, so `folder` must end in its own separator.
    names.push_back(folder + base + OutputKinds[kind].suffix[form]);
  }
  return names;
}

OutputForm outputForm(const ConversionSettings& s) {
  // Compression counts only with binary output; on its own it leaves the form as text.
  if (!s.binaryOutput) return FormText;
  return s.compressOutput ? FormCompressed : FormBinary;
}

OutputKind outputKindOf(ScanKind scan) { return scanKindInfo(scan).output; }

SpectrumForm spectrumForm(OutputKind kind, const ConversionSettings& s) {
  const OutputKindInfo& info = OutputKinds[kind];
  const OutputForm form = outputForm(s);
  SpectrumForm f;
  f.text = form == FormText;
  f.compressed = form == FormCompressed;
  f.firstWord = f.compressed ? info.compressedWord : info.plainWord;
  if (s.roundMz) f.mzDecimals = s.mzPrecision;  // otherwise the form's defaults
  if (s.roundIntensity) f.intensityDecimals = s.intensityPrecision;
  if (s.exactPrecursor) f.precursorDecimals = ExactPrecursorDecimals;
  // Last, because it overrides the form set above: even in a compressed run such a kind comes out
  // as uncompressed text.
  if (!info.spectra) {  // an output of another kind's records in a text form of its own
    f.text = true;
    f.compressed = false;
    f.mgf = true;
  }
  return f;
}

std::string runHeaderOptions(const ConversionSettings& s) {
  return wantedList(s, "/", [](std::string&, int) {});
}

std::string countsText(const std::array<long, OutputKindCount>& counts, const ConversionSettings& s) {
  // Wanted kinds A and B with counts 120 and 3 give "A 120, B 3".
  return wantedList(s, ", ", [&](std::string& text, int k) { text += ' ' + std::to_string(counts[k]); });
}

// An empty result means there is no problem. A wanted kind that is not marked `choice` does not
// satisfy the check.
std::string noOutputKindProblem(const ConversionSettings& s) {
  if (s.reportOnly) return {};  // the report is the job; --report goes beside a kind
  for (int kind = 0; kind < OutputCount; ++kind) {
    if (OutputKinds[kind].choice && wanted(s, kind)) return {};
  }
  std::string text = "no output kind selected; choose at least one of:";
  for (const OutputKindInfo& kind : OutputKinds) {
    if (kind.choice) text += std::string(" ") + kind.option;
  }
  return text;
}

}  // namespace quillon
