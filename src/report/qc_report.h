#pragma once
// The quality-control picture of one acquisition: scans are fed while the file
// is converted, in bounded memory, and the page is written at the file's end as
// one self-contained XHTML file with inline SVG plots. Each plot carries its
// data in data- attributes (numbers in shortest round-trip form) so that the
// page can be checked against the file.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/kinds.h"
#include "report/series.h"

namespace quillon::report {

// Charges of the scatter's colours: 0 unknown, 1..4, then "5+".
inline constexpr int ChargeClasses = 6;
// Charges of the histogram: 0 unknown, 1..9, then "10+".
inline constexpr int ChargeBars = 11;

// One scan inside the retention-time window and what the conversion did with it.
struct Scan {
  ScanKind kind = ScanKind::Skip;
  double rt = 0.0;  // minutes
  double totalIonCurrent = 0.0;
  double basePeakIntensity = 0.0;
  double precursorMz = 0.0;  // tandem scans
  int charge = 0;            // the file's own precursor charge; 0 unknown
  double injectionTime = 0.0;  // ms; 0 when the file gives none
  long peaks = -1;           // peak count of a tandem scan when read; -1 not read
  enum class Fate { Kept, Dropped, Unused } fate = Fate::Unused;
  int dropReason = 0;        // with Dropped
};

// What the page says about the run besides what the scans tell.
struct RunFacts {
  std::string file;  // the input as given
  std::string instrumentModel;
  std::string instrumentSerial;
  double creationDate = 0.0;  // OLE automation date; none when not a calendar date
  std::array<bool, OutputKindCount> subject{};  // the spectrum kinds the settings keep
  bool written = true;   // false: spectra were kept but no file written (report only)
  bool stopped = false;  // a stop ended the walk early
  long outsideRetention = 0;
  // The file's account beyond the kinds' rows: scans a filter text left out,
  // of a kind not asked for, of no output kind ("230 scans of no output kind: neutral-loss scans").
  std::vector<std::string> otherScans;
  int minPeaks = 0;                      // the fewest peaks a kept tandem scan has
  std::vector<std::string> dropReasons;  // text of each drop reason, by number
  std::vector<std::string> notices;
};

// The plots whose values a scan can leave undrawable.
enum Figure { TicFigure = 0, BasePeakFigure, RateFigure, PrecursorFigure, InjectionFigure, FigureCount };

class Aggregator {
 public:
  Aggregator();
  void add(const Scan& scan);

  long scans(ScanKind kind) const { return scans_[scanKindRow(kind)]; }
  long kept(ScanKind kind) const { return kept_[scanKindRow(kind)]; }
  long dropped(ScanKind kind, int reason) const;
  // The earliest and latest drawable retention times (0 before any).
  double firstRt() const { return firstRt_; }
  double lastRt() const { return lastRt_; }
  long long total() const { return total_; }

  const MinMaxSeries& tic() const { return tic_; }
  const MinMaxSeries& basePeak() const { return basePeak_; }
  const DoublingHistogram& perMinute(ScanKind kind) const {
    return kind == ScanKind::Ms1 ? ms1PerMinute_ : ms2PerMinute_;
  }
  const MinMaxSeries& precursors(int chargeClass) const { return precursors_[chargeClass]; }
  const std::array<long, ChargeBars>& charges() const { return charges_; }
  const DoublingHistogram& peaksPerTandem() const { return peaks_; }
  const DoublingHistogram& injectionTime(ScanKind kind) const {
    return kind == ScanKind::Ms1 ? ms1Injection_ : tandemInjection_;
  }
  // Values of scans left out of the figure because they are not drawable.
  long long notDrawn(Figure figure) const { return notDrawn_[figure]; }

 private:
  std::array<long, ScanKindCount> scans_{};  // by row of ScanKinds
  std::array<long, ScanKindCount> kept_{};
  std::map<std::pair<int, int>, long> dropped_;  // (row, reason)
  double firstRt_ = 0.0;
  double lastRt_ = 0.0;
  long long total_ = 0;
  bool anyRt_ = false;
  std::array<long long, FigureCount> notDrawn_{};
  MinMaxSeries tic_;
  MinMaxSeries basePeak_;
  DoublingHistogram ms1PerMinute_;
  DoublingHistogram ms2PerMinute_;
  std::vector<MinMaxSeries> precursors_;
  std::array<long, ChargeBars> charges_{};
  DoublingHistogram peaks_;
  DoublingHistogram ms1Injection_;
  DoublingHistogram tandemInjection_;
};

// Values a plot can place: finite and within +-1e300, so that axis arithmetic
// on them never overflows. Others are counted, not drawn.
inline constexpr double MaxDrawn = 1e300;
inline bool drawable(double v) { return v >= -MaxDrawn && v <= MaxDrawn; }

// The scatter's colour class of a charge.
int chargeClass(int charge);
// "2026-12-16T07:25:18", or "" when `oleDate` is no calendar date.
std::string isoDateTime(double oleDate);
// The page: XHTML with inline SVG, no script and nothing fetched.
std::string pageHtml(const Aggregator& data, const RunFacts& facts);
// Text made safe for XML content and attribute values.
std::string escaped(std::string_view text);

}  // namespace quillon::report
