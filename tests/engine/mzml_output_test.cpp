// --mzml: every scan of every kind of input as indexed mzML 1.1.0 that the
// schema accepts, whose index and checksum verify, and that reads back through
// the mzML reader as the input reads: ids, filter lines, times, precursors and peaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "msmat_test_support.h"
#include "mzml_test_support.h"

namespace quillon {
namespace {

using msmat_test::readFile;
using msmat_test::ScratchDir;
using mzml_test::expectIndexAndChecksum;

const std::string DataDir = QUILLON_TEST_DATA;

struct Input {
  const char* path;
  const char* base;
};

const Input Inputs[] = {
    {"small.RAW", "small"},
    {"small2.RAW", "small2"},
    {"small.mzML", "small"},
    {"small.zlib.mzML", "small.zlib"},
    {"small.numpress.mzML", "small.numpress"},
    {"small.zlib.mzXML", "small.zlib"},
    {"small.filterline.zlib.mzXML", "small.filterline.zlib"},
    {"three_test_scans.mzML", "three_test_scans"},
    {"tiny.pwiz.1.1.mzML", "tiny.pwiz.1.1"},
    {"fixture_zoom_srm.mzML", "fixture_zoom_srm"},
    {"raw/Angiotensin_325-CID.raw", "Angiotensin_325-CID"},
    {"raw/Angiotensin_325-ETD.raw", "Angiotensin_325-ETD"},
    {"raw/Angiotensin_325-ETciD-15.raw", "Angiotensin_325-ETciD-15"},
    {"raw/Angiotensin_325-HCD.raw", "Angiotensin_325-HCD"},
    {"raw/BSA_min_23.mzXML", "BSA_min_23"},
    {"raw/Blank04_29Mar17_Smeagol.raw", "Blank04_29Mar17_Smeagol"},
    {"raw/C2-6.raw", "C2-6"},
    {"raw/Exploris_DIA_16mzst.raw", "Exploris_DIA_16mzst"},
    {"raw/Stellar_DDA.raw", "Stellar_DDA"},
    {"raw/ginkgotoxin-ms-switching.raw", "ginkgotoxin-ms-switching"},
    {"raw/really_small.raw", "really_small"},
    {"raw/thermo.raw", "thermo"},
};

struct Form {
  const char* name;
  int zlib;
  int numpress;
};
const Form Forms[] = {{"zlib", 1, 0}, {"none", 0, 0}, {"numpress", 0, 1}, {"numpress+zlib", 1, 1}};

std::string converted(const std::string& input, const std::string& base, const Form& form, const ScratchDir& dir) {
  ConversionSettings s;
  s.outputMzml = 1;
  s.mzmlZlib = form.zlib;
  s.mzmlNumpress = form.numpress;
  const FileOutcome file = msmat_test::convertInto(input, s, dir);
  EXPECT_TRUE(file.converted) << file.error;
  return (dir.path() / (base + ".mzML")).string();
}

bool validates(const std::string& file) {
  const std::string command = "xmllint --noout --schema '" + DataDir + "/schema/mzML1.1.2_idx.xsd' '" + file +
                              "' > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// How close the written values must come to the input's: exact for a round trip
// of plain arrays; at the stored precision of numpress or of another writer.
struct Closeness {
  double mzRelative = 0.0;
  double intensityRelative = 0.0;
  double intensityAbsolute = 0.0;
  double minutes = 1e-9;
  double injection = 1e-5;
};
constexpr Closeness Exact{};
constexpr Closeness Numpress{1e-6, 1e-3, 1.0};
// Conversions by other software print times and injection times to a few
// decimals and may store m/z and intensities as 32-bit floats.
constexpr Closeness Reference{1e-7, 1e-6, 1e-6, 1e-5, 5e-4};

// The written file read back scan by scan as the input reads.
void expectSameScans(const std::string& input, const std::string& written, const Closeness& close) {
  auto source = makeRawFileReader();
  auto copy = makeRawFileReader();
  source->openFile(input);
  copy->openFile(written);
  int scan = source->nextScan(0), index = 0;
  const int last = source->scanCount();
  ScanDetails a, b;
  PeakArray pa, pb;
  for (; scan >= 1 && scan <= last; scan = source->nextScan(scan), ++index) {
    SCOPED_TRACE("scan " + std::to_string(scan));
    // The copy numbers its spectra as the ids say: the input's scan numbers where they carry them.
    const int copied = copy->nativeId(scan) == source->nativeId(scan) ? scan : index + 1;
    source->scanDetails(scan, a);
    copy->scanDetails(copied, b);
    EXPECT_EQ(b.nativeId, a.nativeId);
    EXPECT_EQ(b.filterLine, a.filterLine);
    EXPECT_EQ(b.msLevel, a.msLevel);
    EXPECT_EQ(b.profile, a.profile);
    EXPECT_NEAR(b.retentionMinutes, a.retentionMinutes, close.minutes);
    EXPECT_NEAR(b.injectionTime, a.injectionTime, close.injection);
    EXPECT_NEAR(b.header.totalIonCurrent, a.header.totalIonCurrent, 1e-5 * std::fabs(a.header.totalIonCurrent) + 1e-5);
    ASSERT_EQ(b.precursors.size(), a.precursors.size());
    if (!a.precursors.empty()) {
      EXPECT_NEAR(b.precursors.back().isolationMz, a.precursors.back().isolationMz, 1e-9);
      EXPECT_EQ(b.precursors.back().charge, a.precursors.back().charge);
      EXPECT_NEAR(b.precursors.back().lowerOffset, a.precursors.back().lowerOffset, 1e-6);
      EXPECT_NEAR(b.precursors.back().upperOffset, a.precursors.back().upperOffset, 1e-6);
      const PrecursorDetails& p = a.precursors.back();
      const bool inWindow = p.lowerOffset + p.upperOffset == 0.0 ||
                            (p.isolationMz - p.lowerOffset <= p.monoisotopicMz && p.monoisotopicMz <= p.isolationMz + p.upperOffset);
      if (&close == &Exact && inWindow) {
        EXPECT_NEAR(b.precursors.back().monoisotopicMz, p.monoisotopicMz, 1e-9);
      }
    }
    source->peakList(scan, pa);
    copy->peakList(copied, pb);
    ASSERT_EQ(pb.size(), pa.size());
    for (std::size_t i = 0; i < pa.size(); ++i) {
      if (&close == &Exact) {
        ASSERT_EQ(pb[i].mz, pa[i].mz) << "peak " << i;
        ASSERT_EQ(static_cast<float>(pb[i].intensity), static_cast<float>(pa[i].intensity)) << "peak " << i;
      } else {
        ASSERT_NEAR(pb[i].mz, pa[i].mz, close.mzRelative * pa[i].mz) << "peak " << i;
        ASSERT_NEAR(pb[i].intensity, pa[i].intensity, close.intensityRelative * pa[i].intensity + close.intensityAbsolute)
            << "peak " << i;
      }
    }
  }
  EXPECT_EQ(copy->nextScan(copy->scanCount()), copy->scanCount() + 1);
}

// The newest accession the mzML readers of Debian 12 know (ProteoWizard 3.0.18
// refuses a whole file for one it does not): MS:1002981, found by trying its
// msconvert on each accession in turn.
constexpr int NewestWidelyKnownAccession = 1002981;

int newestAccession(const std::string& bytes) {
  int newest = 0;
  const std::string tag = "accession=\"MS:";
  for (std::size_t at = bytes.find(tag); at != std::string::npos; at = bytes.find(tag, at + 1))
    newest = std::max(newest, std::stoi(bytes.substr(at + tag.size(), 7)));
  return newest;
}

TEST(MzmlOutput, EveryInputGivesAValidIndexedDocumentThatReadsBackAsTheInput) {
  for (const Input& input : Inputs) {
    SCOPED_TRACE(input.path);
    ScratchDir dir(std::string("mzml_") + input.base);
    const std::string file = converted(DataDir + "/" + input.path, input.base, Forms[0], dir);
    EXPECT_TRUE(validates(file));
    const std::string bytes = readFile(file);
    expectIndexAndChecksum(bytes);
    EXPECT_LE(newestAccession(bytes), NewestWidelyKnownAccession);
    expectSameScans(DataDir + "/" + input.path, file, Exact);
  }
}

TEST(MzmlOutput, EveryArrayFormValidatesAndReadsBack) {
  for (const Form& form : Forms) {
    for (const char* path : {"small.RAW", "raw/Stellar_DDA.raw", "small.zlib.mzXML"}) {
      SCOPED_TRACE(std::string(path) + " " + form.name);
      const Input* input = nullptr;
      for (const Input& candidate : Inputs) {
        if (std::string(candidate.path) == path) input = &candidate;
      }
      ScratchDir dir(std::string("mzml_form_") + input->base);
      const std::string file = converted(DataDir + "/" + path, input->base, form, dir);
      EXPECT_TRUE(validates(file));
      expectIndexAndChecksum(readFile(file));
      expectSameScans(DataDir + "/" + path, file, form.numpress != 0 ? Numpress : Exact);
    }
  }
}

// Every <binary> text of `bytes`, in document order.
std::vector<std::string> binaries(const std::string& bytes) {
  std::vector<std::string> out;
  for (std::size_t at = bytes.find("<binary>"); at != std::string::npos; at = bytes.find("<binary>", at)) {
    at += 8;
    out.push_back(bytes.substr(at, bytes.find("</binary>", at) - at));
  }
  return out;
}

// zlib arrays of 64-bit m/z and 32-bit intensities are what a zlib mzML holds:
// read in that form, they are copied as they stand rather than deflated again,
// and the document still reads back exactly (above).
TEST(MzmlOutput, ArraysReadInTheFormWrittenAreCopied) {
  ScratchDir dir("mzml_copied");
  const std::string input = DataDir + "/small.zlib.mzML";
  const std::string file = converted(input, "small.zlib", Forms[0], dir);
  const std::vector<std::string> read = binaries(readFile(input));
  ASSERT_EQ(read.size(), 96u);
  EXPECT_EQ(binaries(readFile(file)), read);
}

// A file that fails while its mzML is written leaves no output and every
// earlier file of the same names as it was.
TEST(MzmlOutput, AFileThatFailsKeepsTheEarlierFiles) {
  // Cut short (found at open) and a spectrum whose arrays do not inflate (found mid-walk).
  for (const char* base : {"truncated", "bad_zlib"}) {
    for (const bool mgf : {false, true}) {
      SCOPED_TRACE(std::string(base) + (mgf ? " with MGF" : ""));
      ScratchDir dir(std::string("mzml_failing_") + base);
      const std::string names[] = {std::string(base) + ".mzML", std::string(base) + ".mgf"};
      for (const std::string& name : names) std::ofstream(dir.path() / name) << "earlier " << name;
      ConversionSettings s;
      s.outputMzml = 1;
      s.outputMgf = mgf;
      const FileOutcome file = msmat_test::convertInto(DataDir + "/bad/" + base + ".mzML", s, dir);
      EXPECT_FALSE(file.converted);
      EXPECT_NE(file.error.find(std::string(base) + ".mzML"), std::string::npos) << file.error;
      for (const std::string& name : names) EXPECT_EQ(readFile(dir.path() / name), "earlier " + name);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
    }
  }
}

// RAW files with a conversion by other software that keeps the profiles: the
// mzML of the RAW file reads as that conversion does, scan by scan (ids, filter
// lines, times, injection times, precursors, charges and peaks).
TEST(MzmlOutput, RawFilesReadAsTheirReferenceConversions) {
  const std::pair<const char*, const char*> pairs[] = {
      {"small.RAW", "small.mzML"},
      {"raw/really_small.raw", "raw/really_small.mzml"},
  };
  for (const auto& [raw, reference] : pairs) {
    SCOPED_TRACE(raw);
    const std::string base = std::filesystem::path(raw).stem().string();
    ScratchDir dir("mzml_reference_" + base);
    const std::string file = converted(DataDir + "/" + raw, base, Forms[0], dir);
    expectSameScans(DataDir + "/" + reference, file, Reference);
  }
}

// The vendor library's filter texts and injection times of each scan
// (*_ScanStatsEx.txt) against the mzML read back; the activations as the
// filter texts name them.
TEST(MzmlOutput, FilterTextsInjectionTimesAndActivationsAreTheVendors) {
  struct Case {
    const char* base;
    const char* activation;
    const char* supplemental;
  };
  const Case cases[] = {{"Angiotensin_325-CID", "cid", ""},
                        {"Angiotensin_325-ETD", "etd", "cid"},  // "sa": supplemental activation
                        {"Angiotensin_325-ETciD-15", "etd", "cid"},
                        {"Angiotensin_325-HCD", "hcd", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    ScratchDir dir(std::string("mzml_vendor_") + c.base);
    const std::string file = converted(DataDir + "/raw/" + c.base + ".raw", c.base, Forms[0], dir);
    auto copy = makeRawFileReader();
    copy->openFile(file);
    std::istringstream stats(readFile(DataDir + "/raw/" + c.base + "_ScanStatsEx.txt"));
    auto split = [](std::string line) {
      if (!line.empty() && line.back() == '\r') line.pop_back();  // the files end lines in CR LF
      std::vector<std::string> fields;
      std::istringstream in(line);
      for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
      return fields;
    };
    std::string line;
    std::getline(stats, line);
    const std::vector<std::string> names = split(line);  // the columns differ from file to file
    auto column = [&](const char* name) {
      return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    const std::size_t scanColumn = column("ScanNumber"), injectionColumn = column("Ion Injection Time (ms)"),
                      filterColumn = column("Scan Filter Text");
    ASSERT_LT(std::max({scanColumn, injectionColumn, filterColumn}), names.size());
    int rows = 0;
    while (std::getline(stats, line)) {
      const std::vector<std::string> fields = split(line);
      ASSERT_EQ(fields.size(), names.size()) << line;
      const int scan = std::stoi(fields[scanColumn]);
      SCOPED_TRACE("scan " + fields[scanColumn]);
      ScanDetails d;
      copy->scanDetails(scan, d);
      EXPECT_EQ(d.nativeId, "controllerType=0 controllerNumber=1 scan=" + fields[scanColumn]);
      EXPECT_EQ(d.filterLine, fields[filterColumn]);
      EXPECT_NEAR(d.injectionTime, std::stod(fields[injectionColumn]), 5e-4);
      ASSERT_EQ(d.precursors.size(), 1u);
      EXPECT_EQ(d.precursors[0].activation, c.activation);
      EXPECT_EQ(d.precursors[0].supplemental, c.supplemental);
      ++rows;
    }
    EXPECT_EQ(rows, 10);
  }
}

}  // namespace
}  // namespace quillon
