// Constructs real writers produce (tests/data/quirks, made by make_quirks.py from
// scans 3-6 of small.zlib.mzML and small.zlib.mzXML): each file reads as the
// spectra it holds, compared with the unedited file, with a notice where the
// file contradicts itself.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "data_files.h"
#include "raw/gzip_input.h"
#include "raw/raw_file_reader.h"
#include "raw/scan_kind.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

using test::dataFile;
using test::slurp;

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// One scan as the reader presents it.
struct Scan {
  std::string filter;
  PeakArray peaks;
  double retentionTime = 0.0;
};

Scan readScan(RawFileReader& reader, int scan) {
  Scan s;
  s.filter = reader.scanFilter(scan);
  s.retentionTime = reader.retentionTime(scan);
  reader.peakList(scan, s.peaks);
  return s;
}

void expectSamePeaks(const PeakArray& got, const PeakArray& want, int scan) {
  ASSERT_EQ(got.size(), want.size()) << "scan " << scan;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].mz, want[i].mz) << "scan " << scan << " peak " << i;
    EXPECT_EQ(got[i].intensity, want[i].intensity) << "scan " << scan << " peak " << i;
  }
}

struct CountCase {
  const char* file;
  const char* original;  // the unedited file the scans come from
  const char* notice;    // expected in the one notice; "" = no notice
  int emptyScans[3];     // scans whose arrays were emptied (0 ends the list)
};

TEST(WriterQuirks, SpectraThatAreThereConvertWhateverTheCountsAndIndexSay) {
  const CountCase cases[] = {
      {"quirks/count_larger.mzML",
       "small.zlib.mzML",
       "declares 10 spectra but it holds 4; converting the 4 found",
       {}},
      {"quirks/count_larger_plain.mzML", "small.zlib.mzML", "declares 10 spectra but it holds 4", {}},
      {"quirks/count_smaller.mzML", "small.zlib.mzML", "declares 2 spectra but it holds 4", {}},
      {"quirks/index_shorter.mzML", "small.zlib.mzML", "its index lists 3 but it holds 4", {}},
      {"quirks/index_longer.mzML", "small.zlib.mzML", "its index lists 5 but it holds 4", {}},
      {"quirks/scan_count_larger.mzXML", "small.zlib.mzXML", "declares 10 spectra but it holds 4", {}},
      {"quirks/index_shorter.mzXML", "small.zlib.mzXML", "its index lists 3 but it holds 4", {}},
      {"bad/bad_index.mzML", "tiny.pwiz.1.1.mzML", "its index does not point at its spectra", {}},
      // An index naming other ids would renumber the spectra.
      {"quirks/index_other_ids.mzML", "small.zlib.mzML", "its index does not point at its spectra", {}},
      {"quirks/index_other_ids.mzXML", "small.zlib.mzXML", "its index does not point at its spectra", {}},
      {"quirks/empty_arrays.mzML", "small.zlib.mzML", "", {3, 4, 5}},
      {"quirks/empty_peaks.mzXML", "small.zlib.mzXML", "", {3, 4}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.file);
    auto reader = makeRawFileReader();
    auto original = makeRawFileReader();
    reader->openFile(dataFile(c.file));
    original->openFile(dataFile(c.original));
    const std::vector<std::string> notices = reader->takeNotices();
    if (*c.notice == '\0') {
      EXPECT_TRUE(notices.empty()) << joined(notices);
    } else {
      ASSERT_EQ(notices.size(), 1u) << joined(notices);
      EXPECT_NE(notices[0].find(dataFile(c.file) + ": "), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find(c.notice), std::string::npos) << notices[0];
    }
    const int first = std::string(c.file).starts_with("bad/") ? 1 : 3;
    ASSERT_EQ(reader->scanCount(), first == 1 ? original->scanCount() : 6);
    for (int scan = first; scan <= reader->scanCount(); ++scan) {
      const Scan got = readScan(*reader, scan);
      const Scan want = readScan(*original, scan);
      EXPECT_EQ(got.filter, want.filter) << "scan " << scan;
      EXPECT_EQ(got.retentionTime, want.retentionTime) << "scan " << scan;
      const bool emptied =
          std::find(std::begin(c.emptyScans), std::end(c.emptyScans), scan) != std::end(c.emptyScans);
      expectSamePeaks(got.peaks, emptied ? PeakArray() : want.peaks, scan);
    }
    EXPECT_TRUE(reader->takeNotices().empty()) << "each notice is given once";
  }
}

// Counts that leave spectra out are checked against the data, as the larger
// ones are: an index and a declared count that both skip scan 4 of an mzML (its
// neighbours in the index are no longer neighbours in the file), and an mzXML
// scan declaring peaksCount="0" over its 485 peaks.
TEST(WriterQuirks, CountsThatLeaveSpectraOutAreCheckedAgainstTheData) {
  struct Case {
    const char* original;
    std::vector<std::pair<std::string, std::string>> edits;  // each replaced once
    int scan;                                                  // read as in the original
    const char* notice;
  } cases[] = {
      {"small.zlib.mzML",
       {{"<spectrumList count=\"48\"", "<spectrumList count=\"47\""},
        {"<offset idRef=\"controllerType=0 controllerNumber=1 scan=4\">413808</offset>", ""}},
       4, "the file declares 47 spectra and its index lists 47 but it holds 48; converting the 48 found"},
      {"small.zlib.mzXML", {{"peaksCount=\"485\"", "peaksCount=\"0\""}}, 3,
       "1 scan declares peaksCount=\"0\" but holds peaks; the peaks held are converted"},
  };
  std::string folder = (fs::temp_directory_path() / "quillon-counts-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.original);
    std::string text = slurp(dataFile(c.original));
    for (const auto& [from, to] : c.edits) {
      const std::size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    const std::string path = folder + "/" + c.original;
    std::ofstream(path, std::ios::binary) << text;
    auto reader = makeRawFileReader();
    auto original = makeRawFileReader();
    reader->openFile(path);
    original->openFile(dataFile(c.original));
    ASSERT_EQ(reader->scanCount(), original->scanCount());
    const Scan got = readScan(*reader, c.scan);
    const Scan want = readScan(*original, c.scan);
    EXPECT_EQ(got.filter, want.filter);
    EXPECT_FALSE(want.peaks.empty());
    expectSamePeaks(got.peaks, want.peaks, c.scan);
    EXPECT_EQ(joined(reader->takeNotices()), path + ": " + c.notice + "\n");
  }
  fs::remove_all(folder);
}

TEST(WriterQuirks, FilterStringsAreTakenWhereWritersPutThem) {
  auto reader = makeRawFileReader();
  auto original = makeRawFileReader();
  reader->openFile(dataFile("quirks/filter_places.mzML"));
  original->openFile(dataFile("small.zlib.mzML"));
  // Scan 3 at spectrum level, 4 and 5 as user parameters of the scan and the
  // spectrum; scan 6 keeps its term in the scan, which wins over a user parameter.
  for (int scan = 3; scan <= 6; ++scan)
    EXPECT_EQ(reader->scanFilter(scan), original->scanFilter(scan)) << scan;
}

TEST(HostileValues, NonFinitePeaksAreDroppedAndCounted) {
  auto reader = makeRawFileReader();
  auto original = makeRawFileReader();
  reader->openFile(dataFile("quirks/non_finite.mzML"));
  original->openFile(dataFile("small.zlib.mzML"));
  // Scan 3 holds NaN and +inf intensities at points 0 and 5 and a -inf m/z at point 7.
  PeakArray want = readScan(*original, 3).peaks;
  for (std::size_t at : {7u, 5u, 0u}) want.erase(want.begin() + static_cast<std::ptrdiff_t>(at));
  expectSamePeaks(readScan(*reader, 3).peaks, want, 3);
  for (int scan = 4; scan <= 6; ++scan)
    expectSamePeaks(readScan(*reader, scan).peaks, readScan(*original, scan).peaks, scan);
  EXPECT_EQ(reader->takeNotices(),
            std::vector<std::string>{dataFile("quirks/non_finite.mzML") +
                                     ": 3 peaks with a non-finite m/z or intensity dropped"});
}

long peakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// What a file claims never sets the memory taken: a Numpress array whose zlib
// stream inflates to 64 MB for 1006 declared values is refused while inflating.
TEST(HostileValues, InflatingPastTheDeclaredLengthIsRefusedWithinBoundedMemory) {
  const long before = peakResidentKilobytes();
  auto reader = makeRawFileReader();
  reader->openFile(dataFile("quirks/numpress_bomb.mzML"));
  PeakArray peaks;
  try {
    reader->peakList(4, peaks);
    ADD_FAILURE() << "the bomb was read";
  } catch (const ReaderError& e) {
    // At the m/z array of scan 4, which holds the bomb.
    const std::string text = slurp(dataFile("quirks/numpress_bomb.mzML"));
    const std::size_t bomb = text.find("<binary>", text.find("scan=4\"")) + 8;
    EXPECT_EQ(std::string(e.what()), dataFile("quirks/numpress_bomb.mzML") + ": scan 4 at byte " +
                                         std::to_string(bomb) + ": zlib stream longer than the declared array length");
  }
  EXPECT_LT(peakResidentKilobytes() - before, 16 * 1024);
  reader->peakList(5, peaks);  // the file's other scans still read
  EXPECT_EQ(peaks.size(), 837u);
}

// Numbers that do not fit their integer type are errors naming the scan,
// never a conversion to an integer.
TEST(HostileValues, OutOfRangeNumbersAreRefusedByName) {
  const std::string text = [] {
    std::ifstream in(dataFile("quirks/count_larger_plain.mzML"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  struct Case {
    const char* from;
    const char* to;
    int scan;             // 0: the file's, at no scan; else at the start of the spectrum holding `to`
    const char* message;  // after the file name and the place
  } cases[] = {
      {"scan=6\"", "scan=3000000000\"", 0,
       ": scan number 3000000000 is beyond 2147483646, the largest this program reads"},
      {"name=\"ms level\" value=\"2\"", "name=\"ms level\" value=\"3e9\"", 3,
       ": ms level \"3e9\" is not a level from 0 to 100"},
  };
  const fs::path path = fs::temp_directory_path() / ("quillon-range-" + std::to_string(::getpid()) + ".mzML");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string edited = text;
    edited.replace(edited.find(c.from), std::string(c.from).size(), c.to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << edited;
    try {
      auto reader = makeRawFileReader();
      reader->openFile(path.string());
      for (int scan = 1; scan <= reader->scanCount(); ++scan) reader->scanFilter(scan);
      ADD_FAILURE() << "read without an error";
    } catch (const ReaderError& e) {
      const std::string place =
          c.scan == 0 ? ""
                      : ": scan " + std::to_string(c.scan) + " at byte " +
                            std::to_string(edited.rfind("<spectrum ", edited.find(c.to)));
      EXPECT_EQ(std::string(e.what()), path.string() + place + c.message);
    }
  }
  fs::remove(path);
}

// A scan number near the top of the range: the walk over the scans visits the
// spectra there are, not the two billion numbers between them.
TEST(HostileValues, ScanNumberGapsCostNothing) {
  std::string text = slurp(dataFile("quirks/count_larger_plain.mzML"));
  text.replace(text.find("scan=6\""), 7, "scan=2147483646\"");
  auto reader = openRawBytes("gap.mzML", text);
  auto original = makeRawFileReader();
  original->openFile(dataFile("small.zlib.mzML"));
  ASSERT_EQ(reader->scanCount(), 2147483646);
  std::vector<int> visited;
  for (int scan = reader->nextScan(0); scan <= reader->scanCount(); scan = reader->nextScan(scan)) visited.push_back(scan);
  EXPECT_EQ(visited, (std::vector<int>{3, 4, 5, 2147483646}));
  EXPECT_EQ(reader->scanFilter(2147483646), original->scanFilter(6));
  EXPECT_EQ(reader->scanFilter(1'000'000), "");
  EXPECT_EQ(reader->retentionTime(1'000'000), original->retentionTime(5));
}

struct MsnCase {
  const char* file;
  int scan;
  const char* filter;
  double precursor;  // what the tandem rules take
};

TEST(WriterQuirks, MsnSpectraWithOnlyTheirImmediatePrecursorKeepIt) {
  const MsnCase cases[] = {
      // The parent named by spectrumRef gives the first stage.
      {"quirks/ms3_one_precursor.mzML", 4,
       "ITMS + c ESI Full ms3 810.79@cid35.00 837.34@cid35.00 [220.00-1685.00]", 837.34},
      // No reference, or one to a spectrum the file does not hold: an unknown first stage.
      {"quirks/ms3_one_precursor.mzML", 5, "ITMS + c ESI Full ms3 @ 725.36@cid35.00 [185.00-1465.00]",
       725.36},
      {"quirks/ms3_one_precursor.mzML", 6, "ITMS + c ESI Full ms3 @ 558.87@cid35.00 [140.00-1130.00]",
       558.87},
      {"quirks/ms3_one_precursor.mzXML", 4, "+ c Full ms3 810.79@cid35.00 837.34@cid35.00 [236.05-1636.43]",
       837.34},
      {"quirks/ms3_one_precursor.mzXML", 5, "+ c Full ms3 @ 725.36@cid35.00 [203.22-1412.57]", 725.36},
  };
  for (const MsnCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " scan " + std::to_string(c.scan));
    auto reader = makeRawFileReader();
    reader->openFile(dataFile(c.file));
    EXPECT_EQ(reader->scanFilter(c.scan), c.filter);
    const ScanInfo info = classifyScan(*reader, c.scan, ScanFilterSettings());
    EXPECT_EQ(info.kind, ScanKind::Ms3);
    EXPECT_DOUBLE_EQ(info.precursorMz, c.precursor);
  }
}

TEST(WriterQuirks, FormatsNotReadAreNamed) {
  auto reader = makeRawFileReader();
  try {
    reader->openFile(dataFile("quirks/pre_release.mzML"));
    ADD_FAILURE() << "pre-release mzML opened";
  } catch (const ReaderError& e) {
    EXPECT_EQ(e.code(), ReaderError::Unsupported);
    EXPECT_EQ(std::string(e.what()), dataFile("quirks/pre_release.mzML") +
                                         ": mzML 0.99 is a pre-release format; convert it to mzML 1.1 first");
  }
  // Chromatograms only: the file opens with no scans and says why.
  reader->openFile(dataFile("quirks/chromatograms_only.mzML"));
  EXPECT_EQ(reader->scanCount(), 0);
  EXPECT_EQ(reader->takeNotices(), std::vector<std::string>{dataFile("quirks/chromatograms_only.mzML") +
                                                            ": no spectra, only chromatograms"});
}

TEST(WriterQuirks, OnlyRegularFilesAreRead) {
  const fs::path fifo = fs::temp_directory_path() / ("quillon-fifo-" + std::to_string(::getpid()));
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/null"), fifo.string()}) {
    SCOPED_TRACE(path);
    // A FIFO without a writer must not hang the run.
    auto opened = std::async(std::launch::async, [path] {
      try {
        makeRawFileReader()->openFile(path);
        return std::string("opened");
      } catch (const ReaderError& e) {
        return std::string(e.what());
      }
    });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(opened.get(), path + ": not a regular file");
  }
  fs::remove(fifo);
}

// Writes `data` as gzip members of `parts` pieces each.
void writeGzip(const std::string& path, const std::string& data, int parts) {
  std::string packed;
  const std::size_t piece = data.size() / static_cast<std::size_t>(parts) + 1;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const std::size_t size = std::min(piece, data.size() - at);
    std::string out(deflateBound(&z, size), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    packed.append(out.data(), z.total_out);
    deflateEnd(&z);
  }
  std::ofstream(path, std::ios::binary) << packed;
}


class GzipInput : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quillon-gzip-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    fs::create_directory(folder / "tmp");
    const char* old = std::getenv("TMPDIR");
    oldTmp = old ? old : "";
    hadTmp = old != nullptr;
    ::setenv("TMPDIR", (folder / "tmp").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QUILLON_MAX_UNPACKED_GB");
    if (hadTmp)
      ::setenv("TMPDIR", oldTmp.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    fs::remove_all(folder);
  }
  bool unpackedCopiesGone() const { return fs::is_empty(folder / "tmp"); }

  fs::path folder;
  std::string oldTmp;
  bool hadTmp = false;
};

TEST_F(GzipInput, ReadsAsItsPlainFormAndLeavesNoCopy) {
  for (const char* name : {"small.zlib.mzXML", "tiny.pwiz.1.1.mzML", "small.RAW"}) {
    for (int members : {1, 3}) {
      SCOPED_TRACE(std::string(name) + " in " + std::to_string(members) + " gzip members");
      const std::string packed = (folder / (std::string(name) + ".gz")).string();
      writeGzip(packed, slurp(dataFile(name)), members);
      auto reader = makeRawFileReader();
      auto plain = makeRawFileReader();
      reader->openFile(packed);
      plain->openFile(dataFile(name));
      ASSERT_EQ(reader->scanCount(), plain->scanCount());
      for (int scan = 1; scan <= reader->scanCount(); ++scan) {
        const Scan got = readScan(*reader, scan);
        const Scan want = readScan(*plain, scan);
        EXPECT_EQ(got.filter, want.filter);
        expectSamePeaks(got.peaks, want.peaks, scan);
      }
      EXPECT_FALSE(unpackedCopiesGone()) << "the copy lives while the file is open";
      reader->closeFile();
      EXPECT_TRUE(unpackedCopiesGone());
    }
  }
}

TEST_F(GzipInput, DamagedGzipIsRefusedByTheNameGiven) {
  const std::string data = slurp(dataFile("tiny.pwiz.1.1.mzML"));
  const std::string packed = (folder / "tiny.mzML.gz").string();
  writeGzip(packed, data, 1);
  const std::string whole = slurp(packed);
  struct Damage {
    std::string bytes;
    const char* cause;
  } damages[] = {
      {whole.substr(0, whole.size() / 2), "gzip data is truncated"},
      {whole.substr(0, whole.size() - 4), "gzip data is truncated"},
      {whole.substr(0, 20) + std::string(200, 'x') + whole.substr(220), "bad gzip data"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.cause);
    std::ofstream(packed, std::ios::binary | std::ios::trunc) << d.bytes;
    try {
      makeRawFileReader()->openFile(packed);
      ADD_FAILURE() << "damaged gzip opened";
    } catch (const ReaderError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(packed + ": " + d.cause, 0), 0u) << e.what();
    }
    EXPECT_TRUE(unpackedCopiesGone());
  }
  // Errors met in the unpacked copy name the file the user gave, not the copy.
  std::string cut = data.substr(0, data.size() * 2 / 3);
  writeGzip(packed, cut, 1);
  try {
    makeRawFileReader()->openFile(packed);
    ADD_FAILURE() << "cut mzML opened";
  } catch (const ReaderError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(packed + ": file is truncated", 0), 0u) << e.what();
  }
  EXPECT_TRUE(unpackedCopiesGone());
}

std::string openingError(RawFileReader& reader, const std::string& path) {
  try {
    reader.openFile(path);
    reader.closeFile();
    return "opened";
  } catch (const ReaderError& e) {
    return e.what();
  }
}

// Unpacking ends as soon as the copy cannot be converted: its first bytes are no
// format read here, it outgrows the limit, or a stop came. Limit 0.001 GB: 1 MB.
TEST_F(GzipInput, UnpackingEndsAtTheHeadTheLimitOrAStop) {
  const std::string mzml = slurp(dataFile("tiny.pwiz.1.1.mzML"));
  const std::string packed = (folder / "run.mzML.gz").string();
  struct Case {
    const char* name;
    std::string content;
    const char* limit;  // QUILLON_MAX_UNPACKED_GB; nullptr: unset
    std::string error;  // after "<packed>: "
  } cases[] = {
      {"zeros, refused at their head, long before the limit", std::string(8 << 20, '\0'), "0.001",
       "not an mzML, mzXML or Thermo RAW file (after unpacking gzip)"},
      {"a few bytes of text", "hello", nullptr, "not an mzML, mzXML or Thermo RAW file (after unpacking gzip)"},
      {"an mzML head over 8 MB of blanks", mzml.substr(0, 5000) + std::string(8 << 20, ' '), "0.001",
       "unpacks to more than 0.001 GB (QUILLON_MAX_UNPACKED_GB); set QUILLON_MAX_UNPACKED_GB to allow more"},
      {"an unreadable limit", mzml, "lots",
       "QUILLON_MAX_UNPACKED_GB=lots is no number of gigabytes above 0 (the most a gzip input may unpack to)"},
      {"a file within the limit", mzml, "0.001", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.limit) ::setenv("QUILLON_MAX_UNPACKED_GB", c.limit, 1);
    else ::unsetenv("QUILLON_MAX_UNPACKED_GB");
    writeGzip(packed, c.content, 1);
    auto reader = makeRawFileReader();
    EXPECT_EQ(openingError(*reader, packed), c.error.empty() ? "opened" : packed + ": " + c.error);
    EXPECT_TRUE(unpackedCopiesGone());
  }
}

// A stop set before opening ends the unpacking at once; the flag is polled while
// the data streams too: here it is set once the head has been looked at.
TEST_F(GzipInput, AStopEndsTheUnpackingAndRemovesTheCopy) {
  const std::string packed = (folder / "run.mzML.gz").string();
  writeGzip(packed, slurp(dataFile("tiny.pwiz.1.1.mzML")), 1);
  std::atomic<bool> stop{true};
  auto reader = makeRawFileReader();
  reader->setStopFlag(&stop);
  EXPECT_EQ(openingError(*reader, packed), packed + ": the unpacking was stopped");
  EXPECT_TRUE(unpackedCopiesGone());
  stop = false;
  EXPECT_EQ(openingError(*reader, packed), "opened");
  writeGzip(packed, slurp(dataFile("tiny.pwiz.1.1.mzML")) + std::string(4 << 20, ' '), 1);
  raw::UnpackedCopy copy;
  try {
    copy.unpack(packed, [&](std::string_view head) { return stop = head.size() == raw::UnpackedCopy::HeadBytes; },
                &stop);
    ADD_FAILURE() << "unpacked in spite of the stop";
  } catch (const ReaderError& e) {
    EXPECT_EQ(std::string(e.what()), packed + ": the unpacking was stopped");
  }
  EXPECT_TRUE(copy.path().empty());
  EXPECT_TRUE(unpackedCopiesGone());
}

// Copies left by a killed run are removed by the next unpacking; those of a
// running process and other files stay.
TEST_F(GzipInput, CopiesOfDeadProcessesAreRemoved) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = "quillon-gz-" + std::to_string(child) + "-a1b2c3";
  const std::string alive = "quillon-gz-" + std::to_string(::getppid()) + "-d4e5f6";
  for (const std::string& name : {dead, alive, std::string("quillon-other")})
    std::ofstream(folder / "tmp" / name) << "left behind";
  const std::string packed = (folder / "tiny.mzML.gz").string();
  writeGzip(packed, slurp(dataFile("tiny.pwiz.1.1.mzML")), 1);
  auto reader = makeRawFileReader();
  reader->openFile(packed);
  reader->closeFile();
  EXPECT_FALSE(fs::exists(folder / "tmp" / dead));
  EXPECT_TRUE(fs::exists(folder / "tmp" / alive));
  EXPECT_TRUE(fs::exists(folder / "tmp" / "quillon-other"));
}

}  // namespace
}  // namespace quillon
