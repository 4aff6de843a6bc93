// The MSMAT branch alone on one input file: the time and memory of the survey,
// the binning and the streamed rows, without the rest of a run.
//
// usage: msmat_bench INPUT OUTPUT.msmat [BIN_SIZE]   (default 0.01 over m/z 0-2000)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>

#include "engine/msmat_export.h"
#include "raw/raw_file_reader.h"

namespace {

std::atomic<bool> neverStopped{false};

class QuietStatus : public quillon::RunStatus {
 public:
  QuietStatus() : RunStatus(neverStopped) {}
  void setFileProgress(int, int, const std::string&, const quillon::KeptCounts&) override {}
  void showMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void showAlert(const std::string& text) override { std::fprintf(stderr, "alert: %s\n", text.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT.msmat [BIN_SIZE]\n", argv[0]);
    return 2;
  }
  quillon::ConversionSettings settings;
  settings.outputMsmat = 1;
  settings.binSizeText = argc > 3 ? argv[3] : "0.01";
  try {
    const auto start = std::chrono::steady_clock::now();
    auto reader = quillon::makeRawFileReader();
    reader->openFile(argv[1]);
    QuietStatus status;
    const quillon::MsmatResult r = quillon::exportMsmat(settings, settings.binSize, *reader, status, "bench",
                                                        argv[2]);
    reader->closeFile();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "msmat_bench: %ld rows in %.2f s\n", r.rows, seconds);
    return r.end == quillon::MsmatEnd::Completed && r.rows >= 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "msmat_bench: %s\n", e.what());
    return 1;
  }
}
