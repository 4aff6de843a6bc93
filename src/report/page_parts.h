#pragma once
// What the run page and the batch page draw with: axes of round ticks, a plot
// frame with its scale, markers and the number texts of the pictures.
#include <string>
#include <vector>

namespace quillon::report::page_parts {

inline constexpr double Width = 1000, Height = 240, SmallHeight = 150;
inline constexpr double Left = 90, Right = 20, Top = 34, Bottom = 46;

// Shortest text that reads back as the same double.
std::string exact(double v);
// Picture coordinates stay within a band around the frame whatever the data:
// a point far off its axis lands outside the view, never at "inf".
std::string coordinate(double v);
// A number for people: three significant digits, thousands as they are ("1234", "0.0125").
std::string shortNumber(double v);

// `text` as a URI path: unreserved bytes and "/" as they are, every other byte %XX.
std::string uriPath(const std::string& text);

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
  double first = 0;   // ticks at first + k*step for k = 0..steps
  int steps = 1;
  double scale = 1;   // tick labels are value / scale
  int exponent = 0;   // of the scale, shown as "×10" with a raised exponent
};

// Round ticks over [lo, hi], about `ticks` of them; any input gives a finite axis
// of at most 2 * ticks + 2 steps (NaN reads as 0..1, the rest is held within
// +-1e300). A count axis steps by whole numbers.
Axis niceAxis(double lo, double hi, int ticks, bool counts = false);
std::string tickText(double v, const Axis& a);

enum class Marker { None, Circle, Square, Triangle, Diamond, Cross, Plus };
// Path data of one marker of radius r centred at (x, y).
std::string markerPath(Marker m, double x, double y, double r);
// Fill and stroke of a marker path in `colour`: open marks are stroked.
std::string markerPaint(Marker m, const char* colour);

// One plot: its frame, axes and the scale from data to picture coordinates.
class Plot {
 public:
  Plot(std::string& out, const char* id, const std::string& title, const Axis& x, const Axis& y,
       const std::string& xTitle, const std::string& yTitle, const std::string& extra = {}, double height = Height);
  ~Plot();
  Plot(const Plot&) = delete;
  Plot& operator=(const Plot&) = delete;

  double px(double x) const { return Left + (x - x_.lo) / (x_.hi - x_.lo) * (Width - Left - Right); }
  double py(double y) const { return height_ - Bottom - (y - y_.lo) / (y_.hi - y_.lo) * (height_ - Top - Bottom); }
  double bottom() const { return height_ - Bottom; }

  void legend(int slot, const char* colour, const std::string& label, Marker marker, const char* dash = "");
  // What the plot leaves out, under its heading.
  void notDrawn(long long count);
  // Why the plot is empty, in its middle.
  void note(const std::string& text);
  // A dashed line at x = `at` with its label kept inside the frame.
  void limit(double at, const std::string& label);

 private:
  void axes(const std::string& xTitle, const std::string& yTitle);

  std::string& out_;
  Axis x_, y_;
  double height_;
};

// The style sheet both pages share.
extern const char* const Style;

}  // namespace quillon::report::page_parts
