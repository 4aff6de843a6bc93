#pragma once
// Disabled text that can still be read: the platform's disabled grey is often
// too faint against the window background.
#include <QColor>
#include <QPalette>

namespace quillon {

// The contrast ratio of two colours by their relative luminance, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// `palette` with its disabled WindowText, Text and ButtonText darkened (on a
// dark theme: lightened) just enough to reach `minimum` against the disabled
// Window, Base and Button backgrounds; colours that already reach it stay.
QPalette withReadableDisabledText(QPalette palette, double minimum);

}  // namespace quillon
