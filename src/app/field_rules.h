#pragma once
// How the dialog reads and shows the settings' fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/settings_table.h"

namespace quillon {

// Outcome of reading one field. `message` is empty on success, else the text of
// the warning box ("Enter an integer.", "Enter an integer between 0 and 8.", ...).
struct FieldRead {
  bool ok = true;
  std::string message;
};

// Integer field: unchanged on "Enter an integer."; stored first, then range-checked.
FieldRead readIntegerField(std::string_view text, std::int32_t& value, std::optional<IntRange> range = {});
// Number field: unchanged on "Enter a number."; stored first, then range-checked.
FieldRead readNumberField(std::string_view text, double& value, std::optional<NumberRange> range = {});

// Numbers as the dialog shows them: at most 15 significant digits, shortest form.
std::string showNumber(double value);

}  // namespace quillon
