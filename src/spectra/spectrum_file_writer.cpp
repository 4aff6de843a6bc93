// Format dispatch: which form a FileFormat or an existing file asks for.
#include "spectra/spectrum_file_writer.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/kinds.h"
#include "spectra/spectrum_forms.h"

namespace quillon {
namespace {

struct SuffixFormat {
  std::string_view suffix;
  FileFormat format;
};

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

bool isTextFormat(FileFormat f) {
  return f == FileFormat::MS1 || f == FileFormat::MS2 || f == FileFormat::ZS || f == FileFormat::UZS;
}

}  // namespace

FileFormat detectFileFormat(const std::string& name, MessageSink& messages) {
  const std::string_view view(name);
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
  if (!complete) return FileFormat::UNKNOWN;
  std::int32_t code;
  std::memcpy(&code, word, sizeof code);  // little-endian host, as the binary forms
  return formatFromCode(code);
}

void SpectrumFileWriter::writeFile(const std::string& name, FileFormat format, const SpectrumCollection& c) {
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
  for (const BinaryForm& form : BinaryForms) {
    if (form.format != format) continue;
    compressPeaks_ = form.compressed;
    fileTypeCode_ = form.code;
    create(name, {false, form.compressed, form.code}, c);
    return;
  }
  if (isTextFormat(format)) {
    compressPeaks_ = false;
    create(name, {true, false, fileTypeCode_}, c);
  } else if (format == FileFormat::MZXML || format == FileFormat::MZDATA) {
    messages_->message("Cannot write mzXML or mzData formats. Nothing written.");
  } else {
    messages_->message("Unknown file format. Nothing written.");
  }
}

void SpectrumFileWriter::appendFile(const std::string& name, const SpectrumCollection& c) {
  if (name.empty()) return;
  const FileFormat format = detectFileFormat(name, *messages_);
  const bool text = isTextFormat(format);
  const bool compressed = format == FileFormat::CMS1 || format == FileFormat::CMS2;
  if (!text && !compressed && format != FileFormat::BMS1 && format != FileFormat::BMS2) {
    messages_->message("Cannot append file: unknown or unsupported file type.");
    return;
  }
  append(name, {text, compressed, 0}, c);
}

void SpectrumFileWriter::writeHeaderAndSpectra(const std::string& name, bool isText,
                                               const SpectrumCollection& c) {
  create(name, {isText, compressPeaks_, fileTypeCode_}, c);
}

void SpectrumFileWriter::appendSpectra(const std::string& name, bool isText, const SpectrumCollection& c) {
  append(name, {isText, compressPeaks_, fileTypeCode_}, c);
}

void SpectrumFileWriter::create(const OutputTarget& target, const SpectrumForm& form, const SpectrumCollection& c) {
  if (target.name.empty()) return;
  OutputFile out(target, OutputFile::Mode::Create, buffer_);
  if (form.text) {
    writeTextHeader(out, c.headerLines());
  } else {
    writeBinaryPrefix(out, form.firstWord, c.headerLines());
  }
  writeRecords(out, form, c.spectra(), peakScratch_);
  out.close();
}

void SpectrumFileWriter::append(const OutputTarget& target, const SpectrumForm& form, const SpectrumCollection& c) {
  if (target.name.empty()) return;
  OutputFile out(target, OutputFile::Mode::Append, buffer_);
  writeRecords(out, form, c.spectra(), peakScratch_);
  out.close();
}

void SpectrumFileWriter::encodeRecords(const SpectrumForm& form, std::span<const Spectrum> records,
                                       std::vector<char>& bytes, PeakScratch& scratch) const {
  OutputFile out(bytes);
  writeRecords(out, form, records, scratch);
  out.close();
}

void SpectrumFileWriter::writeRecords(OutputFile& out, const SpectrumForm& form, std::span<const Spectrum> records,
                                      PeakScratch& scratch) const {
  for (const Spectrum& s : records) {
    writeSpectrumHeader(out, form.text, s, precursorDecimals_);
    if (form.text) {
      writeTextPeaks(out, s, mzPrecision_, intensityPrecision_);
    } else if (form.compressed) {
      writeCompressedPeaks(out, s, scratch);
    } else {
      writeBinaryPeaks(out, s);
    }
  }
}

}  // namespace quillon
