/*
 * Serves scans out of a vector that a test fills directly, so code written against the reader
 * interface can run without a file. Scan numbers count from 1 and reach the vector through at(),
 * which throws BadScan outside it. Filter and trailer requests are also logged in calls, so a test
 * can check what was asked for and in which order.
 */
#pragma once
// An in-memory reader for tests: scans given as filter lines, peaks and trailers.
#include <map>
#include <string>
#include <vector>

#include "raw/reader_base.h"

namespace quillon::test {

struct FakeScan {
  std::string filter;
  PeakArray peaks;
  bool profile = false;
  std::map<std::string, double, std::less<>> trailer;
};

class FakeReader : public RawFileReaderBase {
 public:
  std::vector<FakeScan> scans;
  std::vector<std::string> calls;  // "filter N" and "trailer N label", in order

  int openFile(const std::string&) override { return 0; }
  void selectStream(int, int) override {}
  int scanCount() override { return static_cast<int>(scans.size()); }
  double creationDate() override { return 0.0; }
  double upperMassLimit() override { return 2000.0; }
  double retentionTime(int scan) override { return scan * 0.1; }
  std::string scanFilter(int scan) override {
    // Logged before at() checks the number, so a request for a bad scan is recorded too.
    calls.push_back("filter " + std::to_string(scan));
    return at(scan).filter;
  }
  double trailerValue(int scan, std::string_view label) override {
    calls.push_back("trailer " + std::to_string(scan) + " " + std::string(label));
    auto& trailer = at(scan).trailer;
    // The map's std::less<> lets find take the string_view without building a string.
    auto found = trailer.find(label);
    return found == trailer.end() ? 0.0 : found->second;
  }
  ScanHeader scanHeader(int) override { return ScanHeader(); }
  void peakList(int scan, PeakArray& out) override { out = at(scan).peaks; }
  void closeFile() override {}

 protected:
  bool scanIsProfile(int scan) override { return at(scan).profile; }

 private:
  FakeScan& at(int scan) {
    if (scan < 1 || scan > scanCount()) throw ReaderError(ReaderError::BadScan, "fake: scan out of range");
    return scans[static_cast<std::size_t>(scan - 1)];
  }
};

}  // namespace quillon::test
