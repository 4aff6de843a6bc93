#pragma once
// The batch list: sorted, no selection, both scroll bars always shown, and a
// horizontal scroll extent that only grows (emptying the list keeps it).
#include <QListWidget>

namespace quillon {

class FileListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit FileListBox(QWidget* parent = nullptr);

  // Adds a path and widens the extent to the path's width plus 5 pixels when
  // that exceeds it.
  void addPath(const QString& path);
  int horizontalExtent() const { return extent_; }

 protected:
  void updateGeometries() override;

 private:
  int extent_ = 0;
};

}  // namespace quillon
