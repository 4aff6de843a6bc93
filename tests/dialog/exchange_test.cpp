// Reading the controls into the settings: order, messages and what a failing
// field leaves unread; showing the settings in the controls.
#include "dialog_test_support.h"

namespace quillon::test {
namespace {

using ExchangeTest = DialogTest;

// One text typed into one field of a fresh dialog, with the warning that reading it must give.
struct FieldCase {
  int id;
  const char* typed;
  const char* message;  // empty: accepted; else the field's name, then the rule's message
};

TEST_F(ExchangeTest, FieldsAreCheckedAsTheyAreRead) {
  // The limits belong to the range: 50000 passes and 50001 does not. The two precisions differ at
  // the lower end, where 0 is valid for m/z but not for abundance. A number is read from the start
  // of the text, so "450.5abc" is accepted while "abc" has no number to read.
  const FieldCase cases[] = {
      {IdMinPeaks, "", "Minimum Num of Peaks: Enter an integer."},
      {IdMinMH, "50001", "Minimum (M+H): Enter an integer between 0 and 50000."},
      {IdMaxMH, "50000", ""},
      {IdMzPrecision, "0", ""},
      {IdMzPrecision, "9", "Round MZ to (Decimal Places): Enter an integer between 0 and 8."},
      {IdIntensityPrecision, "0", "Round Abun. to (Decimal Places): Enter an integer between 1 and 8."},
      {IdRtMin, "9999", ""},
      {IdRtMax, "10000", "Retention Time (to): Enter a number between 0 and 9999."},
      {IdRtMin, "", "Retention Time (from): Enter a number."},
      {IdMzMin, "450.5abc", ""},
      {IdMzMax, "abc", "m/z (to): Enter a number."},
      {IdAverageWidth, "", "Average +/- (Scans): Enter an integer."},
      {IdCutoff, "0", ""},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " '" << c.typed << "'");
    // Replaces the recording prompts along with the dialog, so the warnings compared below come
    // from this row alone.
    SetUp();
    type(c.id, QString::fromLatin1(c.typed));
    const bool ok = dialog->exchangeSettings();
    EXPECT_EQ(ok, *c.message == '\0');
    EXPECT_EQ(prompts->warnings,
              *c.message == '\0' ? QStringList{} : QStringList{QString::fromLatin1(c.message)});
    if (!ok) {
      // A disabled widget cannot take the focus. The minimum (M+H) field is disabled at the start
      // but still read and checked, so for it only the selected text is compared.
      if (find(c.id)->isEnabled()) {
        EXPECT_EQ(dialog->focusWidget(), find(c.id));
      }
      EXPECT_EQ(find<QLineEdit>(c.id)->selectedText(), QString::fromLatin1(c.typed));
    }
  }
}

TEST_F(ExchangeTest, ReadTakesEveryControl) {
  // MS2 stays off here, so fields such as the minimum number of peaks are disabled. Their values
  // must reach the settings all the same.
  for (int id : {IdMs1, IdZs, IdBinary, IdFilterEnabled, IdAverage}) click(id);
  const std::pair<int, const char*> typed[] = {
      {IdMinPeaks, "10"},          {IdMinMH, "600"},       {IdMaxMH, "5000"},   {IdMzPrecision, "2"},
      {IdIntensityPrecision, "3"}, {IdFilterText, "ms2 "}, {IdRtMin, "5"},      {IdRtMax, "60"},
      {IdBinSize, "1/3"},          {IdMzMin, "300.25"},    {IdMzMax, "1500.5"}, {IdCustomFilter, "Z ms"},
      {IdAverageWidth, "2"},       {IdCutoff, "500"}};
  for (const auto& [id, text] : typed) type(id, QString::fromLatin1(text));
  ASSERT_TRUE(dialog->exchangeSettings());
  const ConversionSettings& s = dialog->settings();
  EXPECT_EQ(std::tie(s.outputMs1, s.outputZs, s.binaryOutput, s.filterTextEnabled, s.averageScans),
            std::make_tuple(1, 1, 1, 1, 1));
  EXPECT_EQ(std::tie(s.ms2MinPeaks, s.ms2MinMH, s.ms2MaxMH, s.mzPrecision, s.intensityPrecision,
                     s.averageWidth, s.intensityCutoff),
            std::make_tuple(10, 600, 5000, 2, 3, 2, 500));
  EXPECT_EQ(std::tie(s.rtMin, s.rtMax, s.mzMin, s.mzMax), std::make_tuple(5.0, 60.0, 300.25, 1500.5));
  // Text fields arrive unchanged: the trailing blank of "ms2 " is kept and "1/3" is not worked out
  // to a number.
  EXPECT_EQ(std::tie(s.filterText, s.binSizeText, s.customFilterText),
            std::make_tuple("ms2 ", "1/3", "Z ms"));
  EXPECT_TRUE(prompts->warnings.isEmpty());
}

// 10000 as the first retention time: the value is stored, the message shown,
// and every later field of the exchange stays as it was.
TEST_F(ExchangeTest, FailingFieldStopsTheExchange) {
  // "Before" and "after" refer to the order in which the exchange reads the fields, not to the
  // order of these lines.
  type(IdMinPeaks, "10");      // before
  type(IdFilterText, "FTMS");  // before
  type(IdRtMin, "10000");
  type(IdRtMax, "50");    // after
  type(IdBinSize, "2");   // after
  type(IdMzMax, "1200");  // after
  type(IdCutoff, "7");    // after
  click(IdMsmat);         // its handler sets the flag at once
  EXPECT_FALSE(dialog->exchangeSettings());
  const ConversionSettings& s = dialog->settings();
  EXPECT_EQ(prompts->warnings, QStringList{"Retention Time (from): Enter a number between 0 and 9999."});
  EXPECT_EQ(s.ms2MinPeaks, 10);
  EXPECT_EQ(s.filterText, "FTMS");
  EXPECT_EQ(s.rtMin, 10000.0);
  // From here on the defaults remain: 1000, "1.0", 2000 and 1000, although 50, 2, 1200 and 7 were
  // typed.
  EXPECT_EQ(s.rtMax, 1000.0);
  EXPECT_EQ(s.binSizeText, "1.0");
  EXPECT_EQ(s.mzMax, 2000.0);
  EXPECT_EQ(s.intensityCutoff, 1000);
  EXPECT_EQ(text(IdRtMax), "50");  // the control keeps what was typed
}

// With two failing fields the earlier one in exchange order is reported.
TEST_F(ExchangeTest, FirstFailureInExchangeOrderWins) {
  struct Pair {
    int earlier;
    int later;
  };
  // The pairs partly chain into one order: upper m/z limit, lower m/z limit, averaging width,
  // cutoff. The upper m/z limit is read before the lower one.
  const Pair pairs[] = {{IdMaxMH, IdMzPrecision},  {IdIntensityPrecision, IdRtMin},
                        {IdRtMax, IdMzMax},        {IdMzMax, IdMzMin},
                        {IdMzMin, IdAverageWidth}, {IdAverageWidth, IdCutoff}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(testing::Message() << p.earlier << " before " << p.later);
    SetUp();
    for (int id : {IdMs2, IdRoundMz, IdRoundIntensity, IdAverage}) click(id);  // enables every field
    // The later field is emptied first, so the result cannot come from the order of typing.
    type(p.later, "");
    type(p.earlier, "");
    EXPECT_FALSE(dialog->exchangeSettings());
    // A single warning shows that the exchange ended at the first failure and did not go on to the
    // second empty field.
    EXPECT_EQ(prompts->warnings.size(), 1);
    // Needs the clicks above, since only an enabled field can receive the focus.
    EXPECT_EQ(dialog->focusWidget(), find(p.earlier));
  }
}

TEST_F(ExchangeTest, ShowWritesNumbersInShortestForm) {
  // The values go straight into the settings, and the controls keep their old contents until
  // showSettings() runs.
  ConversionSettings& s = dialog->settings();
  s.rtMax = 0.5;
  // Eight significant digits, more than the six of the usual default formatting, which would give
  // 1234.57.
  s.mzMax = 1234.5678;
  // 0.1 has no exact binary form. The shortest text that reads back as the same number is "0.1",
  // without a tail of further digits.
  s.mzMin = 0.1;
  s.ms2MinPeaks = 12;
  s.binSizeText = "0.25";
  s.outputMs3 = 1;
  s.filterText = "Full ms2";
  dialog->showSettings();
  EXPECT_EQ(text(IdRtMax), "0.5");
  EXPECT_EQ(text(IdMzMax), "1234.5678");
  EXPECT_EQ(text(IdMzMin), "0.1");
  EXPECT_EQ(text(IdMinPeaks), "12");
  EXPECT_EQ(text(IdBinSize), "0.25");
  EXPECT_EQ(text(IdFilterText), "Full ms2");
  EXPECT_TRUE(checked(IdMs3));
}

}  // namespace
}  // namespace quillon::test
