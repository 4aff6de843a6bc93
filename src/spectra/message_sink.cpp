/*
 * Sends messages to stdout through one shared object built on first call, writing by length so
 * embedded zeros survive.
 */
#include "spectra/message_sink.h"

#include <cstdio>

namespace quillon {
namespace {

class StandardOutputSink final : public MessageSink {
 public:
  void message(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
};

}  // namespace

MessageSink& standardOutputSink() {
  static StandardOutputSink sink;
  return sink;
}

}  // namespace quillon
