// Writes a Thermo RAW file of about the given size in the layout of an Orbitrap
// run (FT profile MS1 and data-dependent FT centroid MS2 scans, see
// tests/raw/synthetic_orbitrap.h). The same seed gives the same file.
//
// usage: make_big_raw OUTPUT MEGABYTES [SEED]
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "synthetic_orbitrap.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT MEGABYTES [SEED]\n", argv[0]);
    return 2;
  }
  std::uint64_t megabytes = 0, seed = 28;
  const auto number = [](const char* text, std::uint64_t& out) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end;
  };
  if (!number(argv[2], megabytes) || (argc > 3 && !number(argv[3], seed))) {
    std::fprintf(stderr, "%s: MEGABYTES and SEED are whole numbers\n", argv[0]);
    return 2;
  }
  try {
    const int scans = quillon::test::writeOrbitrapRun(argv[1], megabytes << 20, seed);
    std::printf("%s: %d scans\n", argv[1], scans);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
