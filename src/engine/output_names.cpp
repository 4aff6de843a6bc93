#include "engine/output_names.h"

#include <sys/stat.h>

#include <map>
#include <set>
#include <variant>

#include "base/file_name.h"

namespace quillon {

std::string baseNameOf(const std::string& entry) {
  std::string name = fileNameOf(entry);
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

// What makes two inputs the same: the file itself (device and inode, so links
// and other spellings agree), or the text when there is no such file.
using InputKey = std::variant<std::pair<dev_t, ino_t>, std::string>;

InputKey keyOf(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) return std::pair(info.st_dev, info.st_ino);
  return file;
}

}  // namespace

// One stat per input and set lookups: a list of ten thousand inputs is settled
// at once, not in a pass over the earlier ones per input.
BatchNames checkBatchNames(const std::vector<std::string>& rawFiles) {
  BatchNames out;
  std::set<InputKey> seen;
  std::map<std::string, std::vector<std::size_t>> byBase;  // base name -> places in out.files
  for (const std::string& file : rawFiles) {
    if (!seen.insert(keyOf(file)).second) {
      out.repeated.push_back(file);
      continue;
    }
    std::vector<std::size_t>& same = byBase[baseNameOf(file)];
    for (std::size_t kept : same) out.collisions.emplace_back(out.files[kept], file);
    same.push_back(out.files.size());
    out.files.push_back(file);
  }
  return out;
}

}  // namespace quillon
