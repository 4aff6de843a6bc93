#pragma once
// The batch list: sorted, no selection, both scroll bars always shown, and a
// horizontal scroll extent that only grows (emptying the list keeps it). Long
// paths are cut in the middle to the visible width so that the file name shows;
// the full path is the entry's tooltip. Files dropped from a file manager and
// Delete on the current entry are passed on to the dialog, which owns the batch.
#include <QListWidget>
#include <QStringList>

namespace quillon {

class FileListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit FileListBox(QWidget* parent = nullptr);

  // Adds a path and widens the extent to the path's width plus 5 pixels when
  // that exceeds it.
  void addPath(const QString& path);
  int horizontalExtent() const { return extent_; }
  // Whether drops and Delete are taken (not while a run reads the batch).
  void setChangeable(bool changeable);
  // The text the entry in `row` shows at the present scroll position.
  QString shownText(int row) const;
  // `path` cut in the middle to fit an entry `width` pixels wide.
  QString elidedPath(const QString& path, int width) const;

 signals:
  void filesDropped(const QStringList& paths);
  void removeRequested(QListWidgetItem* item);

 protected:
  void updateGeometries() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int textMargin() const;

  int extent_ = 0;
  int reach_ = 0;  // the widest path with the style's margins; only grows, like the extent
  bool changeable_ = true;
};

}  // namespace quillon
