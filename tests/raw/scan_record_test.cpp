// A scan's record (readRecord) against the operations it stands for, on every
// input of tests/data, gzip-compressed copies and damaged files: each field is
// what its operation gives, the peaks are peakList's, undecoded ones decode to
// them on other threads, and a malformed scan fails with the error, scan and
// byte the operations fail with.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data_files.h"
#include "base/kinds.h"
#include "raw/raw_file_reader.h"
#include "raw/scan_kind.h"
#include "thermo_synthetic.h"

namespace quillon {
namespace {

using test::dataFile;
using test::slurp;

// The inputs, and how many of their scans fail to read.
struct Input {
  const char* name;
  int failing;
};

const Input Inputs[] = {
    {"small.RAW", 0},
    {"small2.RAW", 0},
    {"raw/Angiotensin_325-CID.raw", 0},
    {"raw/Angiotensin_325-ETD.raw", 0},
    {"raw/Angiotensin_325-ETciD-15.raw", 0},
    {"raw/Angiotensin_325-HCD.raw", 0},
    {"raw/BSA_min_23.raw", 0},
    {"raw/Blank04_29Mar17_Smeagol.raw", 0},
    {"raw/C2-6.raw", 0},
    {"raw/Exploris_DIA_16mzst.raw", 0},
    {"raw/Stellar_DDA.raw", 0},
    {"raw/ginkgotoxin-ms-switching.raw", 0},
    {"raw/really_small.raw", 0},
    {"raw/thermo.raw", 0},
    {"small.mzML", 0},
    {"small.zlib.mzML", 0},
    {"small.numpress.mzML", 0},
    {"three_test_scans.mzML", 0},
    {"tiny.pwiz.1.1.mzML", 0},
    {"fixture_zoom_srm.mzML", 0},
    {"raw/ginkgotoxin-ms-switching_out.mzML", 0},
    {"raw/really_small.mzml", 0},
    {"small.zlib.mzXML", 0},
    {"small.filterline.zlib.mzXML", 0},
    {"raw/BSA_min_23.mzXML", 0},
    {"quirks/chromatograms_only.mzML", 0},
    {"quirks/count_larger.mzML", 0},
    {"quirks/count_larger_plain.mzML", 0},
    {"quirks/count_smaller.mzML", 0},
    {"quirks/empty_arrays.mzML", 0},
    {"quirks/empty_peaks.mzXML", 0},
    {"quirks/filter_places.mzML", 0},
    {"quirks/index_longer.mzML", 0},
    {"quirks/index_other_ids.mzML", 0},
    {"quirks/index_other_ids.mzXML", 0},
    {"quirks/index_shorter.mzML", 0},
    {"quirks/index_shorter.mzXML", 0},
    {"quirks/ms3_one_precursor.mzML", 0},
    {"quirks/ms3_one_precursor.mzXML", 0},
    {"quirks/non_finite.mzML", 0},
    {"quirks/numpress_bomb.mzML", 1},
    {"quirks/scan_count_larger.mzXML", 0},
    {"bad/mini.zlib.mzML", 0},
    {"bad/mini.zlib.mzXML", 0},
    {"bad/mini.numpress.mzML", 0},
    {"bad/bad_index.mzML", 0},
    {"bad/bad_index_offset.mzML", 0},
    {"bad/bad_base64.mzML", 1},
    {"bad/bad_zlib.mzML", 1},
    {"bad/length_mismatch.mzML", 1},
    {"bad/missing_intensity.mzML", 1},
    {"bad/unknown_type.mzML", 1},
    {"bad/unclosed_spectrum.mzML", 1},
    {"bad/malformed_xml.mzML", 1},
    {"bad/bad_numpress.mzML", 1},
    {"bad/bad_length_attribute.mzML", 1},
    {"bad/huge_length.mzML", 1},
    {"bad/huge_length_plain.mzML", 1},
    {"bad/bad_peaks_count.mzXML", 1},
    {"bad/bad_zlib.mzXML", 1},
    {"bad/bad_precision.mzXML", 1},
    {"bad/missing_peaks.mzXML", 1},
    {"bad/huge_peaks_count.mzXML", 1},
};

// Also read gzip-compressed: one of each format, and a file with a bad scan.
const Input Compressed[] = {
    {"small.RAW", 0}, {"small.zlib.mzML", 0}, {"small.zlib.mzXML", 0}, {"bad/bad_zlib.mzML", 1}};

// A ReaderError as a comparable value.
struct Fault {
  int code = 0;
  int scan = 0;
  std::optional<std::uint64_t> offset;
  std::string what;
  bool operator==(const Fault&) const = default;
};

template <typename Read>
std::optional<Fault> faultOf(Read&& read) {
  try {
    read();
  } catch (const ReaderError& e) {
    return Fault{e.code(), e.scan(), e.offset(), e.what()};
  }
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const std::optional<Fault>& fault) {
  if (!fault) return out << "no error";
  return out << "error " << fault->code << " scan " << fault->scan << " at "
             << (fault->offset ? std::to_string(*fault->offset) : "-") << ": " << fault->what;
}

// Values read from a file alike: a non-finite one reads the same again.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool samePeaks(const PeakArray& a, const PeakArray& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

void expectSameHeader(const ScanHeader& got, const ScanHeader& want) {
  EXPECT_TRUE(same(got.totalIonCurrent, want.totalIonCurrent)) << got.totalIonCurrent << " " << want.totalIonCurrent;
  EXPECT_TRUE(same(got.basePeakMz, want.basePeakMz)) << got.basePeakMz << " " << want.basePeakMz;
  EXPECT_TRUE(same(got.basePeakIntensity, want.basePeakIntensity))
      << got.basePeakIntensity << " " << want.basePeakIntensity;
}

void expectSameDetails(const ScanDetails& got, const ScanDetails& want) {
  EXPECT_EQ(got.nativeId, want.nativeId);
  EXPECT_EQ(got.msLevel, want.msLevel);
  EXPECT_EQ(got.polarity, want.polarity);
  EXPECT_EQ(got.profile, want.profile);
  EXPECT_EQ(got.zoom, want.zoom);
  EXPECT_EQ(got.srm, want.srm);
  EXPECT_EQ(got.filterLine, want.filterLine);
  EXPECT_TRUE(same(got.retentionMinutes, want.retentionMinutes));
  EXPECT_TRUE(same(got.injectionTime, want.injectionTime));
  expectSameHeader(got.header, want.header);
  EXPECT_TRUE(same(got.windowLow, want.windowLow));
  EXPECT_TRUE(same(got.windowHigh, want.windowHigh));
  EXPECT_EQ(got.hasCompensationVoltage, want.hasCompensationVoltage);
  EXPECT_TRUE(same(got.compensationVoltage, want.compensationVoltage));
  ASSERT_EQ(got.precursors.size(), want.precursors.size());
  for (std::size_t i = 0; i < got.precursors.size(); ++i) {
    SCOPED_TRACE("stage " + std::to_string(i + 1));
    const PrecursorDetails& g = got.precursors[i];
    const PrecursorDetails& w = want.precursors[i];
    EXPECT_TRUE(same(g.isolationMz, w.isolationMz));
    EXPECT_TRUE(same(g.lowerOffset, w.lowerOffset));
    EXPECT_TRUE(same(g.upperOffset, w.upperOffset));
    EXPECT_EQ(g.charge, w.charge);
    EXPECT_TRUE(same(g.monoisotopicMz, w.monoisotopicMz));
    EXPECT_EQ(g.activation, w.activation);
    EXPECT_EQ(g.supplemental, w.supplemental);
    EXPECT_TRUE(same(g.energy, w.energy));
    EXPECT_EQ(g.hasEnergy, w.hasEnergy);
    EXPECT_TRUE(same(g.supplementalEnergy, w.supplementalEnergy));
    EXPECT_EQ(g.parentScan, w.parentScan);
  }
}

// What the record stands for, read by the operations in the order the
// conversion calls them, with the peaks listed or, where the reader can,
// taken undecoded and decoded.
void readByOperations(RawFileReader& reader, int scan, bool taken, ScanRecord& out) {
  out.retentionTime = reader.retentionTime(scan);
  out.details = ScanDetails();
  out.details.filterLine = reader.scanFilter(scan);
  out.monoisotopicMz = reader.trailerValue(scan, "Monoisotopic M/Z:");
  out.chargeState = reader.trailerValue(scan, "Charge State:");
  out.isolationMz = reader.isolationMz(scan);
  out.details.nativeId = reader.nativeId(scan);
  out.details.injectionTime = reader.trailerValue(scan, "Ion Injection Time (ms):");
  out.conversionA = reader.trailerValue(scan, "Conversion Parameter A:");
  out.conversionB = reader.trailerValue(scan, "Conversion Parameter B:");
  out.details.header = reader.scanHeader(scan);
  out.declaredPeaks = reader.declaredPeaks(scan);
  if (!taken) {
    reader.scanDetails(scan, out.details);
    reader.peakList(scan, out.peaks);
  } else if (reader.takePeaks(scan, out.encoded)) {
    out.encoded->decode(out.peaks);
  } else {
    reader.peakList(scan, out.peaks);
  }
}

// The fields the conversion reads, alike in both.
void expectSameValues(const ScanRecord& got, const ScanRecord& want) {
  EXPECT_TRUE(same(got.retentionTime, want.retentionTime)) << got.retentionTime << " " << want.retentionTime;
  EXPECT_EQ(got.details.filterLine, want.details.filterLine);
  EXPECT_EQ(got.details.nativeId, want.details.nativeId);
  EXPECT_TRUE(same(got.details.injectionTime, want.details.injectionTime));
  expectSameHeader(got.details.header, want.details.header);
  EXPECT_TRUE(same(got.isolationMz, want.isolationMz)) << got.isolationMz << " " << want.isolationMz;
  EXPECT_TRUE(same(got.monoisotopicMz, want.monoisotopicMz));
  EXPECT_TRUE(same(got.chargeState, want.chargeState));
  EXPECT_TRUE(same(got.conversionA, want.conversionA));
  EXPECT_TRUE(same(got.conversionB, want.conversionB));
  EXPECT_EQ(got.declaredPeaks, want.declaredPeaks);
}

// Opens `path` the way `how` says: through the reader the engine is given, or
// by the format's own reader on the bytes in memory.
enum class Opening { File, Memory };

std::unique_ptr<RawFileReader> openAs(Opening how, const std::string& path) {
  if (how == Opening::Memory) return openRawBytes(path, slurp(path));
  auto reader = makeRawFileReader();
  reader->openFile(path);
  return reader;
}

void expectSameInfo(const ScanInfo& got, const ScanInfo& want) {
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.skipped, want.skipped);
  EXPECT_TRUE(same(got.precursorMz, want.precursorMz));
  EXPECT_EQ(got.charge, want.charge);
  EXPECT_TRUE(same(got.monoisotopicMz, want.monoisotopicMz));
  EXPECT_EQ(got.scanType, want.scanType);
}

// A record whose peaks may be decoding on another thread, and what the
// operations gave for its scan.
struct Deferred {
  ScanRecord record;
  std::optional<Fault> fault;  // of readRecord
  std::future<std::optional<Fault>> decoding;
  PeakArray decoded;
  std::optional<Fault> wanted;  // of the operations
  PeakArray want;
  // Waits for the decoding and checks what it gave.
  void check(int scan) {
    SCOPED_TRACE("scan " + std::to_string(scan) + ", decoded beside the reading");
    if (decoding.valid() && !fault) fault = decoding.get();
    EXPECT_EQ(fault, wanted);
    if (!fault && !wanted) {
      EXPECT_TRUE(samePeaks(decoded, want));
    }
  }
};

// Four readers of one input, each walking its scans once: by the operations
// with the peaks listed or taken, by records with the details and the peaks
// decoded or without details and with the peaks undecoded where they can be,
// those decoded on another thread while the next scan is read. Returns the
// number of scans whose operations failed; `undecoded` counts the records
// whose peaks came undecoded.
int compareRecords(const std::string& path, Opening how, int& undecoded) {
  auto listing = openAs(how, path), taking = openAs(how, path);
  auto recording = openAs(how, path), deferring = openAs(how, path);
  int failing = 0;
  ScanRecord listed, taken, record, bare;
  Deferred slots[2];
  int slotScan[2] = {0, 0};
  const ScanFilterSettings filters;
  int k = 0;
  for (int scan = listing->nextScan(0); scan <= listing->scanCount(); scan = listing->nextScan(scan), k ^= 1) {
    SCOPED_TRACE("scan " + std::to_string(scan));
    EXPECT_EQ(recording->nextScan(scan - 1), scan);
    const std::optional<Fault> wantListed = faultOf([&] { readByOperations(*listing, scan, false, listed); });
    const std::optional<Fault> gotRecord =
        faultOf([&] { recording->readRecord(scan, record, RecordPeaks::Decoded, true); });
    EXPECT_EQ(gotRecord, wantListed);
    if (wantListed) {
      ++failing;
      EXPECT_NE(wantListed->what.find(path), std::string::npos) << wantListed;
      EXPECT_EQ(wantListed->scan, scan) << wantListed;
    }
    if (!wantListed && !gotRecord) {
      expectSameValues(record, listed);
      expectSameDetails(record.details, listed.details);
      EXPECT_FALSE(record.undecoded);
      EXPECT_TRUE(samePeaks(record.peaks, listed.peaks)) << record.peaks.size() << " " << listed.peaks.size();
      expectSameInfo(classifyScan(record, filters), classifyScan(*listing, scan, filters));
      // Asked again without peaks or details: the same values, the rest as ScanDetails() has it.
      recording->readRecord(scan, bare, RecordPeaks::None, false);
      expectSameValues(bare, listed);
      ScanDetails engineOnly;
      engineOnly.nativeId = bare.details.nativeId;
      engineOnly.filterLine = bare.details.filterLine;
      engineOnly.injectionTime = bare.details.injectionTime;
      engineOnly.header = bare.details.header;
      expectSameDetails(bare.details, engineOnly);
      EXPECT_TRUE(bare.peaks.empty());
      EXPECT_FALSE(bare.undecoded);
      // The operations after the record read what they read before it.
      EXPECT_EQ(recording->scanFilter(scan), listed.details.filterLine);
      EXPECT_TRUE(same(recording->trailerValue(scan, "Charge State:"), listed.chargeState));
    }

    Deferred& slot = slots[k];
    if (slotScan[k] != 0) slot.check(slotScan[k]);  // the record is reused
    slotScan[k] = scan;
    slot.wanted = faultOf([&] { readByOperations(*taking, scan, true, taken); });
    slot.want = taken.peaks;
    slot.fault = faultOf([&] { deferring->readRecord(scan, slot.record, RecordPeaks::UndecodedIfPossible, false); });
    if (!slot.fault && slot.record.undecoded) {
      ++undecoded;
      EXPECT_EQ(slot.record.encoded->peaks(), slot.record.declaredPeaks);
      slot.decoding = std::async(std::launch::async, [&slot] {
        return faultOf([&] { slot.record.encoded->decode(slot.decoded); });
      });
    } else if (!slot.fault) {
      slot.decoded = slot.record.peaks;
    }
    if (!slot.fault && !slot.wanted) expectSameValues(slot.record, taken);
  }
  for (int s = 0; s < 2; ++s)
    if (slotScan[s] != 0) slots[s].check(slotScan[s]);
  EXPECT_EQ(recording->takeNotices(), listing->takeNotices());
  EXPECT_EQ(deferring->takeNotices(), taking->takeNotices());
  return failing;
}

TEST(ScanRecords, EveryFieldIsWhatItsOperationGives) {
  for (const Input& input : Inputs) {
    for (Opening how : {Opening::File, Opening::Memory}) {
      SCOPED_TRACE(std::string(input.name) + (how == Opening::File ? " from its file" : " from memory"));
      int undecoded = 0;
      EXPECT_EQ(compareRecords(dataFile(input.name), how, undecoded), input.failing);
      const std::string_view name = input.name;
      if (name.starts_with("small.") && name.find("ML") != std::string_view::npos) {
        EXPECT_GT(undecoded, 0);
      }
    }
  }
}

// The record less its peaks.
ScanRecord valuesOf(const ScanRecord& record) {
  ScanRecord values;
  values.details = record.details;
  values.retentionTime = record.retentionTime;
  values.isolationMz = record.isolationMz;
  values.monoisotopicMz = record.monoisotopicMz;
  values.chargeState = record.chargeState;
  values.conversionA = record.conversionA;
  values.conversionB = record.conversionB;
  values.declaredPeaks = record.declaredPeaks;
  return values;
}

// A conversion wants a scan's peaks by its kind: the choice, made once, sees
// the rest of the record as it is given back, and peaks it declines are not
// read, so a bad scan that is not wanted reads without error.
TEST(ScanRecords, ThePeaksAreChosenOnceTheRestIsRead) {
  for (const auto& [name, failing] : {Input{"small.RAW", 0}, Input{"small.zlib.mzML", 0}, Input{"small.zlib.mzXML", 0},
                                      Input{"bad/bad_zlib.mzML", 1}}) {
    SCOPED_TRACE(name);
    auto reader = makeRawFileReader(), listing = makeRawFileReader();
    reader->openFile(dataFile(name));
    listing->openFile(dataFile(name));
    int declinedFaults = 0, listedFaults = 0;
    ScanRecord record;
    for (int scan = 1; scan <= reader->scanCount(); ++scan) {
      PeakArray listed;
      const std::optional<Fault> listedFault = faultOf([&] { listing->peakList(scan, listed); });
      listedFaults += listedFault.has_value();
      for (bool tandem : {false, true}) {
        SCOPED_TRACE("scan " + std::to_string(scan) + (tandem ? ", tandem peaks wanted" : ", others wanted"));
        int calls = 0;
        bool wanted = false;
        ScanRecord seen;
        const auto choose = [&](const ScanRecord& values) {
          ++calls;
          seen = valuesOf(values);
          EXPECT_TRUE(values.peaks.empty());
          wanted = isTandem(classifyScan(values, ScanFilterSettings()).kind) == tandem;
          return wanted ? RecordPeaks::UndecodedIfPossible : RecordPeaks::None;
        };
        const std::optional<Fault> fault = faultOf([&] {
          reader->readRecord(scan, record, choose, true);
          if (record.undecoded) record.encoded->decode(record.peaks);
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(fault, wanted ? listedFault : std::nullopt);
        declinedFaults += !wanted && listedFault;
        if (fault) continue;
        expectSameValues(record, seen);
        expectSameDetails(record.details, seen.details);
        if (wanted) {
          EXPECT_TRUE(samePeaks(record.peaks, listed));
        } else {
          EXPECT_TRUE(record.peaks.empty());
          EXPECT_FALSE(record.undecoded);
        }
      }
    }
    EXPECT_EQ(listedFaults, failing);
    EXPECT_EQ(declinedFaults, listedFaults);
  }
}

// `bytes` gzip-compressed into `path`.
void writeGzip(const std::string& path, const std::string& bytes) {
  gzFile file = gzopen(path.c_str(), "wb1");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(file), Z_OK);
}

TEST(ScanRecords, CompressedInputsGiveTheRecordsOfTheirContent) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "quillon_records";
  std::filesystem::create_directories(dir);
  for (const Input& input : Compressed) {
    SCOPED_TRACE(input.name);
    const std::string path = (dir / (std::filesystem::path(input.name).filename().string() + ".gz")).string();
    writeGzip(path, slurp(dataFile(input.name)));
    int undecoded = 0;
    EXPECT_EQ(compareRecords(path, Opening::File, undecoded), input.failing);  // errors name the .gz file
  }
  std::filesystem::remove_all(dir);
}

// `text` less the first stretch from `from` through the next `to` after `after`.
std::string cut(std::string text, const std::string& after, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from, text.find(after));
  EXPECT_NE(at, std::string::npos) << from;
  return text.erase(at, text.find(to, at + from.size()) + to.size() - at);
}

// Spectra whose header leaves out the total ion current (scan 3) or the base
// peak (scan 4): the record computes it from the peaks it decodes, and gives
// what the header operation computes.
TEST(ScanRecords, AHeaderLeftOutIsComputedFromThePeaks) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "quillon_headers";
  std::filesystem::create_directories(dir);
  std::string mzml = slurp(dataFile("bad/mini.zlib.mzML"));
  mzml = cut(mzml, "scan=3\"", "<cvParam cvRef=\"MS\" accession=\"MS:1000285\"", "/>");
  mzml = cut(mzml, "scan=4\"", "<cvParam cvRef=\"MS\" accession=\"MS:1000504\"", "/>");
  std::string mzxml = slurp(dataFile("bad/mini.zlib.mzXML"));
  mzxml = cut(mzxml, "num=\"3\"", "totIonCurrent=\"", "\"");
  mzxml = cut(mzxml, "num=\"4\"", "basePeakMz=\"", "\"");
  for (const auto& [name, text] : {std::pair{"headers.mzML", mzml}, std::pair{"headers.mzXML", mzxml}}) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    int undecoded = 0;
    EXPECT_EQ(compareRecords(path, Opening::File, undecoded), 0);
    auto reader = makeRawFileReader();
    reader->openFile(path);
    ScanRecord record;
    reader->readRecord(3, record, RecordPeaks::Decoded, false);
    double total = 0.0;
    for (const PeakPoint& p : record.peaks) total += p.intensity;
    EXPECT_EQ(record.details.header.totalIonCurrent, total);
    EXPECT_EQ(record.details.header.basePeakMz, 736.637084960938);  // as stated
    reader->readRecord(4, record, RecordPeaks::UndecodedIfPossible, false);
    PeakArray peaks;
    ASSERT_TRUE(record.undecoded);
    record.encoded->decode(peaks);
    const auto top = std::max_element(peaks.begin(), peaks.end(), [](const PeakPoint& a, const PeakPoint& b) {
      return a.intensity < b.intensity;
    });
    ASSERT_NE(top, peaks.end());
    EXPECT_EQ(record.details.header.basePeakMz, top->mz);
    EXPECT_EQ(record.details.header.basePeakIntensity, top->intensity);
    EXPECT_EQ(record.details.header.totalIonCurrent, 4.4157015625e05);  // as stated
  }
  std::filesystem::remove_all(dir);
}

// small.RAW with the packet of scan 5 cut short: the record fails where
// peakList fails, with its scan and byte, and only when it reads the peaks.
TEST(ScanRecords, ARawScanThatRunsShortFailsAsItsPeakListDoes) {
  std::string bytes = slurp(dataFile("small.RAW"));
  constexpr std::size_t Index = 1481818, Entry = 72, SizeField = 20;
  const std::uint32_t left = 16;
  std::memcpy(bytes.data() + Index + 4 * Entry + SizeField, &left, sizeof left);
  std::vector<unsigned char> sealed(bytes.begin(), bytes.end());
  test::reseal(sealed);
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "quillon_cut_packet.RAW";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(sealed.data()), std::streamsize(sealed.size()));
  int undecoded = 0;
  EXPECT_EQ(compareRecords(path.string(), Opening::File, undecoded), 1);
  auto reader = makeRawFileReader();
  reader->openFile(path.string());
  ScanRecord record;
  reader->readRecord(5, record, RecordPeaks::None, true);  // the packet is not read
  EXPECT_FALSE(record.details.filterLine.empty());
  const std::optional<Fault> fault = faultOf([&] { reader->readRecord(5, record, RecordPeaks::Decoded, false); });
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->scan, 5);
  EXPECT_TRUE(fault->what.starts_with(path.string() + ": RAW version 57: scan 5 at byte ")) << fault;
  std::filesystem::remove(path);
}

// A RAW file's binary trailer can hold any double: the record's values that
// are not finite read as absent, once, and the notice counts their scans as
// the operations' does.
TEST(ScanRecords, ValuesThatAreNotFiniteReadAsAbsentAndAreCounted) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN(), Inf = std::numeric_limits<double>::infinity();
  test::SynthFile f;
  f.trailer = {{11, 0, "Monoisotopic M/Z:"}, {11, 0, "Charge State:"}, {10, 0, "Ion Injection Time (ms):"},
               {11, 0, "Conversion Parameter A:"}, {11, 0, "Conversion Parameter B:"}};
  const std::vector<std::vector<double>> trailers = {
      {0.0, 0.0, 12.5, 1.0, 2.0}, {NaN, Inf, 12.5, 1.0, 2.0}, {500.5, 2.0, 12.5, -Inf, 2.0}, {500.5, 2.0, NaN, 1.0, 2.0}};
  for (std::size_t i = 0; i < trailers.size(); ++i) {
    test::SynthEvent event = test::synthEvent(6, i == 0 ? 1 : 2, 0);
    if (i > 0) event.reactions = {{500.25, 30.0, 5 << 1}};  // hcd
    event.ranges = {{100.0, 1000.0}};
    f.events.push_back(event);
    test::SynthScan scan;
    scan.rt = 0.1 * static_cast<double>(i + 1);
    scan.peaks = {{200.0f, 10.0f}, {300.0f, 20.0f}};
    scan.trailer = trailers[i];
    f.scans.push_back(scan);
  }
  const std::vector<unsigned char> bytes = test::buildRaw(f);
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "quillon_non_finite.RAW";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  int undecoded = 0;
  EXPECT_EQ(compareRecords(path.string(), Opening::File, undecoded), 0);
  auto reader = makeRawFileReader();
  reader->openFile(path.string());
  std::vector<ScanRecord> records(trailers.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto choose = [](const ScanRecord& values) {
      for (double value : {values.monoisotopicMz, values.chargeState, values.conversionA, values.conversionB,
                           values.details.injectionTime})
        EXPECT_TRUE(std::isfinite(value)) << "before the peaks are chosen";
      return RecordPeaks::Decoded;
    };
    reader->readRecord(static_cast<int>(i) + 1, records[i], choose, true);
  }
  EXPECT_EQ(records[0].details.injectionTime, 12.5);
  EXPECT_EQ(records[1].monoisotopicMz, 0.0);
  EXPECT_EQ(records[1].chargeState, 0.0);
  ASSERT_EQ(records[1].details.precursors.size(), 1u) << records[1].details.filterLine;
  EXPECT_EQ(records[1].details.precursors[0].charge, 0);
  EXPECT_EQ(records[2].chargeState, 2.0);
  EXPECT_EQ(records[2].conversionA, 0.0);
  EXPECT_EQ(records[3].details.injectionTime, 0.0);
  EXPECT_EQ(records[3].conversionB, 2.0);
  const std::vector<std::string> notices = reader->takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], path.string() + ": values that are not finite (NaN or infinite) left out of 3 scans");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace quillon
