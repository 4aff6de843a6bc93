// The legacy dispatch: writeFile and appendFile, detection by name and by first
// word, the writer-held compression flag and file-type code, and their messages.
#include <gtest/gtest.h>

#include <filesystem>

#include "legacy_writer.h"
#include "test_files.h"

namespace quillon {
namespace {

using testing::capturedStdout;
using testing::fullRecord;
using testing::readAt;
using testing::readFile;
using testing::ScratchFolder;
using testing::twoHeaderLines;
using testing::TwoHeaderLinesText;
using testing::twoShortRecords;
using testing::TwoShortRecordsText;
using testing::writeBytes;

// The code's four bytes in the machine's own order, with more bytes after them so that the file
// does not end at the first word.
std::string word(std::int32_t code) { return std::string(reinterpret_cast<const char*>(&code), 4) + "rest"; }

// None of these files exists: a listed suffix settles the format from the name alone, even when
// nothing stands before the dot.
TEST(DetectFileFormat, ByNameSuffix) {
  const std::pair<const char*, FileFormat> names[] = {
      {"run.ms1", FileFormat::MS1},       {"run.MS1", FileFormat::MS1},
      {"a/b.ms2", FileFormat::MS2},       {"run.MS2", FileFormat::MS2},
      {"run.zs", FileFormat::ZS},         {"run.ZS", FileFormat::ZS},
      {"run.uzs", FileFormat::UZS},       {"run.UZS", FileFormat::UZS},
      {"m.msmat", FileFormat::MSMAT},     {"m.MSMAT", FileFormat::MSMAT},
      {"d.mzXML", FileFormat::MZXML},     {"data.mzxml", FileFormat::MZXML},
      {"d.MZXML", FileFormat::MZXML},     {"d.mzData", FileFormat::MZDATA},
      {"d.mzdata", FileFormat::MZDATA},   {"d.MZDATA", FileFormat::MZDATA},
      {"s.sqlite3", FileFormat::SQLITE3}, {"s.SQlite3", FileFormat::SQLITE3},
      {"s.SQLite3", FileFormat::SQLITE3}, {"p.psm", FileFormat::PSM},
      {"p.PSM", FileFormat::PSM},         {".ms1", FileFormat::MS1},
  };
  for (const auto& [name, format] : names) EXPECT_EQ(detectFileFormat(name), format) << name;
}

// "run.Ms1" is the useful name here. The suffix match accepts .ms1 and .MS1 but not this mixed
// case, so detection goes on to the first word, where 1 to 4 are known and 0 and 5 are not.
TEST(DetectFileFormat, ByFirstWordWhateverTheName) {
  ScratchFolder folder;
  const std::pair<std::int32_t, FileFormat> codes[] = {{1, FileFormat::BMS1},    {2, FileFormat::CMS1},
                                                       {3, FileFormat::BMS2},    {4, FileFormat::CMS2},
                                                       {0, FileFormat::UNKNOWN}, {5, FileFormat::UNKNOWN}};
  for (const auto& [code, format] : codes) {
    writeBytes(folder.file("run.Ms1"), word(code));
    EXPECT_EQ(detectFileFormat(folder.file("run.Ms1")), format) << code;
  }
  // A binary suffix carries no weight: the name says cms1, the word 1 says BMS1, and the word
  // wins.
  writeBytes(folder.file("run.cms1"), word(1));
  EXPECT_EQ(detectFileFormat(folder.file("run.cms1")), FileFormat::BMS1);
  // The length is given because the literal holds zero bytes and would otherwise end after the
  // first. Three bytes cannot fill the 32-bit word, so the result is UNKNOWN although they begin
  // like code 1.
  writeBytes(folder.file("short.bin"), std::string("\x01\x00\x00", 3));
  EXPECT_EQ(detectFileFormat(folder.file("short.bin")), FileFormat::UNKNOWN);
  MessageLog said;
  EXPECT_EQ(detectFileFormat(folder.file("missing.bin"), said), FileFormat::UNKNOWN);
  EXPECT_EQ(said.text(), "Error! Cannot open file to check file format.\n");
}

TEST(WriteFile, FormatsItCannotWriteLeaveNoFile) {
  ScratchFolder folder;
  SpectrumCollection c;
  c.addHeaderLine("x\n");
  // The last row is a value with no enumerator, which must be refused in the same way as UNKNOWN.
  const std::pair<FileFormat, const char*> refused[] = {
      {FileFormat::MZXML, "Cannot write mzXML or mzData formats. Nothing written.\n"},
      {FileFormat::MZDATA, "Cannot write mzXML or mzData formats. Nothing written.\n"},
      {FileFormat::MSMAT, "Unknown file format. Nothing written.\n"},
      {FileFormat::SQLITE3, "Unknown file format. Nothing written.\n"},
      {FileFormat::PSM, "Unknown file format. Nothing written.\n"},
      {FileFormat::UNKNOWN, "Unknown file format. Nothing written.\n"},
      {static_cast<FileFormat>(99), "Unknown file format. Nothing written.\n"},
  };
  MessageLog said;
  LegacyWriter writer(said);
  for (const auto& [format, message] : refused) {
    // The name stays the same through the loop, so the message follows the format argument and not
    // the suffix.
    writer.writeFile(folder.file("data.mzxml"), format, c);
    EXPECT_EQ(said.take(), message);
    EXPECT_FALSE(std::filesystem::exists(folder.file("data.mzxml")));
  }
  // A refused write must not touch the writer's state: code and compression are still what a new
  // writer has.
  EXPECT_EQ(writer.fileTypeCode(), 0);
  EXPECT_FALSE(writer.compressPeaks());
}

// A text write turns compression off but leaves the code of the last binary write, so after CMS2
// and then MS2 the writer holds false and 4.
TEST(WriteFile, SetsCompressionAndCodeForBinaryAndKeepsCodeForText) {
  ScratchFolder folder;
  SpectrumCollection c;
  LegacyWriter writer;
  writer.writeFile(folder.file("a"), FileFormat::CMS2, c);
  EXPECT_TRUE(writer.compressPeaks());
  EXPECT_EQ(writer.fileTypeCode(), 4);
  writer.writeFile(folder.file("a.ms2"), FileFormat::MS2, c);
  EXPECT_FALSE(writer.compressPeaks());
  EXPECT_EQ(writer.fileTypeCode(), 4);
  // BMS1 would set the code to 1, so the 4 checked next shows that an empty name returns before
  // any state changes.
  writer.writeFile("", FileFormat::BMS1, c);  // no name: nothing at all
  EXPECT_EQ(writer.fileTypeCode(), 4);
}

// The two files hold first words 4 and 1. Before each append the writer is set to the opposite
// compression, so the record sizes show which of the two was followed.
TEST(AppendFile, EncodingFollowsTheFirstWordNotTheWriter) {
  ScratchFolder folder;
  SpectrumCollection empty;
  SpectrumCollection batch;
  batch.addSpectrum(Spectrum());
  LegacyWriter writer;
  // ".any" is not a known suffix, so the append below has to read the word 4 written here.
  writer.writeFile(folder.file("c.any"), FileFormat::CMS2, empty);
  writer.writeFile(folder.file("b.cms1"), FileFormat::BMS1, empty);
  writer.setCompression(false);
  writer.setFileTypeCode(7);
  writer.appendFile(folder.file("c.any"), batch);
  // An empty record takes 92 bytes compressed and 68 plain, so the size alone tells the encoding,
  // here compressed although the writer says false.
  EXPECT_EQ(readFile(folder.file("c.any")).size(), 2056u + 92);
  writer.setCompression(true);
  writer.appendFile(folder.file("b.cms1"), batch);
  EXPECT_EQ(readFile(folder.file("b.cms1")).size(), 2056u + 68);
  // Append uses the file's encoding for that call only; the writer keeps the compression and code
  // set by the caller.
  EXPECT_TRUE(writer.compressPeaks());
  EXPECT_EQ(writer.fileTypeCode(), 7);
}

TEST(AppendFile, RefusesOtherKindsAndLeavesThemUnchanged) {
  ScratchFolder folder;
  SpectrumCollection batch;
  batch.addSpectrum(Spectrum());
  MessageLog said;
  LegacyWriter writer(said);
  // .ms3 is not a known suffix, so the first four characters are read as the word, which is none
  // of 1 to 4.
  writeBytes(folder.file("x.ms3"), "H\tCreationDate\t8-11-2009\n");
  writer.appendFile(folder.file("x.ms3"), batch);
  EXPECT_EQ(said.take(), "Cannot append file: unknown or unsupported file type.\n");
  EXPECT_EQ(readFile(folder.file("x.ms3")), "H\tCreationDate\t8-11-2009\n");
  writer.appendFile(folder.file("missing.bms2"), batch);
  // Both messages are expected, in this order: detection reports that it cannot open the file,
  // then append refuses the UNKNOWN it gets back.
  EXPECT_EQ(said.take(),
            "Error! Cannot open file to check file format.\n"
            "Cannot append file: unknown or unsupported file type.\n");
  // Detection must open the file for reading only; opening it for append would leave an empty file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing.bms2")));
  // This file is missing too, but its suffix settles the format without opening it, so only the
  // refusal is reported.
  writer.appendFile(folder.file("m.msmat"), batch);
  EXPECT_EQ(said.take(), "Cannot append file: unknown or unsupported file type.\n");
}

// The suffix is enough to choose the text form, so a missing file is no error here. The batch's
// header line is left out because append writes records only, and a record without charge states
// or peaks is a single S line.
TEST(AppendFile, MissingTextFileIsCreatedWithoutHeader) {
  ScratchFolder folder;
  SpectrumCollection batch;
  batch.addHeaderLine("never written\n");
  Spectrum s;
  s.firstScan = 3;
  s.lastScan = 3;
  batch.addSpectrum(s);
  LegacyWriter writer;
  writer.appendFile(folder.file("new.UZS"), batch);
  EXPECT_EQ(readFile(folder.file("new.UZS")), "S\t3\t3\n");
}

TEST(WriteHeaderAndSpectra, ZsUzsAndSrmFilesCarryTheCodeTheCallerSets) {
  ScratchFolder folder;
  SpectrumCollection c;
  c.addSpectrum(fullRecord());
  LegacyWriter writer;
  // Neither the name nor an argument gives the binary kind here, so compression and code must be
  // set before the write. The false passed below selects binary over text.
  writer.setCompression(true);
  writer.setFileTypeCode(2);
  writer.writeHeaderAndSpectra(folder.file("run.czs"), false, c);
  EXPECT_EQ(detectFileFormat(folder.file("run.czs")), FileFormat::CMS1);
  writer.setCompression(false);
  writer.setFileTypeCode(3);
  // Code and compression stay as set across both calls, so the appended record has the same plain
  // 128-byte layout as the first.
  writer.writeHeaderAndSpectra(folder.file("run.bsrm"), false, c);
  writer.appendSpectra(folder.file("run.bsrm"), false, c);
  const std::string bytes = readFile(folder.file("run.bsrm"));
  EXPECT_EQ(readAt<std::int32_t>(bytes, 0), 3);
  EXPECT_EQ(bytes.size(), 2056u + 2 * 128);
}

TEST(AppendFile, TextBlocksFollowTheHeaderLinesOfACreatedFile) {
  ScratchFolder folder;
  LegacyWriter writer;
  writer.writeFile(folder.file("run.MS1"), FileFormat::MS1, twoHeaderLines());
  EXPECT_EQ(readFile(folder.file("run.MS1")), TwoHeaderLinesText);
  const SpectrumCollection batch = twoShortRecords();
  // Two routes to the same bytes: appendFile finds the text form from the suffix, while
  // appendSpectra is told it by the true argument.
  writer.appendFile(folder.file("run.MS1"), batch);
  writer.appendSpectra(folder.file("run.MS1"), true, batch);
  EXPECT_EQ(readFile(folder.file("run.MS1")),
            std::string(TwoHeaderLinesText) + TwoShortRecordsText + TwoShortRecordsText);
}

// The precisions set on the writer reach every form it writes.
TEST(WriteFile, PrecisionsSetOnTheWriterApply) {
  ScratchFolder folder;
  Spectrum s;
  s.scanKind = ScanKind::Ms2;
  s.precursorMz = 722.33491;
  s.chargeStates.push_back({2, 1443.66234});
  s.peaks.push_back({445.120483, 1234.56f});
  SpectrumCollection c;
  c.addSpectrum(s);
  LegacyWriter writer;
  // The settings must not stand in for each other: the S line keeps the precursor's five decimals
  // while the peak's m/z of 445.120483 comes out as 445.12.
  writer.setMzPrecision(2);
  writer.setIntensityPrecision(3);
  writer.setPrecursorDecimals(5);
  writer.writeFile(folder.file("x.ms2"), FileFormat::MS2, c);
  EXPECT_EQ(readFile(folder.file("x.ms2")), "S\t0\t0\t722.33491\nZ\t2\t1443.66234\n445.12 1234.56\n");
}

// Unless the host gives its own sink, the messages reach standard output as specified.
TEST(MessageSink, DefaultIsStandardOutputOneLineEach) {
  ScratchFolder folder;
  LegacyWriter writer;
  // The writer is built without a sink, so its messages go to the default one.
  EXPECT_EQ(capturedStdout([&] { writer.writeFile(folder.file("x"), FileFormat::UNKNOWN, SpectrumCollection()); }),
            "Unknown file format. Nothing written.\n");
  // The text is passed without a line end; the sink adds it.
  EXPECT_EQ(capturedStdout([&] { standardOutputSink().message("allocated matrix:2,4"); }),
            "allocated matrix:2,4\n");
}

}  // namespace
}  // namespace quillon
