#pragma once
// The output folder a run writes into, made when it is missing: the command
// line's -o and the dialog's Destination alike.
#include <string>

namespace quillon {

// Makes `folder` with its parents unless it is empty (the working folder) or
// already a folder. Returns "" when the folder is there, else the error as
// "cannot create the output folder FOLDER: CAUSE".
std::string makeOutputFolder(const std::string& folder);

}  // namespace quillon
