// Full buffers are written on a second thread while the scan loop reads on: the
// files, messages, stops and errors stay those of a run that writes in turn.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "engine/output_kinds.h"
#include "engine/scan_feed.h"
#include "scripted_run.h"

namespace quillon::engine_test {
namespace {

constexpr std::size_t Prefix = 8 + 2048;
constexpr std::size_t RecordHeadSize = 68;

// Peaks whose m/z and intensities vary, so that the blocks are not trivial.
PeakArray wavy(int count, double start) {
  PeakArray peaks;
  for (long long i = 0; i < count; ++i)
    peaks.push_back({start + double(i) * 0.37 + double(i * 7919 % 13) * 1e-4, 10.0 + double(i * 104729 % 977)});
  return peaks;
}

// `rounds` scans of each of the six kinds, interleaved.
std::vector<Scan> everyKind(int rounds) {
  std::vector<Scan> scans;
  for (int i = 0; i < rounds; ++i) {
    scans.push_back({1.0, Ms1Line, wavy(40 + i % 7, 400.0 + i), {}, {}});
    // MS2 and MS3 scans need at least 75 peaks by default
    scans.push_back({1.0, ms2Line(500.0 + i * 0.01), wavy(80 + i % 11, 150.0), {}, {}});
    scans.push_back({1.0, "ITMS + c ESI Full ms3 500.00@cid35.00 300.00@cid35.00 [100.00-600.00]", wavy(80, 150), {}, {}});
    scans.push_back({1.0, "ITMS + p ESI Z ms [400.00-410.00]", wavy(5, 401), {}, {}});
    scans.push_back({1.0, "ITMS + p ESI u Z ms [400.00-410.00]", wavy(5, 402), {}, {}});
    scans.push_back({1.0, "TSQ + c ESI SRM ms2 500.250@cid35.00 [300.00-310.00]", wavy(3, 300), {}, {}});
  }
  return scans;
}

template <typename T>
T readAt(const std::string& bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

std::string inflated(const std::string& bytes, std::size_t at, std::uint32_t size, std::size_t plainSize) {
  std::string out(plainSize, '\0');
  uLongf length = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(bytes.data() + at), size),
            Z_OK);
  EXPECT_EQ(length, plainSize);
  return out;
}

// The plain binary file a compressed one stands for: its blocks inflated by zlib
// and the peaks interleaved again (first word aside, which tells the encoding).
std::string plainOf(const std::string& compressed) {
  std::string plain = compressed.substr(4, Prefix - 4);
  std::size_t at = Prefix;
  while (at < compressed.size()) {
    const auto charges = static_cast<std::size_t>(readAt<std::int32_t>(compressed, at + 60));
    const auto peaks = static_cast<std::size_t>(readAt<std::int32_t>(compressed, at + 64));
    plain += compressed.substr(at, RecordHeadSize + 12 * charges);
    at += RecordHeadSize + 12 * charges;
    const auto a = readAt<std::uint32_t>(compressed, at);
    const auto b = readAt<std::uint32_t>(compressed, at + 4);
    const std::string mz = inflated(compressed, at + 8, a, 8 * peaks);
    const std::string intensity = inflated(compressed, at + 8 + a, b, 4 * peaks);
    for (std::size_t i = 0; i < peaks; ++i) plain += mz.substr(8 * i, 8) + intensity.substr(4 * i, 4);
    at += 8 + a + b;
  }
  return plain;
}

// The scan numbers of a binary file's records.
std::vector<int> binaryScans(const std::string& bytes, bool compressed) {
  std::vector<int> scans;
  for (std::size_t at = Prefix; at < bytes.size();) {
    scans.push_back(readAt<std::int32_t>(bytes, at));
    const auto charges = static_cast<std::size_t>(readAt<std::int32_t>(bytes, at + 60));
    const auto peaks = static_cast<std::size_t>(readAt<std::int32_t>(bytes, at + 64));
    at += RecordHeadSize + 12 * charges;
    at += compressed ? 8 + readAt<std::uint32_t>(bytes, at) + readAt<std::uint32_t>(bytes, at + 4) : 12 * peaks;
  }
  return scans;
}

std::vector<int> scansOfForm(const std::string& path, OutputForm form) {
  return form == FormText ? textScans(path) : binaryScans(readFile(path), form == FormCompressed);
}

std::vector<std::string> temporaries(const ScratchFolder& folder) {
  std::vector<std::string> out;
  for (const std::string& name : folder.names()) {
    if (name.find(".quillon-tmp-") != std::string::npos) out.push_back(name);
  }
  return out;
}

RunOutcome runInForm(const std::string& folder, OutputForm form, std::vector<Scan> scans) {
  RunFixture f(folder);
  f.settings.outputMs1 = f.settings.outputMs2 = f.settings.outputMs3 = 1;
  f.settings.outputZs = f.settings.outputUzs = f.settings.outputSrm = 1;
  f.settings.binaryOutput = form != FormText;
  f.settings.compressOutput = form == FormCompressed;
  f.settings.rawFiles = {"run.mzML"};
  f.reader.files["run.mzML"] = std::move(scans);
  return f.run();
}

TEST(PipelinedRun, CompressedFilesHoldThePlainAndTextFilesValuesForEveryKind) {
  ScratchFolder text, plain, compressed;
  const std::vector<Scan> scans = everyKind(250);  // two full buffers of each kind and a last part
  runInForm(text.path(), FormText, scans);
  runInForm(plain.path(), FormBinary, scans);
  runInForm(compressed.path(), FormCompressed, scans);
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    const OutputKindInfo& info = OutputKinds[kind];
    SCOPED_TRACE(info.name);
    const std::string plainBytes = readFile(plain.file(std::string("run") + info.suffix[FormBinary]));
    const std::string compressedBytes = readFile(compressed.file(std::string("run") + info.suffix[FormCompressed]));
    const std::vector<int> textScansOfKind = textScans(text.file(std::string("run") + info.suffix[FormText]));
    EXPECT_EQ(textScansOfKind.size(), 250u);
    EXPECT_EQ(binaryScans(plainBytes, false), textScansOfKind);
    EXPECT_EQ(binaryScans(compressedBytes, true), textScansOfKind);
    EXPECT_TRUE(plainOf(compressedBytes) == plainBytes.substr(4)) << "compressed peaks differ from the plain file's";
  }
}

// The scan numbers of an MGF file's entries, an entry per charge counted once.
std::vector<int> mgfScans(const std::string& path) {
  std::vector<int> scans;
  std::istringstream text(readFile(path));
  for (std::string line; std::getline(text, line);) {
    if (!line.starts_with("SCANS=")) continue;
    const int scan = std::stoi(line.substr(6));
    if (scans.empty() || scans.back() != scan) scans.push_back(scan);
  }
  return scans;
}

// A buffer is encoded in parts on several threads, a few parts ahead (those of
// the next buffer too, once it is handed over), while records too large for a
// part are written by the stage itself between them: each file, the MGF file
// too, still gets every record once, in scan order, and the compressed file the
// plain file's values. MS1 and MS2 scans take turns, so the buffers handed over
// one after the other are of either kind.
TEST(PipelinedRun, RecordsOfEverySizeArriveInScanOrderInEveryFile) {
  std::vector<Scan> scans;
  const int sizes[] = {80, 60'000, 80, 80, 160'000, 151'000, 30'000, 80, 50'000, 170'000};
  std::vector<int> ms1, ms2;
  for (int i = 0; i < 60; ++i) {
    if (i % 2 == 0) {
      scans.push_back({1.0, ms2Line(500.0 + i * 0.01), wavy(sizes[i / 2 % 10] + i % 3, 150.0), {}, {}});
      ms2.push_back(i + 1);
    } else {
      scans.push_back({1.0, Ms1Line, wavy(sizes[(i / 2 + 5) % 10] + i % 3, 150.0), {}, {}});
      ms1.push_back(i + 1);
    }
  }
  std::array<ScratchFolder, FormCount> folders;
  const auto file = [&](int form, OutputKind kind) {
    return folders[form].file(std::string("run") + OutputKinds[kind].suffix[form]);
  };
  for (int form = 0; form < FormCount; ++form) {
    RunFixture f(folders[form].path());
    f.settings.outputMs1 = f.settings.outputMs2 = f.settings.outputMgf = 1;
    f.settings.mzMax = 1e9;
    f.settings.binaryOutput = form != FormText;
    f.settings.compressOutput = form == FormCompressed;
    f.settings.rawFiles = {"run.mzML"};
    f.reader.files["run.mzML"] = scans;
    ASSERT_TRUE(f.run().files.at(0).converted);
    for (const auto& [kind, expected] : {std::pair{OutMs1, ms1}, std::pair{OutMs2, ms2}}) {
      SCOPED_TRACE(OutputKinds[kind].suffix[form]);
      EXPECT_EQ(scansOfForm(file(form, kind), static_cast<OutputForm>(form)), expected);
    }
    EXPECT_EQ(mgfScans(folders[form].file("run.mgf")), ms2);
  }
  EXPECT_EQ(readFile(folders[FormText].file("run.mgf")), readFile(folders[FormCompressed].file("run.mgf")));
  for (const OutputKind kind : {OutMs1, OutMs2}) {
    EXPECT_TRUE(plainOf(readFile(file(FormCompressed, kind))) == readFile(file(FormBinary, kind)).substr(4))
        << OutputKinds[kind].name;
  }
}

struct Interruption {
  const char* name;
  bool stop;  // else the reader fails at `scan`
  int scan;
  OutputForm form;
};

TEST(PipelinedRun, StopOrReaderErrorWhileABufferIsInFlight) {
  const Interruption cases[] = {
      {"stop after the first full buffer", true, 101, FormText},
      {"stop between buffers", true, 150, FormCompressed},
      {"stop right after the second buffer", true, 200, FormCompressed},
      {"reader error after the first full buffer", false, 101, FormText},
      {"reader error after the second", false, 201, FormCompressed},
  };
  for (const Interruption& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder out;
    RunFixture f(out.path());
    f.settings.outputMs2 = 1;
    f.settings.binaryOutput = c.form != FormText;
    f.settings.compressOutput = c.form == FormCompressed;
    f.settings.rawFiles = {"run.mzML"};
    for (int i = 1; i <= 350; ++i) f.reader.files["run.mzML"].push_back(ms2Scan(i, 500.0, 200));
    if (c.stop) {
      // Where a host's stop lands: while it shows the scan's progress.
      f.status.onFileProgress = [&](int scan) {
        if (scan == c.scan) f.status.requestStop();
      };
    } else {
      f.reader.failFile = "run.mzML";
      f.reader.failScan = c.scan;
    }
    const RunOutcome outcome = f.run();
    const int converted = c.stop ? c.scan : c.scan - 1;
    EXPECT_EQ(f.status.count("message run   Writing MS2 Buffer"), converted / 100);
    EXPECT_TRUE(temporaries(out).empty());
    ASSERT_EQ(outcome.files.size(), 1u);
    if (c.stop) {
      const std::string name = std::string("run") + OutputKinds[OutMs2].suffix[c.form];
      std::vector<int> expected;
      for (int i = 1; i <= converted; ++i) expected.push_back(i);
      EXPECT_EQ(scansOfForm(out.file(name), c.form), expected);
      EXPECT_TRUE(outcome.stopped);
      EXPECT_EQ(outcome.files[0].ledger.written[OutMs2], converted);
      EXPECT_EQ(f.status.count("message run   Writing all buffers"), 1);
    } else {
      EXPECT_TRUE(out.names().empty());
      EXPECT_EQ(f.status.alerts(),
                std::vector<std::string>{"Cannot convert run.mzML: scan " + std::to_string(c.scan) + ": truncated spectrum"});
      EXPECT_FALSE(outcome.files[0].converted);
      EXPECT_EQ(f.status.count("message run   Writing all buffers"), 0);
    }
  }
}

// Files may grow to `bytes` from now on, until the guard ends; writes beyond fail
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    lift();
    std::signal(SIGXFSZ, previousHandler_);
  }
  void limit(rlim_t bytes) {
    rlimit low = saved_;
    low.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &low);
  }
  void lift() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

TEST(PipelinedRun, WriteErrorOnTheSecondThreadEndsTheFileAsBefore) {
  // From scan 150 on the file may grow by 1000 bytes only, so the append of the
  // buffer of scans 101-200 fails on the second thread; the failure is found when
  // the next buffer is handed over (350 scans) or at the end of the loop (250).
  for (const int scanCount : {250, 350}) {
    SCOPED_TRACE(scanCount);
    ScratchFolder out;
    RunFixture f(out.path());
    FileSizeLimit files;
    f.settings.outputMs2 = 1;
    f.settings.rawFiles = {"a.mzML", "b.mzML"};
    for (int i = 1; i <= scanCount; ++i) f.reader.files["a.mzML"].push_back(ms2Scan(i, 500.0, 200));
    f.reader.files["b.mzML"] = {ms2Scan(1), ms2Scan(2)};
    f.reader.onRetentionTime = [&](const std::string& file, int scan) {
      if (file == "a.mzML" && scan == 150) files.limit(std::filesystem::file_size(out.file(temporaries(out).at(0))) + 1000);
      if (file == "b.mzML" && scan == 1) files.lift();
    };
    const RunOutcome outcome = f.run();
    files.lift();
    const std::vector<std::string> alerts = f.status.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].starts_with("Cannot convert a.mzML: Cannot write " + out.path() + "/.a.ms2.quillon-tmp-"))
        << alerts[0];
    EXPECT_TRUE(alerts[0].ends_with(": " + std::string(std::strerror(EFBIG)))) << alerts[0];
    ASSERT_EQ(outcome.files.size(), 2u);
    EXPECT_FALSE(outcome.files[0].converted);
    EXPECT_EQ(outcome.files[0].ledger.written[OutMs2], 0);
    EXPECT_TRUE(outcome.files[1].converted);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(out.names(), std::vector<std::string>{"b.ms2"});
    EXPECT_EQ(textScans(out.file("b.ms2")), (std::vector<int>{1, 2}));
  }
}

// The first buffer fits under the file-size limit, the second, scans 101-200,
// does not and fails on the second thread; the reader then fails at scan 230,
// before any later hand-over. The write failed first and is the file's error,
// in every form.
TEST(PipelinedRun, WriteErrorOnTheSecondThreadOutranksALaterReaderError) {
  for (const OutputForm form : {FormText, FormBinary, FormCompressed}) {
    SCOPED_TRACE(form);
    const auto settingsFor = [&](RunFixture& f, int scans) {
      f.settings.outputMs2 = 1;
      f.settings.binaryOutput = form != FormText;
      f.settings.compressOutput = form == FormCompressed;
      f.settings.rawFiles = {"a.mzML"};
      for (int i = 1; i <= scans; ++i) f.reader.files["a.mzML"].push_back(ms2Scan(i, 500.0, 200));
    };
    ScratchFolder firstBuffer;
    RunFixture whole(firstBuffer.path());
    settingsFor(whole, 100);
    whole.run();
    const auto firstBufferSize = std::filesystem::file_size(firstBuffer.file(std::string("a") + OutputKinds[OutMs2].suffix[form]));

    ScratchFolder out;
    RunFixture f(out.path());
    FileSizeLimit files;
    settingsFor(f, 350);
    f.reader.failFile = "a.mzML";
    f.reader.failScan = 230;
    f.reader.onRetentionTime = [&](const std::string&, int scan) {
      if (scan == 1) files.limit(firstBufferSize + 1000);
    };
    const RunOutcome outcome = f.run();
    files.lift();
    const std::vector<std::string> alerts = f.status.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].starts_with("Cannot convert a.mzML: Cannot write " + out.path() + "/.a.")) << alerts[0];
    EXPECT_TRUE(alerts[0].ends_with(": " + std::string(std::strerror(EFBIG)))) << alerts[0];
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_FALSE(outcome.files[0].converted);
    EXPECT_TRUE(out.names().empty());
  }
}

// A scan above ScanFeed::AlonePeaks is converted and written alone: it is read
// once every record before it is in the files, and whenever a scan after it is
// read, its own record is too, so no such scan is decoded or held beside
// other records in flight.
TEST(PipelinedRun, AScanAboveTheBoundIsReadAndWrittenAlone) {
  for (const OutputForm form : {FormText, FormBinary}) {
    ScratchFolder folder;
    RunFixture f(folder.path());
    f.settings.outputMs1 = f.settings.outputMs2 = 1;
    f.settings.binaryOutput = form != FormText;
    f.settings.rawFiles = {"run.mzML"};
    constexpr int Huge = static_cast<int>(ScanFeed::AlonePeaks) + 1;
    std::vector<Scan> scans;
    std::vector<int> kinds;  // 1 MS1, 2 MS2
    for (int i = 1; i <= 16; ++i) {
      if (i % 4 == 2 || i == 11) {  // 11 follows 10: two huge scans in a row
        PeakArray peaks;
        for (int p = 0; p < Huge; ++p) peaks.push_back({100.0 + p * 0.007, 10.0 + p % 97});
        scans.push_back({1.0, Ms1Line, std::move(peaks), {}, {}});
        kinds.push_back(1);
      } else if (i % 2 == 1) {
        scans.push_back(ms2Scan(1.0, 500.0 + i));
        kinds.push_back(2);
      } else {
        scans.push_back({1.0, Ms1Line, wavy(40, 400.0), {}, {}});
        kinds.push_back(1);
      }
    }
    f.reader.files["run.mzML"] = scans;
    std::vector<std::string> faults;
    f.reader.onPeakList = [&](const std::string&, int scan) {
      // Read once every record before it is written: all up to the scan
      // itself when it is above the bound, else up to the last one that was.
      int lastHuge = 0;
      for (int i = 1; i < scan; ++i) {
        if (scans[static_cast<std::size_t>(i - 1)].peaks.size() > ScanFeed::AlonePeaks) lastHuge = i;
      }
      if (scans[static_cast<std::size_t>(scan - 1)].peaks.size() > ScanFeed::AlonePeaks) lastHuge = scan - 1;
      if (lastHuge == 0) return;
      std::array<std::size_t, 3> expected{};
      for (int i = 1; i <= lastHuge; ++i)
        ++expected[static_cast<std::size_t>(kinds[static_cast<std::size_t>(i - 1)])];
      for (const std::string& name : temporaries(folder)) {
        const std::size_t kind =
            name.find(".ms1") != std::string::npos || name.find(".bms1") != std::string::npos ? 1 : 2;
        const std::size_t written = scansOfForm(folder.file(name), form).size();
        if (written < expected[kind])
          faults.push_back("scan " + std::to_string(scan) + " read with " + std::to_string(written) + " of " +
                           std::to_string(expected[kind]) + " records in " + name);
      }
    };
    const RunOutcome outcome = f.run();
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_EQ(outcome.files[0].end, FileEnd::Converted) << outcome.files[0].error;
    EXPECT_TRUE(faults.empty()) << faults.front();
    const std::string b = form == FormText ? "" : "b";
    EXPECT_EQ(scansOfForm(folder.file("run." + b + "ms1"), form).size() +
                  scansOfForm(folder.file("run." + b + "ms2"), form).size(),
              16u);
  }
}

}  // namespace
}  // namespace quillon::engine_test
