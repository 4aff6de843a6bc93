// "Select Files...", "Clear" and "Destination..."; files dropped onto the list,
// Delete on its current entry, and how long paths show.
#include <QDropEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include "app/dialog/file_list_box.h"
#include "dialog_test_support.h"

namespace quillon::test {
namespace {

using FileSelectionTest = DialogTest;

QStringList listed(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

std::vector<std::string> paths(std::initializer_list<const char*> p) { return {p.begin(), p.end()}; }

// A new selection replaces the batch and the typed destination; the list shows
// it sorted, the batch keeps the file dialog's order.
TEST_F(FileSelectionTest, SelectionReplacesTheBatchAndSetsTheDestination) {
  prompts->files = {"/runs/old/first.raw"};
  click(IdSelectFiles);
  type(IdDestinationField, "/somewhere/typed");
  prompts->files = {"/data/b/zeta.raw", "/data/a/Banana.RAW", "", "/data/a/apple.mzML"};
  click(IdSelectFiles);
  EXPECT_EQ(dialog->settings().rawFiles,
            paths({"/data/b/zeta.raw", "/data/a/Banana.RAW", "/data/a/apple.mzML"}));
  EXPECT_EQ(listed(find<QListWidget>(IdFileList)),
            (QStringList{"/data/a/apple.mzML", "/data/a/Banana.RAW", "/data/b/zeta.raw"}));
  EXPECT_EQ(text(IdDestinationField), "/data/b/");
}

TEST_F(FileSelectionTest, CancelledSelectionChangesNothing) {
  prompts->files = {"/data/run1.raw"};
  click(IdSelectFiles);
  prompts->files = {};
  click(IdSelectFiles);
  EXPECT_EQ(prompts->fileDialogs, 2);
  EXPECT_EQ(dialog->settings().rawFiles, paths({"/data/run1.raw"}));
  EXPECT_EQ(find<QListWidget>(IdFileList)->count(), 1);
  EXPECT_EQ(text(IdDestinationField), "/data/");
}

TEST_F(FileSelectionTest, PathWithoutFolderGivesAnEmptyDestination) {
  type(IdDestinationField, "/out");
  prompts->files = {"run1.raw", "/data/run2.raw"};
  click(IdSelectFiles);
  EXPECT_EQ(text(IdDestinationField), "");
  EXPECT_EQ(dialog->settings().rawFiles, paths({"run1.raw", "/data/run2.raw"}));
}

// The scroll extent grows to the widest path plus 5 pixels and never shrinks,
// not even when the list is cleared.
TEST_F(FileSelectionTest, HorizontalExtentOnlyGrows) {
  auto* list = find<QListWidget>(IdFileList);
  const QString wide = QStringLiteral("/data/") + QString(200, QLatin1Char('w')) + QStringLiteral(".raw");
  const QString narrow = QStringLiteral("/d/x.raw");
  prompts->files = {narrow, wide};
  click(IdSelectFiles);
  const int extent = list->fontMetrics().horizontalAdvance(wide) + 5;
  EXPECT_EQ(dialog->horizontalExtent(), extent);
  prompts->files = {narrow};
  click(IdSelectFiles);
  EXPECT_EQ(dialog->horizontalExtent(), extent);

  click(IdClear);
  EXPECT_EQ(list->count(), 0);
  EXPECT_TRUE(dialog->settings().rawFiles.empty());
  EXPECT_EQ(text(IdDestinationField), "/d/");  // "Clear" keeps the output folder
  EXPECT_EQ(dialog->horizontalExtent(), extent);
  EXPECT_GE(list->horizontalScrollBar()->maximum(), extent - list->viewport()->width());
  EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(FileSelectionTest, DestinationShowsTheConfirmedFolder) {
  const std::pair<std::optional<QString>, const char*> cases[] = {
      {QStringLiteral("/tmp/out"), "/tmp/out"},
      {QStringLiteral("/tmp/out/"), "/tmp/out"},
      {QStringLiteral("/"), "/"},
      {std::nullopt, "/tmp/kept"},  // cancelled
  };
  for (const auto& [folder, shown] : cases) {
    type(IdDestinationField, "/tmp/kept");
    prompts->folder = folder;
    click(IdDestination);
    EXPECT_EQ(text(IdDestinationField), shown);
  }
  type(IdDestinationField, "/tmp/typed by hand");
  EXPECT_EQ(dialog->destinationText(), "/tmp/typed by hand");
}

// Drops `urls` onto the list the way a file manager does: the drag enters,
// then drops. Returns whether the list took the drop.
bool drop(QListWidget* list, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint at = list->viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list->viewport(), &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list->viewport(), &dropped);
  return dropped.isAccepted();
}

const QString SmallMzml = QStringLiteral(QUILLON_TEST_DATA "/small.mzML");
const QString SmallRaw = QStringLiteral(QUILLON_TEST_DATA "/small.RAW");

// Dropped files join the batch after the selected ones; the selection still
// replaces everything.
TEST_F(FileSelectionTest, DroppedFilesAreAddedToTheBatch) {
  auto* list = find<QListWidget>(IdFileList);
  prompts->files = {"/data/run1.raw"};
  click(IdSelectFiles);
  EXPECT_TRUE(drop(list, {QUrl::fromLocalFile(SmallRaw), QUrl::fromLocalFile(SmallMzml)}));
  EXPECT_EQ(dialog->settings().rawFiles,
            (std::vector<std::string>{"/data/run1.raw", SmallRaw.toStdString(), SmallMzml.toStdString()}));
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(text(IdDestinationField), "/data/");  // a chosen output folder stays

  // The same file again, a folder and a web address add nothing.
  EXPECT_TRUE(drop(list, {QUrl::fromLocalFile(SmallRaw)}));
  EXPECT_FALSE(drop(list, {QUrl::fromLocalFile(QStringLiteral(QUILLON_TEST_DATA)),
                           QUrl(QStringLiteral("https://example.org/run.raw"))}));
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(dialog->settings().rawFiles.size(), 3u);

  prompts->files = {"/data/run2.raw"};
  click(IdSelectFiles);
  EXPECT_EQ(dialog->settings().rawFiles, paths({"/data/run2.raw"}));
  EXPECT_EQ(listed(list), QStringList{"/data/run2.raw"});
}

// Dropped into an empty dialog, the files also give the output folder, as a
// selection does.
TEST_F(FileSelectionTest, DropIntoAnEmptyDialogSetsTheDestination) {
  EXPECT_TRUE(drop(find<QListWidget>(IdFileList), {QUrl::fromLocalFile(SmallMzml)}));
  EXPECT_EQ(text(IdDestinationField), QStringLiteral(QUILLON_TEST_DATA "/"));
  EXPECT_EQ(dialog->settings().rawFiles, (std::vector<std::string>{SmallMzml.toStdString()}));
}

// Delete removes the current entry (the one clicked or reached with the arrow
// keys) from the list and from the batch.
TEST_F(FileSelectionTest, DeleteRemovesTheCurrentEntry) {
  auto* list = find<QListWidget>(IdFileList);
  prompts->files = {"/data/zeta.raw", "/data/alpha.raw", "/data/mid.raw"};
  click(IdSelectFiles);
  list->setFocus();
  list->setCurrentRow(0);  // sorted: alpha
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(list, &press);
  EXPECT_EQ(listed(list), (QStringList{"/data/mid.raw", "/data/zeta.raw"}));
  EXPECT_EQ(dialog->settings().rawFiles, paths({"/data/zeta.raw", "/data/mid.raw"}));
  EXPECT_EQ(list->selectedItems().size(), 0);  // still nothing is selected
  EXPECT_EQ(text(IdDestinationField), "/data/");
}

// A path wider than the list shows its beginning and its file name, cut in the
// middle; the tooltip holds the whole path. Scrolled to its end, it shows whole.
TEST_F(FileSelectionTest, LongPathsShowTheirFileName) {
  auto* list = qobject_cast<FileListBox*>(find<QListWidget>(IdFileList));
  ASSERT_NE(list, nullptr);
  const QString path =
      QStringLiteral("/data/") + QString(200, QLatin1Char('w')) + QStringLiteral("/run7.raw");
  prompts->files = {path};
  click(IdSelectFiles);
  QCoreApplication::processEvents();
  const QString shown = list->shownText(0);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/data/"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("/run7.raw"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(list->fontMetrics().horizontalAdvance(shown), list->viewport()->width());
  EXPECT_EQ(list->item(0)->text(), path);
  EXPECT_EQ(list->item(0)->toolTip(), path);
  list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
  EXPECT_EQ(list->shownText(0), path);
}

}  // namespace
}  // namespace quillon::test
