// Every open, write and close of the writer is checked: failures throw OutputError
// naming the file and the cause instead of passing silently.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "spectra/spectrum_file_writer.h"
#include "test_files.h"

namespace quillon {
namespace {

using testing::readFile;
using testing::ScratchFolder;
using testing::writeBytes;

// Builds the load that the tests below share: one header line and four copies of a 40000-peak
// record whose scan numbers, retention time and kind stay at their defaults, so each text block
// opens with a bare S line of zeros.
SpectrumCollection bigCollection() {
  SpectrumCollection c;
  c.addHeaderLine("Extractor\tQuillon\n");
  Spectrum s;
  // The last peak, i = 39999, has m/z 499.99 and intensity 40999; the end-of-file check in the
  // last test depends on these values.
  for (int i = 0; i < 40000; ++i) s.peaks.push_back({100.0 + i * 0.01, 1000.0f + i});
  for (int i = 0; i < 4; ++i) c.addSpectrum(s);  // well over the 1 MiB buffer
  return c;
}

// Both parts of the message are searched for separately, so its wording may change as long as name
// and cause stay in it. An exception of another type is not caught here and fails the calling
// test.
void expectOutputError(const std::function<void()>& action, const std::string& name,
                       const std::string& cause) {
  try {
    action();
    ADD_FAILURE() << "no OutputError for " << name;
  } catch (const OutputError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(name), std::string::npos) << what;
    EXPECT_NE(what.find(cause), std::string::npos) << what;
  }
}

TEST(OutputErrors, FolderThatCannotHoldTheFile) {
  ScratchFolder folder;
  writeBytes(folder.file("plain"), "not a folder");
  const SpectrumCollection c = bigCollection();
  SpectrumFileWriter writer;
  const SpectrumForm text;
  const SpectrumForm binary{false, false, 1};
  const std::string missing = folder.file("no/such/folder/run.ms2");
  // "plain" is a regular file, so a path below it fails for another reason than a path through a
  // folder that does not exist.
  const std::string underFile = folder.file("plain/run.bms1");
  expectOutputError([&] { writer.create(missing, text, c); }, missing,
                    "No such file or directory");
  expectOutputError([&] { writer.create(underFile, binary, c); }, underFile, "Not a directory");
  expectOutputError([&] { writer.append(underFile, binary, c); }, underFile, "Not a directory");
  expectOutputError([&] { writer.append(folder.file("plain/x.ms1"), text, c); }, "plain/x.ms1",
                    "Not a directory");
  EXPECT_EQ(readFile(folder.file("plain")), "not a folder");
}

TEST(OutputErrors, FullDiskOnEveryForm) {
  // /dev/full opens normally and refuses every write, so these cases reach the write and close
  // checks rather than the open check.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const SpectrumCollection c = bigCollection();
  SpectrumCollection small;
  small.addHeaderLine("x\n");
  SpectrumFileWriter writer;
  const SpectrumForm text;
  const char* cause = "No space left on device";
  expectOutputError([&] { writer.create("/dev/full", text, c); }, "/dev/full", cause);
  // One short line stays far below the buffer size, so its failure can surface as late as the
  // final flush, while the big collection overflows the buffer earlier.
  expectOutputError([&] { writer.create("/dev/full", text, small); }, "/dev/full", cause);
  expectOutputError([&] { writer.create("/dev/full", {false, true, 2}, c); }, "/dev/full", cause);
  expectOutputError([&] { writer.create("/dev/full", {false, false, 0}, small); }, "/dev/full", cause);
  expectOutputError([&] { writer.append("/dev/full", text, c); }, "/dev/full", cause);
}

TEST(OutputErrors, WriterStaysUsableAfterAFailure) {
  ScratchFolder folder;
  const SpectrumCollection c = bigCollection();
  SpectrumFileWriter writer;
  EXPECT_THROW(writer.create(folder.file("none/x.ms1"), SpectrumForm(), c), OutputError);
  writer.create(folder.file("x.ms1"), SpectrumForm(), c);
  const std::string text = readFile(folder.file("x.ms1"));
  EXPECT_EQ(text.substr(0, 27), "H\tExtractor\tQuillon\nS\t0\t0\n1");
  EXPECT_TRUE(text.ends_with("\n499.9900 40999\n"));
}

}  // namespace
}  // namespace quillon
