#pragma once
// Temporaries named for the process that made them, so that a later run can
// tell those of a killed run (which may be gigabytes) from those in use.
#include <string>
#include <string_view>

namespace quillon {

// What every output temporary's name holds between the final name and "<pid>-".
inline constexpr std::string_view TemporaryTag = ".quillon-tmp-";

// "<prefix><pid>-": the start of a temporary's name made by this process.
std::string processTag(std::string_view prefix);

// Removes the files of `folder` ("" the working folder) named
// "<prefix><pid>-<anything><suffix>" whose process no longer runs.
void removeStaleTemporaries(const std::string& folder, std::string_view prefix, std::string_view suffix);

}  // namespace quillon
