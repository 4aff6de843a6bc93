#include "engine/background_append.h"

#include <utility>

namespace quillon {

BackgroundAppend::~BackgroundAppend() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundAppend::start(const std::string& name, const SpectrumForm& form, SpectrumCollection& records) {
  wait();
  std::swap(records_, records);
  records.clear();
  name_ = name;
  form_ = form;
  thread_ = std::thread([this] {
    try {
      writer_.append(name_, form_, records_);
    } catch (...) {
      error_ = std::current_exception();
    }
  });
}

void BackgroundAppend::wait() {
  if (thread_.joinable()) thread_.join();
  records_.clear();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace quillon
