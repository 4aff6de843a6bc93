// The sorted batch list with a growing horizontal extent.
#include "app/dialog/file_list_box.h"

#include <QScrollBar>
#include <algorithm>

namespace quillon {

namespace {

// Alphabetical without regard to letter case, as a sorted list box orders.
class PathItem : public QListWidgetItem {
 public:
  explicit PathItem(const QString& path) : QListWidgetItem(path) {}
  bool operator<(const QListWidgetItem& other) const override {
    const int c = text().compare(other.text(), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : text() < other.text();
  }
};

}  // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setTextElideMode(Qt::ElideNone);
  setSortingEnabled(true);
}

void FileListBox::addPath(const QString& path) {
  addItem(new PathItem(path));
  const int width = fontMetrics().horizontalAdvance(path) + 5;
  if (width > extent_) {
    extent_ = width;
    updateGeometries();
  }
}

void FileListBox::updateGeometries() {
  QListWidget::updateGeometries();
  QScrollBar* bar = horizontalScrollBar();
  const int needed = std::max(extent_ - viewport()->width(), 0);
  if (needed > bar->maximum()) bar->setRange(0, needed);
}

}  // namespace quillon
