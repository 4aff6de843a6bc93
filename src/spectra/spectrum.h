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

class Spectrum {
 public:
  void clear() { *this = Spectrum(); }

  void setScanNumber(std::int32_t value, bool isEnd) { (isEnd ? endScanNumber_ : startScanNumber_) = value; }
  std::int32_t scanNumber(bool isEnd) const { return isEnd ? endScanNumber_ : startScanNumber_; }

  void setRetentionTime(float v) { retentionTime_ = v; }
  float retentionTime() const { return retentionTime_; }
  void setPrecursorMz(double v) { precursorMz_ = v; }
  double precursorMz() const { return precursorMz_; }
  void setScanKind(ScanKind v) { scanKind_ = v; }
  ScanKind scanKind() const { return scanKind_; }
  void setIonInjectionTime(float v) { ionInjectionTime_ = v; }
  float ionInjectionTime() const { return ionInjectionTime_; }
  void setBasePeakIntensity(float v) { basePeakIntensity_ = v; }
  float basePeakIntensity() const { return basePeakIntensity_; }
  void setConversionA(double v) { conversionA_ = v; }
  double conversionA() const { return conversionA_; }
  void setConversionB(double v) { conversionB_ = v; }
  double conversionB() const { return conversionB_; }
  void setTotalIonCurrent(double v) { totalIonCurrent_ = v; }
  double totalIonCurrent() const { return totalIonCurrent_; }
  void setBasePeakMz(double v) { basePeakMz_ = v; }
  double basePeakMz() const { return basePeakMz_; }

  // What the MGF form writes beside the MS2 form's values: the file's own id,
  // isolation m/z and retention time at full precision.
  void setNativeId(std::string id) { nativeId_ = std::move(id); }
  const std::string& nativeId() const { return nativeId_; }
  void setIsolationMz(double v) { isolationMz_ = v; }
  double isolationMz() const { return isolationMz_; }
  void setRetentionMinutes(double v) { retentionMinutes_ = v; }
  double retentionMinutes() const { return retentionMinutes_; }

  void addPeak(double mz, float intensity) { peaks_.push_back({mz, intensity}); }
  void addChargeState(std::int32_t charge, double mass) { chargeStates_.push_back({charge, mass}); }
  std::int32_t peakCount() const { return static_cast<std::int32_t>(peaks_.size()); }
  std::int32_t chargeStateCount() const { return static_cast<std::int32_t>(chargeStates_.size()); }
  const Peak& peakAt(std::int32_t i) const { return peaks_[static_cast<std::size_t>(i)]; }
  const ChargeState& chargeStateAt(std::int32_t i) const { return chargeStates_[static_cast<std::size_t>(i)]; }
  const std::vector<Peak>& allPeaks() const { return peaks_; }
  const std::vector<ChargeState>& allChargeStates() const { return chargeStates_; }
  // Ascending m/z; peaks of equal m/z end in no defined order.
  void sortPeaks();
  void reservePeaks(std::size_t count) { peaks_.reserve(count); }
  // Keeps the peak storage for reuse; used on hot paths instead of clear().
  void reset();

 private:
  std::vector<Peak> peaks_;
  std::vector<ChargeState> chargeStates_;
  float retentionTime_ = 0.0f;
  std::int32_t startScanNumber_ = 0;
  std::int32_t endScanNumber_ = 0;
  double precursorMz_ = 0.0;
  ScanKind scanKind_ = ScanKind::Skip;
  float ionInjectionTime_ = 0.0f;
  float basePeakIntensity_ = 0.0f;
  double conversionA_ = 0.0;
  double conversionB_ = 0.0;
  double totalIonCurrent_ = 0.0;
  double basePeakMz_ = 0.0;
  std::string nativeId_;
  double isolationMz_ = 0.0;
  double retentionMinutes_ = 0.0;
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
