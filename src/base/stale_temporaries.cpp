/*
 * Puts a process id into the names of temporaries and later reads it back to delete those whose
 * process is gone. The sweep walks one folder and probes each id with signal 0, which delivers
 * nothing.
 */
#include "base/stale_temporaries.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace quillon {
namespace {

// Another user's process answers EPERM: it runs, and its files are not ours to take.
bool processRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

std::string processTag(std::string_view prefix) { return std::string(prefix) + std::to_string(::getpid()) + "-"; }

void removeStaleTemporaries(const std::string& folder, std::string_view prefix, std::string_view suffix) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    // If the digits end the name, *end is the NUL closing d_name, so this read stays in bounds.
    if (ec != std::errc() || end == rest.data() || *end != '-') continue;
    if (!processRuns(pid)) std::remove((folder + std::string(name)).c_str());
  }
  ::closedir(dir);
}

}  // namespace quillon
