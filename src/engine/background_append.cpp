#include "engine/background_append.h"

#include <algorithm>
#include <utility>

namespace quillon {
namespace {
constexpr std::size_t RecordsPerWrite = 10;
}

BackgroundAppend::~BackgroundAppend() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundAppend::start(const OutputTarget& target, const SpectrumForm& form, SpectrumCollection& records) {
  wait();
  records_ = records.takeSpectra();
  records.clear();
  target_ = target;
  form_ = form;
  thread_ = std::thread([this] {
    try {
      appendInParts();
    } catch (...) {
      error_ = std::current_exception();
    }
  });
}

// The same bytes as one append of the whole buffer.
void BackgroundAppend::appendInParts() {
  SpectrumCollection part;
  for (std::size_t first = 0; first < records_.size(); first += RecordsPerWrite) {
    const std::size_t end = std::min(records_.size(), first + RecordsPerWrite);
    for (std::size_t i = first; i < end; ++i) part.addSpectrum(std::move(records_[i]));
    writer_.append(target_, form_, part);
    part.clear();
  }
}

void BackgroundAppend::wait() {
  if (thread_.joinable()) thread_.join();
  records_.clear();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace quillon
