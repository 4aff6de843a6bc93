#pragma once
// The name of a file as messages, pages and outputs give it: its path's last part.
#include <string>
#include <string_view>

namespace quillon {

// The part of `path` after its last '/': the whole path when it has none, and
// "" when it ends in '/' (as std::filesystem::path::filename gives it).
inline std::string fileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace quillon
