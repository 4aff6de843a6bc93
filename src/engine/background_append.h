#pragma once
// Appends one full buffer of records on a second thread while the scan loop goes
// on reading and decoding, so a run costs about the slower of the two rather than
// their sum. At most one buffer is in flight. It is encoded a few records at a
// time, two parts at once on two threads (formatting and deflating are most of a
// run's work), written in order and freed once written, so it shrinks while the
// next buffer fills.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "spectra/spectrum_file_writer.h"

namespace quillon {

class BackgroundAppend {
 public:
  // `writer` is used by the second thread between start() and the next wait();
  // the caller leaves it alone in between.
  explicit BackgroundAppend(SpectrumFileWriter& writer) : writer_(writer) {}
  ~BackgroundAppend();  // waits; an error left here is dropped (another is on its way)
  BackgroundAppend(const BackgroundAppend&) = delete;
  BackgroundAppend& operator=(const BackgroundAppend&) = delete;

  // Waits for the buffer before (rethrowing its error), then takes the records
  // over, leaving `records` empty, and appends them to `target` on the second thread.
  void start(const OutputTarget& target, const SpectrumForm& form, SpectrumCollection& records);
  // Waits for the buffer in flight, if any; rethrows the error of its append.
  void wait();
  // Holds the caller while the peaks of the buffer in flight not yet written,
  // with the `held` peaks the caller keeps, are more than `limit`: a reading
  // side faster than the writing one waits instead of filling memory.
  void waitForRoom(std::size_t held, std::size_t limit);

 private:
  void appendInParts();
  void markWritten(std::size_t count);
  void encodePart(std::size_t first, std::size_t end, std::vector<char>& bytes, PeakScratch& scratch);

  SpectrumFileWriter& writer_;
  std::vector<Spectrum> records_;
  std::vector<char> encoded_[2];
  PeakScratch scratch_[2];
  std::vector<char> fileBuffer_;
  OutputTarget target_;
  SpectrumForm form_;
  std::thread thread_;
  std::exception_ptr error_;
  std::mutex mutex_;
  std::condition_variable written_;
  std::size_t unwritten_ = 0;  // peaks of the buffer in flight not yet written
};

}  // namespace quillon
