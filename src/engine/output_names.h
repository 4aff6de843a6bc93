#pragma once
// Where a RAW file's outputs go and what they are called.
#include <string>


namespace quillon {

// The entry's name after its last "/", less a ".gz" ending, cut before its last
// "."; a name without "." keeps the whole name (so such files do not all
// collide on ".ms2").
std::string baseNameOf(const std::string& entry);

// `folder` with "/" appended when missing; empty stays empty (the working folder).
std::string withFolderSeparator(std::string folder);

}  // namespace quillon
