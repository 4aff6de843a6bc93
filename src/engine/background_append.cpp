/*
 * Encodes and appends a buffer on a worker thread, which starts a helper thread for the second
 * part of each group. The records, byte buffers and error slot have no lock: they belong to the
 * worker from start until wait has joined it. Only the count of unwritten peaks is shared while it
 * runs, guarded by the mutex and signalled after each group.
 */
#include "engine/background_append.h"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

namespace quillon {
namespace {
constexpr std::size_t RecordsPerPart = 5;
}

BackgroundAppend::~BackgroundAppend() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundAppend::start(const OutputTarget& target, const SpectrumForm& form, SpectrumCollection& records) {
  // Must come first: the worker may still be using the members set below. If it rethrows, the
  // caller's records have not been taken yet.
  wait();
  records_ = records.takeSpectra();
  records.clear();
  target_ = target;
  form_ = form;
  unwritten_ = 0;
  for (const Spectrum& record : records_) unwritten_ += static_cast<std::size_t>(record.peakCount());
  thread_ = std::thread([this] {
    try {
      appendInParts();
    } catch (...) {
      error_ = std::current_exception();
    }
    // The count is clamped to what is left, so this sets it to zero and releases a caller in
    // waitForRoom even after a failure.
    markWritten(std::numeric_limits<std::size_t>::max());  // done, or failed: nothing more to wait for
  });
}

// The same bytes as one append of the whole buffer.
void BackgroundAppend::appendInParts() {
  for (std::size_t first = 0; first < records_.size(); first += 2 * RecordsPerPart) {
    const std::size_t middle = std::min(records_.size(), first + RecordsPerPart);
    const std::size_t end = std::min(records_.size(), middle + RecordsPerPart);
    std::size_t peaks = 0;
    // Counted before encoding, because encodePart empties the records.
    for (std::size_t i = first; i < end; ++i) peaks += static_cast<std::size_t>(records_[i].peakCount());
    std::thread second;
    std::exception_ptr secondError;
    if (middle < end) {
      second = std::thread([&] {
        try {
          encodePart(middle, end, encoded_[1], scratch_[1]);
        } catch (...) {
          secondError = std::current_exception();
        }
      });
    }
    try {
      encodePart(first, middle, encoded_[0], scratch_[0]);
    } catch (...) {
      // The helper refers to locals of this loop, and destroying a joinable thread would end the
      // program.
      if (second.joinable()) second.join();
      throw;
    }
    if (second.joinable()) second.join();
    if (secondError) std::rethrow_exception(secondError);
    OutputFile out(target_, OutputFile::Mode::Append, fileBuffer_);
    out.put(encoded_[0].data(), encoded_[0].size());
    out.put(encoded_[1].data(), encoded_[1].size());
    out.close();
    markWritten(peaks);
  }
}

void BackgroundAppend::markWritten(std::size_t count) {
  {
    std::lock_guard lock(mutex_);
    unwritten_ -= std::min(count, unwritten_);
  }
  written_.notify_all();
}

void BackgroundAppend::waitForRoom(std::size_t held, std::size_t limit) {
  std::unique_lock lock(mutex_);
  // The zero test prevents an endless wait when `held` alone exceeds the limit: once all is
  // written, no further signal comes.
  written_.wait(lock, [&] { return unwritten_ == 0 || unwritten_ + held <= limit; });
}

void BackgroundAppend::encodePart(std::size_t first, std::size_t end, std::vector<char>& bytes,
                                  PeakScratch& scratch) {
  bytes.clear();
  if (first == end) return;
  writer_.encodeRecords(form_, std::span<const Spectrum>(records_).subspan(first, end - first), bytes, scratch);
  // Elements are replaced, not erased, so the other part's span stays valid.
  for (std::size_t i = first; i < end; ++i) records_[i] = Spectrum();  // written records are freed
}

void BackgroundAppend::wait() {
  if (thread_.joinable()) thread_.join();
  records_.clear();
  // Clearing the slot makes each error surface once, leaving the object usable for another start.
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace quillon
