/*
 * Folds scans one at a time into bounded series, histograms and counters, then derives the
 * report's numbers from them. Aggregator::add counts a scan and passes MS1 scans to addMs1 and SRM
 * scans to addSrm; tandem scans are handled in place. Between scans it remembers the last timed
 * MS1 scan and the tandem scans since, so cycle values depend on scans arriving in acquisition
 * order. runValues, headline and scanRates read the Aggregator without changing it, and are meant
 * to run once the scans are in.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/file_name.h"
#include "report/qc_report.h"

namespace quillon::report {
namespace {

constexpr std::size_t PlotBuckets = 2048;     // up to 4096 points per chromatogram
constexpr std::size_t ScatterBuckets = 1024;  // per charge class
constexpr std::size_t HistogramBins = 128;
// Scan times and signal in bins of 1/1024 min (59 ms) for runs up to 4 min,
// wider for longer ones: rate and area bins are whole numbers of these.
constexpr double FineBin = 1.0 / 1024;
constexpr std::size_t FineBins = 4096;
constexpr std::size_t MaxMs1Traces = 8;  // further scan types join the last
constexpr std::size_t MaxSrmTraces = 64;  // further precursors go to the rest
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int MaxPieces = 64;  // of one trapezoid of the TIC's area

// The value below which half of the counts lie, at the middle of its bin.
double median(const DoublingHistogram& h) {
  const std::vector<long> counts = h.counts();
  if (h.total() == 0) return NaN;
  long long seen = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    seen += counts[k];
    // Doubling the running count keeps the test in whole numbers, so an odd total is not cut
    // short. Counts 1, 3, 2 total 6: the sum reaches 4 in bin 1 and 2*4 >= 6, so the median is 1.5
    // bin widths.
    if (2 * seen >= h.total()) return (static_cast<double>(k) + 0.5) * h.width();
  }
  return NaN;
}

// Where the cumulative area crosses each quarter, linear within its bin.
std::array<double, 4> ticQuartiles(const Aggregator& data) {
  std::array<double, 4> out{NaN, NaN, NaN, NaN};
  const SignalBins& area = data.ticArea();
  const double span = data.lastRt() - data.firstRt();
  // Without signal, or with all scans at one time, no quarter can be placed and all four values
  // stay NaN. The negated comparisons catch a NaN total or span as well.
  if (!(area.total() > 0) || !(span > 0)) return out;
  const std::vector<double> sums = area.sums();
  double before = 0;
  std::size_t q = 0;
  for (std::size_t k = 0; k < sums.size() && q < out.size(); ++k) {
    // A loop, not a single test, because one bin may cross several quarters. Sums 1, 6, 1 total 8,
    // with quarters at 2, 4, 6 and 8: bin 1 takes the first three at 1/6, 3/6 and 5/6 of its
    // width, and bin 2 takes the last at its end.
    while (q < out.size() && before + sums[k] >= area.total() * static_cast<double>(q + 1) / 4) {
      const double within = sums[k] > 0 ? (area.total() * static_cast<double>(q + 1) / 4 - before) / sums[k] : 0;
      const double at = (static_cast<double>(k) + within) * area.width();
      // Bins start at time 0 and may reach past the scans on both sides, so the position is made
      // relative to the run and clamped to 0..1.
      out[q++] = std::clamp((at - data.firstRt()) / span, 0.0, 1.0);
    }
    before += sums[k];
  }
  for (; q < out.size(); ++q) out[q] = 1.0;  // the last quarter lost to rounding
  return out;
}

}  // namespace

// A run of no length has no rate: NaN, not an infinity.
double perMinute(long scans, double seconds) { return seconds > 0 ? static_cast<double>(scans) * 60 / seconds : NaN; }

// Class 0 gathers charges not given, the last class all the high ones. With six classes charge 4
// stays 4 and charge 7 becomes 5.
int chargeClass(int charge) {
  if (charge <= 0) return 0;
  return charge < ChargeClasses - 1 ? charge : ChargeClasses - 1;
}

InjectionTimes::InjectionTimes() : histogram(0.25, HistogramBins), overTime(PlotBuckets) {}

// An untimed scan still counts in the histogram and towards the maximum; it is missing only from
// the series over time.
void InjectionTimes::add(double rt, bool timed, double ms) {
  histogram.add(ms);
  if (timed) overTime.add(rt, ms);
  // A new maximum restarts the count, and the next line then counts this same scan. Times 50, 100,
  // 100, 80 end with maximum 100 reached twice. The comparison is exact.
  if (ms > maximum) maximum = ms, atMaximum = 0;
  if (ms == maximum) ++atMaximum;
}

Aggregator::Aggregator()
    : ms1Times_(FineBin, FineBins),
      ms2Times_(FineBin, FineBins),
      precursors_(ChargeClasses, MinMaxSeries(ScatterBuckets)),
      peaks_(1.0, HistogramBins),
      cycleTime_(PlotBuckets),
      tandemPerCycle_(PlotBuckets),
      cycleHistogram_(0.001, FineBins),
      tandemHistogram_(1.0, FineBins),
      ticArea_(FineBin, FineBins),
      srmSignal_(FineBin, FineBins),
      srmRest_(FineBin, FineBins) {}

// Looks the pair up without inserting it, so asking for a reason that never occurred gives 0 and
// leaves the map as it was.
long Aggregator::dropped(ScanKind kind, int reason) const {
  const auto at = dropped_.find({scanKindRow(kind), reason});
  return at == dropped_.end() ? 0 : at->second;
}

long Aggregator::keptTotal() const {
  long sum = 0;
  for (long k : kept_) sum += k;
  return sum;
}

long Aggregator::droppedTotal() const {
  long sum = 0;
  for (const auto& [key, count] : dropped_) sum += count;
  return sum;
}

// The last scan takes time too, so the run is taken to end one mean scan interval after it. Eleven
// timed scans from 0 to 10 min have an interval of 1 min and end at 11. With fewer than two there
// is no interval to add.
double Aggregator::endRt() const {
  if (timed_ < 2) return lastRt_;
  return lastRt_ + (lastRt_ - firstRt_) / static_cast<double>(timed_ - 1);
}

// Only drawable values enter the series: one absurd value would otherwise
// stretch an axis past what a double holds, or hide a bucket's real extremes.
void Aggregator::add(const Scan& scan) {
  const int row = scanKindRow(scan.kind);
  const ScanKind kind = ScanKinds[row].kind;  // a number of no kind counts as other
  ++total_;
  const bool timed = drawable(scan.rt);
  if (timed) {
    // Minimum and maximum rather than first and last seen, so a scan out of time order cannot
    // shrink the run.
    firstRt_ = anyRt_ ? std::min(firstRt_, scan.rt) : scan.rt;
    lastRt_ = anyRt_ ? std::max(lastRt_, scan.rt) : scan.rt;
    anyRt_ = true;
    ++timed_;
  }
  ++scans_[row];
  if (scan.fate == Scan::Fate::Kept) ++kept_[row];
  if (scan.fate == Scan::Fate::Dropped) ++dropped_[{row, scan.dropReason}];
  const bool tandem = ScanKinds[row].tandem;
  const bool ms1 = kind == ScanKind::Ms1;
  // MS1 and MS2 alone have rate histograms; an untimed scan of either is counted as not drawn.
  if (ms1 || kind == ScanKind::Ms2) {
    if (timed) (ms1 ? ms1Times_ : ms2Times_).add(scan.rt);
    else ++notDrawn_[RateFigure];
  }
  if (ms1) addMs1(scan, timed);
  if (kind == ScanKind::Srm) addSrm(scan, timed);
  if (tandem) {
    // Counted even when the scan has no usable time, since the number per cycle needs order, not
    // time.
    ++tandemSinceMs1_;
    if (timed && drawable(scan.precursorMz))
      precursors_[static_cast<std::size_t>(chargeClass(scan.charge))].add(scan.rt, scan.precursorMz);
    else
      ++notDrawn_[PrecursorFigure];
    // Bar 0 holds charges not given, and the last bar also takes every charge above it.
    ++charges_[static_cast<std::size_t>(scan.charge <= 0 ? 0 : std::min(scan.charge, ChargeBars - 1))];
    if (scan.peaks >= 0) peaks_.add(static_cast<double>(scan.peaks));
  }
  if (ms1 || tandem) {
    // A drawable time of zero or less is neither added nor counted as not drawn: it is taken as no
    // injection time.
    if (!drawable(scan.injectionTime)) ++notDrawn_[InjectionFigure];
    else if (scan.injectionTime > 0) (ms1 ? ms1Injection_ : tandemInjection_).add(scan.rt, timed, scan.injectionTime);
  }
}

void Aggregator::addMs1(const Scan& scan, bool timed) {
  auto trace = std::find_if(ms1Traces_.begin(), ms1Traces_.end(), [&](const Ms1Trace& t) { return t.type == scan.scanType; });
  if (trace == ms1Traces_.end()) {
    if (ms1Traces_.size() < MaxMs1Traces) {
      ms1Traces_.push_back({std::string(scan.scanType), MinMaxSeries(PlotBuckets), MinMaxSeries(PlotBuckets)});
      trace = ms1Traces_.end() - 1;
    } else {
      trace = ms1Traces_.end() - 1;
      // The last trace keeps what it holds and takes in the further types. Scans of its former
      // type no longer match by name, but reach it again through this branch.
      trace->type = "other scan types";
    }
  }
  const double tic = scan.totalIonCurrent;
  if (timed && drawable(tic)) trace->tic.add(scan.rt, tic);
  else ++notDrawn_[TicFigure];
  if (timed && drawable(scan.basePeakIntensity)) trace->basePeak.add(scan.rt, scan.basePeakIntensity);
  else ++notDrawn_[BasePeakFigure];
  // An untimed MS1 scan neither ends nor starts a cycle: the tandem count runs on to the next
  // timed one.
  if (!timed) return;
  if (drawable(tic)) ticMaximum_ = std::max(ticMaximum_, tic);
  if (drawable(scan.basePeakIntensity)) basePeakMaximum_ = std::max(basePeakMaximum_, scan.basePeakIntensity);
  if (anyMs1_) {
    // Retention times are in minutes. The cycle is entered at the time of the MS1 scan that opened
    // it.
    const double seconds = (scan.rt - lastMs1Rt_) * 60;
    cycleTime_.add(lastMs1Rt_, seconds);
    tandemPerCycle_.add(lastMs1Rt_, static_cast<double>(tandemSinceMs1_));
    cycleHistogram_.add(seconds);
    tandemHistogram_.add(static_cast<double>(tandemSinceMs1_));
    // Both ends of the trapezoid drawable: its area is spread over the bins it
    // spans, each piece at its middle (a gap of many bins in at most MaxPieces).
    if (drawable(tic) && drawable(lastTic_) && scan.rt >= lastMs1Rt_) {
      // One piece per bin width, rounded up: a 3 s cycle is 0.05 min, or 51.2 bins of 1/1024 min,
      // and gives 52 pieces.
      const double spanned = std::ceil((scan.rt - lastMs1Rt_) / ticArea_.width());
      const int pieces = static_cast<int>(std::clamp(spanned, 1.0, static_cast<double>(MaxPieces)));
      const double step = (scan.rt - lastMs1Rt_) / pieces;
      for (int k = 0; k < pieces; ++k) {
        // The last piece ends exactly at this scan, so rounding in the steps leaves no sliver of
        // area out.
        const double from = lastMs1Rt_ + k * step, to = k + 1 == pieces ? scan.rt : from + step;
        const auto at = [&](double t) { return lastTic_ + (tic - lastTic_) * (t - lastMs1Rt_) / (scan.rt - lastMs1Rt_); };
        // The factor 60 makes the area counts × seconds. A signal rising from 100 to 300 over 0.1
        // min adds 6 * 200 = 1200 over all its pieces.
        ticArea_.add((from + to) / 2, (to - from) * 60 * (at(from) + at(to)) / 2);
      }
    }
  }
  anyMs1_ = true;
  lastMs1Rt_ = scan.rt;
  // Kept even when not drawable: the next scan tests it and then skips that trapezoid.
  lastTic_ = tic;
  tandemSinceMs1_ = 0;
}

void Aggregator::addSrm(const Scan& scan, bool timed) {
  if (!timed || !drawable(scan.totalIonCurrent)) {
    ++notDrawn_[SrmFigure];
    return;
  }
  // The summed signal takes the scan whether its precursor has a trace of its own or goes to the
  // rest, so it equals traces plus rest, apart from rounding.
  srmSignal_.add(scan.rt, scan.totalIonCurrent);
  auto trace = std::find_if(srmTraces_.begin(), srmTraces_.end(),
                            [&](const SrmTrace& t) { return t.precursorMz == scan.precursorMz; });
  if (trace == srmTraces_.end() && srmTraces_.size() < MaxSrmTraces) {
    srmTraces_.push_back({scan.precursorMz, SignalBins(FineBin, FineBins)});
    // push_back may move the vector's storage, so the iterator is taken anew.
    trace = srmTraces_.end() - 1;
  }
  (trace == srmTraces_.end() ? srmRest_ : trace->signal).add(scan.rt, scan.totalIonCurrent);
}

RunValues runValues(const Aggregator& data, const RunFacts& facts) {
  RunValues v;
  v.file = facts.file;
  v.label = fileNameOf(facts.file);
  const std::size_t dot = v.label.rfind('.');
  // Cuts the last extension only: "a.mzML" becomes "a", but "a.mzML.gz" becomes "a.mzML".
  if (dot != std::string::npos) v.label.resize(dot);
  const std::string date = isoDateTime(facts.creationDate);
  // Without a date the zone is dropped too, so that an empty text still means no acquisition date.
  v.acquired = date.empty() ? date : date + facts.timeZone;
  v.instrument = facts.instrumentModel;
  const double minutes = data.lastRt() - data.firstRt();
  v.durationSeconds = minutes * 60;
  v.ms1Scans = data.scans(ScanKind::Ms1);
  v.ms2Scans = data.scans(ScanKind::Ms2);
  v.medianCycleSeconds = median(data.cycleTimes());
  v.ticArea = data.ticArea().total();
  v.ticMaximum = data.ticMaximum();
  v.ticQuartiles = ticQuartiles(data);
  const auto& charges = data.charges();
  long known = 0;
  for (int z = 1; z < ChargeBars; ++z) known += charges[static_cast<std::size_t>(z)];
  for (int c = 0; c < 5; ++c) {
    long count = 0;
    // Fractions 0 to 3 take one bar each, the fifth sums charge 5 and above. With 60 scans of
    // charge 2, 30 of charge 3 and 10 of charge 6, the fractions are 0, 0.6, 0.3, 0 and 0.1.
    // Unknown charges are not in the divisor.
    for (int z = c + 1; z < ChargeBars && (c == 4 || z == c + 1); ++z) count += charges[static_cast<std::size_t>(z)];
    v.chargeFractions[static_cast<std::size_t>(c)] = known > 0 ? static_cast<double>(count) / static_cast<double>(known) : NaN;
  }
  return v;
}

double twoPlusShare(const RunValues& run) {
  if (std::isnan(run.chargeFractions[0])) return NaN;
  return run.chargeFractions[1] + run.chargeFractions[2] + run.chargeFractions[3] + run.chargeFractions[4];
}

Headline headline(const Aggregator& data, const RunFacts& facts) {
  Headline h;
  h.run = runValues(data, facts);
  // Bins start one count wide and the median lies in a bin's middle, so a median of 10 comes back
  // as 10.5; the floor restores the whole number.
  h.medianTandemPerCycle = data.tandemPerCycleCounts().total() > 0 ? std::floor(median(data.tandemPerCycleCounts())) : NaN;
  const InjectionTimes& tandem = data.injection(ScanKind::Ms2);
  const long long timedTandem = tandem.histogram.total();
  h.ms2AtMaximumShare = timedTandem > 0 ? static_cast<double>(tandem.atMaximum) / static_cast<double>(timedTandem) : NaN;
  h.ms2AtMaximumMs = tandem.maximum;
  h.written = data.keptTotal();
  h.dropped = data.droppedTotal();
  return h;
}

Rates scanRates(const Aggregator& data, ScanKind kind) {
  Rates r;
  const DoublingHistogram& h = data.scanTimes(kind);
  const double start = data.firstRt(), end = data.endRt();
  if (data.timedScans() < 2 || !(end > start)) return r;
  std::size_t factor = 1;
  // The fine bins already cover every time, so a few thousand fine bins per rate bin always suffice.
  auto bins = [&](std::size_t f) {
    const double w = h.width() * static_cast<double>(f);
    // Number of bins from the one holding the start of the run to its end; bins before the start
    // do not count.
    return (end - std::floor(start / w) * w) / w;
  };
  // Timed scans of all kinds, not just of the kind asked for. The factor doubles until the bins
  // are few enough and full enough on average, or its upper limit is reached.
  const double scans = static_cast<double>(data.timedScans());
  while (factor < FineBins * 4 && (bins(factor) > MaxRateBins || scans / bins(factor) < LeastScansPerRateBin)) factor *= 2;
  r.width = h.width() * static_cast<double>(factor);
  std::vector<double> fine;
  for (long c : h.counts()) fine.push_back(static_cast<double>(c));
  r.counts = merged(fine, factor);
  const double last = std::ceil(end / r.width);
  // A hostile file's times may all be negative: then no bin lies beyond the counts.
  if (last > 0.0 && last < static_cast<double>(FineBins * 4)) r.counts.resize(std::max(r.counts.size(), static_cast<std::size_t>(last)), 0.0);
  for (std::size_t k = 0; k < r.counts.size(); ++k) {
    // The first and last bins are cut to the run, or their rates would come out too low. With bins
    // of 0.5 min and a start at 0.3, 20 scans in bin 0 are 20 / 0.2 = 100 per minute, not 40. A
    // bin wholly outside the run gets NaN.
    const double from = std::max(static_cast<double>(k) * r.width, start);
    const double to = std::min(static_cast<double>(k + 1) * r.width, end);
    r.perMinute.push_back(to > from ? r.counts[k] / (to - from) : NaN);
  }
  return r;
}

// Days since 1899-12-30 to a civil date (proleptic Gregorian).
std::string isoDateTime(double oleDate) {
  if (!std::isfinite(oleDate) || oleDate <= 0 || oleDate >= 2958466.0) return {};
  // Rounded to whole seconds before the split, so a time just short of midnight carries into the
  // next day instead of printing 60 seconds.
  const auto totalSeconds = static_cast<long long>(std::llround(oleDate * 86400.0));
  long long days = totalSeconds / 86400 - 25569;  // to days since 1970-01-01
  const long long seconds = totalSeconds % 86400;
  // Counts from 0000-03-01, so that the leap day is the last day of a year. For 1970-01-01 days is
  // 719468: era 4, year of era 369, day 306, month index 10, which is January and so belongs to
  // the next calendar year, 1600 + 369 + 1.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  auto two = [](long long v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
  std::string text = std::to_string(year);
  while (text.size() < 4) text.insert(0, "0");
  return text + "-" + two(month) + "-" + two(day) + "T" + two(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" +
         two(seconds % 60);
}

}  // namespace quillon::report
