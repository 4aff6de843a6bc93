#pragma once
// Where library code sends the messages the program prints (the writer's format
// messages, the matrix classes' diagnostics). The host chooses; unless it does,
// they go to standard output, each followed by a line feed, as specified.
#include <string>
#include <string_view>
#include <utility>

namespace quillon {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // One message, without its line end.
  virtual void message(std::string_view text) = 0;
};

// Standard output, one line per message.
MessageSink& standardOutputSink();

// Keeps every message, each followed by a line feed, as standard output would show them.
class MessageLog final : public MessageSink {
 public:
  void message(std::string_view text) override {
    text_ += text;
    text_ += '\n';
  }
  const std::string& text() const { return text_; }
  // The text gathered so far, forgotten.
  std::string take() { return std::exchange(text_, {}); }

 private:
  std::string text_;
};

}  // namespace quillon
