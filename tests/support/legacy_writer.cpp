// Format dispatch: which form a FileFormat or an existing file asks for.
#include "legacy_writer.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/kinds.h"

namespace quillon {
namespace {

struct SuffixFormat {
  std::string_view suffix;
  FileFormat format;
};

// These suffixes come from the shared OutputKinds table, so a change there also changes which
// names are recognised here.
constexpr std::string_view text(OutputKind kind) { return OutputKinds[kind].suffix[FormText]; }
constexpr std::string_view capitals(OutputKind kind) { return OutputKinds[kind].capitals; }

// Tried in this order; the first suffix that ends the name decides.
constexpr SuffixFormat NamedFormats[] = {
    {text(OutMs1), FileFormat::MS1},     {capitals(OutMs1), FileFormat::MS1},
    {text(OutMs2), FileFormat::MS2},     {capitals(OutMs2), FileFormat::MS2},
    {text(OutZs), FileFormat::ZS},       {capitals(OutZs), FileFormat::ZS},
    {text(OutUzs), FileFormat::UZS},     {capitals(OutUzs), FileFormat::UZS},
    {text(OutMsmat), FileFormat::MSMAT}, {capitals(OutMsmat), FileFormat::MSMAT},
    {".mzXML", FileFormat::MZXML},     {".mzxml", FileFormat::MZXML},
    {".MZXML", FileFormat::MZXML},     {".mzData", FileFormat::MZDATA},   {".mzdata", FileFormat::MZDATA},
    {".MZDATA", FileFormat::MZDATA},   {".sqlite3", FileFormat::SQLITE3}, {".SQlite3", FileFormat::SQLITE3},
    {".SQLite3", FileFormat::SQLITE3}, {".psm", FileFormat::PSM},         {".PSM", FileFormat::PSM},
};

// Maps the first word of a binary file to its format. The codes do not follow the enum's order (3
// is BMS2, whose enum value is 1), so a cast cannot replace the switch. They must agree with
// BinaryForms in writeFile, or appendFile would misjudge files written there.
FileFormat formatFromCode(std::int32_t code) {
  switch (code) {
    case 1:
      return FileFormat::BMS1;
    case 2:
      return FileFormat::CMS1;
    case 3:
      return FileFormat::BMS2;
    case 4:
      return FileFormat::CMS2;
    default:
      return FileFormat::UNKNOWN;
  }
}

// MSMAT is left out although its suffix is in the table above, so writeFile and appendFile both
// turn it down with a message.
bool isTextFormat(FileFormat f) {
  return f == FileFormat::MS1 || f == FileFormat::MS2 || f == FileFormat::ZS || f == FileFormat::UZS;
}

}  // namespace

FileFormat detectFileFormat(const std::string& name, MessageSink& messages) {
  const std::string_view view(name);
  // A matching name settles the format without opening the file, so the file need not exist and
  // its content is not consulted.
  for (const SuffixFormat& named : NamedFormats) {
    if (view.ends_with(named.suffix)) return named.format;
  }
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) {
    messages.message("Error! Cannot open file to check file format.");
    return FileFormat::UNKNOWN;
  }
  unsigned char word[4];
  const bool complete = std::fread(word, 1, sizeof word, file) == sizeof word;
  std::fclose(file);
  // A file shorter than four bytes, such as an empty one, is UNKNOWN without a message; it is
  // already closed at this point.
  if (!complete) return FileFormat::UNKNOWN;
  std::int32_t code;
  std::memcpy(&code, word, sizeof code);  // little-endian host, as the binary forms
  // The bytes 03 00 00 00 read as 3 and give BMS2.
  return formatFromCode(code);
}

SpectrumForm LegacyWriter::form(bool text, bool compressed, std::int32_t firstWord) const {
  // The values are matched to SpectrumForm's members by position, so reordering those members
  // would silently swap precisions or flags.
  return {text, compressed, firstWord, mzPrecision_, intensityPrecision_, precursorDecimals_};
}

void LegacyWriter::writeFile(const std::string& name, FileFormat format, const SpectrumCollection& c) {
  if (name.empty()) return;
  struct BinaryForm {
    FileFormat format;
    bool compressed;
    std::int32_t code;
  };
  static constexpr BinaryForm BinaryForms[] = {{FileFormat::BMS1, false, 1},
                                               {FileFormat::BMS2, false, 3},
                                               {FileFormat::CMS1, true, 2},
                                               {FileFormat::CMS2, true, 4}};
  for (const BinaryForm& binary : BinaryForms) {
    if (binary.format != format) continue;
    // Flag and code are stored before the file is created, so they stay changed even if create
    // throws.
    compressPeaks_ = binary.compressed;
    fileTypeCode_ = binary.code;
    writer_.create(name, form(false, binary.compressed, binary.code), c);
    return;
  }
  if (isTextFormat(format)) {
    // Text output switches compression off but keeps the last code: after a BMS2 file and then an
    // MS1 file, the flag is false and the code still 3.
    compressPeaks_ = false;
    writer_.create(name, form(true, false, fileTypeCode_), c);
  } else if (format == FileFormat::MZXML || format == FileFormat::MZDATA) {
    messages_->message("Cannot write mzXML or mzData formats. Nothing written.");
  } else {
    messages_->message("Unknown file format. Nothing written.");
  }
}

// A missing file with a binary name yields two messages, one from the detection and one from here,
// and no exception. A missing file with a text suffix passes the detection and goes on to the
// writer.
void LegacyWriter::appendFile(const std::string& name, const SpectrumCollection& c) {
  if (name.empty()) return;
  const FileFormat format = detectFileFormat(name, *messages_);
  const bool text = isTextFormat(format);
  const bool compressed = format == FileFormat::CMS1 || format == FileFormat::CMS2;
  if (!text && !compressed && format != FileFormat::BMS1 && format != FileFormat::BMS2) {
    messages_->message("Cannot append file: unknown or unsupported file type.");
    return;
  }
  writer_.append(name, form(text, compressed, 0), c);
}

void LegacyWriter::writeHeaderAndSpectra(const std::string& name, bool isText, const SpectrumCollection& c) {
  writer_.create(name, form(isText, compressPeaks_, fileTypeCode_), c);
}

void LegacyWriter::appendSpectra(const std::string& name, bool isText, const SpectrumCollection& c) {
  // Nothing is read from the file here, so isText and the stored flag have to match how it was
  // created. After writeFile made a CMS1 file the flag is true; a text file written in between
  // clears it.
  writer_.append(name, form(isText, compressPeaks_, fileTypeCode_), c);
}

}  // namespace quillon
