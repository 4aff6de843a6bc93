// --exact-precursor: tandem and SRM spectra of real files carry the precursor
// m/z the scan stores, and (M+H)+ masses computed from it, in every form; without
// the option they carry the filter line's rounded value, as before.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "msmat_test_support.h"

namespace quillon {
namespace {

using msmat_test::readFile;
using msmat_test::ScratchDir;

const std::string DataDir = QUILLON_TEST_DATA;

// The (M+H)+ mass for a charge and m/z. Charge 1 returns the m/z unchanged; charge 2 at 500 gives
// 1000 - 1.00727649 = 998.99272351.
double mh(int charge, double mz) { return charge * mz - (charge - 1) * 1.00727649; }

// std::to_chars ignores the locale and writes no terminating zero, so the string is built from the
// buffer start and the returned end. For example, 526.258 becomes "526.26".
std::string twoDecimals(double value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr);
}

struct ChargeState {
  int charge = 0;
  double mass = 0.0;
};

// One spectrum as a file of any form gives it.
struct Record {
  // Filled from every form, while precursorText stays empty for binary and compressed files.
  double precursor = 0.0;
  std::string precursorText;  // text files
  std::vector<ChargeState> charges;
};

template <typename T>
T take(const std::string& bytes, std::size_t& at) {
  // The value is copied with memcpy because fields in the byte string need not be aligned. T must
  // be trivially copyable, and the bytes are read in the machine's own order. The position moves
  // only after the length check has passed.
  T value{};
  if (at + sizeof value > bytes.size()) throw std::runtime_error("record runs past the end of the file");
  std::memcpy(&value, bytes.data() + at, sizeof value);
  at += sizeof value;
  return value;
}

// The record of scan `scan` in a binary or compressed file.
Record binaryRecord(const std::string& bytes, int scan, bool compressed) {
  // The first record starts after 2056 bytes. Records vary in length, so the search has to step
  // through each one from there to reach the wanted scan.
  std::size_t at = 8 + 2048;
  while (at < bytes.size()) {
    Record r;
    const auto first = take<std::int32_t>(bytes, at);
    at += 4;
    r.precursor = take<double>(bytes, at);
    at += 44;  // retention time .. injection time
    const auto charges = take<std::int32_t>(bytes, at);
    const auto peaks = take<std::int32_t>(bytes, at);
    for (std::int32_t i = 0; i < charges; ++i) {
      const auto charge = take<std::int32_t>(bytes, at);
      r.charges.push_back({charge, take<double>(bytes, at)});
    }
    // Peak data is skipped, not decoded. Compressed records store two block lengths ahead of the
    // two blocks, so their sum gives the distance to the next record.
    if (compressed) {
      const auto a = take<std::uint32_t>(bytes, at);
      const auto b = take<std::uint32_t>(bytes, at);
      at += std::size_t(a) + b;
    } else {
      // Each uncompressed peak takes 12 bytes, so 3 peaks move the position by 36.
      at += std::size_t(peaks) * 12;
    }
    // Compared only after the whole record is consumed; for a different scan, the position must
    // already stand at the next record.
    if (first == scan) return r;
  }
  // ASSERT macros need a function returning void, so the failure is recorded here and an empty
  // record is handed back.
  ADD_FAILURE() << "no record of scan " << scan;
  return {};
}

// A newline at the end of the text adds no empty last line, because std::getline then finds
// nothing more to read.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) out.push_back(field);
  return out;
}

Record textRecord(const std::vector<std::string>& file, int scan) {
  // The closing tab keeps scan 3 from matching scan 31. The number appears twice because the S
  // line gives a first and a last scan, equal here.
  const std::string head = "S\t" + std::to_string(scan) + "\t" + std::to_string(scan) + "\t";
  Record r;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i].rfind(head, 0) != 0) continue;
    r.precursorText = file[i].substr(head.size());
    r.precursor = std::stod(r.precursorText);
    // Z lines belong to the S line above them, so collecting ends at the next S line or at the end
    // of the file.
    for (std::size_t j = i + 1; j < file.size() && file[j].rfind("S\t", 0) != 0; ++j) {
      if (file[j].rfind("Z\t", 0) != 0) continue;
      const auto z = fields(file[j]);
      // at() throws on a Z line with too few fields, where plain indexing would read past the end.
      r.charges.push_back({std::stoi(z.at(1)), std::stod(z.at(2))});
    }
    return r;
  }
  ADD_FAILURE() << "no S line of scan " << scan;
  return r;
}

struct Case {
  const char* input;
  // A pointer to a settings member lets each row switch on its own output kind; the SRM row is
  // also recognised by comparing it.
  std::int32_t ConversionSettings::*kind;
  const char* base;  // output name without the kind's suffix
  const char* suffix;
  int scan;
  double filterMz;  // as the scan's filter line shows it
  double exactMz;   // as the file stores it
  const char* exactText;
};

const Case Cases[] = {
    // Orbitrap Velos Pro: "ITMS + c NSI d w Full ms2 367.22@cid35.00 [..]", 11 ppm off.
    {"small2.RAW", &ConversionSettings::outputMs2, "small2", "ms2", 31, 367.22, 367.21597290039062,
     "367.21597"},
    {"small.mzML", &ConversionSettings::outputMs2, "small", "ms2", 3, 810.79, 810.789428710938, "810.78943"},
    {"small.zlib.mzXML", &ConversionSettings::outputMs2, "small.zlib", "ms2", 3, 810.79, 810.789428710938,
     "810.78943"},
    {"quirks/ms3_one_precursor.mzML", &ConversionSettings::outputMs3, "ms3_one_precursor", "ms3", 4, 837.34,
     837.344604492188, "837.34460"},
    {"raw/Blank04_29Mar17_Smeagol.raw", &ConversionSettings::outputSrm, "Blank04_29Mar17_Smeagol", "srm", 1,
     526.258, 526.25799560546875, "526.25800"},
    // No precursor element: the filter line's value stays.
    {"fixture_zoom_srm.mzML", &ConversionSettings::outputMs2, "fixture_zoom_srm", "ms2", 5, 445.12, 445.12,
     "445.12000"},
};

// The order matters: convertedFile uses the value as an index into its prefix table.
enum Form { Text, Binary, Compressed };

std::string convertedFile(const Case& c, Form form, bool exact) {
  ConversionSettings s;
  s.*c.kind = 1;
  // No minimum peak count and a wide mass window keep the scans under test from being dropped
  // before their precursors can be compared.
  s.ms2MinPeaks = 0;
  s.ms2MinMH = 0;
  s.ms2MaxMH = 50000;
  s.binaryOutput = form != Text;
  s.compressOutput = form == Compressed;
  s.exactPrecursor = exact;
  // The folder belongs to this call, so the result is read into memory before the function
  // returns.
  ScratchDir dir(std::string("exact_") + c.base);
  const FileOutcome file = msmat_test::convertInto(DataDir + "/" + c.input, s, dir);
  EXPECT_TRUE(file.converted) << file.error;
  // Compressed MS2 output of small.mzML, for example, is looked for as small.cms2.
  const char* prefix[] = {"", "b", "c"};
  return readFile(dir.path() / (std::string(c.base) + "." + prefix[form] + c.suffix));
}

void expectCharges(const Record& r, double precursor, double tolerance) {
  // Without this check a record with no charge states would pass, as the loop would have nothing
  // to compare.
  EXPECT_FALSE(r.charges.empty());
  for (const ChargeState& z : r.charges)
    EXPECT_NEAR(z.mass, mh(z.charge, precursor), tolerance) << "charge " << z.charge;
}

TEST(ExactPrecursor, TextFilesChangeOnlyInTheirPrecursorAndMassFields) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.input);
    const auto before = lines(convertedFile(c, Text, false));
    const auto after = lines(convertedFile(c, Text, true));
    const Record filtered = textRecord(before, c.scan);
    const Record exact = textRecord(after, c.scan);
    // Text output rounds to two decimals even where the filter line has more: the SRM row's
    // 526.258 is expected as 526.26.
    EXPECT_EQ(filtered.precursorText, twoDecimals(c.filterMz));
    EXPECT_EQ(exact.precursorText, c.exactText);
    if (c.kind != &ConversionSettings::outputSrm) {
      // The tolerance is half a unit of the last printed digit: 0.005 for two decimals, 0.000005
      // for five. The extra 1e-9 absorbs floating-point noise.
      expectCharges(filtered, c.filterMz, 0.005 + 1e-9);
      expectCharges(exact, c.exactMz, 0.000005 + 1e-9);
      ASSERT_EQ(filtered.charges.size(), exact.charges.size());
    }
    // Equal line counts are needed before the files can be compared line by line.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      const bool precursorOrMass = before[i].rfind("S\t", 0) == 0 || before[i].rfind("Z\t", 0) == 0;
      if (!precursorOrMass) {
        ASSERT_EQ(before[i], after[i]) << "line " << i + 1;
        continue;
      }
      const auto b = fields(before[i]), a = fields(after[i]);
      ASSERT_EQ(b.size(), a.size()) << before[i];
      // Stops before the last field, the only one the option may change: the precursor on S lines
      // and the mass on Z lines.
      for (std::size_t f = 0; f + 1 < b.size(); ++f) EXPECT_EQ(b[f], a[f]) << before[i];
      // The filter line's two decimals, or five of the stored value.
      EXPECT_EQ(b.back().size() - b.back().find('.'), 3u) << before[i];
      // The difference counts the point itself, so 6 means five decimals and the 3 above means
      // two.
      EXPECT_EQ(a.back().size() - a.back().find('.'), 6u) << after[i];
    }
  }
}

TEST(ExactPrecursor, BinaryRecordsCarryTheStoredValue) {
  for (const Case& c : Cases) {
    for (Form form : {Binary, Compressed}) {
      SCOPED_TRACE(std::string(c.input) + (form == Binary ? " binary" : " compressed"));
      const std::string before = convertedFile(c, form, false);
      const std::string after = convertedFile(c, form, true);
      // The option replaces values in fields of fixed width and leaves the peaks alone, so the
      // size must not move, compressed or not.
      EXPECT_EQ(before.size(), after.size());
      const Record filtered = binaryRecord(before, c.scan, form == Compressed);
      const Record exact = binaryRecord(after, c.scan, form == Compressed);
      // Exact equality is right here: binary records hold the double itself, with no rounding to
      // text.
      EXPECT_EQ(filtered.precursor, c.filterMz);
      EXPECT_EQ(exact.precursor, c.exactMz);
      if (c.kind != &ConversionSettings::outputSrm) {
        expectCharges(filtered, c.filterMz, 1e-9);
        expectCharges(exact, c.exactMz, 1e-9);
      }
    }
  }
}

}  // namespace
}  // namespace quillon
