#pragma once
// The test data folder and whole files read from it.
#include <fstream>
#include <iterator>
#include <string>

namespace quillon::test {

inline std::string dataFile(const std::string& name) { return std::string(QUILLON_TEST_DATA) + "/" + name; }

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace quillon::test
