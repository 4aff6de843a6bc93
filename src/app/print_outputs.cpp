/*
 * Derives the output names from the settings alone and prints them input by input. The batch
 * page's name comes from batchPageName, where an empty string means that there is no page to
 * print.
 */
#include "app/print_outputs.h"

#include "engine/output_kinds.h"
#include "engine/output_names.h"
#include "report/qc_report.h"

namespace quillon {

void printOutputNames(const ConversionSettings& settings, std::FILE* out) {
  // The folder as a run takes it; an empty one is the working folder.
  const std::string folder = withFolderSeparator(settings.outputDirectory);
  for (const std::string& input : settings.rawFiles) {
    // Each name is a copy, so the newline can be appended and the line written in one call.
    for (std::string name : outputNames(settings, folder, baseNameOf(input))) {
      name += '\n';
      std::fwrite(name.data(), 1, name.size(), out);
    }
  }
  if (const std::string batch = batchPageName(settings); !batch.empty()) std::fprintf(out, "%s\n", batch.c_str());
  std::fflush(out);
}

std::string batchPageName(const ConversionSettings& settings) {
  if (!settings.writeReport || settings.rawFiles.size() < 2) return {};
  return withFolderSeparator(settings.outputDirectory) + report::BatchPageName;
}

}  // namespace quillon
