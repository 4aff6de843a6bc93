#include "engine/output_names.h"

namespace quillon {

std::string baseNameOf(const std::string& entry) {
  const std::size_t slash = entry.rfind('/');
  std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
  // A gzip-compressed input is named for what it holds: run.mzML.gz gives "run".
  const std::size_t size = name.size();
  if (size > 3 && name[size - 3] == '.' && (name[size - 2] | 0x20) == 'g' && (name[size - 1] | 0x20) == 'z')
    name.resize(size - 3);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string withFolderSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace quillon
