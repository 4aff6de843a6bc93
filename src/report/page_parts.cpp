/*
 * Builds the text pieces of an HTML report page: numbers in several notations, percent-encoded
 * paths, SVG markers, plot frames and the style sheet. niceAxis turns a data range into an Axis
 * with a round step, and a Plot takes two of these, draws its title and axes while being
 * constructed and closes its markup when destroyed. Legends, notes and limit lines are appended to
 * the same string in between, so they land inside the open svg element. Positions go through
 * coordinate, tick labels through tickText, and the look of many elements comes from the class
 * rules in Style.
 */
#include "report/page_parts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "report/qc_report.h"
#include "spectra/number_format.h"

namespace quillon::report::page_parts {

std::string exact(double v) {
  char buffer[32];
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // double. That takes at most 24 characters, so the buffer suffices. No terminator is written,
  // hence the end is taken from r.ptr.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

std::string coordinate(double v) {
  constexpr double Limit = 1e6;
  // Infinities end at the limits too, so the path and attribute text built from this holds plain
  // numbers only.
  return fixedText(v >= -Limit ? std::min(v, Limit) : -Limit, 1);  // NaN to the lower edge
}

std::string shortNumber(double v) {
  if (!std::isfinite(v)) return "none";
  const double size = std::fabs(v);
  // Keeps about three significant digits below 100 and whole numbers from there on. For 0.00123
  // the logarithm floors to -3, giving 2 + 3 = 5 decimals and "0.00123"; 12.34 gets one decimal
  // and becomes "12.3". The cap of 8 lets very small values round to zero.
  const int decimals = size >= 100 || size == 0 ? 0 : size >= 10 ? 1 : size >= 1 ? 2 : std::clamp(2 - static_cast<int>(std::floor(std::log10(size))), 2, 8);
  std::string text = fixedText(v + 0.0, decimals);
  // Zeros are stripped only after a decimal point, otherwise "100" would shrink to "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A tiny negative value such as -1e-10 rounds to zero but can keep its sign, and stripping then
  // leaves "-0".
  return text == "-0" ? "0" : text;
}

std::string uriPath(const std::string& text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Plain char may be signed; a byte above 127 would then shift to a negative index into Hex.
    const auto b = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += c;
    } else if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      // A percent sign in the input is encoded as well, so text that is already encoded would be
      // encoded twice. Slashes are kept, so the path keeps its segments.
      out += '%';
      out += Hex[b >> 4];
      out += Hex[b & 15];
    }
  }
  return out;
}

// A span below this share of the values' size would need ticks closer than
// six-decimal labels tell apart (and, far enough down, closer than a double's
// spacing, so that adding the step changes nothing); one below the least span
// would take the step's power of ten down to where doubles run out.
constexpr double LeastRelativeSpan = 1e-5;
constexpr double LeastSpan = 1e-100;

// Widens lo..hi to whole multiples of a step of 1, 2, 5 or 10 times a power of ten. For 0..37 with
// 5 ticks the raw step is 7.4, which rounds up to 10, and the axis runs 0..40 in 4 steps. ticks
// must be positive because the span is divided by it. Reversed ends are swapped, and a NaN at
// either end gives 0..1.
Axis niceAxis(double lo, double hi, int ticks, bool counts) {
  if (std::isnan(lo) || std::isnan(hi)) lo = 0, hi = 1;
  lo = std::clamp(lo, -MaxDrawn, MaxDrawn), hi = std::clamp(hi, -MaxDrawn, MaxDrawn);
  if (hi < lo) std::swap(lo, hi);
  const double least = std::max(std::max(std::fabs(lo), std::fabs(hi)) * LeastRelativeSpan, counts ? 1.0 : LeastSpan);
  if (!(hi - lo >= least)) {
    // A single value 5 without counts gets a pad of 0.5 and becomes 4.5..5.5, while 0 alone
    // becomes 0..1.
    const double pad = std::max(least, 1.0) / 2;
    // Values that cannot be negative keep an axis from 0: an empty plot has no negative ticks.
    if (lo >= 0 && lo - pad < 0) lo = 0, hi = std::max(hi, 2 * pad);
    else lo -= pad, hi += pad;
  }
  Axis a;
  const double raw = (hi - lo) / ticks;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double n = raw / magnitude;
  a.step = (n <= 1 ? 1 : n <= 2 ? 2 : n <= 5 ? 5 : 10) * magnitude;
  if (counts) a.step = std::max(a.step, 1.0);  // no fraction of a scan
  // Rounding outwards puts both ends on a tick and keeps all of the range inside the axis.
  a.lo = std::floor(lo / a.step) * a.step;
  a.hi = std::ceil(hi / a.step) * a.step;
  a.first = a.lo;
  // The step is never smaller than the raw one, so the count normally stays within ticks + 2; the
  // clamp bounds it before the conversion to int.
  a.steps = static_cast<int>(std::clamp(std::round((a.hi - a.lo) / a.step), 1.0, 2.0 * ticks + 2));
  const double largest = std::max(std::fabs(a.lo), std::fabs(a.hi));
  if (largest >= 1e5) {
    // An axis reaching 250000 gets exponent 5 and scale 1e5, so that tick reads 2.5 and the axis
    // title carries the power of ten.
    a.exponent = static_cast<int>(std::floor(std::log10(largest)));
    a.scale = std::pow(10.0, a.exponent);
  }
  return a;
}

std::string tickText(double v, const Axis& a) {
  const double step = a.step / a.scale;
  // Uses as many decimals as the scaled step needs: 0.5 gives one, 20 gives none. The small
  // addition stops a logarithm that lands just under a whole number, as it may for 0.001, from
  // adding a decimal.
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 6);
  return fixedText(v / a.scale + 0.0, decimals);  // no "-0"
}

// Returns path data centred on x, y. The result belongs with markerPaint for the same marker,
// since Circle is a zero-length line that shows only through its round cap; its size is the stroke
// width there, not r. None gives a horizontal line of length 2r. r must not be negative, because
// some commands put a minus sign before a length.
std::string markerPath(Marker m, double x, double y, double r) {
  const std::string cx = coordinate(x), cy = coordinate(y);
  const std::string d = coordinate(2 * r), rr = coordinate(r);
  switch (m) {
    case Marker::None: return "M" + coordinate(x - r) + " " + cy + "h" + d;
    case Marker::Circle: return "M" + cx + " " + cy + "h0";  // a round cap of the stroke's width
    case Marker::Square: return "M" + coordinate(x - r * 0.85) + " " + coordinate(y - r * 0.85) + "h" + coordinate(1.7 * r) + "v" + coordinate(1.7 * r) + "h-" + coordinate(1.7 * r) + "z";
    case Marker::Triangle: return "M" + cx + " " + coordinate(y - r) + "L" + coordinate(x + r) + " " + coordinate(y + r * 0.8) + "H" + coordinate(x - r) + "z";
    case Marker::Diamond: return "M" + cx + " " + coordinate(y - r) + "L" + coordinate(x + r) + " " + cy + "L" + cx + " " + coordinate(y + r) + "L" + coordinate(x - r) + " " + cy + "z";
    case Marker::Cross: return "M" + coordinate(x - r) + " " + coordinate(y - r) + "l" + d + " " + d + "m0 -" + d + "l-" + d + " " + d;
    case Marker::Plus: return "M" + coordinate(x - r) + " " + cy + "h" + d + "M" + cx + " " + coordinate(y - r) + "v" + d;
  }
  return {};
}

std::string markerPaint(Marker m, const char* colour) {
  const std::string c = colour;
  switch (m) {
    case Marker::Circle: return "fill=\"none\" stroke=\"" + c + "\" stroke-width=\"6\" stroke-linecap=\"round\"";
    case Marker::Cross:
    case Marker::Plus:
    case Marker::None: return "fill=\"none\" stroke=\"" + c + "\" stroke-width=\"2\"";
    default: return "fill=\"" + c + "\" stroke=\"#222\" stroke-width=\"0.6\"";
  }
}

Plot::Plot(std::string& out, const char* id, const std::string& title, const Axis& x, const Axis& y,
           const std::string& xTitle, const std::string& yTitle, const std::string& extra, double height)
    : out_(out), x_(x), y_(y), height_(height) {
  // The title is escaped here, but id and extra go in as they are, and extra has to bring its own
  // leading space.
  out_ += "<figure><svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot\" viewBox=\"0 0 " + coordinate(Width) + " " +
          coordinate(height_) + "\" data-plot=\"" + id + "\"" + extra + " role=\"img\"><title>" + escaped(title) +
          "</title>\n";
  out_ += "<text class=\"heading\" x=\"" + coordinate(Left) + "\" y=\"20\">" + escaped(title) + "</text>\n";
  axes(xTitle, yTitle);
}

// Closes what the constructor opened, so a Plot has to go out of scope before anything that
// follows the figure is appended.
Plot::~Plot() { out_ += "</svg></figure>\n"; }

void Plot::legend(int slot, const char* colour, const std::string& label, Marker marker, const char* dash) {
  // Slots count from the right edge: slot 0 starts 105 units left of the frame's right side, slot
  // 1 another 105 further left.
  const double x = Width - Right - 105.0 * (slot + 1);
  // dash is read only for Marker::None, where it must not be null; the sample is then a line in
  // the series' own dash pattern.
  const std::string line = marker == Marker::None ? " stroke-dasharray=\"" + std::string(dash) + "\"" : std::string();
  out_ += "<path " + markerPaint(marker, colour) + line + " d=\"" + markerPath(marker, x + 6, 17, marker == Marker::None ? 8 : 4) +
          "\"/><text class=\"legend\" x=\"" + coordinate(x + 18) + "\" y=\"21\">" + escaped(label) + "</text>\n";
}

void Plot::notDrawn(long long count) {
  if (count == 0) return;
  // The bound in this message is literal text and does not follow a change to MaxDrawn.
  out_ += "<text class=\"skipped\" data-not-drawn=\"" + std::to_string(count) + "\" x=\"" + coordinate(Left) + "\" y=\"" +
          coordinate(Top - 4) + "\">values of " + std::to_string(count) + (count == 1 ? " scan" : " scans") +
          " not drawn: not finite or beyond ±1e300</text>\n";
}

void Plot::note(const std::string& text) {
  // x is the middle of the frame, but the text is centred on it only by the text-anchor in the
  // .empty rule of Style.
  out_ += "<text class=\"empty\" data-empty=\"" + escaped(text) + "\" x=\"" + coordinate((Left + Width - Right) / 2) +
          "\" y=\"" + coordinate(height_ / 2) + "\">" + escaped(text) + "</text>\n";
}

void Plot::limit(double at, const std::string& label) {
  const double x = px(at);
  const std::string xs = coordinate(x);
  // Labels right of the line unless that would leave the frame.
  const bool left = x > Width - Right - 8.0 * static_cast<double>(label.size());
  out_ += "<line class=\"limit\" x1=\"" + xs + "\" x2=\"" + xs + "\" y1=\"" + coordinate(Top) + "\" y2=\"" +
          coordinate(bottom()) + "\"/><text class=\"legend\" text-anchor=\"" + (left ? "end" : "start") + "\" x=\"" +
          coordinate(left ? x - 4 : x + 4) + "\" y=\"" + coordinate(Top + 12) + "\">" + escaped(label) + "</text>\n";
}

void Plot::axes(const std::string& xTitle, const std::string& yTitle) {
  // SVG's y grows downwards, so y0, the bottom of the frame, is the larger number.
  const double x0 = Left, x1 = Width - Right, y0 = height_ - Bottom, y1 = Top;
  out_ += "<g class=\"axes\">";
  for (int k = 0; k <= y_.steps; ++k) {
    // Each tick is computed from the first one rather than by repeated adding, so rounding errors
    // do not pile up. The loop includes k == steps, which draws the tick at the far end.
    const double v = y_.first + k * y_.step;
    const std::string y = coordinate(py(v));
    out_ += "<line class=\"grid\" x1=\"" + coordinate(x0) + "\" x2=\"" + coordinate(x1) + "\" y1=\"" + y + "\" y2=\"" + y +
            "\"/><text class=\"tick\" text-anchor=\"end\" x=\"" + coordinate(x0 - 6) + "\" y=\"" + coordinate(py(v) + 4) +
            "\">" + tickText(v, y_) + "</text>";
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
  auto scaled = [](const std::string& title, const Axis& a) {
    if (a.exponent == 0) return escaped(title);
    // The exponent is raised by 6 units, and the closing bracket is shifted down by the same
    // amount to return to the baseline.
    return escaped(title) + " (×10<tspan class=\"exponent\" dy=\"-6\">" + std::to_string(a.exponent) +
           "</tspan><tspan dy=\"6\">)</tspan>";
  };
  out_ += "<text class=\"title\" text-anchor=\"middle\" x=\"" + coordinate((x0 + x1) / 2) + "\" y=\"" +
          coordinate(height_ - 8) + "\">" + scaled(xTitle, x_) + "</text>";
  out_ += "<text class=\"title\" text-anchor=\"middle\" transform=\"translate(16 " + coordinate((y0 + y1) / 2) +
          ") rotate(-90)\">" + scaled(yTitle, y_) + "</text></g>\n";
}

// Class names here must match those written into the markup above. Grid, tick mark, frame and
// limit lines carry no stroke of their own and would not show without these rules.
const char* const Style = R"(
body { font-family: sans-serif; color: #222; margin: 24px auto; max-width: 1040px; }
h1 { font-size: 22px; margin-bottom: 4px; word-break: break-all; }
h2 { font-size: 17px; margin-top: 28px; border-bottom: 1px solid #ccc; break-after: avoid; page-break-after: avoid; }
table { border-collapse: collapse; margin: 8px 0; font-size: 14px; }
th, td { padding: 3px 10px; text-align: left; vertical-align: top; border-bottom: 1px solid #e4e4e4; }
table.outcome td[data-field], table.outcome th, table.runs td.number { text-align: right; }
table.outcome td:first-child, table.outcome th:first-child, table.outcome th:last-child { text-align: left; }
.headline { display: flex; flex-wrap: wrap; gap: 8px; margin: 12px 0; }
.headline div { border: 1px solid #ccc; border-radius: 4px; padding: 6px 10px; min-width: 92px; }
.headline .value { display: block; font-size: 20px; font-weight: bold; }
.headline .label { display: block; font-size: 12px; color: #555; }
figure { margin: 10px 0; break-inside: avoid; }
svg.plot { width: 100%; height: auto; display: block; }
svg .heading { font-size: 15px; font-weight: bold; }
svg .tick, svg .legend { font-size: 12px; fill: #333; }
svg .title { font-size: 13px; fill: #222; }
svg .exponent { font-size: 10px; }
svg .skipped { font-size: 12px; fill: #D55E00; }
svg .empty { font-size: 16px; fill: #666; text-anchor: middle; }
svg .grid { stroke: #e6e6e6; stroke-width: 1; }
svg .tickmark, svg .frame { stroke: #444; stroke-width: 1; fill: none; }
svg .line { fill: none; stroke-width: 1.4; stroke-linejoin: round; }
svg .limit { stroke: #222; stroke-width: 1.5; stroke-dasharray: 6 4; }
footer { margin-top: 24px; font-size: 12px; color: #555; }
@media print {
  body { margin: 0; max-width: none; }
  figure, table, .headline { break-inside: avoid; }
}
)";

}  // namespace quillon::report::page_parts
