/*
 * Writes the page that sums up a run of several inputs. writeRunBatchPage() gathers the values the
 * conversions kept and passes them to writeBatchPage(), which writes a temporary file and renames
 * it into place. Errors come back as text, and a failed write or rename tries to remove its
 * temporary file.
 */
#include "app/batch_page.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/print_outputs.h"
#include "base/file_name.h"
#include "base/stale_temporaries.h"
#include "base/version.h"

namespace quillon {

std::string writeBatchPage(const std::string& finalName, const std::vector<report::RunValues>& runs) {
  const std::filesystem::path final = finalName;
  const std::string folder = final.parent_path().empty() ? std::string() : final.parent_path().string() + "/";
  // Named for this process, so that the page of a run killed before its rename
  // goes with the next page written here.
  const std::string prefix = "." + fileNameOf(finalName) + std::string(TemporaryTag);
  removeStaleTemporaries(folder, prefix, "");
  // It lies in the final page's own folder, so the rename stays within one file system.
  const std::filesystem::path temporary = folder + processTag(prefix) + "page";
  const std::string page = report::batchPageHtml(runs, ProgramName);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    // Closed before the test, because buffered bytes may fail to reach the disk only now.
    out.close();
    if (!out) {
      // Taken first, since removing the file can change errno.
      const int cause = errno;
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return "cannot write " + temporary.string() + (cause != 0 ? ": " + std::string(std::strerror(cause)) : "");
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, final, error);
  if (!error) return {};
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return "cannot write " + final.string() + ": " + error.message();
}

BatchPage writeRunBatchPage(const ConversionSettings& settings, const RunOutcome& outcome) {
  const std::string name = batchPageName(settings);
  if (name.empty()) return {};
  std::vector<report::RunValues> runs;
  for (const FileOutcome& file : outcome.files) {
    // A file without values is left out and does not stop the page.
    if (file.reportValues) runs.push_back(*file.reportValues);
  }
  if (runs.empty()) return {};
  if (std::string problem = writeBatchPage(name, runs); !problem.empty()) return {{}, std::move(problem)};
  return {name, {}};
}

}  // namespace quillon
