#include "engine/output_names.h"

#include <filesystem>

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

namespace {

bool sameInput(const std::string& a, const std::string& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return error ? a == b : same;
}

}  // namespace

BatchNames checkBatchNames(const std::vector<std::string>& rawFiles) {
  BatchNames out;
  for (const std::string& file : rawFiles) {
    bool repeated = false;
    for (const std::string& kept : out.files) {
      if (sameInput(kept, file)) {
        repeated = true;
        break;
      }
    }
    if (repeated) {
      out.repeated.push_back(file);
      continue;
    }
    for (const std::string& kept : out.files) {
      if (baseNameOf(kept) == baseNameOf(file)) out.collisions.emplace_back(kept, file);
    }
    out.files.push_back(file);
  }
  return out;
}

}  // namespace quillon
