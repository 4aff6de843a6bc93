#pragma once
// Which control shows which setting, in the order of the exchange, and when
// each input control is enabled.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/control_ids.h"
#include "app/field_rules.h"
#include "app/settings_fields.h"
#include "engine/conversion_settings.h"

namespace quillon {

// One exchanged control. Flags are check boxes, the other kinds edit fields.
struct FieldBinding {
  using Kind = SettingRow::Kind;
  using enum SettingRow::Kind;
  int id;
  Kind kind;
  std::int32_t ConversionSettings::*integer = nullptr;  // Flag and Integer
  double ConversionSettings::*number = nullptr;
  std::string ConversionSettings::*text = nullptr;
  std::optional<IntRange> intRange;
  std::optional<NumberRange> numberRange;
};

// Every exchanged control in exchange order: a failed read leaves the rest unread.
std::span<const FieldBinding> exchangeOrder();
// The binding of a check box or edit field; nullptr for other controls.
const FieldBinding* bindingOf(int id);

// Controls enabled together under one condition on the settings.
struct EnableRule {
  std::span<const int> ids;
  bool (*enabled)(const ConversionSettings&);
};
// Covers exactly the input controls that a run disables.
std::span<const EnableRule> enableRules();

// Edit fields into which only digits can be typed.
std::span<const int> digitsOnlyFields();

}  // namespace quillon
