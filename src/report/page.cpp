// The page: headline numbers, facts, the outcome table and the plots, each plot
// an inline SVG drawn here with its data in data- attributes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/file_name.h"
#include "report/page_parts.h"
#include "report/qc_report.h"
#include "spectra/number_format.h"

namespace quillon::report {
namespace {

using namespace page_parts;

// One meaning per colour across the page (Okabe and Ito's colour-blind-safe set):
// the scan kinds, then the charges, each charge with its own marker too.
constexpr const char* Ms1Colour = "#0072B2";
constexpr const char* TandemColour = "#D55E00";
constexpr const char* SrmColour = "#009E73";
// Colour, marker and name of a charge class are three tables with one index, the result of
// chargeClass(). A change in the number of classes has to be made in all three.
constexpr const char* ChargeColour[ChargeClasses] = {"#666666", "#E69F00", "#56B4E9", "#CC79A7", "#000000", "#F0E442"};
constexpr Marker ChargeMarker[ChargeClasses] = {Marker::Cross, Marker::Circle, Marker::Square,
                                                Marker::Triangle, Marker::Diamond, Marker::Plus};
constexpr const char* ChargeName[ChargeClasses] = {"unknown", "1", "2", "3", "4", "5+"};
// Traces of one kind told apart by their line.
constexpr const char* Dashes[] = {"", "6 3", "2 2", "8 3 2 3"};
constexpr int MaxSrmPanels = 4;  // the strongest precursors; the rest summed in one more

// Starts at the whole minute at or before the first scan, so a run from 2.7 min begins its axis at
// 2. The plots over retention time share it and so line up down the page.
Axis retentionAxis(const Aggregator& data) { return niceAxis(std::floor(data.firstRt()), data.lastRt(), 10); }

// The text begins with a quote that closes the attribute the caller has left open, and it closes
// its own last attribute. Callers therefore append it straight after an attribute's value and
// follow it with the tag's end.
std::string seriesData(const std::vector<SeriesPoint>& points) {
  return "\" data-x=\"" + joined(points, [](const SeriesPoint& p) { return exact(p.x); }) + "\" data-y=\"" +
         joined(points, [](const SeriesPoint& p) { return exact(p.y); }) + "\"";
}

std::string linePath(const Plot& plot, const std::vector<SeriesPoint>& points) {
  // The first point moves, the later ones draw: "M10 20L30 40". No points give an empty path.
  std::string d;
  d.reserve(points.size() * 14);
  for (const SeriesPoint& p : points)
    d += (d.empty() ? "M" : "L") + coordinate(plot.px(p.x)) + " " + coordinate(plot.py(p.y));
  return d;
}

// Polarity is named only when the run has both.
std::string traceLabel(const std::string& type, bool bothPolarities) {
  // With one polarity in the run the sign and the blanks before it are cut: "FTMS +" becomes "MS1
  // FTMS", and a bare "+" just "MS1". With both polarities the type stays whole, or two traces
  // could get the same label.
  if (type.empty()) return "MS1";
  if (bothPolarities || (type.back() != '+' && type.back() != '-')) return "MS1 " + type;
  std::string analyzer = type.substr(0, type.size() - 1);
  while (!analyzer.empty() && analyzer.back() == ' ') analyzer.pop_back();
  return analyzer.empty() ? "MS1" : "MS1 " + analyzer;
}

bool bothPolarities(const Aggregator& data) {
  bool plus = false, minus = false;
  for (const Ms1Trace& t : data.ms1Traces()) {
    // A type ending in neither sign also takes the `minus` branch, but the right side is then
    // false and sets nothing.
    if (!t.type.empty()) (t.type.back() == '+' ? plus : minus) |= t.type.back() == '+' || t.type.back() == '-';
  }
  return plus && minus;
}

// Why a run without MS1 scans has no chromatogram: what it has instead.
std::string noMs1Reason(const Aggregator& data) {
  // The order matters: an empty file is reported as such before the reasons that suppose other
  // scans.
  if (data.total() == 0) return "no scan in the file";
  if (data.scans(ScanKind::Srm) > 0)
    return "no MS1 scan: this run has " + std::to_string(data.scans(ScanKind::Srm)) + " SRM scans (see SRM signal)";
  return "no MS1 scan in this run";
}

// Draws either the total ion current or the base peak of the MS1 scans, one line per scan type, as
// `tic` chooses. `figure` has to name the same quantity, since it selects the count of scans not
// drawn.
void chromatogram(std::string& out, const Aggregator& data, const char* id, Figure figure, bool tic,
                  const std::string& title, const std::string& yTitle) {
  double top = 0;
  std::vector<std::vector<SeriesPoint>> traces;
  for (const Ms1Trace& t : data.ms1Traces()) {
    // The points are fetched before the plot exists because its axis needs the highest value of
    // all traces. Trace i here belongs to ms1Traces()[i] below.
    traces.push_back((tic ? t.tic : t.basePeak).points());
    for (const SeriesPoint& p : traces.back()) top = std::max(top, p.y);
  }
  Plot plot(out, id, title, retentionAxis(data), niceAxis(0, top, 5), "retention time (min)", yTitle);
  plot.notDrawn(data.notDrawn(figure));
  // The empty axes stay on the page with the reason written in them, so the plot's id is present
  // for every run.
  if (data.scans(ScanKind::Ms1) == 0) return plot.note(noMs1Reason(data));
  const bool both = bothPolarities(data);
  for (std::size_t i = 0; i < traces.size(); ++i) {
    const Ms1Trace& t = data.ms1Traces()[i];
    const MinMaxSeries& series = tic ? t.tic : t.basePeak;
    const std::string label = traceLabel(t.type, both);
    // The dash patterns repeat after four traces, so the fifth looks like the first and is told
    // apart by its data-label.
    const char* dash = Dashes[i % std::size(Dashes)];
    if (traces.size() > 1) plot.legend(static_cast<int>(i), Ms1Colour, label, Marker::None, dash);
    // The first trace is named "MS1" and the others "MS1-1", "MS1-2" and so on. The last attribute
    // is left open here for seriesData to close.
    out += "<g data-series=\"" + std::string(i == 0 ? "MS1" : "MS1-" + std::to_string(i)) + "\" data-scan-type=\"" +
           escaped(t.type) + "\" data-label=\"" + escaped(label) + "\" data-points-per-bucket=\"" +
           std::to_string(series.pointsPerBucket()) + seriesData(traces[i]) + "><path class=\"line\" stroke=\"" +
           Ms1Colour + "\"" + (*dash ? " stroke-dasharray=\"" + std::string(dash) + "\"" : std::string()) + " d=\"" +
           linePath(plot, traces[i]) + "\"/></g>\n";
  }
}

// Bars of a doubling histogram, drawn from bin k at k*width to (k+1)*width.
void histogramBars(std::string& out, const Plot& plot, const DoublingHistogram& h, const char* name,
                   const char* colour) {
  const std::vector<long> counts = h.counts();
  out += "<g data-series=\"" + std::string(name) + "\" data-bin-width=\"" + exact(h.width()) +
         "\" data-counts=\"" + joined(counts, [](long c) { return std::to_string(c); }) + "\" fill=\"" + colour +
         "\" fill-opacity=\"0.7\">";
  for (std::size_t k = 0; k < counts.size(); ++k) {
    // Empty bins get no rectangle, but they stay in data-counts, where the position in the list is
    // the bin number.
    if (counts[k] == 0) continue;
    const double x0 = plot.px(static_cast<double>(k) * h.width()), x1 = plot.px(static_cast<double>(k + 1) * h.width());
    const double y = plot.py(static_cast<double>(counts[k]));
    // A bar is at least half a unit wide, so that narrow bins remain visible. Its height is
    // measured from the plot's bottom, as y grows downwards in SVG.
    out += "<rect x=\"" + coordinate(x0) + "\" y=\"" + coordinate(y) + "\" width=\"" +
           coordinate(std::max(0.5, x1 - x0)) + "\" height=\"" + coordinate(plot.bottom() - y) + "\"/>";
  }
  out += "</g>\n";
}

double highest(const DoublingHistogram& h) {
  double top = 0;
  for (long c : h.counts()) top = std::max(top, static_cast<double>(c));
  return top;
}
// The right edge of the last bin: 40 bins of 0.25 reach to 10.
double reach(const DoublingHistogram& h) { return static_cast<double>(h.counts().size()) * h.width(); }

// Below two minutes in seconds, from there on in minutes: 1.5 becomes "90 s" and 2 becomes "2
// min".
std::string minutesText(double minutes) {
  const double seconds = minutes * 60;
  return seconds < 120 ? shortNumber(seconds) + " s" : shortNumber(minutes) + " min";
}

void scanRate(std::string& out, const Aggregator& data) {
  const Rates ms1 = scanRates(data, ScanKind::Ms1), ms2 = scanRates(data, ScanKind::Ms2);
  double top = 0;
  for (const Rates* r : {&ms1, &ms2})
    for (double v : r->perMinute) top = std::isnan(v) ? top : std::max(top, v);
  const double w = ms1.width;
  // The axis begins at the left edge of the bin holding the first scan: with bins of 0.5 min and a
  // start at 2.7 it begins at 2.5 or just before. Without bins it falls back to the common
  // retention axis.
  const Axis x = w > 0 ? niceAxis(std::floor(data.firstRt() / w) * w, data.endRt(), 10) : retentionAxis(data);
  Plot plot(out, "scan-rate", "Scans per minute" + (w > 0 ? " (bins of " + minutesText(w) + ")" : std::string()), x,
            niceAxis(0, top, 5), "retention time (min)", "scans per minute",
            " data-run-start=\"" + exact(data.firstRt()) + "\" data-run-end=\"" + exact(data.endRt()) + "\"");
  plot.notDrawn(data.notDrawn(RateFigure));
  if (data.scans(ScanKind::Ms1) + data.scans(ScanKind::Ms2) == 0) return plot.note(
      data.scans(ScanKind::Srm) > 0 ? "no MS1 or MS2 scan: this run has " + std::to_string(data.scans(ScanKind::Srm)) + " SRM scans"
                                    : "no MS1 or MS2 scan in this run");
  // scanRates gives no bins when it has fewer than two timed scans to work with.
  if (w <= 0) return plot.note("fewer than two timed scans: no rate");
  plot.legend(0, TandemColour, "MS2", Marker::None);
  plot.legend(1, Ms1Colour, "MS1", Marker::None);
  const std::pair<const Rates*, const char*> series[] = {{&ms1, "MS1"}, {&ms2, "MS2"}};
  for (const auto& [r, name] : series) {
    std::string d;
    for (std::size_t k = 0; k < r->perMinute.size(); ++k) {
      // A bin with no part inside the run has no rate; it leaves a gap in the line, not a zero.
      if (std::isnan(r->perMinute[k])) continue;
      // The same cut to the run as in scanRates, so each level is drawn over just the stretch it
      // was computed for.
      const double from = std::max(static_cast<double>(k) * r->width, data.firstRt());
      const double to = std::min(static_cast<double>(k + 1) * r->width, data.endRt());
      // Each bin is a separate horizontal piece, a move and then "H", with no uprights joining
      // neighbouring bins.
      d += "M" + coordinate(plot.px(from)) + " " + coordinate(plot.py(r->perMinute[k])) + "H" + coordinate(plot.px(to));
    }
    // The third character of the name decides the colour: "MS1" has a '1' there.
    out += "<g data-series=\"" + std::string(name) + "\" data-bin-width=\"" + exact(r->width) + "\" data-counts=\"" +
           joined(r->counts, [](double c) { return exact(c); }) + "\" data-per-minute=\"" +
           joined(r->perMinute, [](double c) { return std::isnan(c) ? std::string("NaN") : exact(c); }) +
           "\"><path class=\"line\" stroke-width=\"2\" stroke=\"" + (name[2] == '1' ? Ms1Colour : TandemColour) +
           "\" d=\"" + d + "\"/></g>\n";
  }
}

// Draws one or more series on common axes. The names are more than labels: "MS1" and "cycle"
// select the MS1 colour and any other name the tandem colour. `empty` is the note shown when no
// series holds a value.
void overTime(std::string& out, const Aggregator& data, const char* id, const std::string& title,
              const std::string& yTitle, const std::vector<std::pair<const MinMaxSeries*, const char*>>& series,
              const std::string& empty, bool counts = false) {
  double top = 0;
  for (const auto& [s, name] : series)
    for (const SeriesPoint& p : s->points()) top = std::max(top, p.y);
  Plot plot(out, id, title, retentionAxis(data), niceAxis(0, top, 5, counts), "retention time (min)", yTitle);
  bool any = false;
  // One series with values is enough to draw; the others then appear as empty paths with their
  // legend entries.
  for (const auto& [s, name] : series) any |= s->count() > 0;
  if (!any) return plot.note(empty);
  int slot = 0;
  for (const auto& [s, name] : series) {
    const char* colour = std::string(name) == "MS1" || std::string(name) == "cycle" ? Ms1Colour : TandemColour;
    // A single series needs no legend, as the title already names it.
    if (series.size() > 1) plot.legend(slot++, colour, name, Marker::None);
    const std::vector<SeriesPoint> points = s->points();
    out += "<g data-series=\"" + std::string(name) + seriesData(points) + "><path class=\"line\" stroke=\"" + colour +
           "\" d=\"" + linePath(plot, points) + "\"/></g>\n";
  }
}

void precursorMap(std::string& out, const Aggregator& data) {
  // Start values that any real point replaces. The m/z axis follows the data instead of starting
  // at zero; `any` keeps these start values from reaching niceAxis when there is no point.
  double low = 1e300, high = 0;
  bool any = false;
  for (int c = 0; c < ChargeClasses; ++c) {
    for (const SeriesPoint& p : data.precursors(c).points()) {
      low = std::min(low, p.y), high = std::max(high, p.y), any = true;
    }
  }
  Plot plot(out, "precursors", "Precursor m/z by charge", retentionAxis(data),
            any ? niceAxis(low, high, 6) : niceAxis(0, 1, 5), "retention time (min)", "precursor m/z");
  plot.notDrawn(data.notDrawn(PrecursorFigure));
  if (!any) return plot.note(data.scans(ScanKind::Srm) > 0 ? "no MS2 or MS3 scan: SRM precursors are under SRM signal"
                                                           : "no MS2 or MS3 scan in this run");
  // The legend lists the classes from the highest charge down to unknown, empty classes included,
  // so it reads the same for each run.
  for (int c = ChargeClasses - 1; c >= 0; --c)
    plot.legend(ChargeClasses - 1 - c, ChargeColour[c], "z " + std::string(ChargeName[c]), ChargeMarker[c]);
  // SVG paints in document order, so the unknown charges come first and known ones lie on top of
  // them.
  for (int c = 0; c < ChargeClasses; ++c) {
    const std::vector<SeriesPoint> points = data.precursors(c).points();
    if (points.empty()) continue;
    std::string d;
    for (const SeriesPoint& p : points) d += markerPath(ChargeMarker[c], plot.px(p.x), plot.py(p.y), 3.0);
    out += "<g data-series=\"" + std::string(ChargeName[c]) + "\" data-charge=\"" + std::to_string(c) +
           seriesData(points) + "><path class=\"dots\" " + markerPaint(ChargeMarker[c], ChargeColour[c]) + " d=\"" + d +
           "\"/></g>\n";
  }
}

void chargeHistogram(std::string& out, const Aggregator& data) {
  const auto& counts = data.charges();
  const long top = *std::max_element(counts.begin(), counts.end());
  Axis x;
  // Set by hand so that each bar stands centred on its charge: with 11 bars the axis runs from
  // -0.5 to 10.5 and its ten steps mark 0 to 10.
  x.lo = -0.5, x.hi = ChargeBars - 0.5, x.step = 1, x.first = 0, x.steps = ChargeBars - 1;
  Plot plot(out, "charges", "Precursor charge (the file's own)", x, niceAxis(0, static_cast<double>(top), 5, true),
            "charge (0: not given; 10: 10 and above)", "tandem scans");
  std::vector<long> values(counts.begin(), counts.end());
  out += "<g data-series=\"charge\" data-counts=\"" + joined(values, [](long c) { return std::to_string(c); }) + "\">";
  for (int z = 0; z < ChargeBars; ++z) {
    if (counts[z] == 0) continue;
    const double y = plot.py(static_cast<double>(counts[z]));
    // The colour goes by charge class, so the bars share the colours of the precursor map; the
    // bars of the highest class all have one colour.
    out += "<rect data-charge=\"" + std::to_string(z) + "\" fill=\"" + std::string(ChargeColour[chargeClass(z)]) +
           "\" stroke=\"#222\" stroke-width=\"0.5\" x=\"" +
           coordinate(plot.px(z - 0.4)) + "\" y=\"" + coordinate(y) + "\" width=\"" +
           coordinate(plot.px(z + 0.4) - plot.px(z - 0.4)) + "\" height=\"" + coordinate(plot.bottom() - y) + "\"/>";
  }
  out += "</g>\n";
  if (top == 0) plot.note(data.scans(ScanKind::Srm) > 0 ? "no MS2 or MS3 scan: SRM scans carry no charge"
                                                        : "no MS2 or MS3 scan in this run");
}

void peakHistogram(std::string& out, const Aggregator& data, int minPeaks, const std::string& option) {
  const DoublingHistogram& h = data.peaksPerTandem();
  const std::string mark = " data-min-peaks=\"" + std::to_string(minPeaks) + "\"";
  // The axis reaches at least one past the limit, so that the limit's line is inside the plot even
  // when every spectrum has fewer peaks. With a limit of 50 and a longest bin edge of 20 it covers
  // 0 to 51.
  Plot plot(out, "peaks", "Peaks per tandem spectrum", niceAxis(0, std::max(reach(h), minPeaks + 1.0), 10),
            niceAxis(0, highest(h), 5, true), "peaks", "tandem scans", mark);
  if (h.total() == 0) plot.note("no MS2 or MS3 scan in this run");
  histogramBars(out, plot, h, "tandem", TandemColour);
  plot.limit(minPeaks, option + " " + std::to_string(minPeaks));
}

// "MS2/MS3": the kinds whose values the tandem figures gather.
std::string tandemNames() {
  std::string names;
  for (const ScanKindInfo& row : ScanKinds) {
    // Built from the table of kinds, so the labels follow it when a further kind is marked as
    // tandem.
    if (row.tandem) names += (names.empty() ? "" : "/") + std::string(row.name);
  }
  return names;
}

std::string scansText(long n) { return std::to_string(n) + (n == 1 ? " scan" : " scans"); }

// One panel per MS level, each with its own count axis, and how many scans
// reached the level's longest injection time.
void injectionHistogram(std::string& out, const Aggregator& data) {
  const InjectionTimes& ms1 = data.injection(ScanKind::Ms1);
  // Asking for MS2 gives the times of all tandem kinds together, since Aggregator::add puts them
  // in one place.
  const InjectionTimes& tandem = data.injection(ScanKind::Ms2);
  // One time axis for both panels, wide enough for the longer, so that the two levels can be
  // compared by eye.
  const Axis x = niceAxis(0, std::max(reach(ms1.histogram), reach(tandem.histogram)), 10);
  out += "<section class=\"panels\" data-plot=\"injection-time\">\n";
  const std::tuple<const InjectionTimes*, const char*, std::string, const char*> levels[] = {
      {&ms1, "MS1", "MS1", Ms1Colour}, {&tandem, "tandem", tandemNames(), TandemColour}};
  bool first = true;
  for (const auto& [t, name, label, colour] : levels) {
    const std::string extra = " data-panel=\"" + std::string(name) + "\" data-maximum=\"" + exact(t->maximum) +
                              "\" data-at-maximum=\"" + std::to_string(t->atMaximum) + "\"";
    Plot plot(out, (std::string("injection-time-") + name).c_str(), "Ion injection time, " + label, x,
              niceAxis(0, highest(t->histogram), 5, true), "ion injection time (ms)", label + " scans", extra);
    // The count of scans without a drawable time is kept for both levels together, so it is shown
    // once, on the first panel.
    if (first) plot.notDrawn(data.notDrawn(InjectionFigure));
    first = false;
    if (t->histogram.total() == 0) {
      plot.note(std::string(name) == std::string("MS1") && data.scans(ScanKind::Ms1) == 0 ? "no MS1 scan in this run"
                : data.scans(ScanKind::Ms2) + data.scans(ScanKind::Ms3) == 0 && std::string(name) != "MS1"
                    ? "no MS2 or MS3 scan in this run"
                    : "the file gives no injection time for these scans");
    } else {
      const long long n = t->histogram.total();
      // The share is taken among scans that have an injection time: 3 of 12 read "3 scans (25 %)
      // at the maximum".
      plot.limit(t->maximum, scansText(t->atMaximum) + " (" + shortNumber(100.0 * static_cast<double>(t->atMaximum) / static_cast<double>(n)) +
                                 " %) at the maximum, " + shortNumber(t->maximum) + " ms");
    }
    histogramBars(out, plot, t->histogram, name, colour);
  }
  out += "</section>\n";
}

void srmPlots(std::string& out, const Aggregator& data) {
  const SignalBins& all = data.srmSignal();
  out += "<h2>SRM signal</h2>\n";
  // Precursors by their signal, strongest first; beyond MaxSrmPanels summed.
  std::vector<const SrmTrace*> order;
  // Pointers into the aggregator's own list; sorting them copies no bins. They hold as long as
  // `data` does not change.
  for (const SrmTrace& t : data.srmTraces()) order.push_back(&t);
  // A stable sort, so precursors of equal signal keep the order in which they first appeared and
  // the page comes out the same each time.
  std::stable_sort(order.begin(), order.end(),
                   [](const SrmTrace* a, const SrmTrace* b) { return a->signal.total() > b->signal.total(); });
  struct Panel {
    std::string name;
    std::vector<double> sums;
  };
  std::vector<Panel> panels;
  panels.push_back({"all", all.sums()});
  // Every series at the summed signal's width, the widest: a whole number of each one's bins.
  const double w = all.width();
  // The ratio is a whole number that division may miss by a hair, hence the rounding. With a
  // summed width of 1/256 min and a trace at 1/1024, four bins are merged into one.
  auto atWidth = [&](const SignalBins& s) { return merged(s.sums(), static_cast<std::size_t>(std::llround(w / s.width()))); };
  std::vector<double> rest = atWidth(data.srmRest());  // precursors beyond those followed one by one
  std::size_t inRest = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::vector<double> sums = atWidth(order[i]->signal);
    if (static_cast<int>(i) < MaxSrmPanels) {
      panels.push_back({"precursor m/z " + fixedText(order[i]->precursorMz, 3), sums});
      continue;
    }
    // Traces may end at different bins, so the sum grows to the longest before adding.
    if (rest.size() < sums.size()) rest.resize(sums.size(), 0.0);
    for (std::size_t k = 0; k < sums.size(); ++k) rest[k] += sums[k];
    ++inRest;
  }
  // Precursors beyond those with a trace of their own were never counted one by one, so the panel
  // then gives no number. Only when that rest is empty is `inRest` the true count.
  if (data.srmRest().total() != 0) panels.push_back({"the other precursors, summed", rest});
  else if (inRest > 0) panels.push_back({"the other " + std::to_string(inRest) + " precursors, summed", rest});
  // Sums per bin of `w` minutes, shown per minute so that the trace does not depend on the bin width.
  const std::size_t bins = all.sums().size();
  // Rounded up so that at most 500 points are drawn: 1200 bins give (1200 + 499) / 500 = 3 and so
  // 400 points, while up to 500 bins stay as they are.
  const std::size_t factor = std::max<std::size_t>(1, (bins + 499) / 500);
  for (std::size_t p = 0; p < panels.size(); ++p) {
    const std::vector<double> sums = merged(panels[p].sums, factor);
    // Each panel has its own height scale, so a weak precursor is as readable as a strong one;
    // heights cannot be compared between panels without reading the axes.
    double top = 0;
    for (double v : sums) top = std::max(top, v);
    const bool whole = p == 0;
    const std::string id = whole ? "srm-signal" : "srm-precursor-" + std::to_string(p);
    const std::string bin = " (bins of " + minutesText(w * static_cast<double>(factor)) + ")";
    const std::string title = (whole ? "Summed signal of the SRM scans" : "SRM chromatogram, " + panels[p].name) + bin;
    Plot plot(out, id.c_str(), title, retentionAxis(data), niceAxis(0, top, whole ? 5 : 3), "retention time (min)",
              "signal per bin (counts)", " data-bin-width=\"" + exact(w * static_cast<double>(factor)) + "\"",
              whole ? Height : SmallHeight);
    if (whole) plot.notDrawn(data.notDrawn(SrmFigure));
    std::string d;
    for (std::size_t k = 0; k < sums.size(); ++k) {
      // A sum stands at the middle of its merged bin: with bins of 0.1 min the first point lies at
      // 0.05.
      const double x = (static_cast<double>(k) + 0.5) * w * static_cast<double>(factor);
      d += (d.empty() ? "M" : "L") + coordinate(plot.px(x)) + " " + coordinate(plot.py(sums[k]));
    }
    out += "<g data-series=\"" + std::string(whole ? "all" : "precursor") + "\" data-label=\"" + escaped(panels[p].name) +
           "\" data-sums=\"" + joined(sums, [](double v) { return exact(v); }) + "\"><path class=\"line\" stroke=\"" +
           SrmColour + "\" d=\"" + d + "\"/></g>\n";
  }
}

// Label and value are escaped here, so callers pass plain text; escaping beforehand would show
// "&amp;" on the page. The field name goes in as it is and has to be a plain constant.
void row(std::string& out, const std::string& label, const std::string& value, const char* field) {
  out += "<tr><th>" + escaped(label) + "</th><td data-field=\"" + field + "\">" + escaped(value) + "</td></tr>\n";
}

std::string given(const std::string& text) { return text.empty() ? "not given in the file" : text; }

void factsTable(std::string& out, const Aggregator& data, const RunFacts& facts) {
  const std::string date = isoDateTime(facts.creationDate);
  out += "<table class=\"facts\">\n";
  row(out, "File", facts.file, "file");
  row(out, "Instrument", given(facts.instrumentModel), "instrument");
  if (!facts.instrumentName.empty()) row(out, "Instrument name", facts.instrumentName, "instrument-name");
  row(out, "Serial number", given(facts.instrumentSerial), "serial");
  row(out, "Acquisition software", given(facts.softwareVersion), "software");
  // Three cases: no date, a date without a zone, and a date with one. A zone of "Z" reads " UTC"
  // and "+02:00" reads " UTC+02:00".
  row(out, "Acquired",
      date.empty() ? "not given in the file"
      : facts.timeZone.empty() ? date + " (the instrument computer's clock; the file records no time zone)"
                               : date + (facts.timeZone == "Z" ? " UTC" : " UTC" + facts.timeZone),
      "acquired");
  // From the first to the last scan, as in runValues, not to the end estimated by endRt(), which
  // serves the rates.
  const double duration = data.lastRt() - data.firstRt();
  row(out, "Duration", data.total() == 0 ? "no scan" :
      fixedText(duration, 2) + " min (" + fixedText(data.firstRt(), 2) + " to " + fixedText(data.lastRt(), 2) + ")",
      "duration");
  row(out, "Scans read", std::to_string(data.total()), "scans");
  row(out, "Outside the retention-time window", std::to_string(facts.outsideRetention), "outside-retention");
  if (!facts.otherScans.empty()) {
    std::string text;
    for (const std::string& line : facts.otherScans) text += (text.empty() ? "" : "; ") + line;
    row(out, "Other scans not converted", text, "other-scans");
  }
  if (facts.stopped) row(out, "Stopped", "the conversion was stopped: this shows the scans before the stop", "stopped");
  out += "</table>\n";
}
void outcomeTable(std::string& out, const Aggregator& data, const RunFacts& facts) {
  out += "<table id=\"outcome\" class=\"outcome\"><tr><th>kind</th><th>scans</th><th>" +
         (facts.written ? std::string("spectra written")
                        : "spectra kept (not written: " + facts.reportOnlyOption + ")") +
         "</th><th>dropped</th><th>why</th></tr>\n";
  for (const ScanKindInfo& row : ScanKinds) {
    const ScanKind kind = row.kind;
    // A kind without an output has the count of outputs as its number, one past the last valid
    // index. It must be tested before `subject` is read from the array, which the && below
    // ensures.
    const bool ofNoKind = row.output == OutputKindCount;
    const bool subject = !ofNoKind && facts.subject[static_cast<std::size_t>(row.output)];
    // A kind asked for shows even without scans; a report alone lists what the file has.
    if (data.scans(kind) == 0 && !(subject && facts.written)) continue;
    std::vector<int> reasons;
    for (int r = 0; r < static_cast<int>(facts.dropReasons.size()); ++r) {
      // A reason's number is its position in facts.dropReasons, the same number the scans carry as
      // dropReason. Reasons that did not occur get no row.
      if (data.dropped(kind, r) == 0) continue;
      reasons.push_back(r);
    }
    // Kind, scans and kept are written once and span the rows of all reasons. With two reasons the
    // first row has five cells and the second just the last two.
    const std::string span = reasons.size() > 1 ? " rowspan=\"" + std::to_string(reasons.size()) + "\"" : "";
    out += "<tr data-kind=\"" + std::string(row.name) + "\"><td" + span + ">" + row.name + "</td><td" + span +
           " data-field=\"scans\">" + std::to_string(data.scans(kind)) + "</td><td" + span + " data-field=\"kept\">" +
           (subject ? std::to_string(data.kept(kind))
                    : std::string(ofNoKind ? "none: no output kind, or left out by a filter text" : "not asked for")) +
           "</td>";
    if (reasons.empty()) {
      out += "<td data-field=\"dropped\">0</td><td></td></tr>\n";
      continue;
    }
    for (std::size_t i = 0; i < reasons.size(); ++i) {
      const int r = reasons[i];
      // Rows after the first repeat data-kind, so that each row can be matched to its kind without
      // looking at the spans.
      if (i > 0) out += "<tr data-kind=\"" + std::string(row.name) + "\">";
      out += "<td data-field=\"dropped\" data-reason=\"" + std::to_string(r) + "\">" +
             std::to_string(data.dropped(kind, r)) + "</td><td>" + escaped(facts.dropReasons[static_cast<std::size_t>(r)]) +
             "</td></tr>\n";
    }
  }
  out += "</table>\n";
}

// A share of 0.25 reads "25 %"; NaN, meaning nothing to take a share of, reads "none".
std::string percent(double share) { return std::isnan(share) ? "none" : shortNumber(100 * share) + " %"; }

// The rates and the 2+ share come from perMinute and twoPlusShare, the functions the batch page
// uses too, so both pages agree on a run.
void headlineRow(std::string& out, const Headline& h) {
  const RunValues& r = h.run;
  const std::pair<const char*, std::pair<std::string, std::string>> cells[] = {
      {"duration", {minutesText(r.durationSeconds / 60), "duration"}},
      {"ms1-rate", {shortNumber(perMinute(r.ms1Scans, r.durationSeconds)), "MS1 per minute"}},
      {"ms2-rate", {shortNumber(perMinute(r.ms2Scans, r.durationSeconds)), "MS2 per minute"}},
      {"cycle-time", {std::isnan(r.medianCycleSeconds) ? "none" : shortNumber(r.medianCycleSeconds) + " s", "median cycle time"}},
      {"ms2-per-cycle", {shortNumber(h.medianTandemPerCycle), "median MS2 per cycle (TopN)"}},
      {"ms2-at-maximum", {percent(h.ms2AtMaximumShare), "of " + tandemNames() + " at the maximum injection time"}},
      {"two-plus", {percent(twoPlusShare(r)), "of known precursor charges 2+"}},
      {"written", {std::to_string(h.written), "spectra kept"}},
      {"dropped", {std::to_string(h.dropped), "spectra dropped"}},
  };
  out += "<div class=\"headline\">\n";
  for (const auto& [field, text] : cells)
    out += "<div data-headline=\"" + std::string(field) + "\"><span class=\"value\">" + escaped(text.first) +
           "</span><span class=\"label\">" + escaped(text.second) + "</span></div>\n";
  out += "</div>\n";
}

}  // namespace

namespace {

// Length of the well-formed UTF-8 sequence at text[at] (Unicode's table: no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  // char may be signed, in which case bytes from 0x80 up would compare as negative numbers.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms. Bytes 0x80 to
  // 0xBF continue a sequence and cannot start one, so they end in the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  // The length is tested first, so a sequence cut off by the end of the text is refused before its
  // missing bytes are read. A lone 0xC3 at the end gives 0, while E2 82 AC gives 3.
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  // U+FFFE and U+FFFF are no XML characters.
  if (length == 3 && lead == 0xEF && byte(at + 1) == 0xBF && byte(at + 2) >= 0xBE) return 0;
  return length;
}

constexpr const char* Replacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

// File names and instrument texts are bytes, not text: what is not well-formed
// UTF-8 or not an XML character becomes U+FFFD, so the page stays XHTML.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t length = utf8Length(text, i);
      if (length == 0) {
        out += Replacement;
        // Steps over one byte only, so a good sequence right after a bad byte survives: FF C3 A9
        // becomes U+FFFD followed by é.
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Quotes are replaced as well because the result is also used inside attribute values. The
      // function must be applied exactly once, as a second pass would turn "&amp;" into
      // "&amp;amp;".
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters are not allowed in XML 1.0 at all.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') out += Replacement;
        else out += c;
    }
  }
  return out;
}


// Builds the page from top to bottom in one string. The drawing functions append to `out` and only
// read the data, so sections can be moved, but an id given to a plot must stay unique on the page.
std::string pageHtml(const Aggregator& data, const RunFacts& facts) {
  std::string out;
  // Room for 1 MiB in advance saves most of the copying while the string grows; a longer page
  // still works.
  out.reserve(1 << 20);
  const std::string name = fileNameOf(facts.file);
  out += "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\"><head><meta charset=\"UTF-8\"/>"
         "<title>" + escaped(name) + " – Quillon QC report</title><style>" + Style + "</style></head><body>\n";
  out += "<h1>" + escaped(name) + "</h1>\n";
  headlineRow(out, headline(data, facts));
  factsTable(out, data, facts);
  out += "<h2>Scans and spectra</h2>\n";
  outcomeTable(out, data, facts);
  // Notices are free text and may hold file names, hence the escaping.
  for (const std::string& notice : facts.notices) out += "<p class=\"notice\">warning: " + escaped(notice) + "</p>\n";
  out += "<h2>Chromatograms</h2>\n";
  chromatogram(out, data, "tic", TicFigure, true, "Total ion current (MS1)", "total ion current (counts)");
  chromatogram(out, data, "base-peak", BasePeakFigure, false, "Base peak intensity (MS1)", "base peak intensity (counts)");
  // The section exists only with SRM scans, the same condition under which the notes of the other
  // plots point to it.
  if (data.scans(ScanKind::Srm) > 0) srmPlots(out, data);
  out += "<h2>Acquisition</h2>\n";
  scanRate(out, data);
  const std::string noCycle = data.scans(ScanKind::Ms1) < 2 ? noMs1Reason(data) + ": no cycle" : "no cycle";
  // The note tells a run without MS1 scans from one with too few: a cycle needs two timed MS1
  // scans, so a single one leaves the series empty.
  overTime(out, data, "cycle-time", "Cycle time (from one MS1 scan to the next)", "cycle time (s)",
           {{&data.cycleTime(), "cycle"}}, data.scans(ScanKind::Ms1) == 0 ? noMs1Reason(data) : "fewer than two MS1 scans: no cycle");
  overTime(out, data, "ms2-per-cycle", "Tandem scans per cycle", tandemNames() + " scans",
           {{&data.tandemPerCycle(), "tandem"}}, data.scans(ScanKind::Ms1) == 0 ? noMs1Reason(data) : "fewer than two MS1 scans: no cycle", true);
  // Untimed scans are missing here but still count in the injection time histogram further down,
  // so the two can differ in number.
  overTime(out, data, "injection-over-time", "Ion injection time over the run", "ion injection time (ms)",
           {{&data.injection(ScanKind::Ms1).overTime, "MS1"}, {&data.injection(ScanKind::Ms2).overTime, "tandem"}},
           "the file gives no injection time");
  precursorMap(out, data);
  out += "<h2>Distributions</h2>\n";
  chargeHistogram(out, data);
  peakHistogram(out, data, facts.minPeaks, facts.minPeaksOption);
  injectionHistogram(out, data);
  out += "<footer>Written by " + escaped(facts.program.empty() ? "Quillon" : facts.program) + " while converting " +
         escaped(facts.file) + (facts.options.empty() ? "" : " with " + escaped(facts.options)) + ".</footer>\n</body></html>\n";
  return out;
}

}  // namespace quillon::report
