// Malformed inputs (tests/data/bad, made by make_bad.py) and cut files: every
// one gives a ReaderError naming the file, the scan and the cause; none crashes.
// Also: what a huge spectrum costs the reader beyond its peaks.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data_files.h"
#include "raw/raw_file_reader.h"
#include "raw/xml_spectrum_reader.h"

namespace quillon {
namespace {

using test::dataFile;
using test::slurp;

// Reads every value of every scan of the open file.
void readAll(RawFileReader& reader) {
  // The returned values are dropped on purpose: the callers only need to know whether each call
  // returns or throws ReaderError.
  reader.selectStream(0, 1);
  reader.creationDate();
  reader.upperMassLimit();
  PeakArray peaks;
  // Scan numbers start at 1, and scanCount() itself is the last valid one.
  for (int scan = 1; scan <= reader.scanCount(); ++scan) {
    reader.retentionTime(scan);
    reader.scanFilter(scan);
    reader.trailerValue(scan, "Charge State:");
    reader.scanHeader(scan);
    reader.peakList(scan, peaks);
  }
}

// Opening is kept apart from readAll because a reader made by openRawBytes is already open.
void readEverything(RawFileReader& reader, const std::string& path) {
  reader.openFile(path);
  readAll(reader);
}

// The cause is looked for as a part of the message, so it need not be the whole text.
struct BadCase {
  const char* file;
  ReaderError::Code code;
  const char* cause;
  int scan;  // 0: the error comes before any scan
};

TEST(BadInput, EveryMalformedFileGivesAReaderError) {
  const BadCase cases[] = {
      {"empty.mzML", ReaderError::BadFormat, "not an mzML, mzXML or Thermo RAW file", 0},
      {"not_xml.mzML", ReaderError::BadFormat, "not an mzML, mzXML or Thermo RAW file", 0},
      {"wrong_root.mzML", ReaderError::BadFormat, "not an mzML, mzXML or Thermo RAW file", 0},
      {"truncated.mzML", ReaderError::BadData, "truncated", 0},
      {"truncated.mzXML", ReaderError::BadData, "truncated", 0},
      {"bad_base64.mzML", ReaderError::BadData, "bad base64 text", 1},
      {"bad_zlib.mzML", ReaderError::BadData, "bad zlib stream", 3},
      {"length_mismatch.mzML", ReaderError::BadData, "array holds 15 values where 16 are declared", 1},
      {"missing_intensity.mzML", ReaderError::BadData, "without an intensity array", 1},
      {"unknown_type.mzML", ReaderError::BadData, "unknown binary data type", 1},
      {"unclosed_spectrum.mzML", ReaderError::BadData, "malformed spectrum XML", 3},
      {"malformed_xml.mzML", ReaderError::BadData, "malformed spectrum XML", 3},
      {"bad_numpress.mzML", ReaderError::BadData, "", 3},
      {"bad_length_attribute.mzML", ReaderError::BadData, "defaultArrayLength", 3},
      {"bad_peaks_count.mzXML", ReaderError::BadData, "declared array length", 3},
      {"bad_zlib.mzXML", ReaderError::BadData, "bad zlib stream", 3},
      {"bad_precision.mzXML", ReaderError::BadData, "unknown binary data type", 3},
      {"missing_peaks.mzXML", ReaderError::BadData, "without its peaks element", 3},
      // Declared lengths far beyond the data fail before any memory is reserved for them.
      {"huge_length.mzML", ReaderError::BadData, "array holds fewer values than declared", 3},
      {"huge_length_plain.mzML", ReaderError::BadData, "array holds 15 values where 900000000 are declared",
       1},
      {"huge_peaks_count.mzXML", ReaderError::BadData, "array holds fewer values than declared", 3},
  };
  for (const BadCase& c : cases) {
    for (bool inMemory : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (inMemory ? " from memory" : " from its file"));
      const std::string path = dataFile(std::string("bad/") + c.file);
      try {
        if (inMemory) {
          readAll(*openRawBytes(path, slurp(path)));
        } else {
          auto reader = makeRawFileReader();
          readEverything(*reader, path);
        }
        ADD_FAILURE() << "no error";
      } catch (const ReaderError& e) {
        std::string message = e.what();
        EXPECT_EQ(e.code(), c.code) << message;
        EXPECT_NE(message.find(c.file), std::string::npos) << message;
        EXPECT_NE(message.find(c.cause), std::string::npos) << message;
        EXPECT_EQ(e.scan(), c.scan) << message;
        // The file first, then where: the scan and the byte, as far as they are known.
        std::string place = c.scan > 0 ? ": scan " + std::to_string(c.scan) : "";
        if (e.offset()) place += (c.scan > 0 ? " at byte " : ": at byte ") + std::to_string(*e.offset());
        EXPECT_TRUE(message.starts_with(path + place + ": ")) << message;
      }
    }
  }
}

// The byte an error gives lies in the bad spectrum: at the text of the array
// that does not decode, at the element that is missing or misplaced, at the
// spectrum's start for a bad attribute of its own, and within the spectrum
// for XML that does not parse.
TEST(BadInput, ErrorsGiveTheByteOfTheFault) {
  using Range = std::pair<std::size_t, std::size_t>;  // first and last byte the offset may name
  const auto exactly = [](std::size_t at) { return Range{at, at}; };
  const auto spectrumOf = [](const std::string& t, const char* id) { return t.rfind("<spectrum ", t.find(id)); };
  const struct OffsetCase {
    const char* file;
    int scan;
    std::function<Range(const std::string&)> fault;
  } cases[] = {
      {"bad_base64.mzML", 1, [&](const std::string& t) { return exactly(t.find("AAAA*")); }},
      {"bad_zlib.mzML", 3, [&](const std::string& t) { return exactly(t.find("<binary>", t.find("scan=3\"")) + 8); }},
      {"bad_numpress.mzML", 3,
       [&](const std::string& t) { return exactly(t.find("<binary>", t.find("scan=3\"")) + 8); }},
      {"bad_zlib.mzXML", 3,
       [&](const std::string& t) { return exactly(t.find('>', t.find("<peaks", t.find("num=\"3\""))) + 1); }},
      {"missing_intensity.mzML", 1,
       [&](const std::string& t) { return exactly(t.find("<binaryDataArrayList", t.find("<spectrum index=\"0\""))); }},
      // Where its </spectrum> should be, the next spectrum starts.
      {"unclosed_spectrum.mzML", 3,
       [&](const std::string& t) {
         return exactly(t.find("<spectrum ", t.find("</binaryDataArrayList>", t.find("scan=3\""))));
       }},
      {"bad_length_attribute.mzML", 3, [&](const std::string& t) { return exactly(spectrumOf(t, "scan=3\"")); }},
      {"malformed_xml.mzML", 3,
       [&](const std::string& t) {
         const std::size_t start = spectrumOf(t, "scan=3\"");
         return Range{start, t.find("</spectrum>", start)};
       }},
  };
  for (const OffsetCase& c : cases) {
    const std::string path = dataFile(std::string("bad/") + c.file);
    const std::string text = slurp(path);
    const Range fault = c.fault(text);
    ASSERT_LE(fault.first, fault.second) << c.file;
    ASSERT_LT(fault.second, text.size()) << c.file;
    for (bool inMemory : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (inMemory ? " from memory" : " from its file"));
      try {
        if (inMemory) {
          readAll(*openRawBytes(path, text));
        } else {
          auto reader = makeRawFileReader();
          readEverything(*reader, path);
        }
        ADD_FAILURE() << "no error";
      } catch (const ReaderError& e) {
        EXPECT_EQ(e.scan(), c.scan) << e.what();
        ASSERT_TRUE(e.offset()) << e.what();
        EXPECT_GE(*e.offset(), fault.first) << e.what();
        EXPECT_LE(*e.offset(), fault.second) << e.what();
        EXPECT_TRUE(std::string(e.what()).starts_with(path + ": scan " + std::to_string(c.scan) + " at byte " +
                                                      std::to_string(*e.offset()) + ": "))
            << e.what();
      }
    }
  }
}

TEST(BadInput, AWrongIndexFallsBackToFindingTheSpectra) {
  auto good = makeRawFileReader();
  auto bad = makeRawFileReader();
  good->openFile(dataFile("tiny.pwiz.1.1.mzML"));
  // One reader opens both damaged files in turn, so openFile must also replace everything left
  // from the file before.
  for (const char* name : {"bad/bad_index.mzML", "bad/bad_index_offset.mzML"}) {
    SCOPED_TRACE(name);
    bad->openFile(dataFile(name));
    // An assertion and not an expectation, because the loop below uses the good file's count to
    // number the scans of both readers.
    ASSERT_EQ(bad->scanCount(), good->scanCount());
    PeakArray a, b;
    for (int scan = 1; scan <= good->scanCount(); ++scan) {
      // Equal filter lines and peak counts show that each scan number leads to the same spectrum
      // as in the undamaged file; the peak values are not compared.
      EXPECT_EQ(bad->scanFilter(scan), good->scanFilter(scan));
      good->peakList(scan, a);
      bad->peakList(scan, b);
      ASSERT_EQ(a.size(), b.size());
    }
  }
}

TEST(BadInput, FilesWithoutAnIndexAreFoundByOnePass) {
  auto full = makeRawFileReader();
  full->openFile(dataFile("small.zlib.mzML"));
  PeakArray expected, got;
  for (const char* name : {"bad/mini.zlib.mzML", "bad/mini.zlib.mzXML"}) {
    SCOPED_TRACE(name);
    auto mini = makeRawFileReader();
    mini->openFile(dataFile(name));
    // The count includes the two empty places, so scans 3 and 4 keep their numbers and can be
    // compared with the same numbers in the full file.
    ASSERT_EQ(mini->scanCount(), 4);  // scans 3 and 4 only; 1 and 2 are empty
    EXPECT_EQ(mini->scanFilter(1), "");
    for (int scan : {3, 4}) {
      full->peakList(scan, expected);
      mini->peakList(scan, got);
      ASSERT_EQ(got.size(), expected.size());
      // The last peak is compared exactly: both files must decode to the same value, and an array
      // that was cut short or shifted would most likely differ at its end.
      EXPECT_EQ(got.back().mz, expected.back().mz);
    }
  }
}

// Every cut of a valid file, as it is and with the document's closing tags put
// back (so that the damage reaches the spectra), must open and read or throw
// ReaderError.
TEST(BadInput, CutFilesNeverCrash) {
  // The closing text ends the elements still open around the spectra, so it has to suit the
  // nesting of each source.
  struct Source {
    const char* name;
    const char* closing;
  } sources[] = {
      {"tiny.pwiz.1.1.mzML", "</spectrumList></run></mzML></indexedmzML>"},
      {"bad/mini.zlib.mzML", "</spectrumList></run></mzML>"},
      {"bad/mini.zlib.mzXML", "</msRun></mzXML>"},
  };
  int failures = 0, successes = 0;
  for (const Source& source : sources) {
    std::string whole = slurp(dataFile(source.name));
    ASSERT_FALSE(whole.empty());
    // About 60 cuts are spread over each file. The lower bound of 1 keeps the loop moving when a
    // source is shorter than 60 bytes, where the division gives 0.
    std::size_t step = std::max<std::size_t>(1, whole.size() / 60);
    // The first cut is at 0, so the reader also gets an empty text and one made of closing tags
    // alone.
    for (std::size_t cut = 0; cut < whole.size(); cut += step) {
      for (bool close : {false, true}) {
        try {
          readAll(*openRawBytes("cut.xml", whole.substr(0, cut) + (close ? source.closing : "")));
          ++successes;
        } catch (const ReaderError& e) {
          // Only ReaderError is caught; an exception of another type leaves the loop and fails the
          // test.
          ++failures;
          EXPECT_NE(std::string(e.what()).find("cut.xml"), std::string::npos);
        }
      }
    }
  }
  // Both outcomes must occur, otherwise the cuts would have exercised only one side of the reader.
  EXPECT_GT(failures, 0);
  EXPECT_GT(successes, 0);  // cuts between spectra with the closing put back read fine
}

// Bytes changed at random places (fixed seed): open/read must succeed or
// throw ReaderError, never crash.
TEST(BadInput, FlippedBytesNeverCrash) {
  const char* sources[] = {"tiny.pwiz.1.1.mzML", "bad/mini.numpress.mzML", "bad/mini.zlib.mzXML"};
  // The fixed start value gives the same damage on every run, so a failure can be repeated.
  std::uint32_t state = 12345;
  // The unsigned 32-bit state wraps around on overflow, which is well defined and part of how the
  // sequence is made.
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  int failures = 0;
  for (const char* name : sources) {
    std::string whole = slurp(dataFile(name));
    for (int round = 0; round < 60; ++round) {
      // Each round starts from the undamaged text, so changes do not pile up from round to round.
      std::string changed = whole;
      // One to three bytes are changed. The right side of an assignment is evaluated first since
      // C++17, so the new byte is drawn before its position, in the same order with every
      // compiler.
      for (int flips = 1 + static_cast<int>(next() % 3); flips > 0; --flips)
        changed[next() % changed.size()] = static_cast<char>(next() >> 24);
      try {
        readAll(*openRawBytes("flipped.xml", changed));
      } catch (const ReaderError&) {
        ++failures;
      }
    }
  }
  // At least one change has to be noticed, or the rounds would have shown nothing about how errors
  // are reported.
  EXPECT_GT(failures, 0);
}

// A file cut (or grown) after it was opened is refused, never read as what
// happens to be there.
TEST(BadInput, AFileChangedWhileBeingReadIsRefused) {
  const std::string path = std::string(testing::TempDir()) + "/quillon_changing.mzML";
  for (bool grow : {false, true}) {
    SCOPED_TRACE(grow ? "grown" : "cut");
    // The file is written anew for each round because the one before left it changed. The
    // temporary stream closes at the end of the statement, so all bytes are in the file before it
    // is opened.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << slurp(dataFile("small.zlib.mzML"));
    auto reader = makeRawFileReader();
    reader->openFile(path);
    if (grow) {
      // A comment after the root element is still valid XML, so the refusal must come from the
      // change itself and not from what was added.
      std::ofstream(path, std::ios::binary | std::ios::app) << "<!-- more -->";
    } else {
      // This is a cut only as long as the source file is larger than 1,000,000 bytes.
      ASSERT_EQ(::truncate(path.c_str(), 1'000'000), 0);
    }
    try {
      readAll(*reader);
      ADD_FAILURE() << "read on";
    } catch (const ReaderError& e) {
      EXPECT_NE(std::string(e.what()).find(path + ": file changed while being read"), std::string::npos) << e.what();
    }
  }
  std::remove(path.c_str());
}


// Encodes three bytes at a time into four digits and fills an incomplete last group with "=".
std::string base64(const std::string& bytes) {
  static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    // Missing bytes enter as zeros, so the group always has 24 bits. The cast to unsigned char
    // keeps bytes above 127 from being extended with sign bits over the rest of the group.
    for (std::size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // A group of n bytes needs n + 1 digits. The single byte 0x4D gives 010011 and 010000, that is
    // 19 and 16, written "TQ==".
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? Digits[group >> (18 - 6 * k) & 63] : '=';
  }
  return out;
}

// `data` zlib-compressed at `level`, then base64.
std::string packed(const std::string& data, int level) {
  std::string out(compressBound(static_cast<uLong>(data.size())), '\0');
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size()), level),
            Z_OK);
  out.resize(size);
  return base64(out);
}

// quirks/count_larger_plain.mzML (scans 3 to 6, zlib arrays) with scan 3 made
// a spectrum of `peaks` peaks holding the two encoded arrays given.
std::string withScan3Arrays(std::size_t peaks, const std::string (&arrays)[2]) {
  std::string text = slurp(dataFile("quirks/count_larger_plain.mzML"));
  auto replace = [&](std::size_t from, const std::string& start, const std::string& end, const std::string& by) {
    const std::size_t at = text.find(start, from) + start.size();
    text.replace(at, text.find(end, at) - at, by);
    return at;
  };
  std::size_t at = replace(0, "scan=3\" defaultArrayLength=\"", "\"", std::to_string(peaks));
  for (const std::string& encoded : arrays) {
    at = replace(at, "<binaryDataArray encodedLength=\"", "\"", std::to_string(encoded.size()));
    at = replace(at, "<binary>", "</binary>", encoded);
  }
  return text;
}

// One spectrum of 32 million zero peaks in a file of a few hundred kilobytes:
// refused by name before its peaks take memory, not converted through copies
// that would hold gigabytes.
TEST(BadInput, AnArrayTooLongToHoldIsRefusedBeforeItIsUnpacked) {
  constexpr std::size_t Peaks = 32'000'000;
  // 64-bit m/z, 32-bit intensities
  const std::string arrays[] = {packed(std::string(Peaks * 8, '\0'), 9), packed(std::string(Peaks * 4, '\0'), 9)};
  const std::string text = withScan3Arrays(Peaks, arrays);
  ASSERT_LT(text.size(), 1u << 20);
  auto reader = openRawBytes("zeros.mzML", text);
  PeakArray peaks;
  try {
    reader->peakList(3, peaks);
    ADD_FAILURE() << "read " << peaks.size() << " peaks";
  } catch (const ReaderError& e) {
    const std::size_t mz = text.find("<binary>", text.find("scan=3\"")) + 8;
    EXPECT_EQ(std::string(e.what()), "zeros.mzML: scan 3 at byte " + std::to_string(mz) +
                                         ": array of 32000000 values is more than the 16000000 this program reads");
  }
  reader->peakList(4, peaks);  // the next spectrum reads as ever
  EXPECT_EQ(peaks.size(), 1006u);
}

// The text, base64 and inflated buffers a spectrum of a million peaks made the
// reader grow are given back once its peaks are out, so they are not held
// beside its converted record; the spectrum still reads again, and so do the next.
TEST(LargeSpectrum, TheReadersScratchShrinksOnceItsPeaksAreOut) {
  constexpr std::size_t Peaks = 1'000'000;
  std::string mz(Peaks * 8, '\0'), intensity(Peaks * 4, '\0');
  for (std::size_t i = 0; i < Peaks; ++i) {
    const double m = 400.0 + static_cast<double>(i) * 1e-3;
    const float v = static_cast<float>(i % 1013);
    std::memcpy(mz.data() + 8 * i, &m, 8);
    std::memcpy(intensity.data() + 4 * i, &v, 4);
  }
  const std::string arrays[] = {packed(mz, 1), packed(intensity, 1)};  // 64-bit m/z, 32-bit intensities
  auto reader = openRawBytes("large.mzML", withScan3Arrays(Peaks, arrays));
  auto* xml = dynamic_cast<XmlSpectrumReader*>(reader.get());
  ASSERT_NE(xml, nullptr);
  for (int round = 0; round < 2; ++round) {
    PeakArray peaks;
    reader->peakList(3, peaks);
    ASSERT_EQ(peaks.size(), Peaks);
    EXPECT_EQ(peaks[123'456].mz, 400.0 + 123'456 * 1e-3);
    EXPECT_EQ(peaks[123'456].intensity, static_cast<double>(123'456 % 1013));
    EXPECT_LE(xml->scratchCapacity(), 4 * XmlSpectrumReader::ScratchKept) << "round " << round;
    reader->peakList(4, peaks);
    EXPECT_EQ(peaks.size(), 1006u);
  }
}

// What reading scan `scan`'s peaks gives, as one line: its peaks or its error.
std::string outcome(const std::function<void(PeakArray&)>& read) {
  PeakArray peaks;
  try {
    read(peaks);
  } catch (const ReaderError& e) {
    return std::string("error ") + std::to_string(e.code()) + " " + e.what();
  }
  std::string line = std::to_string(peaks.size()) + " peaks";
  for (const PeakPoint& p : peaks) line += " " + std::to_string(p.mz) + ":" + std::to_string(p.intensity);
  return line;
}

// Peaks taken undecoded and decoded on another thread, while the reader goes on
// with the next scans, are what peakList gives, errors and notices included.
TEST(UndecodedPeaks, DecodingThemAnywhereGivesWhatPeakListGives) {
  const char* files[] = {"small.mzML",
                         "small.zlib.mzML",
                         "small.numpress.mzML",
                         "small.zlib.mzXML",
                         "quirks/non_finite.mzML",
                         "quirks/empty_arrays.mzML",
                         "quirks/empty_peaks.mzXML",
                         "quirks/count_larger.mzML",
                         "bad/bad_base64.mzML",
                         "bad/bad_zlib.mzML",
                         "bad/length_mismatch.mzML",
                         "bad/missing_intensity.mzML",
                         "bad/unknown_type.mzML",
                         "bad/bad_numpress.mzML",
                         "bad/bad_length_attribute.mzML",
                         "bad/huge_length.mzML",
                         "bad/malformed_xml.mzML",
                         "bad/bad_peaks_count.mzXML",
                         "bad/bad_zlib.mzXML",
                         "bad/bad_precision.mzXML",
                         "bad/missing_peaks.mzXML",
                         "bad/huge_peaks_count.mzXML"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    auto listed = makeRawFileReader();
    auto taken = makeRawFileReader();
    listed->openFile(dataFile(name));
    taken->openFile(dataFile(name));
    std::vector<std::string> want, got(static_cast<std::size_t>(taken->scanCount()));
    std::vector<std::unique_ptr<EncodedPeaks>> held(got.size());
    std::vector<std::thread> decoding;
    int undecoded = 0;
    for (int scan = 1; scan <= listed->scanCount(); ++scan) {
      want.push_back(outcome([&](PeakArray& out) { listed->peakList(scan, out); }));
      std::string& line = got[static_cast<std::size_t>(scan - 1)];
      std::unique_ptr<EncodedPeaks>& peaks = held[static_cast<std::size_t>(scan - 1)];
      bool deferred = false;
      line = outcome([&](PeakArray& out) {
        deferred = taken->takePeaks(scan, peaks);
        if (!deferred) taken->peakList(scan, out);
      });
      if (!deferred) continue;
      ++undecoded;
      decoding.emplace_back([&line, &peaks] { line = outcome([&](PeakArray& out) { peaks->decode(out); }); });
    }
    for (std::thread& thread : decoding) thread.join();
    EXPECT_EQ(got, want);
    EXPECT_EQ(taken->takeNotices(), listed->takeNotices());
    if (std::string_view(name).starts_with("small")) {
      EXPECT_GT(undecoded, 0);
    }
  }
}

// An mzML writer may copy arrays instead of encoding them again only where the
// file holds them in the one form it would write itself: zlib streams of 64-bit
// m/z and 32-bit intensities, base64 in whole padded quads without blanks, and
// peaks that reading left as they were.
TEST(UndecodedPeaks, OnlyArraysInTheFormWrittenAreOfferedForCopying) {
  constexpr std::size_t Peaks = 100;
  std::string mz(Peaks * 8, '\0'), mz32(Peaks * 4, '\0'), intensity(Peaks * 4, '\0');
  for (std::size_t i = 0; i < Peaks; ++i) {
    const double m = 400.0 + static_cast<double>(i);
    const float m32 = static_cast<float>(m), v = static_cast<float>(i % 7);
    std::memcpy(mz.data() + 8 * i, &m, 8);
    std::memcpy(mz32.data() + 4 * i, &m32, 4);
    std::memcpy(intensity.data() + 4 * i, &v, 4);
  }
  std::string swapped = mz;  // peaks 10 and 11 out of m/z order
  std::swap_ranges(swapped.begin() + 80, swapped.begin() + 88, swapped.begin() + 88);
  const std::string z = packed(mz, 6), zi = packed(intensity, 6);
  std::string wrapped = z;
  wrapped.insert(76, "\n");
  // A stream with bytes after its end: read as ever, but not its one form.
  std::string trailing(compressBound(static_cast<uLong>(mz.size())) + 4, '\0');
  uLongf size = static_cast<uLongf>(trailing.size());
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(trailing.data()), &size,
                      reinterpret_cast<const Bytef*>(mz.data()), static_cast<uLong>(mz.size()), 6),
            Z_OK);
  trailing.resize(size);
  trailing += "junk";
  struct Case {
    const char* name;
    std::string mz, intensity;
    bool mzCopied, intensityCopied;
    bool mz32 = false;
  };
  const Case cases[] = {
      {"both in the form written", z, zi, true, true},
      {"m/z base64 with a line break", wrapped, zi, false, true},
      {"bytes after the m/z stream", base64(trailing), zi, false, true},
      {"peaks out of m/z order", packed(swapped, 6), zi, false, false},
      {"32-bit m/z", packed(mz32, 6), zi, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string arrays[] = {c.mz, c.intensity};
    std::string text = withScan3Arrays(Peaks, arrays);
    if (c.mz32) {
      const std::string from = "MS:1000523\" name=\"64-bit float";
      const std::size_t type = text.find(from, text.find("scan=3\""));
      ASSERT_NE(type, std::string::npos);
      text.replace(type, from.size(), "MS:1000521\" name=\"32-bit float");
    }
    auto reader = openRawBytes("arrays.mzML", text);
    PeakArray listed, decoded;
    reader->peakList(3, listed);
    std::unique_ptr<EncodedPeaks> held;
    ASSERT_TRUE(reader->takePeaks(3, held));
    EXPECT_EQ(held->peaks(), Peaks);
    held->decode(decoded);
    ASSERT_EQ(decoded.size(), Peaks);
    for (std::size_t i = 0; i < Peaks; ++i) {
      EXPECT_EQ(decoded[i].mz, listed[i].mz);
      EXPECT_EQ(decoded[i].intensity, listed[i].intensity);
    }
    EXPECT_EQ(held->zlibMz64(), c.mzCopied ? std::string_view(c.mz) : std::string_view());
    EXPECT_EQ(held->zlibIntensity32(),
              c.intensityCopied ? std::string_view(c.intensity) : std::string_view());
  }
}

}  // namespace
}  // namespace quillon
