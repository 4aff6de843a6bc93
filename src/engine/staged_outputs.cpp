#include "engine/staged_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/stale_temporaries.h"
#include "spectra/spectrum_file_writer.h"

namespace quillon {
namespace {

// Temporaries are ".<base><ext>.quillon-tmp-<pid>-XXXXXX<ext>": hidden, tied to
// the run that made them, and ending in the final extension. A temporary's name
// and this is the link that keeps an earlier output reachable while the
// outputs are renamed into place.
constexpr const char* KeptTag = ".old";
constexpr std::size_t NameLimit = 255;  // bytes of one file name on Linux file systems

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

// The temporary's name up to its random part, shortened so that the whole
// name fits the limit: the base name gives way, the extension stays.
std::string temporaryPrefix(const std::string& base, const std::string& suffix) {
  const std::string tag = processTag(TemporaryTag);
  const std::size_t fixed = 1 + suffix.size() + tag.size() + 6 + suffix.size();
  const std::size_t room = NameLimit > fixed ? NameLimit - fixed : 0;
  return "." + base.substr(0, room) + suffix + tag;
}

}  // namespace

StagedOutputs::StagedOutputs(std::string folder, std::string baseName)
    : folder_(std::move(folder)), baseName_(std::move(baseName)) {
  fds_.fill(-1);
}

StagedOutputs::~StagedOutputs() { discard(); }

const std::string& StagedOutputs::stage(int slot, const char* extension) {
  drop(slot);
  const std::string suffix(extension);
  finals_[slot] = folder_ + baseName_ + suffix;
  suffixes_[slot] = suffix;
  removeStaleTemporaries(suffix);
  std::string pattern = folder_ + temporaryPrefix(baseName_, suffix) + "XXXXXX" + suffix;
  const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (fd < 0) {
    const int error = errno;
    const std::string where = folder_.empty() ? std::string("the working folder") : folder_;
    fail("Cannot create " + finals_[slot] + " in " + where, error);
  }
  temps_[slot] = pattern;
  fds_[slot] = fd;
  if (::fchmod(fd, newFileMode()) != 0) fail("Cannot set the permissions of " + temps_[slot], errno);
  return temps_[slot];
}

// Temporaries of this base name and extension whose run is gone, and the links
// to earlier outputs of a run killed while it renamed its own into place: they
// can be hundreds of megabytes.
void StagedOutputs::removeStaleTemporaries(const std::string& suffix) const {
  const std::string own = temporaryPrefix(baseName_, suffix);
  const std::string tag = own.substr(0, own.rfind(TemporaryTag) + TemporaryTag.size());
  quillon::removeStaleTemporaries(folder_, tag, suffix);
  quillon::removeStaleTemporaries(folder_, tag, suffix + KeptTag);
}

void StagedOutputs::drop(int slot) {
  if (fds_[slot] >= 0) ::close(fds_[slot]);
  fds_[slot] = -1;
  finals_[slot].clear();
  if (temps_[slot].empty()) return;
  std::remove(temps_[slot].c_str());
  temps_[slot].clear();
}

void StagedOutputs::closeHandles() {
  for (int slot = 0; slot < Slots; ++slot) {
    if (fds_[slot] < 0) continue;
    const int fd = fds_[slot];
    fds_[slot] = -1;
    if (::close(fd) != 0 && errno != EINTR) fail("Cannot close " + temps_[slot], errno);
  }
}

void StagedOutputs::commit() {
  closeHandles();
  struct stat info {};
  for (int slot = 0; slot < Slots; ++slot) {
    if (temps_[slot].empty()) continue;
    if (::stat(temps_[slot].c_str(), &info) != 0) fail("Cannot rename " + temps_[slot] + " to " + finals_[slot], errno);
    if (::stat(finals_[slot].c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      fail("Cannot replace " + finals_[slot], EISDIR);
  }
  // Earlier files of the final names stay reachable through links until every
  // rename has succeeded.
  std::array<std::string, Slots> kept;
  for (int slot = 0; slot < Slots; ++slot) {
    if (temps_[slot].empty() || ::stat(finals_[slot].c_str(), &info) != 0) continue;
    kept[slot] = temps_[slot] + KeptTag;
    if (::link(finals_[slot].c_str(), kept[slot].c_str()) != 0) kept[slot].clear();
  }
  int failed = -1, error = 0;
  for (int slot = 0; slot < Slots && failed < 0; ++slot) {
    if (temps_[slot].empty()) continue;
    if (std::rename(temps_[slot].c_str(), finals_[slot].c_str()) != 0) {
      failed = slot;
      error = errno;
    }
  }
  for (int slot = 0; slot < Slots; ++slot) {
    if (temps_[slot].empty()) continue;
    const bool renamed = failed < 0 || slot < failed;
    if (renamed && failed >= 0) {  // put the set back as it was
      if (!kept[slot].empty()) std::rename(kept[slot].c_str(), finals_[slot].c_str());
      else std::remove(finals_[slot].c_str());
    }
    if (!kept[slot].empty()) std::remove(kept[slot].c_str());
    if (renamed) temps_[slot].clear();
  }
  if (failed >= 0) fail("Cannot rename " + temps_[failed] + " to " + finals_[failed], error);
}

std::vector<std::string> StagedOutputs::commitBesideEarlier() {
  std::vector<std::string> partial;
  struct stat info {};
  for (int slot = 0; slot < Slots; ++slot) {
    if (temps_[slot].empty() || ::stat(finals_[slot].c_str(), &info) != 0) continue;
    finals_[slot] = folder_ + baseName_ + ".partial" + suffixes_[slot];
    partial.push_back(finals_[slot]);
  }
  commit();
  return partial;
}

void StagedOutputs::discard() {
  for (int slot = 0; slot < Slots; ++slot) drop(slot);
}

}  // namespace quillon
