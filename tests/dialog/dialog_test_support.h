#pragma once
// A Qt application for the whole test program, a recording stand-in for the
// dialog's modal prompts and a fixture holding one shown MainDialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <memory>
#include <set>

#include "app/dialog/dialog_bindings.h"
#include "app/dialog/dialog_prompts.h"
#include "app/dialog/main_dialog.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace quillon::test {

inline void ensureApplication() {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "quillon_dialog_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives as long as the program
  (void)app;
}

// Answers the prompts from preset values and records the warnings instead of
// opening modal boxes.
struct RecordingPrompts : DialogPrompts {
  QStringList files;
  std::optional<QString> folder;
  QStringList warnings;
  QList<QUrl> opened;
  int fileDialogs = 0;

  QStringList selectFiles(QWidget*) override {
    ++fileDialogs;
    return files;
  }
  std::optional<QString> pickDirectory(QWidget*) override { return folder; }
  void warn(QWidget*, const QString& text) override { warnings << text; }
  void openUrl(const QUrl& url) override { opened << url; }
};

template <class Dialog = MainDialog>
std::unique_ptr<Dialog> makeDialog(RecordingPrompts*& prompts) {
  auto owned = std::make_unique<RecordingPrompts>();
  prompts = owned.get();
  auto dialog = std::make_unique<Dialog>(ConversionSettings{}, std::move(owned));
  dialog->show();
  return dialog;
}

class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApplication(); }
  void SetUp() override {
    dialog = makeDialog(prompts);
    shown = dialog.get();
  }

  template <class W = QWidget>
  W* find(int id) const {
    W* widget = shown->findChild<W*>(QStringLiteral("c%1").arg(id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
  }
  void click(int id) const { find<QAbstractButton>(id)->click(); }
  bool checked(int id) const { return find<QAbstractButton>(id)->isChecked(); }
  void type(int id, const QString& text) const { find<QLineEdit>(id)->setText(text); }
  QString text(int id) const { return find<QLineEdit>(id)->text(); }
  // The user picks item `index` of the "Format:" list.
  void chooseFormat(int index) const {
    auto* format = find<QComboBox>(IdFormat);
    format->setCurrentIndex(index);
    Q_EMIT format->activated(index);
  }
  // The input controls a run disables that are enabled now.
  std::set<int> enabledInputs() const {
    std::set<int> on;
    for (const EnableRule& rule : enableRules())
      for (int id : rule.ids)
        if (find(id)->isEnabled()) on.insert(id);
    return on;
  }
  static std::set<int> allInputs() {
    std::set<int> all;
    for (const EnableRule& rule : enableRules()) all.insert(rule.ids.begin(), rule.ids.end());
    return all;
  }

  RecordingPrompts* prompts = nullptr;
  std::unique_ptr<MainDialog> dialog;
  MainDialog* shown = nullptr;  // the dialog the helpers act on
};

}  // namespace quillon::test
