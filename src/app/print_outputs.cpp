#include "app/print_outputs.h"

#include "engine/output_kinds.h"
#include "engine/output_names.h"

namespace quillon {

void printOutputNames(const ConversionSettings& settings, std::FILE* out) {
  // The folder as a run takes it; an empty one is the working folder.
  const std::string folder = withFolderSeparator(settings.outputDirectory);
  for (const std::string& input : settings.rawFiles) {
    for (std::string name : outputNames(settings, folder, baseNameOf(input))) {
      name += '\n';
      std::fwrite(name.data(), 1, name.size(), out);
    }
  }
  std::fflush(out);
}

}  // namespace quillon
