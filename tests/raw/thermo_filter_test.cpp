// Filter lines composed from scan-event bytes, for the event forms the real test
// files do not contain (TSQ, MS3, unverified activations) and for refusals.
#include <gtest/gtest.h>

#include <string>

#include "raw/thermo/scan_event.h"

namespace quillon::thermo {
namespace {

// Preamble byte positions: polarity 4, data mode 5, MS order 6, scan type 7,
// dependent 10, ionization 11, wideband 32, analyzer 40, supplemental activation 120.
ScanEvent event(std::uint8_t analyzer, std::uint8_t order, std::uint8_t scanType) {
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
  return {mz, 2.0, energy, (code << 1) | flag, 0};
}

TEST(ThermoFilterLine, ComposedFromEventBytes) {
  struct Case {
    const char* name;
    ScanEvent e;
    int decimals;
    const char* expected;
  };
  ScanEvent ms3 = event(0, 3, 0);
  ms3.reactions = {reaction(500.0, 0, 35), reaction(300.0, 0, 35)};
  ScanEvent act = event(4, 2, 0);
  act.reactions = {reaction(445.12346, 3, 27.5)};
  ScanEvent srm = event(6, 2, 3);
  srm.preamble[4] = 0;
  srm.reactions = {reaction(500.25, 6, 25.0, 0)};
  srm.ranges = {{300.0, 310.0}, {400.5, 401.25}};
  ScanEvent q1 = event(6, 1, 6);
  ScanEvent ms1 = event(4, 1, 0);
  ms1.preamble[5] = 1;
  ms1.reactions = {reaction(1075.0, 5, 0)};  // Q Exactive pseudo-reaction: not printed
  ScanEvent flags = event(0, 2, 0);
  flags.preamble[10] = 1;
  flags.preamble[32] = 1;
  flags.preamble[120] = 1;
  flags.reactions = {reaction(797.1675, 4, 14.96), reaction(797.1675, 5, 25)};
  const Case cases[] = {
      {"ms3", ms3, 2, "ITMS + c NSI Full ms3 500.00@cid35.00 300.00@cid35.00 [100.00-1500.00]"},
      {"unverified activation", act, 4, "FTMS + c NSI Full ms2 445.1235@act3:27.50 [100.0000-1500.0000]"},
      {"srm", srm, 3, "- c NSI SRM ms2 500.250 [300.000-310.000, 400.500-401.250]"},
      {"q1ms", q1, 3, "+ c NSI Q1MS [100.000-1500.000]"},
      {"ms1 pseudo-reaction", ms1, 4, "FTMS + p NSI Full ms [100.0000-1500.0000]"},
      {"d w sa", flags, 4,
       "ITMS + c NSI d w sa Full ms2 797.1675@etd14.96 797.1675@hcd25.00 [100.0000-1500.0000]"},
  };
  const Context ctx{"event.raw", 66};
  for (const Case& c : cases) EXPECT_EQ(composeFilterLine(c.e, 66, c.decimals, ctx, 1), c.expected) << c.name;
}

TEST(ThermoFilterLine, CodesWithoutKnownTokensAreRefusedByName) {
  struct Case {
    const char* name;
    int byte;
    std::uint8_t value;
    std::uint32_t version;
    const char* cause;
  };
  const Case cases[] = {
      {"analyzer", 40, 7, 66, "analyzer code 7"},
      {"ionization", 11, 8, 66, "ionization code 8"},
      {"scan type", 7, 1, 66, "scan type code 1"},
      {"parent scan", 6, 255, 66, "MS order -1"},
      {"polarity", 4, 3, 66, "polarity code 3"},
      {"sa before 66", 120, 1, 64, "supplemental-activation flag"},
  };
  for (const Case& c : cases) {
    ScanEvent e = event(0, 1, 0);
    e.preamble[std::size_t(c.byte)] = c.value;
    const Context ctx{"event.raw", c.version};
    try {
      composeFilterLine(e, c.version, 2, ctx, 7);
      ADD_FAILURE() << c.name << " was composed";
    } catch (const ReaderError& err) {
      EXPECT_EQ(err.code(), ReaderError::Unsupported) << c.name;
      const std::string msg = err.what();
      EXPECT_NE(msg.find(c.cause), std::string::npos) << msg;
      EXPECT_NE(msg.find("event.raw: RAW version " + std::to_string(c.version) + ": scan 7"),
                std::string::npos)
          << msg;
    }
  }
}

}  // namespace
}  // namespace quillon::thermo
