#pragma once
// Every operation a reader has, on bytes a fuzzer made: each call either
// succeeds or throws ReaderError. Peaks taken undecoded decode to what
// peakList gives, and the reader of any format opens a file of the bytes to
// the scans the format's reader found in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "raw/gzip_input.h"
#include "raw/raw_file_reader.h"

namespace quillon::fuzz {

// Scans walked at most: each is a few dozen calls, and an input of a few
// hundred kilobytes can declare thousands of empty ones.
inline constexpr int MostScans = 4096;

inline bool samePeaks(const PeakArray& a, const PeakArray& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// What an attempt gave: its peaks, or its error's text.
struct Outcome {
  bool failed = false;
  std::string error;
  PeakArray peaks;
  bool operator==(const Outcome& o) const {
    return failed == o.failed && error == o.error && (failed || samePeaks(peaks, o.peaks));
  }
};

template <typename Attempt>
Outcome outcomeOf(Attempt&& attempt) {
  Outcome out;
  try {
    attempt(out.peaks);
  } catch (const ReaderError& e) {
    out.failed = true;
    out.error = e.what();
  }
  return out;
}

// The scan's values, its details and its peaks, listed and taken undecoded;
// its record, read in one call, fails as the first failing of those operations
// does (called in the order the record reads them), else gives peakList's peaks
// whether they come decoded or not. `record` is reused from scan to scan.
inline void readScan(RawFileReader& reader, int scan, std::unique_ptr<EncodedPeaks>& held, ScanRecord& record) {
  std::string failed;  // the first operation's error, if one failed
  try {
    reader.retentionTime(scan);
    reader.scanFilter(scan);
    reader.trailerValue(scan, "Monoisotopic M/Z:");
    reader.trailerValue(scan, "Charge State:");
    reader.isolationMz(scan);
    reader.nativeId(scan);
    reader.trailerValue(scan, "Ion Injection Time (ms):");
    reader.trailerValue(scan, "Conversion Parameter A:");
    reader.trailerValue(scan, "Conversion Parameter B:");
    reader.scanHeader(scan);
    reader.declaredPeaks(scan);
    ScanDetails details;
    reader.scanDetails(scan, details);
  } catch (const ReaderError& e) {
    failed = e.what();
  }
  const Outcome listed = outcomeOf([&](PeakArray& out) { reader.peakList(scan, out); });
  bool taken = false;
  const Outcome decoded = outcomeOf([&](PeakArray& out) {
    taken = reader.takePeaks(scan, held);
    if (!taken) return;
    held->peaks();
    held->decode(out);
    held->zlibMz64();
    held->zlibIntensity32();
  });
  if ((taken || decoded.failed) && !(decoded == listed)) __builtin_trap();
  if (taken) held->release();
  Outcome wanted = listed;
  if (!failed.empty()) wanted = Outcome{true, failed, {}};
  for (RecordPeaks peaks : {RecordPeaks::Decoded, RecordPeaks::UndecodedIfPossible}) {
    const Outcome recorded = outcomeOf([&](PeakArray& out) {
      reader.readRecord(scan, record, peaks, peaks == RecordPeaks::Decoded);
      if (record.undecoded) record.encoded->decode(out);
      else out.swap(record.peaks);
    });
    if (!(recorded == wanted)) __builtin_trap();
  }
}

// The file's own values, then its scans.
inline void walk(RawFileReader& reader) {
  reader.selectStream(0, 1);
  reader.fileFormat();
  reader.creationDate();
  reader.upperMassLimit();
  reader.instrumentInfo();
  std::unique_ptr<EncodedPeaks> held;  // reused from scan to scan, as the reading thread does
  ScanRecord record;
  int walked = 0;
  for (int scan = reader.nextScan(0); scan <= reader.scanCount() && walked < MostScans;
       scan = reader.nextScan(scan), ++walked)
    readScan(reader, scan, held, record);
  PeakArray peaks;
  reader.averagedPeakList(1, reader.scanCount(), "Full ms", 0.0, peaks);
  reader.takeNotices();
}

// The bytes as a file: a memory file the reader opens by its /proc path.
class MemoryFile {
 public:
  explicit MemoryFile(const std::string& bytes) : fd_(::memfd_create("fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0 || ::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

inline void readAll(const std::string& name, const std::uint8_t* data, std::size_t size) {
  // A gzip input is unpacked into a temporary file: a few megabytes at most.
  static const bool limited = ::setenv(raw::UnpackedCopy::LimitVariable, "0.004", 1) == 0;
  (void)limited;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  int scans = -1;  // of the reader in memory; -1: it did not open
  try {
    auto reader = openRawBytes(name, bytes);
    scans = reader->scanCount();
    walk(*reader);
    reader->closeFile();
    reader->scanCount();  // throws: nothing is open
  } catch (const ReaderError&) {
  }
  const MemoryFile file(bytes);
  auto reader = makeRawFileReader();
  const std::atomic<bool> stop{false};
  reader->setStopFlag(&stop);
  try {
    reader->openFile(file.path());
    // The same bytes read alike from memory and from a file; a gzip file is
    // unpacked only by the latter.
    if (!raw::isGzip(bytes) && reader->scanCount() != scans) __builtin_trap();
    std::unique_ptr<EncodedPeaks> held;
    ScanRecord record;
    if (reader->scanCount() > 0) readScan(*reader, reader->nextScan(0), held, record);
    reader->closeFile();
  } catch (const ReaderError&) {
  }
}

}  // namespace quillon::fuzz
