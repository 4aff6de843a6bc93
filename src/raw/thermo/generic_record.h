#pragma once
// Generic headers (status log, trailer extra, tune data): typed, labelled fields
// of fixed-size records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "raw/thermo/raw_source.h"

namespace quillon::thermo {

struct GenericField {
  std::uint32_t type = 0;
  std::uint32_t length = 0;
  std::string label;
  std::uint32_t offset = 0;  // within the record
  std::uint32_t size = 0;    // bytes in the record
};

struct GenericHeader {
  std::vector<GenericField> fields;
  std::uint32_t recordSize = 0;
  // The field with this label (trailing blanks ignored on both sides), or null.
  const GenericField* find(std::string_view label) const;
};

// Reads "u32 n, n x (u32 type, u32 length, pstr label)". A value type outside
// 0..13 is refused by name, never guessed.
GenericHeader readGenericHeader(Cursor& cur, std::string_view what);

// A field's value as a number: integers and floats as they are, text read for a
// leading decimal number (0 when none). `bytes` holds the field's `size` bytes.
double genericValue(const GenericField& field, const unsigned char* bytes);

}  // namespace quillon::thermo
