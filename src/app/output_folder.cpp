/*
 * Tests for an existing folder before creating one, and reports a filesystem failure as returned
 * text through std::error_code instead of an exception.
 */
#include "app/output_folder.h"

#include <filesystem>
#include <system_error>

namespace quillon {

std::string makeOutputFolder(const std::string& folder) {
  if (folder.empty()) return {};
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  std::filesystem::create_directories(folder, error);
  if (!error) return {};
  return "cannot create the output folder " + folder + ": " + error.message();
}

}  // namespace quillon
