// Working the dialog by keyboard and reading it: a visible focus on every
// control, mnemonics on the main buttons, readable disabled text, and number
// fields wide enough for their values.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

#include "app/dialog/readable_palette.h"
#include "dialog_test_support.h"

namespace quillon::test {
namespace {

using AccessibilityTest = DialogTest;

TEST(ReadablePalette, ContrastRatioOfKnownColours) {
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48,
              0.01);  // the well-known #777 on white
  EXPECT_NEAR(contrastRatio(QColor(10, 20, 30), QColor(10, 20, 30)), 1.0, 1e-9);
}

// Light and dark palettes alike get disabled text of at least 3:1 against
// every background it is drawn on; text that already reaches it stays.
TEST(ReadablePalette, DisabledTextReachesThreeToOne) {
  ensureApplication();
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette light = fusion->standardPalette();
  QPalette dark(QColor(40, 40, 40), QColor(53, 53, 53));
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(70, 70, 70));
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(80, 80, 80));
  QPalette readable = light;
  readable.setColor(QPalette::Disabled, QPalette::WindowText, Qt::black);
  for (const QPalette& palette : {light, dark, readable}) {
    const QPalette result = withReadableDisabledText(palette, 3.0);
    for (auto text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      for (auto background : {QPalette::Window, QPalette::Base, QPalette::Button})
        EXPECT_GE(contrastRatio(result.color(QPalette::Disabled, text),
                                result.color(QPalette::Disabled, background)),
                  3.0)
            << text << " on " << background;
  }
  EXPECT_EQ(withReadableDisabledText(readable, 3.0).color(QPalette::Disabled, QPalette::WindowText),
            QColor(Qt::black));
}

// The disabled controls of a fresh dialog, as drawn: the text colour of their
// own palette against their background.
TEST_F(AccessibilityTest, DisabledControlsAreReadable) {
  int disabled = 0;
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (w->isEnabled() || !w->isVisible()) continue;
    ++disabled;
    const QPalette& p = w->palette();
    const bool field = qobject_cast<QLineEdit*>(w) != nullptr;
    const QColor text = p.color(QPalette::Disabled, field ? QPalette::Text : QPalette::WindowText);
    const QColor background = p.color(QPalette::Disabled, field ? QPalette::Base : QPalette::Window);
    EXPECT_GE(contrastRatio(text, background), 3.0) << w->objectName().toStdString();
  }
  EXPECT_GT(disabled, 10);
}

TEST_F(AccessibilityTest, MainButtonsCarryMnemonics) {
  const std::pair<int, int> mnemonics[] = {
      {IdExecute, Qt::Key_E}, {IdCancel, Qt::Key_C}, {IdSelectFiles, Qt::Key_F}};
  for (const auto& [id, key] : mnemonics)
    EXPECT_EQ(QKeySequence::mnemonic(find<QAbstractButton>(id)->text()), QKeySequence(Qt::ALT | key)) << id;
  // No other control claims the same keys.
  int claims = 0;
  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
    if (!QKeySequence::mnemonic(b->text()).isEmpty()) ++claims;
  EXPECT_EQ(claims, 3);
}

QImage picture(QWidget* w) { return w->grab().toImage(); }

// Every control that takes the keyboard focus looks different while it has it.
TEST_F(AccessibilityTest, KeyboardFocusIsVisibleOnEveryControl) {
  prompts->files = {"/data/run1.raw", "/data/run2.raw"};  // the list frames its current entry
  click(IdSelectFiles);
  for (const EnableRule& rule : enableRules())
    for (int id : rule.ids) find(id)->setEnabled(true);
  dialog->activateWindow();
  QApplication::setActiveWindow(dialog.get());
  QCoreApplication::processEvents();
  ASSERT_TRUE(dialog->isActiveWindow());
  // The styles mark the focus once the keyboard moved it: one Tab.
  QWidget* elsewhere = find(IdMessage);
  elsewhere->setFocus();
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QCoreApplication::sendEvent(elsewhere, &tab);
  ASSERT_TRUE(dialog->testAttribute(Qt::WA_KeyboardFocusChange));
  int controls = 0;
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || w == elsewhere) continue;
    if (w->focusProxy() != nullptr || w->parentWidget()->focusProxy() == w)
      continue;  // the combo box's edit part
    ++controls;
    elsewhere->setFocus(Qt::TabFocusReason);
    const QImage without = picture(w);
    w->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w->hasFocus()) << w->objectName().toStdString();
    EXPECT_NE(picture(w), without) << w->objectName().toStdString() << " " << w->metaObject()->className();
  }
  EXPECT_GT(controls, 40);
  // And the field it moved away from.
  find(IdExecute)->setFocus(Qt::TabFocusReason);
  const QImage unfocused = picture(elsewhere);
  elsewhere->setFocus(Qt::TabFocusReason);
  EXPECT_NE(picture(elsewhere), unfocused);
}

// Where the text would begin and end in a field that shows `value`: a field too
// narrow scrolls, and its end lies less than the text's width from its start.
int shownWidth(QLineEdit* field, const QString& value) {
  field->setText(value);
  field->setCursorPosition(value.size());
  field->grab();  // painting scrolls the text to the cursor
  const int end = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
  field->setCursorPosition(0);
  field->grab();
  const int start = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
  return end - start;
}

TEST_F(AccessibilityTest, NumberFieldsShowTheirValuesWhole) {
  const std::pair<int, const char*> values[] = {{IdMzMin, "1999.9999"}, {IdMzMax, "1999.9999"},
                                                {IdMinMH, "150.12345"}, {IdMaxMH, "150.12345"},
                                                {IdBinSize, "0.33333"}, {IdBinSize, "1.00000"}};
  for (const auto& [id, value] : values) {
    auto* field = find<QLineEdit>(id);
    const int needed = field->fontMetrics().horizontalAdvance(QString::fromLatin1(value));
    EXPECT_GE(shownWidth(field, QString::fromLatin1(value)), needed) << id << " " << value;
  }
  // The bin size as a run applies it.
  dialog->showBinSize("0.33333");
  auto* binSize = find<QLineEdit>(IdBinSize);
  EXPECT_GE(shownWidth(binSize, binSize->text()), binSize->fontMetrics().horizontalAdvance(binSize->text()));
  // And the test itself tells a narrow field from a wide one.
  auto* narrow = find<QLineEdit>(IdRtMin);
  EXPECT_LT(shownWidth(narrow, QStringLiteral("1999.99991999.9999")),
            narrow->fontMetrics().horizontalAdvance(QStringLiteral("1999.99991999.9999")));
}

}  // namespace
}  // namespace quillon::test
