// mzXML reader: open from memory, then every scan's filter line, trailer values,
// header and peaks.
#include "read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillon::fuzz::readAll("fuzz.mzXML", data, size);
  return 0;
}
