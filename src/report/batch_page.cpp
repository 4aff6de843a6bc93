// The page of a batch: a row per run and the headline numbers over acquisition
// date, so that an instrument drifting across runs shows at a glance.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "report/page_parts.h"
#include "report/qc_report.h"
#include "spectra/number_format.h"

namespace quillon::report {
namespace {

using namespace page_parts;

// Days since 1970-01-01 of "YYYY-MM-DDTHH:MM:SS..." (its zone, if any, ignored: runs of
// one instrument share one), or none.
std::optional<double> daysOf(const std::string& iso) {
  auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
    int v = 0;
    if (iso.size() < at + length) return std::nullopt;
    const auto r = std::from_chars(iso.data() + at, iso.data() + at + length, v);
    // The digits must fill the whole field: a field read as "1:" stops early and makes the whole
    // date unusable.
    if (r.ec != std::errc() || r.ptr != iso.data() + at + length) return std::nullopt;
    return v;
  };
  const auto y = number(0, 4), m = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2), s = number(17, 2);
  if (!y || !m || !d || !h || !mi || !s) return std::nullopt;
  // January and February belong to the year before, so that a leap day ends its year. For
  // 1970-01-01 yy is 1969, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  const int yy = *y - (*m <= 2);
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const int yoe = yy - era * 400;
  const int doy = (153 * (*m + (*m > 2 ? -3 : 9)) + 2) / 5 + *d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<double>(era * 146097 + doe - 719468) + (*h * 3600.0 + *mi * 60.0 + *s) / 86400.0;
}

// One value of a run, shown both as a column of the table and as a trend plot. The value functions
// capture nothing, so plain function pointers hold them.
struct Column {
  const char* field;
  const char* heading;
  const char* axis;  // the value's unit, short enough for a small plot's side
  double (*value)(const RunValues&);
  const char* colour;
};

// The order here is the order of both the table's columns and the plots. The field name ends up in
// data-field, data-series and the plot's id, so renaming one changes the page for whatever reads
// those attributes.
const Column Columns[] = {
    {"duration", "duration (min)", "min", [](const RunValues& r) { return r.durationSeconds / 60; }, "#333333"},
    {"ms1-rate", "MS1 per minute", "scans per minute", [](const RunValues& r) { return perMinute(r.ms1Scans, r.durationSeconds); }, "#0072B2"},
    {"ms2-rate", "MS2 per minute", "scans per minute", [](const RunValues& r) { return perMinute(r.ms2Scans, r.durationSeconds); }, "#D55E00"},
    {"cycle-time", "median cycle time (s)", "s", [](const RunValues& r) { return r.medianCycleSeconds; }, "#0072B2"},
    {"tic-area", "MS1 TIC area (counts × s)", "counts × s", [](const RunValues& r) { return r.ticArea; }, "#0072B2"},
    {"two-plus", "precursor charges 2+ (%)", "%", [](const RunValues& r) { return 100 * twoPlusShare(r); }, "#56B4E9"},
};

void runsTable(std::string& out, const std::vector<RunValues>& runs) {
  out += "<table class=\"runs\" id=\"runs\"><tr><th>run</th><th>acquired</th><th>instrument</th>";
  for (const Column& c : Columns) out += "<th>" + escaped(c.heading) + "</th>";
  out += "</tr>\n";
  for (const RunValues& r : runs) {
    // The link is relative and built from the label, so it works only while the run's page lies
    // beside this one as label + ".qc.html". The path is first encoded as a URI, then escaped for
    // the attribute.
    out += "<tr data-run=\"" + escaped(r.label) + "\"><td data-field=\"file\" title=\"" + escaped(r.file) + "\"><a href=\"" +
           escaped(uriPath(r.label + ".qc.html")) + "\">" + escaped(r.label) + "</a></td><td data-field=\"acquired\">" +
           escaped(r.acquired.empty() ? "not given" : r.acquired) + "</td><td data-field=\"instrument\">" +
           escaped(r.instrument) + "</td>";
    for (const Column& c : Columns) {
      const double v = c.value(r);
      // The attribute keeps the exact number while the cell shows a short one; a value that is not
      // finite is written as NaN.
      out += "<td class=\"number\" data-field=\"" + std::string(c.field) + "\" data-value=\"" +
             (std::isfinite(v) ? exact(v) : std::string("NaN")) + "\">" + shortNumber(v) + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
}

// Draws the points in the order of `runs`, so the runs must already be sorted by date, or the line
// would run back and forth.
void trend(std::string& out, const std::vector<RunValues>& runs, const Column& c) {
  std::vector<SeriesPoint> points;
  long undated = 0;
  for (const RunValues& r : runs) {
    const std::optional<double> day = daysOf(r.acquired);
    const double v = c.value(r);
    if (!day) ++undated;
    // A dated run whose value is missing is left out without being counted as undated.
    if (day && std::isfinite(v)) points.push_back({*day, v});
  }
  double lo = 1e300, hi = -1e300, top = 0;
  for (const SeriesPoint& p : points) lo = std::min(lo, p.x), hi = std::max(hi, p.x), top = std::max(top, p.y);
  // The axis starts at midnight of the first drawn day. Runs at days 20000.4 and 20002.9 give
  // origin 20000 and are drawn at 0.4 and 2.9.
  const double origin = points.empty() ? 0 : std::floor(lo);
  std::string since;
  for (const RunValues& r : runs) {
    // Takes the calendar date from a run of the origin's day. It may be a run without this value,
    // since the date is the same.
    if (since.empty() && !points.empty() && daysOf(r.acquired) && std::floor(*daysOf(r.acquired)) == origin)
      since = " since " + r.acquired.substr(0, 10);
  }
  Plot plot(out, (std::string("trend-") + c.field).c_str(), std::string(c.heading) + " by acquisition date",
            points.empty() ? niceAxis(0, 1, 8) : niceAxis(0, hi - origin, 8), niceAxis(0, top, 4), "days" + since,
            c.axis, {}, SmallHeight + 30);
  if (points.empty()) {
    plot.note(undated > 0 ? "no run with an acquisition date and this value" : "no run with this value");
    return;
  }
  std::string d, dots;
  for (const SeriesPoint& p : points) {
    d += (d.empty() ? "M" : "L") + coordinate(plot.px(p.x - origin)) + " " + coordinate(plot.py(p.y));
    dots += markerPath(Marker::Circle, plot.px(p.x - origin), plot.py(p.y), 3);
  }
  // data-x holds days since 1970-01-01, not the days since the origin used for drawing, so trends
  // with different origins can be compared.
  out += "<g data-series=\"" + std::string(c.field) + "\" data-x=\"" +
         joined(points, [](const SeriesPoint& p) { return exact(p.x); }) + "\" data-y=\"" +
         joined(points, [](const SeriesPoint& p) { return exact(p.y); }) + "\"><path class=\"line\" stroke=\"" +
         c.colour + "\" d=\"" + d + "\"/><path " + markerPaint(Marker::Circle, c.colour) + " d=\"" + dots + "\"/></g>\n";
  // Reached only when something was drawn; without points the note above stands in for this text.
  if (undated > 0)
    out += "<text class=\"skipped\" x=\"" + coordinate(Left) + "\" y=\"" + coordinate(Top - 4) + "\">" +
           std::to_string(undated) + (undated == 1 ? " run" : " runs") + " without an acquisition date not drawn</text>\n";
}

}  // namespace

// Takes the runs by value because it sorts them; the caller's list keeps its order.
std::string batchPageHtml(std::vector<RunValues> runs, const std::string& program) {
  // By acquisition, undated runs last; the same set gives the same page in any order.
  std::stable_sort(runs.begin(), runs.end(), [](const RunValues& a, const RunValues& b) {
    if (a.acquired.empty() != b.acquired.empty()) return b.acquired.empty();
    // Dates compare as text, which is time order for ISO dates written in the same zone:
    // "2024-01-09T…" sorts before "2024-01-10T…". Runs of equal date go by label.
    return a.acquired != b.acquired ? a.acquired < b.acquired : a.label < b.label;
  });
  std::string out;
  out += "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\"><head><meta charset=\"UTF-8\"/>"
         "<title>Quillon QC of " + std::to_string(runs.size()) + " runs</title><style>" + Style +
         "</style></head><body>\n<h1>Quality control of " + std::to_string(runs.size()) +
         (runs.size() == 1 ? " run" : " runs") + "</h1>\n";
  runsTable(out, runs);
  out += "<h2>Trends</h2>\n";
  for (const Column& c : Columns) trend(out, runs, c);
  out += "<footer>Written by " + escaped(program) + " from the runs' mzQC values.</footer>\n</body></html>\n";
  return out;
}

}  // namespace quillon::report
