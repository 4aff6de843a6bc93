/*
 * Computes window size and position from plain rectangles, without touching a widget.
 */
#include "app/dialog/screen_fit.h"

#include <algorithm>

namespace quillon {

QSize fitWithin(QSize content, QSize room, int scrollBar) {
  int width = content.width();
  int height = content.height();
  bool vertical = height > room.height();
  // Content 500x400 in a 600x300 room with a 15 pixel bar gives 515x300.
  if (vertical) width += scrollBar;
  if (width > room.width()) {
    height += scrollBar;  // the horizontal bar takes room from the content's height
    if (!vertical && height > room.height()) width += scrollBar;
  }
  return {std::min(width, room.width()), std::min(height, room.height())};
}

QPoint keepOnScreen(const QRect& frame, const QRect& available) {
  // The outer max wins for a frame wider than the screen, pinning its left edge; QRect's right()
  // is x + width - 1, hence the + 1.
  const int x = std::max(std::min(frame.x(), available.right() + 1 - frame.width()), available.x());
  const int y = std::max(std::min(frame.y(), available.bottom() + 1 - frame.height()), available.y());
  return {x, y};
}

}  // namespace quillon
