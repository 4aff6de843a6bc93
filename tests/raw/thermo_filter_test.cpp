// Filter lines composed from scan-event bytes, for the event forms the real test
// files do not contain (TSQ, MS3, Astral, parent-ion and neutral-loss scans) and
// for codes without a verified token, which get a stand-in and are reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raw/thermo/scan_event.h"

namespace quillon::thermo {
namespace {

// Preamble byte positions: polarity 4, data mode 5, MS order 6, scan type 7,
// dependent 10, ionization 11, wideband 32, analyzer 40, supplemental activation 120.
ScanEvent event(std::uint8_t analyzer, std::uint8_t order, std::uint8_t scanType) {
  // Builds a plain event that each case then alters. As the expected lines show, polarity 1 prints
  // "+" and 0 prints "-", data mode 0 prints "c" and 1 prints "p", and ionization 5 prints "NSI".
  ScanEvent e;
  e.preambleSize = 136;
  e.preamble[4] = 1;
  e.preamble[5] = 0;
  e.preamble[6] = order;
  e.preamble[7] = scanType;
  e.preamble[11] = 5;
  e.preamble[40] = analyzer;
  e.ranges = {{100.0, 1500.0}};
  return e;
}

Reaction reaction(double mz, std::uint32_t code, double energy, std::uint32_t flag = 1) {
  // The activation code sits above a flag in the lowest bit: code 5 with flag 1 gives 11, code 6
  // with flag 0 gives 12. In the cases below, flag 0 leaves the "@" part out and prints the
  // precursor alone.
  return {mz, 2.0, energy, (code << 1) | flag, 0};
}

TEST(ThermoFilterLine, ComposedFromEventBytes) {
  struct Case {
    const char* name;
    ScanEvent e;
    FilterSettings settings;
    const char* expected;
    const char* unverified;  // the code reported, or null
  };
  // Each reaction adds its own precursor and activation to the line, in the order stored.
  ScanEvent ms3 = event(0, 3, 0);
  ms3.reactions = {reaction(500.0, 0, 35), reaction(300.0, 0, 35)};
  ScanEvent act = event(4, 2, 0);
  // The fifth decimal is there to test rounding: with four decimals, 445.12346 must print as
  // 445.1235.
  act.reactions = {reaction(445.12346, 3, 27.5)};
  ScanEvent srm = event(6, 2, 3);
  srm.preamble[4] = 0;
  srm.reactions = {reaction(500.25, 6, 25.0, 0)};
  srm.ranges = {{300.0, 310.0}, {400.5, 401.25}};
  ScanEvent q1 = event(6, 1, 6);
  ScanEvent astral = event(7, 2, 0);
  astral.reactions = {reaction(410.4365, 5, 25)};
  astral.ranges = {{150.0, 2000.0}};
  ScanEvent astralDependent = astral;
  astralDependent.preamble[10] = 1;
  astralDependent.reactions = {reaction(500.0, 5, 25)};
  // Orders above 127 stand for negative numbers: 255 is -1 and prints "pr", and 254 below is -2
  // and prints "cnl".
  ScanEvent parent = event(6, 255, 0);
  parent.reactions = {reaction(184.07, 6, 30.0, 0)};
  ScanEvent neutralLoss = event(6, 254, 0);
  neutralLoss.preamble[4] = 0;
  neutralLoss.reactions = {reaction(98.0, 6, 30.0, 0)};
  ScanEvent ms1 = event(4, 1, 0);
  ms1.preamble[5] = 1;
  ms1.reactions = {reaction(1075.0, 5, 0)};  // Q Exactive pseudo-reaction: not printed
  ScanEvent flags = event(0, 2, 0);
  flags.preamble[10] = 1;
  flags.preamble[32] = 1;
  flags.preamble[120] = 1;
  // Two reactions on the same precursor are not merged; the precursor is printed again with the
  // second activation.
  flags.reactions = {reaction(797.1675, 4, 14.96), reaction(797.1675, 5, 25)};
  // The first setting is the number of decimals for precursors and ranges, so 500.25 prints as
  // 500.250 with 3. Energies keep two decimals throughout. The second setting is the "cv=" value,
  // and leaving it empty drops that token.
  const Case cases[] = {
      {"ms3",
       ms3,
       {2, {}},
       "ITMS + c NSI Full ms3 500.00@cid35.00 300.00@cid35.00 [100.00-1500.00]",
       nullptr},
      {"unverified activation",
       act,
       {4, {}},
       "FTMS + c NSI Full ms2 445.1235@act3:27.50 [100.0000-1500.0000]",
       "activation code 3"},
      {"srm", srm, {3, {}}, "- c NSI SRM ms2 500.250 [300.000-310.000, 400.500-401.250]", nullptr},
      {"q1ms", q1, {3, {}}, "+ c NSI Q1MS [100.000-1500.000]", nullptr},
      {"ms1 pseudo-reaction", ms1, {4, {}}, "FTMS + p NSI Full ms [100.0000-1500.0000]", nullptr},
      {"d w sa",
       flags,
       {4, {}},
       "ITMS + c NSI d w sa Full ms2 797.1675@etd14.96 797.1675@hcd25.00 [100.0000-1500.0000]",
       nullptr},
      {"astral faims",
       astral,
       {4, -40.0},
       "ASTMS + c NSI cv=-40.00 Full ms2 410.4365@hcd25.00 [150.0000-2000.0000]",
       nullptr},
      {"astral dependent",
       astralDependent,
       {2, {}},
       "ASTMS + c NSI d Full ms2 500.00@hcd25.00 [150.00-2000.00]",
       nullptr},
      {"parent ion", parent, {3, {}}, "+ c NSI Full pr 184.070 [100.000-1500.000]", nullptr},
      {"neutral loss", neutralLoss, {3, {}}, "- c NSI Full cnl 98.000 [100.000-1500.000]", nullptr},
  };
  // One vector serves all the calls. The srm case expects it empty right after a case that
  // reported a code, so composeFilterLine has to replace the contents, not append to them.
  std::vector<UnverifiedCode> unverified;
  for (const Case& c : cases) {
    EXPECT_EQ(composeFilterLine(c.e, 66, c.settings, unverified), c.expected) << c.name;
    // This must be an ASSERT, because the next check reads element 0.
    ASSERT_EQ(unverified.size(), c.unverified ? 1u : 0u) << c.name;
    if (c.unverified) {
      EXPECT_EQ(unverified[0].what, c.unverified);
    }
  }
}

// A code without a verified token composes a line with a stand-in that no real
// token uses, and is reported once however often the line needs it.
TEST(ThermoFilterLine, CodesWithoutKnownTokensGetStandInsAndAreReported) {
  // Each case overwrites one preamble byte of an otherwise ordinary event, so a wrong line points
  // at a single code.
  struct Case {
    const char* name;
    int byte;
    std::uint8_t value;
    std::uint32_t version;
    const char* expected;
    const char* code;
  };
  const Case cases[] = {
      {"analyzer", 40, 9, 66, "analyzer9 + c NSI Full ms [100.00-1500.00]", "analyzer code 9"},
      {"ionization", 11, 8, 66, "ITMS + c ionization8 Full ms [100.00-1500.00]", "ionization code 8"},
      {"scan type", 7, 1, 66, "ITMS + c NSI scantype1 ms [100.00-1500.00]", "scan type code 1"},
      {"ms order 0", 6, 0, 66, "ITMS + c NSI Full msorder0 [100.00-1500.00]", "MS order code 0"},
      {"ms order -3", 6, 253, 66, "ITMS + c NSI Full msorder-3 [100.00-1500.00]", "MS order code -3"},
      {"polarity", 4, 3, 66, "ITMS polarity3 c NSI Full ms [100.00-1500.00]", "polarity code 3"},
      {"data mode", 5, 2, 66, "ITMS + mode2 NSI Full ms [100.00-1500.00]", "data mode code 2"},
      {"sa before 66", 120, 1, 64, "ITMS + c NSI sa Full ms [100.00-1500.00]",
       "supplemental-activation flag before version 66"},
  };
  std::vector<UnverifiedCode> unverified;
  for (const Case& c : cases) {
    ScanEvent e = event(0, 1, 0);
    // The preamble is 136 bytes from version 66 on and 128 in these older events. Byte 120 lies
    // inside both, so the version 64 case can still set it.
    e.preambleSize = c.version >= 66 ? 136 : 128;
    e.preamble[std::size_t(c.byte)] = c.value;
    EXPECT_EQ(composeFilterLine(e, c.version, {2, {}}, unverified), c.expected) << c.name;
    // With only one byte changed, a second report would mean that an ordinary code was taken for
    // an unknown one.
    ASSERT_EQ(unverified.size(), 1u) << c.name;
    EXPECT_EQ(unverified[0].what, c.code);
  }
  // Two reactions with the same unknown activation, and an unknown scan type and MS order.
  ScanEvent e = event(4, 0, 2);
  e.reactions = {reaction(600.0, 11, 20), reaction(300.0, 11, 30)};
  EXPECT_EQ(composeFilterLine(e, 66, {2, {}}, unverified),
            "FTMS + c NSI scantype2 msorder0 600.00@act11:20.00 300.00@act11:30.00 [100.00-1500.00]");
  ASSERT_EQ(unverified.size(), 3u);
  EXPECT_EQ(unverified[0].what, "scan type code 2");
  EXPECT_EQ(unverified[1].what, "MS order code 0");
  EXPECT_EQ(unverified[2].what, "activation code 11");
  EXPECT_EQ(unverified[2].shownAs, "act11");
}

}  // namespace
}  // namespace quillon::thermo
