#pragma once
// The program's arguments into the settings.
#include <cstdint>
#include <string>
#include <vector>

#include "base/version.h"
#include "engine/conversion_settings.h"

namespace quillon {

// What the arguments ask of the program besides the settings.
struct CommandLine {
  bool usage = false;                // "-h" or "--help": print the usage text
  bool longOptions = false;          // "--help": and the long options after it
  bool version = false;              // "--version"
  bool registration = false;         // "-RegServer" or "-UnregServer" ends the line: nothing to do here
  bool printOutputs = false;         // "--print-outputs": name the outputs of each input, convert nothing
  std::int32_t jobs = 1;             // "-j N", "--jobs N": files converted at a time; 0: one per three cores and one more
  std::string reportSet;             // "--report-set DIR": the batch page of DIR's mzQC files, nothing converted
  std::vector<std::string> ignored;  // options not understood, to warn about
  std::vector<std::string> errors;   // values refused as the dialog refuses them: nothing is converted
};

// Fills `settings` (outputDirectory and rawFiles are reset
// first). Tokens are the arguments, each split again where a space is followed by
// "-". An option with a value takes the first word after its name in its own
// token, or else the next argument: "-pMZ 3" and "-pMZ" "3" alike. Long options
// also take "--name=value"; their values are read by the rules of the dialog's
// fields, and a refused value goes to `errors`. An argument naming an existing
// file is never split.
CommandLine parseCommandLine(const std::vector<std::string>& args, ConversionSettings& settings);

// The known option nearest to `unknown` in spelling, for the warning about it.
std::string closestOption(const std::string& unknown);

// The long options, one line each with its value and default, after the usage text.
std::string longOptionsHelp();

// More files at a time than this would only thrash one machine's disks.
inline constexpr std::int32_t MaxJobs = 256;

// Decimals beyond this fill a disk with zeros and are refused.
inline constexpr int MaxDecimals = 60;

// The nineteen usage lines, each ending in a line feed.
extern const char UsageText[];
inline constexpr const char* VersionLine = "Quillon version " QUILLON_VERSION;

}  // namespace quillon
