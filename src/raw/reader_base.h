#pragma once
// Behaviour shared by every format reader: the averaging of scans.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "raw/byte_source.h"
#include "raw/raw_file_reader.h"

namespace quillon {

// True when `line` is not empty and contains `filterText` (case-sensitive)
// where the text does not run on into a longer word: "Full ms" matches
// "FTMS + p ESI Full ms [200.00-2000.00]" but not "... Full ms2 810.79@cid35.00
// [...]", so an MS1 average never takes in the MS2 scans between MS1 scans.
bool filterLineMatches(std::string_view line, std::string_view filterText);

// `mz` as isolationMz gives it: 0 unless finite and above 0.
double isolationMzOr0(double mz);

// Fills the details of `record` that its filter line's words tell (level,
// polarity, mode, window, stages, compensation voltage) and its retention time,
// and gives the last stage the record's exact isolation m/z, charge and
// monoisotopic m/z where they are known; nativeId, filterLine, injectionTime
// and header are the record's already, the rest as ScanDetails() has it.
void completeDetails(ScanRecord& record);

// Format readers (mzML, mzXML, Thermo RAW) derive from this class and implement
// the per-scan operations of RawFileReader plus scanIsProfile; averagedPeakList
// is written once here on top of scanFilter and peakList.
class RawFileReaderBase : public RawFileReader {
 public:
  // Averages the scans first..last (clipped to 1..scanCount, empty when
  // first > last) whose filter line matches `filterText` (filterLineMatches):
  // - all chosen scans profile: each scan's curve is interpolated linearly onto
  //   the m/z values of the chosen scan with the most points (0 outside the
  //   scan's own m/z range), summed and divided by the number of scans;
  // - otherwise (centroids, or a mix): all peaks are merged in m/z order into
  //   clusters whose neighbours lie within 10 ppm; a cluster's m/z is its
  //   intensity-weighted mean m/z (plain mean when all intensities are 0), its
  //   intensity the summed intensity divided by the number of scans.
  // Points whose intensity is below `cutoffValue` are then dropped. `out` is
  // m/z ascending, empty when no scan matched. Reader errors propagate.
  void averagedPeakList(int first, int last, std::string_view filterText, double cutoffValue,
                        PeakArray& out) override;
  std::vector<std::string> takeNotices() override;
  void hashInput(bool on) override { hashInput_ = on; }
  bool hashesInput() override {
    const raw::ByteSource* source = openBytes();
    return source != nullptr && source->hashing();
  }
  bool inputHashed() override {
    const raw::ByteSource* source = openBytes();
    return source != nullptr && source->hashedAll();
  }
  std::string inputSha1(const std::atomic<bool>* cancel) override {
    const raw::ByteSource* source = openBytes();
    return source != nullptr ? source->sha1(cancel) : std::string();
  }

 protected:
  // The file at `path` to read, hashed as it is read when hashInput asked for it.
  std::unique_ptr<raw::ByteSource> fileSource(const std::string& path) const {
    auto source = std::make_unique<raw::FileSource>(path);
    if (hashInput_) source->hashReads();
    return source;
  }
  // The bytes of the open file; null when none is open.
  virtual const raw::ByteSource* openBytes() const { return nullptr; }
  // Queues a notice for takeNotices; the same text is queued once per file.
  void addNotice(std::string text);
  void clearNotices();
  // True when the scan holds profile data (a sampled curve), false for
  // centroids. Called only for scans 1..scanCount() of the open file.
  virtual bool scanIsProfile(int scan) = 0;

 private:
  void averageCentroids(std::size_t scans, PeakArray& out);
  void averageProfiles(std::size_t scans, PeakArray& out);

  std::vector<std::string> notices_;
  std::vector<std::string> noticed_;  // every notice of the open file, taken or not
  PeakArray pooled_;                  // peaks of every chosen scan, back to back
  std::vector<std::size_t> starts_;   // where each chosen scan begins in pooled_
  PeakArray scan_;
  bool hashInput_ = false;
};

}  // namespace quillon
