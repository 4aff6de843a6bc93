#pragma once
// Where a RAW file's outputs go and what they are called.
#include <string>
#include <utility>
#include <vector>

namespace quillon {

// The entry's name after its last "/", less a ".gz" ending, cut before its last
// "."; a name without "." keeps the whole name (so such files do not all
// collide on ".ms2").
std::string baseNameOf(const std::string& entry);

// `folder` with "/" appended when missing; empty stays empty (the working folder).
std::string withFolderSeparator(std::string folder);

// A batch as it may run into one folder: every input once, no two writing one name.
struct BatchNames {
  std::vector<std::string> files;                               // each input once, first place kept
  std::vector<std::string> repeated;                            // later mentions of an input, left out
  std::vector<std::pair<std::string, std::string>> collisions;  // two inputs writing the same names
};
// Inputs are the same when they are the same file (also through links), else the same text.
BatchNames checkBatchNames(const std::vector<std::string>& rawFiles);

}  // namespace quillon
