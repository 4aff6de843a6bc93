#pragma once
// Keeping the fixed-size window within the screen: at large scale factors or on
// small screens its content scrolls instead of reaching past the screen's edge.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace quillon {

// The window's inner size for `content` in `room`: the content's own size where
// it fits, else cut to the room, widened (or heightened) by a scroll bar of
// `scrollBar` pixels for each direction that scrolls, as far as the room allows.
QSize fitWithin(QSize content, QSize room, int scrollBar);

// Where a window with frame `frame` goes so that it lies within `available`: it
// moves as little as it must, and its top left corner stays on the screen.
QPoint keepOnScreen(const QRect& frame, const QRect& available);

}  // namespace quillon
