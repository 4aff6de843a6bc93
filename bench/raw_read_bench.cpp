// Reading throughput of the native Thermo RAW reader: open, then every scan's
// filter line, trailer values and peak list, over each file repeated; and the
// time of reading small.RAW against its mzML conversion small.mzML in the same run.
//
// usage: raw_read_bench REPEATS RAW_FILE... [--pair RAW MZML]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "raw/raw_file_reader.h"

namespace {

struct Tally {
  long spectra = 0;
  long points = 0;
  double seconds = 0.0;
};

// One full read of `path` through the dispatching reader, as the engine reads it.
void readOnce(const std::string& path, Tally& t) {
  const auto start = std::chrono::steady_clock::now();
  auto reader = quillon::makeRawFileReader();
  reader->openFile(path);
  reader->selectStream(0, 1);
  quillon::PeakArray peaks;
  const int n = reader->scanCount();
  double sink = reader->creationDate() + reader->upperMassLimit();
  for (int s = 1; s <= n; ++s) {
    sink += reader->retentionTime(s) + double(reader->scanFilter(s).size());
    sink += reader->trailerValue(s, "Monoisotopic M/Z:") + reader->trailerValue(s, "Charge State:");
    sink += reader->trailerValue(s, "Ion Injection Time (ms):") + reader->scanHeader(s).totalIonCurrent;
    reader->peakList(s, peaks);
    t.points += long(peaks.size());
  }
  reader->closeFile();
  t.spectra += n;
  t.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (sink == 42.0) std::puts("");  // keeps the reads observable
}

Tally readRepeated(const std::string& path, int repeats) {
  Tally t;
  for (int r = 0; r < repeats; ++r) readOnce(path, t);
  return t;
}

void print(const std::string& path, const Tally& t) {
  std::printf("%-48s %7ld spectra %10ld points %8.3f s %10.0f spectra/s\n", path.c_str(), t.spectra, t.points,
              t.seconds, t.spectra / t.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REPEATS RAW_FILE... [--pair RAW MZML]\n", argv[0]);
    return 2;
  }
  const int repeats = std::atoi(argv[1]);
  Tally total;
  int i = 2;
  try {
    for (; i < argc && std::strcmp(argv[i], "--pair") != 0; ++i) {
      const Tally t = readRepeated(argv[i], repeats);
      print(argv[i], t);
      total.spectra += t.spectra;
      total.points += t.points;
      total.seconds += t.seconds;
    }
    print("all RAW files", total);
    if (i + 2 < argc) {
      const Tally raw = readRepeated(argv[i + 1], repeats);
      const Tally mzml = readRepeated(argv[i + 2], repeats);
      print(argv[i + 1], raw);
      print(argv[i + 2], mzml);
      std::printf("RAW / mzML reading time: %.3f\n", raw.seconds / mzml.seconds);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
