#include "engine/output_names.h"

namespace quillon {

std::string baseNameOf(const std::string& entry) {
  const std::size_t slash = entry.rfind('/');
  std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string withFolderSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace quillon
