#pragma once
// ThermoRawReader: RawFileReader over the structures of a Thermo RAW file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "raw/reader_base.h"
#include "raw/thermo/file_header.h"
#include "raw/thermo/packets.h"
#include "raw/thermo/raw_source.h"
#include "raw/thermo/run_header.h"
#include "raw/thermo/scan_event.h"

namespace quillon::thermo {

// Opening reads the header, verifies the checksum and walks every stream from the
// run header to the end of the trailer-extra records checking that each ends where
// the next begins. Index entries, packets, events and trailer records are read on
// demand, one scan (the index: one block of entries) at a time, so what the reader
// holds does not grow with the number of scans. Of the scan read last, the event,
// the trailer-extra record, the filter line and the peaks are kept: the calls
// for one scan read each once.
class ThermoRawReader : public RawFileReaderBase {
 public:
  int openFile(const std::string& path) override;
  int openSource(std::unique_ptr<raw::ByteSource> source);
  void selectStream(int kind, int number) override;
  int scanCount() override;
  double creationDate() override;
  InstrumentInfo instrumentInfo() override { return {meta_.model, meta_.name, meta_.serial, meta_.software, {}}; }
  double upperMassLimit() override;
  double retentionTime(int scan) override;
  std::string scanFilter(int scan) override;
  double isolationMz(int scan) override;
  std::string nativeId(int scan) override;
  void readRecord(int scan, ScanRecord& out, PeaksWanted peaks, bool details) override;
  FileFormat fileFormat() override { return FileFormat::ThermoRaw; }
  double trailerValue(int scan, std::string_view label) override;
  ScanHeader scanHeader(int scan) override;
  void peakList(int scan, PeakArray& out) override;
  void closeFile() override;

  // The decoded packet with each centroid's descriptor flags.
  const PacketPeaks& packetPeaks(int scan);
  std::uint32_t version() const { return ctx_.version; }
  // The scan event the filter line is built from.
  const ScanEvent& scanEvent(int scan);

 protected:
  bool scanIsProfile(int scan) override;
  const raw::ByteSource* openBytes() const override { return src_.bytes(); }

 private:
  struct IndexEntry {
    double rt = 0.0, tic = 0.0, basePeakIntensity = 0.0, basePeakMz = 0.0;
    std::uint64_t offset = 0;  // relative to the data address
    std::uint32_t size = 0;
    std::uint16_t type = 0;
    std::uint16_t event = 0, segment = 0;
  };

  // Null for a number below the first scan; valid until a scan of another index block is found.
  const IndexEntry* find(int scan);
  std::size_t ordinal(int scan) const;
  void loadIndexBlock(std::size_t ordinal);
  std::uint64_t eventOffset(std::size_t ordinal);
  static std::uint64_t storedBytes(const IndexEntry& e);
  void readIndexEntry(Cursor& cur, std::uint32_t ordinal, IndexEntry& e);
  void noticeUnverified(const UnverifiedCode& code, int scan);
  // The scan's trailer-extra record (recordSize bytes); the scan is one the file holds.
  const unsigned char* trailerRecord(int scan);
  // The filter line's reading, with what the event and the trailer hold at
  // full precision: each stage's isolation m/z and width, the compensation voltage.
  void addEventDetails(int scan, std::uint16_t packetType, ScanRecord& out);
  void readIndex();
  void readEvents();
  void checkTrailer();
  Cursor cursor(std::uint64_t begin, std::uint64_t end, std::string_view what, std::size_t window = 1 << 20);

  Context ctx_;
  RawSource src_;
  FileLayout layout_;
  RunHeader rh_;
  RunMetadata meta_;
  bool open_ = false;
  std::uint32_t lastScan_ = 0;
  // Entries of the index block read last: ordinals first..first + size - 1.
  std::vector<IndexEntry> indexBlock_;
  std::size_t indexBlockFirst_ = 0;
  std::vector<unsigned char> indexWindow_;  // index blocks are read between other reads
  // Files with per-scan events: the offset of every kEventMark-th event, and the
  // event after the one read last, so a walk in scan order reads each event once.
  std::vector<std::uint64_t> eventMarks_;
  std::size_t nextEvent_ = 0;
  std::uint64_t nextEventOffset_ = 0;
  std::vector<unsigned char> window_;
  ScanEvent event_;
  int eventScan_ = 0;
  std::vector<unsigned char> trailer_;
  int trailerScan_ = 0;
  std::string filter_;
  int filterScan_ = 0;
  std::vector<UnverifiedCode> unverified_;  // of the last filter line composed
  std::vector<std::string> noticed_;        // codes already named in a notice for this file
  std::vector<TsqRange> tsqRanges_;
  PacketPeaks packet_;
  int packetScan_ = 0;
};

}  // namespace quillon::thermo
