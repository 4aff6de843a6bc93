#include "raw/reader_error_util.h"

namespace quillon::raw {

std::string readerMessage(std::string_view file, int scan, std::string_view cause) {
  std::string message(file.empty() ? std::string_view("(no file)") : file);
  if (scan > 0) {
    message += ": scan ";
    message += std::to_string(scan);
  }
  message += ": ";
  message += cause;
  return message;
}

void throwReaderError(ReaderError::Code code, std::string_view file, int scan, std::string_view cause) {
  throw ReaderError(code, readerMessage(file, scan, cause));
}

}  // namespace quillon::raw
