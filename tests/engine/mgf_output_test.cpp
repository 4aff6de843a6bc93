// --mgf: the MS2 records as MGF entries, one per charge state as the MS2 file's
// Z lines give them, the same spectra with the file's own isolation m/z and native id.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "msmat_test_support.h"

namespace quillon {
namespace {

using msmat_test::readFile;
using msmat_test::ScratchDir;

const std::string DataDir = QUILLON_TEST_DATA;

// One MGF entry with its values kept as text, so that the digits written are compared and not just
// the numbers they stand for.
struct Entry {
  std::string title, scans, pepmass, charge;
  std::vector<std::string> peaks;
};

// A newline at the end of the text adds no empty line, and empty text gives an empty list.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Reads the file line by line, with open telling whether an entry has begun. It checks the nesting
// on the way and reports errors without stopping, so one bad line does not hide the rest.
std::vector<Entry> mgfEntries(const std::string& text) {
  std::vector<Entry> entries;
  bool open = false;
  for (const std::string& line : lines(text)) {
    if (line == "BEGIN IONS") {
      EXPECT_FALSE(open) << "entry inside an entry";
      entries.emplace_back();
      open = true;
    } else if (line == "END IONS") {
      EXPECT_TRUE(open);
      open = false;
    } else if (!open) {
      ADD_FAILURE() << "line outside an entry: " << line;
    } else if (line.rfind("TITLE=", 0) == 0) {
      entries.back().title = line.substr(6);
    } else if (line.rfind("SCANS=", 0) == 0) {
      entries.back().scans = line.substr(6);
    } else if (line.rfind("PEPMASS=", 0) == 0) {
      entries.back().pepmass = line.substr(8);
    } else if (line.rfind("CHARGE=", 0) == 0) {
      entries.back().charge = line.substr(7);
    } else if (line.find('=') == std::string::npos) {
      // A line without an equals sign counts as a peak and is kept whole. A key that is not listed
      // above is passed over.
      entries.back().peaks.push_back(line);
    }
  }
  EXPECT_FALSE(open) << "the last entry is not closed";
  return entries;
}

// The MS2 file's records in the same shape: S line scan and precursor, Z charges, peaks.
struct Ms2Record {
  std::string scan;
  double precursor = 0.0;
  std::string charge;
  std::vector<std::string> peaks;
};

// An S line starts a record, and the Z lines and peak lines after it belong to that record. Peak
// lines are known by their leading digit, and all other lines are skipped.
std::vector<Ms2Record> ms2Records(const std::string& text) {
  std::vector<Ms2Record> records;
  for (const std::string& line : lines(text)) {
    if (line.rfind("S\t", 0) == 0) {
      std::istringstream in(line.substr(2));
      Ms2Record r;
      // The S line holds two scan numbers before the precursor; the second is read just to get
      // past it.
      std::string end;
      in >> r.scan >> end >> r.precursor;
      records.push_back(r);
    } else if (line.rfind("Z\t", 0) == 0) {
      std::istringstream in(line.substr(2));
      std::string z;
      in >> z;
      std::string& charge = records.back().charge;
      // Two Z lines with 2 and 3 become "2+ and 3+", the same form in which the test joins the
      // CHARGE values of the entries.
      charge += (charge.empty() ? "" : " and ") + z + "+";
    } else if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
      records.back().peaks.push_back(line);
    }
  }
  return records;
}

struct Case {
  const char* input;
  const char* base;
  const char* idPrefix;  // of every native id
  int scan;              // one scan whose stored isolation m/z is known
  const char* pepmass;
};

// The mzXML file has a shorter native id than the others. Its base shows that just the last
// extension is cut off: small.zlib.mzXML becomes small.zlib.
const Case Cases[] = {
    {"small.RAW", "small", "controllerType=0 controllerNumber=1 scan=", 3, "810.78943"},
    {"small2.RAW", "small2", "controllerType=0 controllerNumber=1 scan=", 31, "367.21597"},
    {"small.mzML", "small", "controllerType=0 controllerNumber=1 scan=", 3, "810.78943"},
    {"small.zlib.mzXML", "small.zlib", "scan=", 3, "810.78943"},
};

FileOutcome convert(const Case& c, bool ms2, const ScratchDir& dir) {
  ConversionSettings s;
  s.outputMs2 = ms2;
  s.outputMgf = 1;
  // Without a minimum, scans with few peaks also give records to compare.
  s.ms2MinPeaks = 0;
  const FileOutcome file = msmat_test::convertInto(DataDir + "/" + c.input, s, dir);
  // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
  // that returns one.
  EXPECT_TRUE(file.converted) << file.error;
  return file;
}

// Walks the records and the entries in step: each record takes the run of entries that carry its
// scan number, one per charge, and has to account for all of them.
TEST(MgfOutput, HoldsTheMs2RecordsWithTheStoredIsolationMzAndNativeIds) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.input);
    ScratchDir dir(std::string("mgf_") + c.base);
    const FileOutcome file = convert(c, true, dir);
    const auto entries = mgfEntries(readFile(dir.path() / (std::string(c.base) + ".mgf")));
    const auto records = ms2Records(readFile(dir.path() / (std::string(c.base) + ".ms2")));
    // Lives outside the record loop, so entries in a different order, or for a scan without a
    // record, stop it from advancing.
    std::size_t next = 0;
    ASSERT_FALSE(records.empty());
    bool sawScan = false;
    for (const Ms2Record& r : records) {
      SCOPED_TRACE("scan " + r.scan);
      std::string charges;
      for (; next < entries.size() && entries[next].scans == r.scan; ++next) {
        const Entry& e = entries[next];
        charges += (charges.empty() ? "" : " and ") + e.charge;
        // The entries of one scan differ in charge but each repeats the full peak list.
        EXPECT_EQ(e.peaks, r.peaks);
        // The closing quote is part of the text searched for, so scan 3 is not mistaken for scan
        // 31.
        EXPECT_NE(e.title.find(std::string("NativeID:\"") + c.idPrefix + r.scan + "\""), std::string::npos) << e.title;
        // The title has to begin with base, scan, scan and charge, as in "small.3.3.2 " for charge
        // 2+. The substr cuts off the plus sign.
        EXPECT_EQ(e.title.rfind(std::string(c.base) + "." + r.scan + "." + r.scan + "." +
                                    e.charge.substr(0, e.charge.size() - 1) + " ", 0), 0u) << e.title;
        // The S line shows the filter line's rounding of the same value.
        EXPECT_LE(std::fabs(std::stod(e.pepmass) - r.precursor), 0.005 + 1e-9);
        // For the known scan the text itself has to match, which also fixes the number of
        // decimals.
        if (r.scan == std::to_string(c.scan)) {
          sawScan = true;
          EXPECT_EQ(e.pepmass, c.pepmass);
        }
      }
      // Joined in file order, so a missing, extra or swapped charge shows up as a different
      // string.
      EXPECT_EQ(charges, r.charge);
    }
    // Anything left over is an entry that no record accounts for.
    EXPECT_EQ(next, entries.size());
    // The count is of records, not entries: a scan with charges 2 and 3 writes two entries but
    // counts once.
    EXPECT_EQ(file.ledger.besides[OutMgf], static_cast<long>(records.size()));
    // Without this the check of the stored m/z would pass unnoticed if the known scan were absent.
    EXPECT_TRUE(sawScan);
  }
}

TEST(MgfOutput, IsTheSameWithoutTheMs2FileAndCountsAsItsRecords) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.input);
    // Two folders, because both conversions write a file of the same name.
    ScratchDir both(std::string("mgf_both_") + c.base), alone(std::string("mgf_alone_") + c.base);
    const FileOutcome withMs2 = convert(c, true, both);
    const FileOutcome withoutMs2 = convert(c, false, alone);
    const std::string name = std::string(c.base) + ".mgf";
    EXPECT_EQ(readFile(both.path() / name), readFile(alone.path() / name));
    EXPECT_FALSE(std::filesystem::exists(alone.path() / (std::string(c.base) + ".ms2")));
    // The MS2 count in the ledger stays the same with no MS2 file written, so the scans that went
    // to the MGF file are still accounted for.
    EXPECT_EQ(withoutMs2.ledger.written[OutMs2], withMs2.ledger.written[OutMs2]);
    EXPECT_EQ(withoutMs2.ledger.accounted(), withoutMs2.ledger.read);
  }
}

}  // namespace
}  // namespace quillon
