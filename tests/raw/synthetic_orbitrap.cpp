/*
 * Generates a seeded stream of synthetic scans and hands each one, with its scan event, to a
 * caller's callback. A cycle builds one MS1 scan, then the MS2 scans that take their precursors
 * from its peaks. The scan number, the retention time and the random generator carry over from
 * cycle to cycle, so adding or moving a single draw changes all that follows. The run writer
 * repeats whole cycles until the callback reports enough bytes.
 */
#include "synthetic_orbitrap.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace quillon::test {
namespace {

// m/z = kScale / f^2 (the Orbitrap's conversion with coefficients 0, 0, 0, kScale, 0).
constexpr double kScale = 1.0e12;
constexpr double kLowMz = 350.0, kHighMz = 1800.0;
constexpr std::uint32_t kBins = 1u << 18;  // about 0.002 m/z apart at m/z 400

// Trailer fields of the labels and value types an Orbitrap stores; the
// positions the generator fills are named below.
const std::vector<SynthField>& trailerFields() {
  // The order is binding: the Field values index this list and each scan's trailer. The "=== Mass
  // Calibration: ===" heading takes a position too, so "Conversion Parameter B:" is 18, not 17.
  static const std::vector<SynthField> fields = {
      {3, 0, "Multiple Injection:"},
      {13, 20, "Multi Inject Info:"},
      {4, 0, "AGC:"},
      {6, 0, "Micro Scan Count:"},
      {5, 0, "Scan Segment:"},
      {5, 0, "Scan Event:"},
      {8, 0, "Master Index:"},
      {8, 0, "Charge State:"},
      {11, 0, "Monoisotopic M/Z:"},
      {10, 0, "Ion Injection Time (ms):"},
      {10, 0, "Max. Ion Time (ms):"},
      {8, 0, "FT Resolution:"},
      {11, 0, "MS2 Isolation Width:"},
      {11, 0, "MS2 Isolation Offset:"},
      {8, 0, "AGC Target:"},
      {13, 20, "HCD Energy:"},
      {10, 0, "Analyzer Temperature:"},
      {0, 0, "=== Mass Calibration: ==="},
      {11, 0, "Conversion Parameter B:"},
      {11, 0, "Conversion Parameter C:"},
      {11, 0, "Temperature Comp. (ppm):"},
      {11, 0, "RF Comp. (ppm):"},
      {11, 0, "Space Charge Comp. (ppm):"},
      {11, 0, "Resolution Comp. (ppm):"},
      {8, 0, "Number of Lock Masses:"},
      {11, 0, "LM m/z-Correction (ppm):"},
      {13, 20, "Scan Description:"},
  };
  return fields;
}
enum Field : std::size_t {
  kAgc = 2,
  kMicroScans = 3,
  kScanEvent = 5,
  kMasterIndex = 6,
  kCharge = 7,
  kMono = 8,
  kInjection = 9,
  kMaxInjection = 10,
  kResolution = 11,
  kIsolationWidth = 12,
  kAgcTarget = 14,
  kTemperature = 16,
  kConversionB = 18,
  kConversionC = 19,
  kLockMasses = 24,
  kLockCorrection = 25,
};

// Inverts the conversion above: m/z 350 gives about 53452 and m/z 1800 about 23570, so a higher
// m/z means a lower frequency.
double frequency(double mz) { return std::sqrt(kScale / mz); }

}  // namespace

struct SyntheticOrbitrap::State {
  explicit State(std::uint64_t seed) : rng_(seed) {
    ms1Event_ = synthEvent(4, 1, 0);  // FTMS + p NSI Full ms
    ms1Event_.preamble[5] = 1;
    ms1Event_.ranges = {{kLowMz, kHighMz}};
    ms1Event_.coefficients = {0.0, 0.0, 0.0, kScale, 0.0};
    // Reactions and ranges stay unset here because ms2 fills them anew for each scan.
    ms2Event_ = synthEvent(4, 2, 0);  // FTMS + c NSI d Full ms2 P@hcd30.00
    ms2Event_.preamble[10] = 1;
  }

  // Both scans and events are passed as references to members that the next scan overwrites, so
  // `add` must take what it needs before it returns. Only the last result is kept.
  std::uint64_t cycle(const Add& add) {
    std::uint64_t bytes = 0;
    ms1(scan_);
    const int ms1Scan = scanNumber_;
    bytes = add(scan_, ms1Event_);
    const int n = uniformInt(10, 20);
    for (int k = 0; k < n; ++k) {
      ms2(scan_, ms1Scan, k);
      bytes = add(scan_, ms2Event_);
    }
    return bytes;
  }

  int scans() const { return scanNumber_; }

  int uniformInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }
  // Even in the logarithm, so each factor of ten is equally likely: from 1e4 to 1e8, about a
  // quarter of the draws fall below 1e5.
  double logUniform(double low, double high) { return std::exp(uniform(std::log(low), std::log(high))); }

  // Starts a scan from a blank one, so the chunks of an MS1 scan can't remain in the MS2 scan
  // after it. Trailer fields set neither here nor by the caller stay 0. The first scan has number
  // 1 and a time of one scan length, not 0.
  void next(SynthScan& s, std::uint16_t type, double minutes) {
    ++scanNumber_;
    rt_ += minutes;
    s = SynthScan{};
    s.packetType = type;
    s.rt = rt_;
    s.trailer.assign(trailerFields().size(), 0.0);
    s.trailer[kAgc] = 1;
    s.trailer[kMicroScans] = 1;
    s.trailer[kTemperature] = 28.4 + uniform(-0.05, 0.05);
    s.trailer[kConversionB] = 4.2e2 + uniform(-1.0, 1.0);
    s.trailer[kConversionC] = kScale;
    s.trailer[kLockMasses] = 1;
    s.trailer[kLockCorrection] = uniform(-2.0, 2.0);
  }

  void ms1(SynthScan& s) {
    next(s, 21, 0.128 / 60);
    // Bin 0 lies at m/z 1800 and the frequency rises by about 0.114 a bin; m/z 350 would be bin
    // kBins, one past the last.
    s.first = frequency(kHighMz);
    s.step = (frequency(kLowMz) - s.first) / kBins;
    s.bins = kBins;
    const int peaks = uniformInt(600, 3000);
    std::vector<std::uint32_t> starts(static_cast<std::size_t>(peaks));
    // Each peak gets a slot of its own, and the 24 held back below cover the widest peak, 16 bins,
    // plus a gap of 8. With 3000 peaks a slot is 87 bins: a start at most 63 into it ends by 79, 8
    // short of the next slot.
    const std::uint32_t slot = (kBins - 32) / std::uint32_t(peaks);  // at least 87 bins a peak
    for (int k = 0; k < peaks; ++k)
      starts[std::size_t(k)] = 16 + std::uint32_t(k) * slot + std::uint32_t(uniformInt(0, int(slot) - 24));
    s.chunks.resize(starts.size());
    s.peaks.clear();
    for (std::size_t k = 0; k < starts.size(); ++k) {
      SynthChunk& c = s.chunks[k];
      c.start = starts[k];
      const int width = uniformInt(6, 16);
      const double height = logUniform(1.0e4, 1.0e8);
      // The centre falls up to half a bin off the middle, so the height is the curve's top and the
      // stored bins may all lie below it. The centroid's m/z is taken at this fractional position.
      const double centre = (width - 1) / 2.0 + uniform(-0.5, 0.5);
      const double sigma = width / 5.0;
      c.values.resize(std::size_t(width));
      for (int j = 0; j < width; ++j)
        c.values[std::size_t(j)] = float(height * std::exp(-0.5 * std::pow((j - centre) / sigma, 2)));
      const double mz = kScale / std::pow(s.first + (c.start + centre) * s.step, 2);
      s.peaks.push_back({float(mz), float(height)});
    }
    std::reverse(s.peaks.begin(), s.peaks.end());  // bins rise as m/z falls
    // Takes every (size / 20 + 1)th peak, which gives 20 precursors spread over the list for 600
    // to 3000 peaks: 600 peaks step by 31, from 0 to 589. A cycle has at most 20 MS2 scans, so
    // none reuses an entry.
    precursors_.clear();
    for (std::size_t k = 0; k < s.peaks.size(); k += s.peaks.size() / 20 + 1)
      precursors_.push_back(s.peaks[k].mz);
    s.trailer[kScanEvent] = 1;
    s.trailer[kInjection] = uniform(1.0, 50.0);
    s.trailer[kMaxInjection] = 50.0;
    s.trailer[kResolution] = 60000;
    s.trailer[kAgcTarget] = 3000000;
  }

  // Needs an earlier ms1 call, as an empty precursor list would make the modulo divide by zero.
  void ms2(SynthScan& s, int master, int k) {
    next(s, 20, 0.032 / 60);
    const double precursor = precursors_[std::size_t(k) % precursors_.size()];
    const int charge = uniformInt(1, 10) <= 8 ? uniformInt(2, 4) : 0;
    // The limit follows the precursor's m/z times its charge, capped at 2000: 500 at charge 3
    // gives 1550, while 700 at charge 3 gives 2000 instead of 2150. An unassigned charge, 0,
    // counts as 1.
    const double high = std::min(2000.0, std::round(precursor * std::max(charge, 1)) + 50.0);
    ms2Event_.reactions = {{std::round(precursor * 1e4) / 1e4, 30.0, 5u << 1, 1.6}};
    ms2Event_.ranges = {{110.0, high}};
    const int n = uniformInt(100, 1000);
    std::vector<double> mz(static_cast<std::size_t>(n));
    for (double& v : mz) v = uniform(110.0, high);
    std::sort(mz.begin(), mz.end());
    s.peaks.resize(mz.size());
    for (std::size_t j = 0; j < mz.size(); ++j) s.peaks[j] = {float(mz[j]), float(logUniform(1.0e3, 1.0e6))};
    s.trailer[kScanEvent] = k + 2;
    s.trailer[kMasterIndex] = master;
    s.trailer[kCharge] = charge;
    // About one charged precursor in four gets a lower monoisotopic value, such as 499.4983 for
    // 500 at charge 2; charge 0 skips both the draw and the division.
    s.trailer[kMono] = charge > 0 && uniformInt(0, 3) == 0 ? precursor - 1.0033548 / charge : precursor;
    s.trailer[kInjection] = uniform(5.0, 54.0);
    s.trailer[kMaxInjection] = 54.0;
    s.trailer[kResolution] = 15000;
    s.trailer[kIsolationWidth] = 1.6;
    s.trailer[kAgcTarget] = 100000;
  }

  std::mt19937_64 rng_;
  SynthEvent ms1Event_, ms2Event_;
  SynthScan scan_;
  std::vector<float> precursors_;
  int scanNumber_ = 0;
  double rt_ = 0.0;
};

SynthFile orbitrapLayout() {
  SynthFile layout;
  layout.decimals = 4;
  layout.trailer = trailerFields();
  return layout;
}

SyntheticOrbitrap::SyntheticOrbitrap(std::uint64_t seed) : state_(std::make_unique<State>(seed)) {}
// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
SyntheticOrbitrap::~SyntheticOrbitrap() = default;
std::uint64_t SyntheticOrbitrap::cycle(const Add& add) { return state_->cycle(add); }
int SyntheticOrbitrap::scans() const { return state_->scans(); }

int writeOrbitrapRun(const std::string& path, std::uint64_t bytes, std::uint64_t seed) {
  SyntheticOrbitrap run(seed);
  writeRawFile(path, orbitrapLayout(), [&](const SyntheticOrbitrap::Add& add) {
    // The cycle runs before the comparison, so even a target of 0 writes one cycle, and the last
    // cycle is always finished. `add` must return a running total, or the loop may not end.
    while (run.cycle(add) < bytes) {
    }
  });
  return run.scans();
}

}  // namespace quillon::test
