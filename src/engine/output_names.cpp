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

const char* outputExtension(OutputKind kind, bool binary, bool compressed) {
  static constexpr const char* Extensions[OutputKindCount][3] = {
      {".ms1", ".bms1", ".cms1"}, {".ms2", ".bms2", ".cms2"}, {".ms3", ".bms3", ".cms3"},
      {".zs", ".bzs", ".czs"},    {".uzs", ".buzs", ".cuzs"}, {".srm", ".bsrm", ".csrm"},
  };
  const int form = !binary ? 0 : (compressed ? 2 : 1);
  return Extensions[kind][form];
}

}  // namespace quillon
