// Reads every scan of an acquisition file (filter line and peak list) through
// makeRawFileReader and prints the time, the rate and the peak resident memory.
//
// usage: read_bench FILE [--no-peaks]
//   --no-peaks  read filter lines and retention times only (a survey pass)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string_view>

#include "raw/raw_file_reader.h"

int main(int argc, char** argv) {
  bool withPeaks = !(argc == 3 && std::string_view(argv[2]) == "--no-peaks");
  if (argc != 2 && withPeaks) {
    std::fprintf(stderr, "usage: %s FILE [--no-peaks]\n", argv[0]);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  long long peaks = 0, lineBytes = 0;
  int scans = 0;
  try {
    auto reader = quillon::makeRawFileReader();
    reader->openFile(argv[1]);
    reader->selectStream(0, 1);
    quillon::PeakArray list;
    scans = reader->scanCount();
    for (int scan = 1; scan <= scans; ++scan) {
      reader->retentionTime(scan);
      lineBytes += static_cast<long long>(reader->scanFilter(scan).size());
      if (!withPeaks) continue;
      reader->peakList(scan, list);
      peaks += static_cast<long long>(list.size());
    }
    reader->closeFile();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "read_bench: %s\n", e.what());
    return 1;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("scans %d  peaks %lld  filter bytes %lld\n", scans, peaks, lineBytes);
  std::printf("time %.3f s  %.0f spectra/s  peak RSS %.1f MB\n", seconds, scans / seconds,
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
