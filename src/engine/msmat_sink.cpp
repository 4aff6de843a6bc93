#include "engine/msmat_sink.h"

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

std::string fixed5(double v) { return fixedText(v, 5); }

}  // namespace

MsmatSink::MsmatSink(const ConversionSettings& settings, double binSize, RawFileReader& reader, RunStatus& status,
                     const std::string& baseName, const std::string& fileName)
    : status_(status), baseName_(baseName), fileName_(fileName) {
  const BinSizeOutcome applied = applyBinSizeText(settings, binSize, status);
  binSize = applied.binSize;
  if (!applied.ok) {
    result_ = noFile(MsmatEnd::Failed, binSize, applied.message);
    return;
  }
  const std::int64_t bins = ms1_matrix_builder::bin_count(binSize, settings.mzMin, settings.mzMax);
  if (bins > MaxBins) {
    const std::string why = baseName + "   No MSMAT file: " + std::to_string(bins) + " m/z bins are more than " +
                            std::to_string(MaxBins) + ", the most a file can hold";
    show(status, why);
    result_ = noFile(MsmatEnd::Failed, binSize, why);
    return;
  }
  if (bins == 0) {
    show(status, baseName + "   No MSMAT file: no m/z bin of " + fixed5(binSize) + " fits between " +
                     fixed5(settings.mzMin) + " and " + fixed5(settings.mzMax));
    result_ = noFile(MsmatEnd::Completed, binSize);
    return;
  }

  show(status, "Parsing RAW file for scan info");
  Survey survey;
  if (!surveyScans(settings, reader, status, survey)) {
    result_ = noFile(MsmatEnd::StoppedInSurvey, binSize);
    return;
  }
  if (survey.scans.empty()) {
    show(status, baseName + "   No MSMAT file: no MS1 scan in the retention time window");
    result_ = noFile(MsmatEnd::Completed, binSize);
    return;
  }

  // Created only now, when there is a matrix to write: an empty or refused matrix
  // leaves no file behind.
  file_ = std::make_unique<OutputFile>(fileName, OutputFile::Mode::Create, buffer_);
  builder_ = std::make_unique<ms1_matrix_builder>(binSize, survey.retentionTimes, settings.mzMin, settings.mzMax,
                                                  status.messages());
  show(status, "Writing MSMAT Header");
  const std::string header = builder_->writer().header();
  file_->put(header.data(), header.size());
  scans_ = std::move(survey.scans);
  row_.resize(static_cast<std::size_t>(builder_->bin_count()));
  result_ = {MsmatEnd::Completed, -1, {}, binSize};
}

MsmatSink::~MsmatSink() = default;

// Rows go out through the file's buffer as they are made, so memory holds one
// row whatever the block size; the block message keeps its rhythm.
void MsmatSink::scan(int scan, const PeakArray& peaks) {
  if (!file_ || next_ >= scans_.size() || scans_[next_] != scan) return;
  spectrum_.reset();
  for (const PeakPoint& p : peaks) spectrum_.peaks.push_back({p.mz, static_cast<float>(p.intensity)});
  builder_->bin_spectrum(spectrum_, std::span<float>(row_));
  if (next_ > 0 && next_ % RowsPerBlock == 0) show(status_, baseName_ + "   Writing MSMAT Buffer");
  putRow(*file_, row_);
  ++next_;
}

const MsmatResult& MsmatSink::finish(bool stopped) {
  if (!file_) return result_;
  // A walk that ended early, or met the surveyed scans otherwise than the
  // survey did, leaves no file: rows missing would shift every later one.
  if (stopped || next_ != scans_.size()) {
    file_.reset();
    if (std::remove(fileName_.c_str()) != 0 && errno != ENOENT)
      throw OutputError("could not delete file!! " + fileName_ + ": " + std::strerror(errno));
    result_ = noFile(stopped ? MsmatEnd::StoppedInRows : MsmatEnd::Failed, result_.binSize,
                     stopped ? std::string() : "the walk did not meet the MS1 scans of the survey");
    return result_;
  }
  file_->close();
  file_.reset();
  result_.rows = static_cast<long>(scans_.size());
  return result_;
}

}  // namespace quillon
