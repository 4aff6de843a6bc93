#pragma once
// The output files of one RAW file, written under temporary names beside their
// final names and renamed into place only when the RAW file ends well (or by a
// stop). Whatever is not committed is removed, so a failing RAW file never
// leaves a half-written file nor touches an earlier file of the final name.
#include <array>
#include <string>

#include "engine/output_kinds.h"

namespace quillon {

class StagedOutputs {
 public:
  static constexpr int Slots = OutputKindCount + 1;  // the spectrum kinds and MSMAT

  StagedOutputs(std::string folder, std::string baseName);
  ~StagedOutputs();  // removes every temporary still present
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;

  // Creates an empty, uniquely named temporary for `slot` whose name ends in
  // `extension`, as the final name does, and returns it.
  // Throws OutputError when the folder does not take new files.
  const std::string& stage(int slot, const char* extension);
  // The slot's temporary is dropped at commit instead of renamed.
  void drop(int slot);
  // Renames every staged temporary onto its final name, replacing an older file.
  // Throws OutputError; temporaries not yet renamed are then removed.
  void commit();

 private:
  void discard();

  std::string folder_;
  std::string baseName_;
  std::array<std::string, Slots> temps_;
  std::array<std::string, Slots> finals_;
};

}  // namespace quillon
