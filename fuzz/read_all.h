#pragma once
// What the conversion asks of a reader, on bytes a fuzzer made: every call
// either succeeds or throws ReaderError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "raw/raw_file_reader.h"

namespace quillon::fuzz {

inline void readAll(const std::string& name, const std::uint8_t* data, std::size_t size) {
  try {
    auto reader = openRawBytes(name, std::string(reinterpret_cast<const char*>(data), size));
    reader->selectStream(0, 1);
    reader->creationDate();
    reader->upperMassLimit();
    reader->instrumentInfo();
    PeakArray peaks;
    for (int scan = reader->nextScan(0); scan <= reader->scanCount(); scan = reader->nextScan(scan)) {
      reader->retentionTime(scan);
      reader->scanFilter(scan);
      reader->trailerValue(scan, "Charge State:");
      reader->trailerValue(scan, "Ion Injection Time (ms):");
      reader->scanHeader(scan);
      reader->peakList(scan, peaks);
    }
    reader->averagedPeakList(1, reader->scanCount(), "Full ms", 0.0, peaks);
    reader->takeNotices();
  } catch (const ReaderError&) {
  }
}

}  // namespace quillon::fuzz
