#include "engine/staged_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "spectra/spectrum_file_writer.h"

namespace quillon {
namespace {

constexpr const char* TempMarker = ".quillon-tmp-XXXXXX";

// mkstemps makes files readable by the owner only; finished outputs get the
// permissions an ordinary new file would have.
mode_t newFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

[[noreturn]] void fail(const std::string& what, int error) {
  throw OutputError(what + ": " + std::strerror(error));
}

}  // namespace

StagedOutputs::StagedOutputs(std::string folder, std::string baseName)
    : folder_(std::move(folder)), baseName_(std::move(baseName)) {}

StagedOutputs::~StagedOutputs() { discard(); }

const std::string& StagedOutputs::stage(int slot, const char* extension) {
  drop(slot);
  const std::string suffix(extension);
  finals_[slot] = folder_ + baseName_ + suffix;
  std::string pattern = folder_ + "." + baseName_ + suffix + TempMarker + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) {
    const int error = errno;
    const std::string where = folder_.empty() ? std::string("the working folder") : folder_;
    fail("Cannot create " + finals_[slot] + " in " + where, error);
  }
  temps_[slot] = name.data();
  const bool modeSet = ::fchmod(fd, newFileMode()) == 0;
  const int error = errno;
  ::close(fd);
  if (!modeSet) fail("Cannot set the permissions of " + temps_[slot], error);
  return temps_[slot];
}

void StagedOutputs::drop(int slot) {
  if (temps_[slot].empty()) return;
  std::remove(temps_[slot].c_str());
  temps_[slot].clear();
}

void StagedOutputs::commit() {
  for (int slot = 0; slot < Slots; ++slot) {
    if (temps_[slot].empty()) continue;
    if (std::rename(temps_[slot].c_str(), finals_[slot].c_str()) != 0) {
      const int error = errno;
      fail("Cannot rename " + temps_[slot] + " to " + finals_[slot], error);
    }
    temps_[slot].clear();
  }
}

void StagedOutputs::discard() {
  for (int slot = 0; slot < Slots; ++slot) drop(slot);
}

}  // namespace quillon
