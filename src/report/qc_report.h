#pragma once
// The quality-control picture of one acquisition: scans are fed while the file
// is converted, in bounded memory, and the page is written at the file's end as
// one self-contained XHTML file with inline SVG plots. Each plot carries its
// data in data- attributes (numbers in shortest round-trip form) so that the
// page can be checked against the file.
#include <array>
#include <cmath>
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
  double precursorMz = 0.0;  // tandem and SRM scans
  int charge = 0;            // the file's own precursor charge; 0 unknown
  double injectionTime = 0.0;  // ms; 0 when the file gives none
  long peaks = -1;           // peak count of a tandem scan when read; -1 not read
  std::string_view scanType;  // analyzer and polarity ("FTMS +"): MS1 traces apart
  enum class Fate { Kept, Dropped, Unused } fate = Fate::Unused;
  int dropReason = 0;        // with Dropped
};

// What the page says about the run besides what the scans tell.
struct RunFacts {
  std::string file;  // the input, as an absolute path
  std::string instrumentModel;
  std::string instrumentName;
  std::string instrumentSerial;
  std::string softwareVersion;  // of the acquisition software
  std::string timeZone;         // of creationDate; "" not recorded
  double creationDate = 0.0;  // OLE automation date; none when not a calendar date
  std::array<bool, OutputKindCount> subject{};  // the spectrum kinds the settings keep
  bool written = true;   // false: spectra were kept but no file written (report only)
  std::string reportOnlyOption;  // that option, named where the page says so
  bool stopped = false;  // a stop ended the walk early
  long outsideRetention = 0;
  // The file's account beyond the kinds' rows: scans a filter text left out,
  // of a kind not asked for, of no output kind ("230 scans of no output kind: neutral-loss scans").
  std::vector<std::string> otherScans;
  int minPeaks = 0;                      // the fewest peaks a kept tandem scan has
  std::string minPeaksOption;            // the option that sets it, the label of its limit
  std::vector<std::string> dropReasons;  // text of each drop reason, by number
  std::vector<std::string> notices;
  std::string program;  // ProgramName: "Quillon <version>"
  std::string options;  // the settings that shaped the outcome, as options
};

// The plots whose values a scan can leave undrawable.
enum Figure { TicFigure = 0, BasePeakFigure, RateFigure, PrecursorFigure, InjectionFigure, SrmFigure, FigureCount };

// The MS1 traces of one scan type (analyzer and polarity).
struct Ms1Trace {
  std::string type;  // "FTMS +"; "" when the filter line names none
  MinMaxSeries tic;
  MinMaxSeries basePeak;
};

// A precursor's SRM chromatogram.
struct SrmTrace {
  double precursorMz = 0.0;
  SignalBins signal;
};

// Injection times of one MS level: their spread, over time and at the maximum.
struct InjectionTimes {
  InjectionTimes();
  void add(double rt, bool timed, double ms);
  DoublingHistogram histogram;
  MinMaxSeries overTime;
  double maximum = 0.0;
  long atMaximum = 0;  // scans whose time is the run's maximum: the instrument ran out of time filling them
};

class Aggregator {
 public:
  Aggregator();
  void add(const Scan& scan);

  long scans(ScanKind kind) const { return scans_[scanKindRow(kind)]; }
  long kept(ScanKind kind) const { return kept_[scanKindRow(kind)]; }
  long dropped(ScanKind kind, int reason) const;
  long keptTotal() const;
  long droppedTotal() const;
  // The earliest and latest drawable retention times (0 before any).
  double firstRt() const { return firstRt_; }
  double lastRt() const { return lastRt_; }
  long long timedScans() const { return timed_; }
  // Where the run ends: the last scan stands for one mean scan interval, so
  // that a run of n evenly spaced scans covers n intervals.
  double endRt() const;
  long long total() const { return total_; }

  const std::vector<Ms1Trace>& ms1Traces() const { return ms1Traces_; }
  // Scan times of MS1 or MS2 scans, in fine bins.
  const DoublingHistogram& scanTimes(ScanKind kind) const {
    return kind == ScanKind::Ms1 ? ms1Times_ : ms2Times_;
  }
  const MinMaxSeries& precursors(int chargeClass) const { return precursors_[chargeClass]; }
  const std::array<long, ChargeBars>& charges() const { return charges_; }
  const DoublingHistogram& peaksPerTandem() const { return peaks_; }
  const InjectionTimes& injection(ScanKind kind) const { return kind == ScanKind::Ms1 ? ms1Injection_ : tandemInjection_; }
  const DoublingHistogram& injectionTime(ScanKind kind) const { return injection(kind).histogram; }
  // Cycles from one MS1 scan to the next: their length (s) and the tandem scans in them.
  const MinMaxSeries& cycleTime() const { return cycleTime_; }
  const MinMaxSeries& tandemPerCycle() const { return tandemPerCycle_; }
  const DoublingHistogram& cycleTimes() const { return cycleHistogram_; }
  const DoublingHistogram& tandemPerCycleCounts() const { return tandemHistogram_; }
  // The MS1 TIC's area (counts x seconds) by time bin, trapezoids between successive MS1 scans.
  const SignalBins& ticArea() const { return ticArea_; }
  double ticMaximum() const { return ticMaximum_; }
  double basePeakMaximum() const { return basePeakMaximum_; }
  // SRM signal: all of it by time bin, and per precursor (the first MaxSrmTraces precursors seen; the rest in srmRest).
  const SignalBins& srmSignal() const { return srmSignal_; }
  const std::vector<SrmTrace>& srmTraces() const { return srmTraces_; }
  const SignalBins& srmRest() const { return srmRest_; }
  // Values of scans left out of the figure because they are not drawable.
  long long notDrawn(Figure figure) const { return notDrawn_[figure]; }

 private:
  void addMs1(const Scan& scan, bool timed);
  void addSrm(const Scan& scan, bool timed);

  std::array<long, ScanKindCount> scans_{};  // by row of ScanKinds
  std::array<long, ScanKindCount> kept_{};
  std::map<std::pair<int, int>, long> dropped_;  // (row, reason)
  double firstRt_ = 0.0;
  double lastRt_ = 0.0;
  long long total_ = 0;
  long long timed_ = 0;
  bool anyRt_ = false;
  std::array<long long, FigureCount> notDrawn_{};
  std::vector<Ms1Trace> ms1Traces_;
  DoublingHistogram ms1Times_;
  DoublingHistogram ms2Times_;
  std::vector<MinMaxSeries> precursors_;
  std::array<long, ChargeBars> charges_{};
  DoublingHistogram peaks_;
  InjectionTimes ms1Injection_;
  InjectionTimes tandemInjection_;
  MinMaxSeries cycleTime_;
  MinMaxSeries tandemPerCycle_;
  DoublingHistogram cycleHistogram_;
  DoublingHistogram tandemHistogram_;
  bool anyMs1_ = false;
  double lastMs1Rt_ = 0.0;
  double lastTic_ = 0.0;
  long tandemSinceMs1_ = 0;
  SignalBins ticArea_;
  double ticMaximum_ = 0.0;
  double basePeakMaximum_ = 0.0;
  SignalBins srmSignal_;
  std::vector<SrmTrace> srmTraces_;
  SignalBins srmRest_;
};

// The numbers a run is judged by at a glance, and what a batch page shows of it:
// each one either in the run's mzQC file or made from values there.
struct RunValues {
  std::string file;      // absolute path of the input
  std::string label;     // its base name: the report is <label>.qc.html
  std::string acquired;  // ISO date-time with its zone when known; "" none
  std::string instrument;
  double durationSeconds = 0.0;  // first to last scan
  long ms1Scans = 0;
  long ms2Scans = 0;
  double medianCycleSeconds = 0.0;  // NaN: no cycle
  double ticArea = 0.0;
  double ticMaximum = 0.0;
  std::array<double, 5> chargeFractions{};  // of tandem scans with a known charge: 1, 2, 3, 4, 5+; NaN none
  // When the MS1 TIC's area reaches a quarter, half, three quarters and all of
  // it, as fractions of the duration (to the width of the area's bins); NaN none.
  std::array<double, 4> ticQuartiles{};
};
// Scans per minute over `seconds`; NaN when it has no length.
double perMinute(long scans, double seconds);
// The headline row's numbers that the mzQC file does not hold as such.
struct Headline {
  RunValues run;
  double medianTandemPerCycle = 0.0;  // NaN: no cycle
  double ms2AtMaximumShare = 0.0;      // NaN: no MS2 injection time
  double ms2AtMaximumMs = 0.0;
  long written = 0;
  long dropped = 0;
};

// The values of the run fed to `data`.
RunValues runValues(const Aggregator& data, const RunFacts& facts);
Headline headline(const Aggregator& data, const RunFacts& facts);
// The share of charges 2 and above among known charges; NaN when none is known.
double twoPlusShare(const RunValues& run);
// Rate bins: the narrowest width (a power-of-two multiple of the fine bins'
// width) that gives the run at most MaxRateBins and, on average, at least
// LeastScansPerRateBin scans a bin; and the rate (scans per minute) of each bin,
// its count divided by the part of it the run covers. Empty before two timed scans.
inline constexpr double MaxRateBins = 40;
inline constexpr double LeastScansPerRateBin = 10;
struct Rates {
  double width = 0.0;
  std::vector<double> counts;
  std::vector<double> perMinute;  // NaN where the run covers nothing of the bin
};
Rates scanRates(const Aggregator& data, ScanKind kind);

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

// HUPO-PSI mzQC 1.0.0 of one run: its input file, this program, and the
// ID-free metrics of the page, each a PSI-MS term by accession and name.
std::string mzqcJson(const RunValues& run, const RunFacts& facts);
// The run's values read back from an mzQC file this program wrote; throws
// std::runtime_error naming `name` and the cause.
RunValues runValuesFromMzqc(const std::string& text, const std::string& name);
// The batch page: a row per run in order of acquisition and trend plots of the
// headline numbers over acquisition date.
std::string batchPageHtml(std::vector<RunValues> runs, const std::string& program);
inline constexpr const char* BatchPageName = "quillon-batch.qc.html";

}  // namespace quillon::report
