// The page: facts, the outcome table and the plots, each plot an inline SVG
// drawn here with its data in data- attributes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "report/qc_report.h"
#include "spectra/number_format.h"

namespace quillon::report {
namespace {

constexpr double Width = 1000, Height = 240;
constexpr double Left = 90, Right = 20, Top = 34, Bottom = 46;
constexpr const char* KindColour[2] = {"#1f6fb4", "#c8372d"};  // MS1, tandem
constexpr const char* ChargeColour[ChargeClasses] = {"#8a8a8a", "#1f6fb4", "#2c9c3c", "#e07b10", "#c8372d", "#8a55b8"};
constexpr const char* ChargeName[ChargeClasses] = {"unknown", "1", "2", "3", "4", "5+"};

// Shortest text that reads back as the same double.
std::string exact(double v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// Picture coordinates stay within a band around the frame whatever the data:
// a point far off its axis lands outside the view, never at "inf".
std::string coordinate(double v) {
  constexpr double Limit = 1e6;
  return fixedText(v >= -Limit ? std::min(v, Limit) : -Limit, 1);  // NaN to the lower edge
}

template <typename T, typename Fn>
std::string joined(const std::vector<T>& values, Fn&& text) {
  std::string out;
  for (const T& v : values) {
    if (!out.empty()) out += ' ';
    out += text(v);
  }
  return out;
}

struct Axis {
  double lo = 0, hi = 1, step = 1;
  double first = 0;      // ticks at first + k*step for k = 0..steps
  int steps = 1;
  double scale = 1;      // tick labels are value / scale
  std::string scaleText;  // "×10^9" part of the axis title
};

// A span below this share of the values' size would need ticks closer than
// six-decimal labels tell apart (and, far enough down, closer than a double's
// spacing, so that adding the step changes nothing); one below the least span
// would take the step's power of ten down to where doubles run out.
constexpr double LeastRelativeSpan = 1e-5;
constexpr double LeastSpan = 1e-100;

// Round ticks over [lo, hi], about `ticks` of them; any input gives a finite axis
// of at most 2 * ticks + 2 steps (NaN reads as 0..1, the rest is held within +-1e300).
Axis niceAxis(double lo, double hi, int ticks) {
  if (std::isnan(lo) || std::isnan(hi)) lo = 0, hi = 1;
  lo = std::clamp(lo, -MaxDrawn, MaxDrawn), hi = std::clamp(hi, -MaxDrawn, MaxDrawn);
  if (hi < lo) std::swap(lo, hi);
  const double least = std::max(std::max(std::fabs(lo), std::fabs(hi)) * LeastRelativeSpan, LeastSpan);
  if (!(hi - lo >= least)) {
    const double pad = std::max(least, 1.0) / 2;
    lo -= pad, hi += pad;
  }
  Axis a;
  const double raw = (hi - lo) / ticks;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double n = raw / magnitude;
  a.step = (n <= 1 ? 1 : n <= 2 ? 2 : n <= 5 ? 5 : 10) * magnitude;
  a.lo = std::floor(lo / a.step) * a.step;
  a.hi = std::ceil(hi / a.step) * a.step;
  a.first = a.lo;
  a.steps = static_cast<int>(std::clamp(std::round((a.hi - a.lo) / a.step), 1.0, 2.0 * ticks + 2));
  const double largest = std::max(std::fabs(a.lo), std::fabs(a.hi));
  if (largest >= 1e5) {
    const int e = static_cast<int>(std::floor(std::log10(largest)));
    a.scale = std::pow(10.0, e);
    a.scaleText = " (×10^" + std::to_string(e) + ")";
  }
  return a;
}

std::string tickText(double v, const Axis& a) {
  const double step = a.step / a.scale;
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 6);
  return fixedText(v / a.scale + 0.0, decimals);  // no "-0"
}

// One plot: its frame, axes and the scale from data to picture coordinates.
class Plot {
 public:
  Plot(std::string& out, const char* id, const std::string& title, const Axis& x, const Axis& y,
       const std::string& xTitle, const std::string& yTitle, const std::string& extra = {})
      : out_(out), x_(x), y_(y) {
    out_ += "<figure><svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot\" viewBox=\"0 0 " + coordinate(Width) +
            " " + coordinate(Height) + "\" data-plot=\"" + id + "\"" + extra + " role=\"img\"><title>" +
            escaped(title) + "</title>\n";
    out_ += "<text class=\"heading\" x=\"" + coordinate(Left) + "\" y=\"20\">" + escaped(title) + "</text>\n";
    axes(xTitle, yTitle);
  }
  ~Plot() { out_ += "</svg></figure>\n"; }
  Plot(const Plot&) = delete;
  Plot& operator=(const Plot&) = delete;

  double px(double x) const { return Left + (x - x_.lo) / (x_.hi - x_.lo) * (Width - Left - Right); }
  double py(double y) const { return Height - Bottom - (y - y_.lo) / (y_.hi - y_.lo) * (Height - Top - Bottom); }
  double bottom() const { return Height - Bottom; }

  void legend(int slot, const char* colour, const std::string& label) {
    const double x = Width - Right - 105.0 * (slot + 1);
    out_ += "<rect x=\"" + coordinate(x) + "\" y=\"12\" width=\"12\" height=\"10\" fill=\"" + colour +
            "\"/><text class=\"legend\" x=\"" + coordinate(x + 16) + "\" y=\"21\">" + escaped(label) + "</text>\n";
  }
  // What the plot leaves out, under its heading.
  void notDrawn(long long count) {
    if (count == 0) return;
    out_ += "<text class=\"skipped\" data-not-drawn=\"" + std::to_string(count) + "\" x=\"" + coordinate(Left) +
            "\" y=\"" + coordinate(Top - 4) + "\">values of " + std::to_string(count) +
            (count == 1 ? " scan" : " scans") + " not drawn: not finite or beyond ±1e300</text>\n";
  }
  void note(const std::string& text) {
    out_ += "<text class=\"empty\" x=\"" + coordinate((Left + Width - Right) / 2) + "\" y=\"" +
            coordinate(Height / 2) + "\">" + escaped(text) + "</text>\n";
  }

 private:
  void axes(const std::string& xTitle, const std::string& yTitle) {
    const double x0 = Left, x1 = Width - Right, y0 = Height - Bottom, y1 = Top;
    out_ += "<g class=\"axes\">";
    for (int k = 0; k <= y_.steps; ++k) {
      const double v = y_.first + k * y_.step;
      const std::string y = coordinate(py(v));
      out_ += "<line class=\"grid\" x1=\"" + coordinate(x0) + "\" x2=\"" + coordinate(x1) + "\" y1=\"" + y +
              "\" y2=\"" + y + "\"/><text class=\"tick\" text-anchor=\"end\" x=\"" + coordinate(x0 - 6) +
              "\" y=\"" + coordinate(py(v) + 4) + "\">" + tickText(v, y_) + "</text>";
    }
    for (int k = 0; k <= x_.steps; ++k) {
      const double v = x_.first + k * x_.step;
      const std::string x = coordinate(px(v));
      out_ += "<line class=\"tickmark\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + coordinate(y0) + "\" y2=\"" +
              coordinate(y0 + 5) + "\"/><text class=\"tick\" text-anchor=\"middle\" x=\"" + x + "\" y=\"" +
              coordinate(y0 + 18) + "\">" + tickText(v, x_) + "</text>";
    }
    out_ += "<path class=\"frame\" d=\"M" + coordinate(x0) + " " + coordinate(y1) + "V" + coordinate(y0) + "H" +
            coordinate(x1) + "\"/>";
    out_ += "<text class=\"title\" text-anchor=\"middle\" x=\"" + coordinate((x0 + x1) / 2) + "\" y=\"" +
            coordinate(Height - 8) + "\">" + escaped(xTitle + x_.scaleText) + "</text>";
    out_ += "<text class=\"title\" text-anchor=\"middle\" transform=\"translate(16 " +
            coordinate((y0 + y1) / 2) + ") rotate(-90)\">" + escaped(yTitle + y_.scaleText) + "</text></g>\n";
  }

  std::string& out_;
  Axis x_, y_;
};

Axis retentionAxis(const Aggregator& data) {
  return niceAxis(std::floor(data.firstRt()), data.lastRt(), 10);
}

void chromatogram(std::string& out, const Aggregator& data, const char* id, Figure figure,
                  const MinMaxSeries& series, const std::string& title, const std::string& yTitle) {
  const std::vector<SeriesPoint> points = series.points();
  double top = 0;
  for (const SeriesPoint& p : points) top = std::max(top, p.y);
  Plot plot(out, id, title, retentionAxis(data), niceAxis(0, top, 5), "retention time (min)", yTitle);
  plot.notDrawn(data.notDrawn(figure));
  if (points.empty()) return plot.note("no MS1 scan");
  std::string d;
  d.reserve(points.size() * 14);
  for (const SeriesPoint& p : points)
    d += (d.empty() ? "M" : "L") + coordinate(plot.px(p.x)) + " " + coordinate(plot.py(p.y));
  out += "<g data-series=\"MS1\" data-points-per-bucket=\"" + std::to_string(series.pointsPerBucket()) +
         "\" data-x=\"" + joined(points, [](const SeriesPoint& p) { return exact(p.x); }) + "\" data-y=\"" +
         joined(points, [](const SeriesPoint& p) { return exact(p.y); }) + "\"><path class=\"line\" stroke=\"" +
         KindColour[0] + "\" d=\"" + d + "\"/></g>\n";
}

// Bars of a doubling histogram, drawn from bin k at k*width to (k+1)*width.
void histogramBars(std::string& out, const Plot& plot, const DoublingHistogram& h, const char* name,
                   const char* colour, double scale) {
  const std::vector<long> counts = h.counts();
  out += "<g data-series=\"" + std::string(name) + "\" data-bin-width=\"" + exact(h.width()) +
         "\" data-counts=\"" + joined(counts, [](long c) { return std::to_string(c); }) + "\" fill=\"" + colour +
         "\" fill-opacity=\"0.6\">";
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] == 0) continue;
    const double x0 = plot.px(static_cast<double>(k) * h.width()), x1 = plot.px(static_cast<double>(k + 1) * h.width());
    const double y = plot.py(static_cast<double>(counts[k]) / scale);
    out += "<rect x=\"" + coordinate(x0) + "\" y=\"" + coordinate(y) + "\" width=\"" +
           coordinate(std::max(0.5, x1 - x0)) + "\" height=\"" + coordinate(plot.bottom() - y) + "\"/>";
  }
  out += "</g>\n";
}

double highest(const DoublingHistogram& h, double scale) {
  double top = 0;
  for (long c : h.counts()) top = std::max(top, static_cast<double>(c) / scale);
  return top;
}
double reach(const DoublingHistogram& h) { return static_cast<double>(h.counts().size()) * h.width(); }

void scanRate(std::string& out, const Aggregator& data) {
  const DoublingHistogram& ms1 = data.perMinute(ScanKind::Ms1);
  const DoublingHistogram& ms2 = data.perMinute(ScanKind::Ms2);
  const double top = std::max(highest(ms1, ms1.width()), highest(ms2, ms2.width()));
  // Whole bins: a short run still shows its one minute.
  const double w = std::max(ms1.width(), ms2.width());
  const Axis x = niceAxis(std::floor(data.firstRt() / w) * w, (std::floor(data.lastRt() / w) + 1) * w, 10);
  Plot plot(out, "scan-rate", "Scans per minute", x, niceAxis(0, top, 5), "retention time (min)", "scans per minute");
  plot.notDrawn(data.notDrawn(RateFigure));
  plot.legend(0, KindColour[1], "MS2");
  plot.legend(1, KindColour[0], "MS1");
  const std::pair<const DoublingHistogram*, int> series[] = {{&ms1, 0}, {&ms2, 1}};
  for (const auto& [h, colour] : series) {
    const std::vector<long> counts = h->counts();
    std::string d;
    for (std::size_t k = 0; k < counts.size(); ++k) {
      if (static_cast<double>(k + 1) * h->width() <= x.lo) continue;  // before the run
      const double y = plot.py(static_cast<double>(counts[k]) / h->width());
      d += (d.empty() ? "M" : "L") + coordinate(plot.px(static_cast<double>(k) * h->width())) + " " + coordinate(y) +
           "H" + coordinate(plot.px(static_cast<double>(k + 1) * h->width()));
    }
    out += "<g data-series=\"" + std::string(colour == 0 ? "MS1" : "MS2") + "\" data-bin-width=\"" +
           exact(h->width()) + "\" data-counts=\"" + joined(counts, [](long c) { return std::to_string(c); }) +
           "\"><path class=\"line\" stroke=\"" + KindColour[colour] + "\" d=\"" + d + "\"/></g>\n";
  }
}

void precursorMap(std::string& out, const Aggregator& data) {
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
  if (!any) return plot.note("no tandem scan");
  for (int c = ChargeClasses - 1; c >= 0; --c) plot.legend(ChargeClasses - 1 - c, ChargeColour[c], "z " + std::string(ChargeName[c]));
  for (int c = 0; c < ChargeClasses; ++c) {
    const std::vector<SeriesPoint> points = data.precursors(c).points();
    if (points.empty()) continue;
    std::string d;
    for (const SeriesPoint& p : points) d += "M" + coordinate(plot.px(p.x)) + " " + coordinate(plot.py(p.y)) + "h0";
    out += "<g data-series=\"" + std::string(ChargeName[c]) + "\" data-charge=\"" + std::to_string(c) +
           "\" data-x=\"" + joined(points, [](const SeriesPoint& p) { return exact(p.x); }) + "\" data-y=\"" +
           joined(points, [](const SeriesPoint& p) { return exact(p.y); }) + "\"><path class=\"dots\" stroke=\"" +
           ChargeColour[c] + "\" d=\"" + d + "\"/></g>\n";
  }
}

void chargeHistogram(std::string& out, const Aggregator& data) {
  const auto& counts = data.charges();
  const long top = *std::max_element(counts.begin(), counts.end());
  Axis x;
  x.lo = -0.5, x.hi = ChargeBars - 0.5, x.step = 1, x.first = 0, x.steps = ChargeBars - 1;
  Plot plot(out, "charges", "Precursor charge (the file's own)", x, niceAxis(0, static_cast<double>(top), 5),
            "charge (0: not given; 10: 10 and above)", "tandem scans");
  std::vector<long> values(counts.begin(), counts.end());
  out += "<g data-series=\"charge\" data-counts=\"" + joined(values, [](long c) { return std::to_string(c); }) +
         "\" fill=\"" + KindColour[1] + "\">";
  for (int z = 0; z < ChargeBars; ++z) {
    if (counts[z] == 0) continue;
    const double y = plot.py(static_cast<double>(counts[z]));
    out += "<rect x=\"" + coordinate(plot.px(z - 0.4)) + "\" y=\"" + coordinate(y) + "\" width=\"" +
           coordinate(plot.px(z + 0.4) - plot.px(z - 0.4)) + "\" height=\"" + coordinate(plot.bottom() - y) + "\"/>";
  }
  out += "</g>\n";
}

void peakHistogram(std::string& out, const Aggregator& data, int minPeaks) {
  const DoublingHistogram& h = data.peaksPerTandem();
  const std::string mark = " data-min-peaks=\"" + std::to_string(minPeaks) + "\"";
  Plot plot(out, "peaks", "Peaks per tandem spectrum", niceAxis(0, std::max(reach(h), minPeaks + 1.0), 10),
            niceAxis(0, highest(h, 1), 5), "peaks", "tandem scans", mark);
  if (h.total() == 0) plot.note("no tandem scan");
  histogramBars(out, plot, h, "tandem", KindColour[1], 1);
  const std::string x = coordinate(plot.px(minPeaks));
  out += "<line class=\"limit\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + coordinate(Top) + "\" y2=\"" +
         coordinate(plot.bottom()) + "\"/><text class=\"legend\" x=\"" + coordinate(plot.px(minPeaks) + 4) +
         "\" y=\"" + coordinate(Top + 12) + "\">--min-peaks " + std::to_string(minPeaks) + "</text>\n";
}

// "MS2/MS3": the kinds whose values the tandem figures gather.
std::string tandemNames() {
  std::string names;
  for (const ScanKindInfo& row : ScanKinds) {
    if (row.tandem) names += (names.empty() ? "" : "/") + std::string(row.name);
  }
  return names;
}

void injectionHistogram(std::string& out, const Aggregator& data) {
  const DoublingHistogram& ms1 = data.injectionTime(ScanKind::Ms1);
  const DoublingHistogram& tandem = data.injectionTime(ScanKind::Ms2);
  Plot plot(out, "injection-time", "Ion injection time", niceAxis(0, std::max(reach(ms1), reach(tandem)), 10),
            niceAxis(0, std::max(highest(ms1, 1), highest(tandem, 1)), 5), "ion injection time (ms)", "scans");
  plot.notDrawn(data.notDrawn(InjectionFigure));
  if (ms1.total() + tandem.total() == 0) plot.note("the file gives no injection time");
  plot.legend(0, KindColour[1], tandemNames());
  plot.legend(1, KindColour[0], "MS1");
  histogramBars(out, plot, ms1, "MS1", KindColour[0], 1);
  histogramBars(out, plot, tandem, "tandem", KindColour[1], 1);
}

void row(std::string& out, const std::string& label, const std::string& value, const char* field) {
  out += "<tr><th>" + escaped(label) + "</th><td data-field=\"" + field + "\">" + escaped(value) + "</td></tr>\n";
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void factsTable(std::string& out, const Aggregator& data, const RunFacts& facts) {
  const std::string date = isoDateTime(facts.creationDate);
  out += "<table class=\"facts\">\n";
  row(out, "File", facts.file, "file");
  row(out, "Instrument", facts.instrumentModel.empty() ? "not given in the file" : facts.instrumentModel, "instrument");
  row(out, "Serial number", facts.instrumentSerial.empty() ? "not given in the file" : facts.instrumentSerial,
      "serial");
  row(out, "Acquired", date.empty() ? "not given in the file" : date, "acquired");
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
         std::string(facts.written ? "spectra written" : "spectra kept (not written: --report-only)") +
         "</th><th>dropped</th><th>why</th></tr>\n";
  for (const ScanKindInfo& row : ScanKinds) {
    const ScanKind kind = row.kind;
    const bool ofNoKind = row.output == OutputKindCount;
    const bool subject = !ofNoKind && facts.subject[static_cast<std::size_t>(row.output)];
    // A kind asked for shows even without scans; a report alone lists what the file has.
    if (data.scans(kind) == 0 && !(subject && facts.written)) continue;
    std::vector<int> reasons;
    for (int r = 0; r < static_cast<int>(facts.dropReasons.size()); ++r) {
      if (data.dropped(kind, r) == 0) continue;
      reasons.push_back(r);
    }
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
      if (i > 0) out += "<tr data-kind=\"" + std::string(row.name) + "\">";
      out += "<td data-field=\"dropped\" data-reason=\"" + std::to_string(r) + "\">" +
             std::to_string(data.dropped(kind, r)) + "</td><td>" + escaped(facts.dropReasons[static_cast<std::size_t>(r)]) +
             "</td></tr>\n";
    }
  }
  out += "</table>\n";
}

constexpr const char* Style = R"(
body { font-family: sans-serif; color: #222; margin: 24px auto; max-width: 1040px; }
h1 { font-size: 22px; margin-bottom: 4px; word-break: break-all; }
h2 { font-size: 17px; margin-top: 28px; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; margin: 8px 0; font-size: 14px; }
th, td { padding: 3px 10px; text-align: left; vertical-align: top; border-bottom: 1px solid #e4e4e4; }
table.outcome td[data-field], table.outcome th { text-align: right; }
table.outcome td:first-child, table.outcome th:first-child, table.outcome th:last-child { text-align: left; }
figure { margin: 10px 0; }
svg.plot { width: 100%; height: auto; display: block; }
svg .heading { font-size: 15px; font-weight: bold; }
svg .tick, svg .legend { font-size: 12px; fill: #333; }
svg .title { font-size: 13px; fill: #222; }
svg .skipped { font-size: 12px; fill: #c8372d; }
svg .empty { font-size: 16px; fill: #888; text-anchor: middle; }
svg .grid { stroke: #e6e6e6; stroke-width: 1; }
svg .tickmark, svg .frame { stroke: #444; stroke-width: 1; fill: none; }
svg .line { fill: none; stroke-width: 1.2; stroke-linejoin: round; }
svg .dots { fill: none; stroke-width: 3.5; stroke-linecap: round; stroke-opacity: 0.75; }
svg .limit { stroke: #222; stroke-width: 1.5; stroke-dasharray: 6 4; }
footer { margin-top: 24px; font-size: 12px; color: #777; }
@media print {
  body { margin: 0; max-width: none; }
  figure, table { break-inside: avoid; }
}
)";

}  // namespace

namespace {

// Length of the well-formed UTF-8 sequence at text[at] (Unicode's table: no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
  else return 0;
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

std::string pageHtml(const Aggregator& data, const RunFacts& facts) {
  std::string out;
  out.reserve(1 << 20);
  const std::string name = baseName(facts.file);
  out += "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\"><head><meta charset=\"UTF-8\"/>"
         "<title>" + escaped(name) + " – Quillon QC report</title><style>" + Style + "</style></head><body>\n";
  out += "<h1>" + escaped(name) + "</h1>\n";
  factsTable(out, data, facts);
  out += "<h2>Scans and spectra</h2>\n";
  outcomeTable(out, data, facts);
  for (const std::string& notice : facts.notices) out += "<p class=\"notice\">warning: " + escaped(notice) + "</p>\n";
  out += "<h2>Chromatograms</h2>\n";
  chromatogram(out, data, "tic", TicFigure, data.tic(), "Total ion current (MS1)", "total ion current");
  chromatogram(out, data, "base-peak", BasePeakFigure, data.basePeak(), "Base peak intensity (MS1)", "base peak intensity");
  out += "<h2>Acquisition</h2>\n";
  scanRate(out, data);
  precursorMap(out, data);
  out += "<h2>Distributions</h2>\n";
  chargeHistogram(out, data);
  peakHistogram(out, data, facts.minPeaks);
  injectionHistogram(out, data);
  out += "<footer>Written by Quillon while converting " + escaped(name) + ".</footer>\n</body></html>\n";
  return out;
}

}  // namespace quillon::report
