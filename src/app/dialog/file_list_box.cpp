// The sorted batch list with a growing horizontal extent.
#include "app/dialog/file_list_box.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>

namespace quillon {

namespace {

// Alphabetical without regard to letter case, as a sorted list box orders.
class PathItem : public QListWidgetItem {
 public:
  explicit PathItem(const QString& path) : QListWidgetItem(path) { setToolTip(path); }
  bool operator<(const QListWidgetItem& other) const override {
    const int c = text().compare(other.text(), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : text() < other.text();
  }
};

// Each entry is drawn from its start to the list's right edge with its path cut
// in the middle to that width: unscrolled, the file name shows; scrolled to the
// end of the range, the whole path.
class PathDelegate : public QStyledItemDelegate {
 public:
  explicit PathDelegate(FileListBox* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem visible = option;
    visible.rect.setRight(list_->viewport()->width() - 1);
    // The entry Delete removes is framed however the list got the focus (the
    // style frames it only after keyboard navigation): entries cannot be selected.
    if (visible.state & QStyle::State_HasFocus) visible.state |= QStyle::State_KeyboardFocusChange;
    QStyledItemDelegate::paint(painter, visible, index);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = list_->elidedPath(option->text, option->rect.width());
  }

 private:
  FileListBox* list_;
};

// The local files among dropped URLs, folders left out.
QStringList localFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    const QString path = url.toLocalFile();
    if (!path.isEmpty() && !QFileInfo(path).isDir()) files << path;
  }
  return files;
}

}  // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setTextElideMode(Qt::ElideMiddle);
  setItemDelegate(new PathDelegate(this));
  setSortingEnabled(true);
  setChangeable(true);
}

void FileListBox::addPath(const QString& path) {
  addItem(new PathItem(path));
  const int advance = fontMetrics().horizontalAdvance(path);
  const int width = advance + 5;
  reach_ = std::max(reach_, advance + 1 + 2 * textMargin());  // advances are rounded: one pixel more
  if (width > extent_) extent_ = width;
  updateGeometries();
}

// The style keeps this margin on either side of an entry's text.
int FileListBox::textMargin() const {
  return style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
}

void FileListBox::setChangeable(bool changeable) {
  changeable_ = changeable;
  setAcceptDrops(changeable);
  viewport()->setAcceptDrops(changeable);
}

QString FileListBox::elidedPath(const QString& path, int width) const {
  return fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(width - 2 * textMargin(), 0));
}

QString FileListBox::shownText(int row) const {
  const QListWidgetItem* entry = item(row);
  if (entry == nullptr) return {};
  return elidedPath(entry->text(), viewport()->width() - visualItemRect(entry).left());
}

void FileListBox::updateGeometries() {
  QListWidget::updateGeometries();
  QScrollBar* bar = horizontalScrollBar();
  // At least the extent; and far enough to show the widest path whole within
  // the style's margins.
  const int needed = std::max(std::max(extent_, reach_) - viewport()->width(), 0);
  if (needed > bar->maximum()) bar->setRange(0, needed);
}

void FileListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (changeable_ && !localFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void FileListBox::dragMoveEvent(QDragMoveEvent* event) {
  if (changeable_ && !localFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void FileListBox::dropEvent(QDropEvent* event) {
  const QStringList files = localFiles(event->mimeData());
  if (!changeable_ || files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit filesDropped(files);
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    if (changeable_ && currentItem() != nullptr) emit removeRequested(currentItem());
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace quillon
