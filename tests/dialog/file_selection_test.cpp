// "Select Files...", "Clear" and "Destination...".
#include <QListWidget>
#include <QScrollBar>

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

}  // namespace
}  // namespace quillon::test
