// The mzML document with the input's SHA-1 known only while its spectra are
// written: the same bytes as with the SHA-1 known from the start, wherever it
// comes (before the first spectrum, past what the writer still holds, only at
// the end), and the hashing's error raised by the writer.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "msmat_test_support.h"
#include "mzml/mzml_writer.h"
#include "mzml_test_support.h"
#include "spectra/spectrum_file_writer.h"

namespace quillon {
namespace {

constexpr int Spectra = 60;
const std::string Sha1 = "0123456789abcdef0123456789abcdef01234567";

// MS1 and MS2 in turn, each of 2000 peaks: the document outgrows the writer's buffer.
void addSpectra(mzml_test::Spectra& spectra, int from, int to) {
  for (int i = from; i < to; ++i) {
    ScanDetails d;
    d.nativeId = "controllerType=0 controllerNumber=1 scan=" + std::to_string(i + 1);
    d.msLevel = i % 2 == 0 ? 1 : 2;
    d.retentionMinutes = 0.01 * i;
    if (d.msLevel == 2) d.precursors.push_back(PrecursorDetails{});
    PeakArray peaks;
    for (int p = 0; p < 2000; ++p) peaks.push_back({100.0 + p * 0.37 + i, 1000.0 + (p * 31 + i) % 977});
    spectra.add(d, peaks);
  }
}

MzmlRun runOf() {
  MzmlRun run;
  run.id = "run";
  run.sourcePath = "/data/run.raw";
  run.spectrumCount = Spectra;
  return run;
}

std::string known(const msmat_test::ScratchDir& dir) {
  const std::string name = (dir.path() / "known.mzML").string();
  MzmlWriter writer(OutputTarget(name), MzmlOptions{});
  mzml_test::Spectra spectra(writer);
  MzmlRun run = runOf();
  run.sourceSha1 = Sha1;
  writer.begin(run);
  addSpectra(spectra, 0, Spectra);
  writer.finish();
  return msmat_test::readFile(name);
}

TEST(MzmlWriter, AnInputSha1KnownLaterGivesTheSameDocument) {
  msmat_test::ScratchDir dir("mzml_writer_later");
  const std::string expected = known(dir);
  ASSERT_NE(expected.find("value=\"" + Sha1 + "\""), std::string::npos);
  // When the SHA-1 comes: before begin(), after some spectra (past the
  // writer's buffer), or only while finish() waits for it.
  for (const int after : {-1, 0, 1, 45, Spectra}) {
    SCOPED_TRACE("after " + std::to_string(after) + " spectra");
    const std::string name = (dir.path() / ("later" + std::to_string(after) + ".mzML")).string();
    std::promise<std::string> sha1;
    MzmlRun run = runOf();
    run.pendingSourceSha1 = sha1.get_future().share();
    if (after < 0) sha1.set_value(Sha1);
    MzmlWriter writer(OutputTarget(name), MzmlOptions{});
    mzml_test::Spectra spectra(writer);
    writer.begin(run);
    addSpectra(spectra, 0, std::max(after, 0));
    if (after >= 0 && after < Spectra) sha1.set_value(Sha1);
    addSpectra(spectra, std::max(after, 0), Spectra);
    std::thread late;
    if (after == Spectra) {
      late = std::thread([&sha1] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sha1.set_value(Sha1);
      });
    }
    writer.finish();
    if (late.joinable()) late.join();
    EXPECT_TRUE(msmat_test::readFile(name) == expected);
  }
}

TEST(MzmlWriter, TheInputHashingsErrorIsTheWritersError) {
  msmat_test::ScratchDir dir("mzml_writer_error");
  std::promise<std::string> sha1;
  MzmlRun run = runOf();
  run.pendingSourceSha1 = sha1.get_future().share();
  MzmlWriter writer(OutputTarget((dir.path() / "run.mzML").string()), MzmlOptions{});
  mzml_test::Spectra spectra(writer);
  writer.begin(run);
  addSpectra(spectra, 0, 3);
  sha1.set_exception(std::make_exception_ptr(OutputError("cannot read /data/run.raw for its SHA-1: Input/output error")));
  try {
    addSpectra(spectra, 3, Spectra);
    writer.finish();
    ADD_FAILURE() << "no error raised";
  } catch (const OutputError& e) {
    EXPECT_STREQ(e.what(), "cannot read /data/run.raw for its SHA-1: Input/output error");
  }
}

}  // namespace
}  // namespace quillon
