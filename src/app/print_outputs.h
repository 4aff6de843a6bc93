#pragma once
// --print-outputs: the names a conversion would write, so that a workflow asks
// the program instead of copying its naming rules.
#include <cstdio>
#include <string>

#include "engine/conversion_settings.h"

namespace quillon {

// Writes to `out`, one per line, the final name of every output each input of
// `settings` would get in command-line mode: the folder of -o/-path, the input's
// base name and each asked-for kind's suffix in the asked-for form, in input
// order and the fixed order of the kinds. Creates and converts nothing.
// The batch page last, when a report of several inputs asks for one.
void printOutputNames(const ConversionSettings& settings, std::FILE* out);

// The batch page a conversion with `settings` writes beside its outputs, or ""
// when it writes none (no report, or one input: its own page is enough).
std::string batchPageName(const ConversionSettings& settings);

}  // namespace quillon
