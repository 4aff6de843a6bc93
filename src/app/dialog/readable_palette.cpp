/*
 * Blends faint disabled text colours towards black or white until they stand out enough. The
 * window's luminance picks the direction once for all three text roles, then each role is tested
 * against its weakest background. Only the palette's disabled group is read or changed.
 */
#include "app/dialog/readable_palette.h"

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// Undoes the sRGB transfer curve, because luminance is a weighted sum of linear light; near black
// the curve is a straight line.
double channel(double value) {
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
  const QColor rgb = c.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double share) {
  auto mix = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

constexpr QPalette::ColorRole Foregrounds[] = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
constexpr QPalette::ColorRole Backgrounds[] = {QPalette::Window, QPalette::Base, QPalette::Button};

// Starts from 21, the ratio of white to black (1.05 / 0.05), so no background can exceed the
// starting value.
double weakestContrast(const QPalette& palette, const QColor& text) {
  double weakest = 21.0;
  for (QPalette::ColorRole background : Backgrounds)
    weakest = std::min(weakest, contrastRatio(text, palette.color(QPalette::Disabled, background)));
  return weakest;
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette withReadableDisabledText(QPalette palette, double minimum) {
  const QColor window = palette.color(QPalette::Disabled, QPalette::Window);
  const QColor extreme = luminance(window) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
  for (QPalette::ColorRole role : Foregrounds) {
    const QColor disabled = palette.color(QPalette::Disabled, role);
    // Each step blends from the original colour, not the previous result: step 10 is halfway, and
    // step 20 is pure black or white, kept even if it misses the minimum.
    QColor text = disabled;
    // Steps of 5 % towards black (white) keep the text as light as the ratio allows.
    for (int step = 1; step <= 20 && weakestContrast(palette, text) < minimum; ++step)
      text = mixed(disabled, extreme, step / 20.0);
    palette.setColor(QPalette::Disabled, role, text);
  }
  return palette;
}

}  // namespace quillon
