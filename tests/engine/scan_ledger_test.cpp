// Every scan a file holds ends in one row of the file's account: converted
// real files of every instrument, filters that leave scans out, and
// triple-quadrupole scans no output keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/output_names.h"
#include "scripted_run.h"
#include "thermo_synthetic.h"

namespace quillon {
namespace {

using engine_test::RecordingStatus;
using engine_test::ScratchFolder;
using engine_test::textScans;

// Checks the ledger that each conversion returns against counts reached by other routes: a
// separate walk of the input through the reader, and the S lines found in the text files written.
// The first test sweeps the data folders and runs each file that opens under several settings. The
// next ones take smaller steps: one scripted scan per filter line, then synthetic raw files built
// in memory and written to a scratch folder, then the exact words of the warnings. Settings start
// from everyKind and are narrowed by a callback per case.
const std::string DataDir = QUILLON_TEST_DATA;

// The extension is compared as spelled, so only these five spellings pass; a compressed input such
// as x.mzML.gz has the extension .gz and is left out.
bool isAcquisition(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".raw" || ext == ".RAW" || ext == ".mzML" || ext == ".mzml" || ext == ".mzXML";
}

// Every acquisition the project holds that opens: the real files and the
// quirky ones (the broken ones under bad/ do not open).
std::vector<std::string> acquisitions() {
  std::vector<std::string> files;
  // The empty name stands for the data folder itself. The iteration does not descend, so each
  // subfolder has to be named here and bad/ stays out.
  for (const char* folder : {"", "raw", "quirks"}) {
    for (const auto& entry : std::filesystem::directory_iterator(DataDir + "/" + folder)) {
      // A Numpress array inflating past its declared length is refused by design.
      if (entry.path().filename() == "numpress_bomb.mzML") continue;
      if (entry.is_regular_file() && isAcquisition(entry.path())) files.push_back(entry.path().string());
    }
  }
  // Directory iteration has no fixed order; sorting makes the files run, and fail, in the same
  // order each time.
  std::sort(files.begin(), files.end());
  return files;
}

// The scans a reader yields for `file`, walked as a conversion walks them; -1
// for a file the reader refuses to open (a format it names and refuses).
long scansIn(const std::string& file) {
  auto reader = makeRawFileReader();
  // Only a refusal to open is caught. An error raised later, during the walk, goes up and fails
  // the test instead of passing for a refused file.
  try {
    reader->openFile(file);
  } catch (const ReaderError&) {
    // Distinct from 0, so that a file which opens but holds no scans is still converted and
    // checked.
    return -1;
  }
  const int last = reader->scanCount();
  long scans = 0;
  // Starting from 0 asks for the first scan, and the walk ends once nextScan passes the last one.
  // The steps are counted, rather than taking scanCount as the answer, so numbers that nextScan
  // passes over do not count.
  for (int scan = reader->nextScan(0); scan <= last; scan = reader->nextScan(scan)) ++scans;
  reader->closeFile();
  return scans;
}

ConversionSettings everyKind(const std::string& folder) {
  ConversionSettings s;
  s.outputDirectory = folder;
  // OutputFlags holds pointers to the settings' members, so one loop reaches every kind's flag and
  // a newly added kind is covered too.
  for (int kind = 0; kind < OutputKindCount; ++kind) s.*OutputFlags[kind] = 1;
  return s;
}

// One conversion of `input` into `folder` with every kind asked for, then `set`.
RunOutcome convertWith(const std::string& input, const std::string& folder,
                       const std::function<void(ConversionSettings&)>& set) {
  ConversionSettings s = everyKind(folder);
  set(s);
  // Set after the callback, so no case can replace the input under test.
  s.rawFiles = {input};
  RecordingStatus status;
  return runOneAtATime(s, status);
}

struct LedgerCase {
  const char* name;
  std::function<void(ConversionSettings&)> set;
};

TEST(ScanLedger, RowsAddUpToTheScansOfEveryFileAndWrittenCountsEqualTheSLines) {
  const std::vector<LedgerCase> cases = {
      {"every kind", [](ConversionSettings&) {}},
      {"no peak minimum, charges above 5", [](ConversionSettings& s) { s.ms2MinPeaks = 0, s.allowChargeAbove5 = 1; }},
      {"--filter FTMS", [](ConversionSettings& s) { s.filterTextEnabled = 1, s.filterText = "FTMS"; }},
      {"MS2 only, window 0.2-0.6 min", [](ConversionSettings& s) {
         // Turns the other kinds off again as well as leaving MS2 on, since the settings arrive
         // with every flag set.
         for (int kind = 0; kind < OutputKindCount; ++kind) s.*OutputFlags[kind] = kind == OutMs2;
         s.rtMin = 0.2, s.rtMax = 0.6;
       }},
      {"averaged MS1", [](ConversionSettings& s) { s.averageScans = 1, s.averageWidth = 1; }},
      {"custom MS2 of ms2 lines", [](ConversionSettings& s) {
         for (int kind = 0; kind < OutputKindCount; ++kind) s.*OutputFlags[kind] = kind == OutMs2;
         s.customFileEnabled = 1, s.customFilterText = "ms2", s.customFileFormat = 1;
       }},
  };
  const std::vector<std::string> files = acquisitions();
  int opened = 0;
  for (const std::string& input : files) {
    const long scans = scansIn(input);
    if (scans < 0) continue;
    ++opened;
    for (const LedgerCase& c : cases) {
      SCOPED_TRACE(input + ", " + c.name);
      ScratchFolder out;
      const RunOutcome outcome = convertWith(input, out.path(), c.set);
      ASSERT_EQ(outcome.files.size(), 1u);
      const FileOutcome& file = outcome.files[0];
      // convertWith keeps its settings to itself, so the same ones are built again here to ask
      // which kinds were wanted.
      ConversionSettings s = everyKind(out.path());
      c.set(s);
      ASSERT_TRUE(file.converted) << file.error;
      // The sum below would also hold if the run missed scans altogether; comparing with the
      // separate walk rules that out.
      EXPECT_EQ(file.ledger.read, scans);
      EXPECT_EQ(file.ledger.accounted(), file.ledger.read);
      for (int kind = 0; kind < OutputKindCount; ++kind) {
        if (!wanted(s, kind)) continue;
        const std::string written = out.file(baseNameOf(input) + OutputKinds[kind].suffix[FormText]);
        // textScans gives an empty list for a file that is not there, so a kind without a file
        // agrees with a written count of 0.
        EXPECT_EQ(static_cast<long>(textScans(written).size()), file.ledger.written[kind]) << OutputKinds[kind].name;
      }
    }
  }
  // Without a floor, an empty data folder or a reader refusing everything would let the loop pass
  // having checked nothing.
  EXPECT_GE(opened, 30);
}

// Filter lines of scans no output keeps, and what the account calls them.
TEST(ScanLedger, ScansOfNoOutputKindAreCountedByWhatTheirFilterLineNames) {
  const std::vector<std::pair<std::string, SkipReason>> cases = {
      {"+ c ESI Full cnl 98.000 [100.000-1000.000]", SkipReason::NeutralLoss},
      {"+ c ESI Full pr 184.000 [400.000-1000.000]", SkipReason::ParentIon},
      {"+ c ESI Q1MS [100.000-1000.000]", SkipReason::Q1},
      {"+ c ESI Q3MS [100.000-1000.000]", SkipReason::Q3},
      {"FTMS + p NSI SIM ms [500.00-510.00]", SkipReason::Sim},
      {"FTMS + p NSI Full lock ms [350.00-1500.00]", SkipReason::LockMass},
      {"", SkipReason::NoFilterLine},
      {"something else", SkipReason::Unclassified},
      {"ITMS + c ESI d Full ms2 810.79@cid35.00 [210.00-1635.00]", SkipReason::None},
  };
  for (const auto& [line, reason] : cases) {
    engine_test::ScriptedReader reader;
    // One scan with 80 peaks, so the filter line is what differs between cases. Scripted scans are
    // numbered from 1, hence the 1 given to classifyScan.
    reader.files["run.raw"] = {{0.1, line, engine_test::ladder(80), {}, {}}};
    reader.openFile("run.raw");
    const ScanInfo info = classifyScan(reader, 1, ScanFilterSettings());
    EXPECT_EQ(info.skipped, reason) << line;
  }
}

class TripleQuadLedger : public ::testing::Test {
 protected:
  // A run of `count` scans of one event, every output kind asked for.
  RunOutcome convert(test::SynthEvent event, int count, const std::string& name) {
    test::SynthFile f;
    for (int i = 0; i < count; ++i) {
      f.events.push_back(event);
      test::SynthScan scan;
      // Times rise by 0.01 from 0.01, so 230 scans end at 2.30.
      scan.rt = 0.01 * (i + 1);
      scan.peaks = {{200.0f, 10.0f}, {300.0f, 20.0f}};
      f.scans.push_back(scan);
    }
    const std::vector<unsigned char> bytes = test::buildRaw(f);
    const std::string path = in_.file(name);
    // The stream is a temporary, closed at the end of this statement, so the bytes are all on disk
    // before the conversion opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ConversionSettings s = everyKind(out_.path());
    s.rawFiles = {path};
    return runOneAtATime(s, status_);
  }

  // Inputs and outputs lie apart. Both folders last for a whole test, so several conversions in
  // one test need different file names.
  ScratchFolder in_, out_;
  RecordingStatus status_;
};

TEST_F(TripleQuadLedger, NeutralLossParentIonAndQ1ScansAreNamedAndWarnedAbout) {
  struct Case {
    int msOrder;
    std::uint8_t scanType;
    bool reaction;
    SkipReason reason;
    const char* words;
  };
  const Case cases[] = {
      {-2, 0, true, SkipReason::NeutralLoss, "230 scans of no output kind: neutral-loss scans"},
      {-1, 0, true, SkipReason::ParentIon, "148 scans of no output kind: parent-ion scans"},
      {1, 6, false, SkipReason::Q1, "78 scans of no output kind: Q1 scans"},
  };
  // Runs parallel to cases, and each number also stands at the start of that case's words; change
  // them together.
  const int counts[] = {230, 148, 78};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.words);
    test::SynthEvent event = test::synthEvent(6, c.msOrder, c.scanType);
    // The neutral-loss and parent-ion events carry a reaction, the Q1 event none.
    if (c.reaction) event.reactions = {{98.0, 25.0, 12}};
    event.ranges = {{100.0, 1000.0}};
    const RunOutcome outcome = convert(event, counts[i], "tsq" + std::to_string(i) + ".raw");
    ASSERT_EQ(outcome.files.size(), 1u);
    const FileOutcome& file = outcome.files[0];
    // A file that yields no spectrum still counts as converted and does not fail the run; the loss
    // shows only in the ledger and the notice.
    EXPECT_TRUE(file.converted) << file.error;
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(file.ledger.read, counts[i]);
    EXPECT_EQ(file.ledger.skipped[static_cast<int>(c.reason)], counts[i]);
    EXPECT_EQ(file.ledger.accounted(), file.ledger.read);
    // Both phrases searched for below must stand in this single notice.
    ASSERT_EQ(file.notices.size(), 1u);
    EXPECT_NE(file.notices[0].find("no spectrum written of its " + std::to_string(counts[i]) + " scans read"),
              std::string::npos) << file.notices[0];
    EXPECT_NE(file.notices[0].find(c.words), std::string::npos) << file.notices[0];
  }
}

TEST(ScanLedgerWarnings, NameTheRowAndTheOptionThatLostTheScans) {
  struct Case {
    const char* name;
    std::function<void(ConversionSettings&)> set;
    std::vector<std::string> expected;  // words of each warning, in order
  };
  const std::string stellar = DataDir + "/raw/Stellar_DDA.raw";
  const std::string small = DataDir + "/small.RAW";
  const std::vector<std::pair<std::string, Case>> cases = {
      {stellar, {"--filter FTMS on an ion-trap file", [](ConversionSettings& s) {
                   s.filterTextEnabled = 1, s.filterText = "FTMS";
                 }, {"Stellar_DDA.raw: no spectrum written of its 63 scans read: 63 scans dropped: filter line without \"FTMS\" (--filter)"}}},
      {small, {"a peak minimum above every MS2", [](ConversionSettings& s) {
                 // Relies on the order of the kinds: everything up to OutMs2 is kept, later kinds
                 // are turned off.
                 for (int kind = 0; kind < OutputKindCount; ++kind) s.*OutputFlags[kind] = kind <= OutMs2;
                 s.ms2MinPeaks = 50000;
               }, {"small.RAW: MS2 lost 34 of its 34 scans: fewer than 50000 peaks (--min-peaks)"}}},
      {small, {"MS1 not asked for, MS2 kept", [](ConversionSettings& s) {
                 // Expects no warning at all: scans of a kind nobody asked for are not reported as
                 // lost.
                 for (int kind = 0; kind < OutputKindCount; ++kind) s.*OutputFlags[kind] = kind == OutMs2;
               }, {}}},
  };
  for (const auto& [input, c] : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder out;
    const RunOutcome outcome = convertWith(input, out.path(), c.set);
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_FALSE(outcome.failed);
    const std::vector<std::string>& notices = outcome.files[0].notices;
    // Stops the test on a mismatch, because the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(notices.size(), c.expected.size());
    for (std::size_t i = 0; i < notices.size(); ++i)
      EXPECT_NE(notices[i].find(c.expected[i]), std::string::npos) << notices[i];
  }
}

}  // namespace
}  // namespace quillon
