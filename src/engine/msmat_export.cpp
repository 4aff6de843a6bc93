#include "engine/msmat_export.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "matrix/bin_size.h"
#include "matrix/ms1_matrix_builder.h"
#include "spectra/number_format.h"
#include "spectra/output_file.h"
#include "spectra/spectrum.h"
#include "spectra/spectrum_file_writer.h"

namespace quillon {

namespace {

constexpr long RowsPerBlock = 100;
// The header gives the byte count of the m/z axis as a 32-bit decimal.
constexpr std::int64_t MaxBins = std::numeric_limits<std::int32_t>::max() / 4;

// The MS1 scans of the retention-time window, in scan order.
struct Survey {
  std::vector<float> retentionTimes;
  std::vector<std::int32_t> scans;
};

void show(RunStatus& status, const std::string& text) { status.showMessage(text); }

MsmatResult noFile(MsmatEnd end, double binSize, std::string error = {}) {
  return {end, -1, std::move(error), binSize};
}

// Applies the bin-size text over the bin size in force and shows what it decided.
BinSizeOutcome applyBinSizeText(const ConversionSettings& settings, double binSize, RunStatus& status) {
  BinSizeOutcome outcome = applyBinSize(settings.binSizeText, binSize);
  if (!outcome.ok) status.showMessage(outcome.message);
  if (!outcome.binSizeField.empty()) status.showBinSize(outcome.binSizeField);
  if (outcome.ok) status.showMessage(outcome.message);
  return outcome;
}

// Collects the MS1 scans of the window; false when a stop request came first.
bool surveyScans(const ConversionSettings& settings, RawFileReader& reader, const RunStatus& status,
                 Survey& survey) {
  const ScanFilterSettings filters = settings.scanFilters();
  const int lastScan = reader.scanCount();
  for (int s = reader.nextScan(0); s <= lastScan; s = reader.nextScan(s)) {
    if (status.stopRequested()) return false;
    // Each scan by its own time: one far out of order must not end the survey.
    const double rt = reader.retentionTime(s);
    if (rt < settings.rtMin || rt >= settings.rtMax) continue;
    if (classifyScan(reader, s, filters).kind == ScanKind::Ms1) {
      survey.retentionTimes.push_back(static_cast<float>(rt));
      survey.scans.push_back(s);
    }
  }
  return true;
}

void putRow(OutputFile& file, std::vector<float>& row) {
  if constexpr (std::endian::native == std::endian::big) {
    for (float& v : row) v = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(v)));
  }
  file.put(reinterpret_cast<const char*>(row.data()), row.size() * sizeof(float));
}

// Bins every surveyed scan into a row and appends it; false when a stop request
// came first. Rows go out through the file's buffer as they are made, so memory
// holds one row whatever the block size; the block message keeps its rhythm.
bool writeRows(RawFileReader& reader, RunStatus& status, const std::string& baseName, const Survey& survey, const ms1_matrix_builder& builder,
               OutputFile& file) {
  const auto total = static_cast<long>(survey.scans.size());
  Spectrum spectrum;
  PeakArray peaks;
  std::vector<float> row(static_cast<std::size_t>(builder.bin_count()));
  for (long i = 0; i < total; ++i) {
    if (status.stopRequested()) return false;
    status.showMatrixProgress(static_cast<int>(i), static_cast<int>(total), baseName);
    reader.peakList(survey.scans[static_cast<std::size_t>(i)], peaks);
    spectrum.reset();
    for (const PeakPoint& p : peaks) spectrum.peaks.push_back({p.mz, static_cast<float>(p.intensity)});
    builder.bin_spectrum(spectrum, std::span<float>(row));
    if (i > 0 && i % RowsPerBlock == 0) show(status, baseName + "   Writing MSMAT Buffer");
    putRow(file, row);
  }
  return true;
}

// Closes and deletes an incomplete MSMAT file.
void discard(std::unique_ptr<OutputFile>& file, const std::string& fileName) {
  file.reset();
  if (std::remove(fileName.c_str()) != 0 && errno != ENOENT) {
    throw OutputError("could not delete file!! " + fileName + ": " + std::strerror(errno));
  }
}

std::string fixed5(double v) { return fixedText(v, 5); }

}  // namespace

MsmatResult exportMsmat(const ConversionSettings& settings, double binSize, RawFileReader& reader,
                        RunStatus& status, const std::string& baseName, const std::string& fileName) {
  const BinSizeOutcome applied = applyBinSizeText(settings, binSize, status);
  binSize = applied.binSize;
  if (!applied.ok) return noFile(MsmatEnd::Failed, binSize, applied.message);
  const std::int64_t bins = ms1_matrix_builder::bin_count(binSize, settings.mzMin, settings.mzMax);
  if (bins > MaxBins) {
    const std::string why = baseName + "   No MSMAT file: " + std::to_string(bins) + " m/z bins are more than " +
                            std::to_string(MaxBins) + ", the most a file can hold";
    show(status, why);
    return noFile(MsmatEnd::Failed, binSize, why);
  }
  if (bins == 0) {
    show(status, baseName + "   No MSMAT file: no m/z bin of " + fixed5(binSize) + " fits between " +
                     fixed5(settings.mzMin) + " and " + fixed5(settings.mzMax));
    return noFile(MsmatEnd::Completed, binSize);
  }

  show(status, "Parsing RAW file for scan info");
  Survey survey;
  if (!surveyScans(settings, reader, status, survey)) return noFile(MsmatEnd::StoppedInSurvey, binSize);
  if (survey.scans.empty()) {
    show(status, baseName + "   No MSMAT file: no MS1 scan in the retention time window");
    return noFile(MsmatEnd::Completed, binSize);
  }

  // Created only now, when there is a matrix to write: an empty or refused matrix
  // leaves no file behind.
  std::vector<char> buffer;
  auto file = std::make_unique<OutputFile>(fileName, OutputFile::Mode::Create, buffer);
  const ms1_matrix_builder builder(binSize, survey.retentionTimes, settings.mzMin, settings.mzMax,
                                   status.messages());
  show(status, "Writing MSMAT Header");
  const std::string header = builder.writer().header();
  file->put(header.data(), header.size());
  if (!writeRows(reader, status, baseName, survey, builder, *file)) {
    discard(file, fileName);
    return noFile(MsmatEnd::StoppedInRows, binSize);
  }
  file->close();
  return {MsmatEnd::Completed, static_cast<long>(survey.scans.size()), {}, binSize};
}

}  // namespace quillon
