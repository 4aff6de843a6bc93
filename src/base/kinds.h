#pragma once
// The kinds of the program, described once below every folder: the scans a file
// holds, the outputs a run writes and the scans the account keeps apart. Every
// place that classifies, routes, names, creates, counts or reports a kind reads
// these tables instead of spelling the kinds again.
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace quillon {

// The numbers are stored in every spectrum record and tested by the writers.
enum class ScanKind : std::int32_t {
  Ms1 = 0,
  Ms2 = 1,
  Ms3 = 2,
  Zs = 3,
  Uzs = 4,
  Srm = 6,
  Skip = 8,
};

// The outputs in their fixed order: the spectrum kinds, each with a spectrum
// buffer, then the MSMAT matrix, the quality-control report and its mzQC file.
// A new output is a new row before OutputCount.
enum OutputKind : std::int32_t {
  OutMs1 = 0,
  OutMs2,
  OutMs3,
  OutZs,
  OutUzs,
  OutSrm,
  OutMsmat,
  OutReport,
  OutMzqc,
  OutMzml,
  OutMgf,
  OutputCount
};
// How many spectrum kinds lead the table. As the output kind of a scan it says
// that no spectrum kind keeps the scan.
inline constexpr OutputKind OutputKindCount = OutMsmat;

// Text when binaryOutput is off; compressed needs binaryOutput as well.
enum OutputForm { FormText = 0, FormBinary, FormCompressed, FormCount };

struct ScanKindInfo {
  ScanKind kind;
  const char* name;   // the report's rows; "other" is every scan no spectrum kind keeps
  OutputKind output;  // the spectrum kind that keeps its scans; OutputKindCount: none
  bool tandem;        // charge states from its precursor; the report's tandem figures
  bool precursor;     // carries a precursor m/z (its S line, --exact-precursor)
};

inline constexpr ScanKindInfo ScanKinds[] = {
    {ScanKind::Ms1, "MS1", OutMs1, false, false},
    {ScanKind::Ms2, "MS2", OutMs2, true, true},
    {ScanKind::Ms3, "MS3", OutMs3, true, true},
    {ScanKind::Zs, "ZS", OutZs, false, false},
    {ScanKind::Uzs, "UZS", OutUzs, false, false},
    {ScanKind::Srm, "SRM", OutSrm, false, true},
    {ScanKind::Skip, "other", OutputKindCount, false, false},
};
inline constexpr int ScanKindCount = static_cast<int>(std::size(ScanKinds));

// The row of `kind`; a number of no kind reads as the last row, every other scan.
constexpr int scanKindRow(ScanKind kind) {
  for (int row = 0; row < ScanKindCount - 1; ++row) {
    if (ScanKinds[row].kind == kind) return row;
  }
  return ScanKindCount - 1;
}
constexpr const ScanKindInfo& scanKindInfo(ScanKind kind) { return ScanKinds[scanKindRow(kind)]; }
constexpr bool isTandem(ScanKind kind) { return scanKindInfo(kind).tandem; }
constexpr bool carriesPrecursor(ScanKind kind) { return scanKindInfo(kind).precursor; }

struct OutputKindInfo {
  const char* name;               // in buffer messages, run-header options and summaries
  const char* option;             // the command-line switch that asks for it
  const char* suffix[FormCount];  // of its file name, by OutputForm
  const char* capitals;           // the text suffix in capitals: an existing file so named is known too
  ScanKind scans;                 // the scans it keeps; Skip: none of its own
  bool spectra;                   // a spectrum kind: a buffer of spectra, a file per form
  bool choice;                    // one of the kinds of which a run asks for at least one
  std::int32_t plainWord;         // first word of its binary files: MS1, ZS and UZS 1, MS2, MS3 and SRM 3
  std::int32_t compressedWord;    // and of its compressed files: one more
  OutputKind with = OutputCount;  // written beside that output, by its option; OutputCount: on its own
};

// clang-format off
inline constexpr OutputKindInfo OutputKinds[OutputCount] = {
    {"MS1", "-ms1", {".ms1", ".bms1", ".cms1"}, ".MS1", ScanKind::Ms1, true, true, 1, 2},
    {"MS2", "-ms2", {".ms2", ".bms2", ".cms2"}, ".MS2", ScanKind::Ms2, true, true, 3, 4},
    {"MS3", "-ms3", {".ms3", ".bms3", ".cms3"}, ".MS3", ScanKind::Ms3, true, true, 3, 4},
    {"ZS", "-zs", {".zs", ".bzs", ".czs"}, ".ZS", ScanKind::Zs, true, true, 1, 2},
    {"UZS", "-uzs", {".uzs", ".buzs", ".cuzs"}, ".UZS", ScanKind::Uzs, true, true, 1, 2},
    {"SRM", "-srm", {".srm", ".bsrm", ".csrm"}, ".SRM", ScanKind::Srm, true, true, 3, 4},
    {"MSMAT", "-msmat", {".msmat", ".msmat", ".msmat"}, ".MSMAT", ScanKind::Skip, false, true, 0, 0},
    // Beside any kind, of every kind's scans.
    {"report", "--report", {".qc.html", ".qc.html", ".qc.html"}, ".QC.HTML",
     ScanKind::Skip, false, false, 0, 0},
    // The report's values as HUPO-PSI mzQC, beside every report.
    {"mzQC", "--report", {".mzQC", ".mzQC", ".mzQC"}, ".MZQC", ScanKind::Skip, false, false, 0, 0, OutReport},
    // Every scan the file holds, whatever the filters; and the MS2 records in MGF.
    {"mzML", "--mzml", {".mzML", ".mzML", ".mzML"}, ".MZML", ScanKind::Skip, false, true, 0, 0},
    {"MGF", "--mgf", {".mgf", ".mgf", ".mgf"}, ".MGF", ScanKind::Ms2, false, true, 0, 0},
};
// clang-format on

// Why a scan classified as Skip: a filter text left it out, or its filter line
// names a scan no output keeps.
enum class SkipReason : std::int32_t {
  None = 0,      // not skipped
  CustomFilter,  // filter line without the custom file's text
  FilterText,    // filter line without the additional filter text
  NoFilterLine,  // the scan has no filter line
  NeutralLoss,
  ParentIon,
  Q1,
  Q3,
  Sim,
  LockMass,
  Unclassified,  // a line no rule recognises
  Count
};

struct SkipReasonInfo {
  SkipReason reason;
  const char* word;   // the filter line's word that names the scan, tried in table order; "" none
  const char* scans;  // the account's name of such scans; "" for a filter text's work
};

inline constexpr SkipReasonInfo SkipReasons[] = {
    {SkipReason::None, "", ""},
    {SkipReason::CustomFilter, "", ""},
    {SkipReason::FilterText, "", ""},
    {SkipReason::NoFilterLine, "", "scans without a filter line"},
    {SkipReason::NeutralLoss, "cnl", "neutral-loss scans"},
    {SkipReason::ParentIon, "pr", "parent-ion scans"},
    {SkipReason::Q1, "Q1MS", "Q1 scans"},
    {SkipReason::Q3, "Q3MS", "Q3 scans"},
    {SkipReason::Sim, "SIM", "selected-ion monitoring scans"},
    {SkipReason::LockMass, "lock", "lock-mass scans"},
    {SkipReason::Unclassified, "", "scans of an unclassified filter line"},
};
inline constexpr int SkipReasonCount = static_cast<int>(SkipReason::Count);

namespace kinds_detail {

constexpr bool spectrumKindsLead() {
  for (int k = 0; k < OutputCount; ++k) {
    if (OutputKinds[k].spectra != (k < OutputKindCount)) return false;
  }
  return true;
}

constexpr bool scanKindsMatchOutputs() {
  for (const ScanKindInfo& row : ScanKinds) {
    if (row.output != OutputKindCount && OutputKinds[row.output].scans != row.kind) return false;
  }
  for (int k = 0; k < OutputKindCount; ++k) {
    if (scanKindInfo(OutputKinds[k].scans).output != k) return false;
  }
  return ScanKinds[ScanKindCount - 1].output == OutputKindCount;
}

constexpr bool skipReasonsInOrder() {
  if (std::size(SkipReasons) != static_cast<std::size_t>(SkipReasonCount)) return false;
  for (int r = 0; r < SkipReasonCount; ++r) {
    if (SkipReasons[r].reason != static_cast<SkipReason>(r)) return false;
  }
  return true;
}

}  // namespace kinds_detail

static_assert(kinds_detail::spectrumKindsLead(), "the spectrum kinds are the first rows of the outputs");
static_assert(kinds_detail::scanKindsMatchOutputs(), "each spectrum kind keeps the scans of one scan kind");
static_assert(kinds_detail::skipReasonsInOrder(), "SkipReasons is indexed by SkipReason");

}  // namespace quillon
