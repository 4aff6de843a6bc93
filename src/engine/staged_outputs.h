#pragma once
// The output files of one RAW file, written under temporary names beside their
// final names and renamed into place only when the RAW file ends well (or by a
// stop). Whatever is not committed is removed, so a failing RAW file never
// leaves a half-written file nor touches an earlier file of the final name.
#include <array>
#include <string>
#include <vector>

#include "engine/output_kinds.h"
#include "spectra/output_file.h"

namespace quillon {

class StagedOutputs {
 public:
  static constexpr int Slots = OutputCount;  // by OutputKind

  StagedOutputs(std::string folder, std::string baseName);
  ~StagedOutputs();  // removes every temporary still present
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;

  // Creates an empty, uniquely named temporary for `slot` whose name ends in
  // `extension`, as the final name does, and returns it. The name stays within
  // the file-name limit whenever the final name does. Temporaries of the same
  // final name left by a process that no longer runs (a killed run) go first.
  // Throws OutputError when the folder does not take new files.
  const std::string& stage(int slot, const char* extension);
  // The slot's temporary, held open from stage to commit: written through this
  // one handle, never reopened by name.
  OutputTarget target(int slot) const { return OutputTarget(fds_[slot], temps_[slot]); }
  // The final name of the slot (empty when not staged).
  const std::string& finalName(int slot) const { return finals_[slot]; }
  // The slot's temporary is removed and its final name forgotten: commit leaves it out.
  void drop(int slot);
  // Renames every staged temporary onto its final name, replacing older files,
  // as a set: the final names are checked first (a folder in the way, a
  // temporary gone), and when a rename fails anyway, the files already replaced
  // get their earlier content back. Throws OutputError; every temporary is then
  // removed.
  void commit();
  // As commit, for the part a stop kept: a final name that holds an earlier
  // file keeps it, and the part goes beside it as "<base>.partial<ext>".
  // Returns those partial names.
  std::vector<std::string> commitBesideEarlier();

 private:
  void discard();
  void closeHandles();
  void removeStaleTemporaries(const std::string& suffix) const;

  std::string folder_;
  std::string baseName_;
  std::array<std::string, Slots> temps_;
  std::array<std::string, Slots> finals_;
  std::array<std::string, Slots> suffixes_;
  std::array<int, Slots> fds_;
};

}  // namespace quillon
