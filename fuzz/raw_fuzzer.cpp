// Thermo RAW reader: open from memory, then every scan's filter line, trailer
// values, header and peaks. Fuzz builds skip the checksum so that changed
// bytes reach the structure checks.
#include "read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillon::fuzz::readAll("fuzz.raw", data, size);
  return 0;
}
