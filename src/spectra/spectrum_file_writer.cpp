// A file's header, then its records in the file's form.
#include "spectra/spectrum_file_writer.h"

#include "spectra/spectrum_forms.h"

namespace quillon {

// The MGF writer produces a whole record in one call; the other forms need the spectrum header
// first and then the peaks. Only compressed peaks use the scratch.
void SpectrumFileWriter::writeRecords(OutputFile& out, const SpectrumForm& form,
                                      std::span<const Spectrum> records, PeakScratch& scratch) {
  for (const Spectrum& s : records) {
    if (form.mgf) {
      writeMgfRecord(out, form, s);
      continue;
    }
    writeSpectrumHeader(out, form.text, s, form.precursorDecimals);
    if (form.text) {
      writeTextPeaks(out, s, form.mzDecimals, form.intensityDecimals);
    } else if (form.compressed) {
      writeCompressedPeaks(out, s, scratch);
    } else {
      writeBinaryPeaks(out, s);
    }
  }
}

// Swapping with an empty vector gives the storage back, which clear() would not. The contents go
// too, so call this only once they are used. At a limit of 150,000, a capacity of 150,000 stays
// and 150,001 is freed.
void PeakScratch::trim(std::size_t peaks) {
  if (mz.capacity() > peaks) std::vector<double>().swap(mz);
  if (intensity.capacity() > peaks) std::vector<float>().swap(intensity);
}

void SpectrumFileWriter::create(const OutputTarget& target, const SpectrumForm& form, const SpectrumCollection& c) {
  // An empty name means no output, even if the target carries an open handle.
  if (target.name.empty()) return;
  OutputFile out(target, OutputFile::Mode::Create, buffer_);
  if (form.mgf) {
  } else if (form.text) {
    writeTextHeader(out, c.headerLines());
  } else {
    writeBinaryPrefix(out, form.firstWord, c.headerLines());
  }
  writeRecords(out, form, c.spectra(), peakScratch_);
  out.close();
}

void SpectrumFileWriter::append(const OutputTarget& target, const SpectrumForm& form, const SpectrumCollection& c) {
  if (target.name.empty()) return;
  // Only records are added; the header is written by create() alone.
  OutputFile out(target, OutputFile::Mode::Append, buffer_);
  writeRecords(out, form, c.spectra(), peakScratch_);
  out.close();
}

void SpectrumFileWriter::encodeRecords(const SpectrumForm& form, std::span<const Spectrum> records,
                                       std::vector<char>& bytes, PeakScratch& scratch) {
  OutputFile out(bytes);
  writeRecords(out, form, records, scratch);
  // Cuts off the spare room that growing left at the end of `bytes`.
  out.close();
}

}  // namespace quillon
