#pragma once
// In-memory spectra and the run header block that opens every spectrum file.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/kinds.h"

namespace quillon {

struct Peak {
  double mz = 0.0;
  float intensity = 0.0f;
};

struct ChargeState {
  std::int32_t charge = 0;
  double mass = 0.0;  // (M+H)+ for that charge
};

// One scan as the spectrum files write it.
struct Spectrum {
  std::int32_t firstScan = 0;  // the scans it covers: one scan's record has both the same
  std::int32_t lastScan = 0;
  ScanKind scanKind = ScanKind::Skip;
  float retentionTime = 0.0f;
  double precursorMz = 0.0;
  float ionInjectionTime = 0.0f;
  float basePeakIntensity = 0.0f;
  double basePeakMz = 0.0;
  double conversionA = 0.0;
  double conversionB = 0.0;
  double totalIonCurrent = 0.0;
  // What the MGF form writes beside the MS2 form's values: the file's own id,
  // isolation m/z and retention time at full precision.
  std::string nativeId;
  double isolationMz = 0.0;
  double retentionMinutes = 0.0;
  std::vector<ChargeState> chargeStates;  // in increasing charge
  std::vector<Peak> peaks;

  // Ascending m/z; peaks of equal m/z end in no defined order.
  void sortPeaks();
  // Back to a new record's values, keeping the storage of the peaks, charge
  // states and id for reuse: the hot paths reset one record per scan.
  void reset();
};

// 16 zero-terminated line slots of 128 characters; also the raw header block of
// the binary forms.
inline constexpr int RunHeaderSlots = 16;
inline constexpr int RunHeaderSlotSize = 128;
using RunHeader = std::array<char, RunHeaderSlots * RunHeaderSlotSize>;

class SpectrumCollection {
 public:
  SpectrumCollection() { header_.fill(0); }
  // Stores `text` in the first empty slot; false (nothing stored) when it is
  // longer than 127 characters or every slot is in use.
  bool addHeaderLine(const char* text);
  const RunHeader& headerLines() const { return header_; }
  void addSpectrum(const Spectrum& s) { spectra_.push_back(s); }
  // Takes the record over instead of copying it; the caller resets it before reuse.
  void addSpectrum(Spectrum&& s) { spectra_.push_back(std::move(s)); }
  std::int32_t spectrumCount() const { return static_cast<std::int32_t>(spectra_.size()); }
  // Throws std::out_of_range outside 0..count-1.
  const Spectrum& spectrumAt(std::int32_t i) const { return spectra_.at(static_cast<std::size_t>(i)); }
  std::span<const Spectrum> spectra() const { return spectra_; }
  void clear();
  // Hands the records over and keeps none; the header stays.
  std::vector<Spectrum> takeSpectra() { return std::exchange(spectra_, {}); }

 private:
  RunHeader header_;
  std::vector<Spectrum> spectra_;
};

}  // namespace quillon
