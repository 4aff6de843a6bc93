#pragma once
// The program's version, as its files and pages name it.
namespace quillon {

inline constexpr const char* ProgramName = "Quillon 2.28";

}  // namespace quillon
