#include "app/batch_page.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/print_outputs.h"
#include "base/version.h"

namespace quillon {

std::string writeBatchPage(const std::string& finalName, const std::vector<report::RunValues>& runs) {
  const std::filesystem::path final = finalName;
  std::filesystem::path temporary = final;
  temporary.replace_filename("." + final.filename().string() + "." + std::to_string(::getpid()));
  const std::string page = report::batchPageHtml(runs, ProgramName);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return "cannot write " + temporary.string();
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, final, error);
  if (!error) return {};
  std::filesystem::remove(temporary, error);
  return "cannot write " + final.string();
}

BatchPage writeRunBatchPage(const ConversionSettings& settings, const RunOutcome& outcome) {
  const std::string name = batchPageName(settings);
  if (name.empty()) return {};
  std::vector<report::RunValues> runs;
  for (const FileOutcome& file : outcome.files) {
    if (file.reportValues) runs.push_back(*file.reportValues);
  }
  if (runs.empty()) return {};
  if (std::string problem = writeBatchPage(name, runs); !problem.empty()) return {{}, std::move(problem)};
  return {name, {}};
}

}  // namespace quillon
