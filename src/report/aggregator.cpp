#include <algorithm>
#include <cmath>

#include "report/qc_report.h"

namespace quillon::report {
namespace {

constexpr std::size_t PlotBuckets = 2048;     // up to 4096 points per chromatogram
constexpr std::size_t ScatterBuckets = 1024;  // per charge class
constexpr std::size_t MinuteBins = 4096;      // one per minute for runs up to 68 hours
constexpr std::size_t HistogramBins = 128;

}  // namespace

int chargeClass(int charge) {
  if (charge <= 0) return 0;
  return charge < ChargeClasses - 1 ? charge : ChargeClasses - 1;
}

Aggregator::Aggregator()
    : tic_(PlotBuckets),
      basePeak_(PlotBuckets),
      ms1PerMinute_(1.0, MinuteBins),
      ms2PerMinute_(1.0, MinuteBins),
      precursors_(ChargeClasses, MinMaxSeries(ScatterBuckets)),
      peaks_(1.0, HistogramBins),
      ms1Injection_(0.25, HistogramBins),
      tandemInjection_(0.25, HistogramBins) {}

long Aggregator::dropped(ScanKind kind, int reason) const {
  const auto at = dropped_.find({scanKindRow(kind), reason});
  return at == dropped_.end() ? 0 : at->second;
}

// Only drawable values enter the series: one absurd value would otherwise
// stretch an axis past what a double holds, or hide a bucket's real extremes.
void Aggregator::add(const Scan& scan) {
  const int row = scanKindRow(scan.kind);
  const ScanKind kind = ScanKinds[row].kind;  // a number of no kind counts as other
  ++total_;
  const bool timed = drawable(scan.rt);
  if (timed) {
    firstRt_ = anyRt_ ? std::min(firstRt_, scan.rt) : scan.rt;
    lastRt_ = anyRt_ ? std::max(lastRt_, scan.rt) : scan.rt;
    anyRt_ = true;
  }
  ++scans_[row];
  if (scan.fate == Scan::Fate::Kept) ++kept_[row];
  if (scan.fate == Scan::Fate::Dropped) ++dropped_[{row, scan.dropReason}];
  const bool tandem = ScanKinds[row].tandem;
  auto point = [&](Figure figure, MinMaxSeries& series, double y) {
    if (timed && drawable(y)) series.add(scan.rt, y);
    else ++notDrawn_[figure];
  };
  const bool ms1 = kind == ScanKind::Ms1;
  if (ms1 || kind == ScanKind::Ms2) {
    if (timed) (ms1 ? ms1PerMinute_ : ms2PerMinute_).add(scan.rt);
    else ++notDrawn_[RateFigure];
  }
  if (ms1) {
    point(TicFigure, tic_, scan.totalIonCurrent);
    point(BasePeakFigure, basePeak_, scan.basePeakIntensity);
  }
  if (tandem) {
    point(PrecursorFigure, precursors_[static_cast<std::size_t>(chargeClass(scan.charge))], scan.precursorMz);
    ++charges_[static_cast<std::size_t>(scan.charge <= 0 ? 0 : std::min(scan.charge, ChargeBars - 1))];
    if (scan.peaks >= 0) peaks_.add(static_cast<double>(scan.peaks));
  }
  if (ms1 || tandem) {
    if (!drawable(scan.injectionTime)) ++notDrawn_[InjectionFigure];
    else if (scan.injectionTime > 0) (ms1 ? ms1Injection_ : tandemInjection_).add(scan.injectionTime);
  }
}

// Days since 1899-12-30 to a civil date (proleptic Gregorian).
std::string isoDateTime(double oleDate) {
  if (!std::isfinite(oleDate) || oleDate <= 0 || oleDate >= 2958466.0) return {};
  const auto totalSeconds = static_cast<long long>(std::llround(oleDate * 86400.0));
  long long days = totalSeconds / 86400 - 25569;  // to days since 1970-01-01
  const long long seconds = totalSeconds % 86400;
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
