/*
 * Turns a fault's scan, byte offset and cause into one line of text and throws it with scan and
 * offset also kept as separate values.
 */
#include "raw/reader_error_util.h"

namespace quillon::raw {

std::string readerPlace(int scan, std::optional<std::uint64_t> offset) {
  std::string place;
  if (scan > 0) place = ": scan " + std::to_string(scan);
  // An offset of 0 still counts: scan 5 at offset 0 gives ": scan 5 at byte 0".
  if (offset) place += (scan > 0 ? " at byte " : ": at byte ") + std::to_string(*offset);
  return place;
}

std::string readerMessage(std::string_view file, int scan, std::string_view cause,
                          std::optional<std::uint64_t> offset) {
  std::string message(file.empty() ? std::string_view("(no file)") : file);
  message += readerPlace(scan, offset);
  message += ": ";
  message += cause;
  return message;
}

void throwReaderError(ReaderError::Code code, std::string_view file, int scan, std::string_view cause,
                      std::optional<std::uint64_t> offset) {
  throw ReaderError(code, readerMessage(file, scan, cause, offset), scan > 0 ? scan : 0, offset);
}

}  // namespace quillon::raw
