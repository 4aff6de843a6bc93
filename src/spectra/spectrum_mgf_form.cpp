// MGF form: the records of an MS2 file as Mascot generic format entries.
#include <charconv>

#include "spectra/number_format.h"
#include "spectra/spectrum_forms.h"

namespace quillon {
namespace {

constexpr int RetentionDecimals = 4;  // seconds
constexpr int IsolationDecimals = 5;  // the file's isolation m/z (about seven digits)

void putText(OutputFile& out, std::string_view text) { out.put(text.data(), text.size()); }

void putInteger(OutputFile& out, std::int64_t value) {
  char* p = out.reserve(24);
  out.commit(static_cast<std::size_t>(std::to_chars(p, p + 24, value).ptr - p));
}

void putFixed(OutputFile& out, double value, int decimals) {
  out.commit(formatFixed(out.reserve(fixedCapacity(decimals)), value, decimals));
}

// `charge` 0: none known.
void writeEntry(OutputFile& out, const SpectrumForm& form, const Spectrum& s, std::int32_t charge) {
  putText(out, "BEGIN IONS\nTITLE=");
  putText(out, form.mgfBase);
  out.put(".", 1);
  putInteger(out, s.firstScan);
  out.put(".", 1);
  putInteger(out, s.lastScan);
  out.put(".", 1);
  putInteger(out, charge);
  putText(out, " File:\"");
  putText(out, form.mgfFile);
  putText(out, "\", NativeID:\"");
  putText(out, s.nativeId);
  putText(out, "\"\nRTINSECONDS=");
  putFixed(out, s.retentionMinutes * 60.0, RetentionDecimals);
  putText(out, "\nPEPMASS=");
  putFixed(out, s.isolationMz > 0.0 ? s.isolationMz : s.precursorMz, IsolationDecimals);
  if (charge > 0) {
    putText(out, "\nCHARGE=");
    putInteger(out, charge);
    out.put("+", 1);
  }
  putText(out, "\nSCANS=");
  putInteger(out, s.firstScan);
  out.put("\n", 1);
  writeTextPeaks(out, s, form.mzDecimals, form.intensityDecimals);
  putText(out, "END IONS\n");
}

}  // namespace

// One entry per charge state, as the MS2 file's Z lines offer them: engines
// read one charge of a "CHARGE=2+ and 3+" list (Comet the first), so a list
// would lose the others.
void writeMgfRecord(OutputFile& out, const SpectrumForm& form, const Spectrum& s) {
  if (s.chargeStates.empty()) writeEntry(out, form, s, 0);
  for (const ChargeState& z : s.chargeStates) writeEntry(out, form, s, z.charge);
}

}  // namespace quillon
