/*
 * Turns a stored list of typed, labelled fields into a record layout, then reads numbers out of
 * records of that layout. readGenericHeader gives each field its offset and size as it goes, and
 * find and genericValue work from the result. The caller picks a field by label and passes
 * genericValue a pointer to that field's bytes, not to the start of the record.
 */
#include "raw/thermo/generic_record.h"

#include <cstring>

#include "base/text_number.h"

namespace quillon::thermo {
namespace {

// Bytes a value of `type` takes in a record; -1 for a type the format facts do not cover.
long long valueSize(std::uint32_t type, std::uint32_t length) {
  switch (type) {
    case 0:
      return 0;  // section label
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      return 1;  // i8, u8 booleans and bytes
    case 6:
    case 7:
      return 2;  // i16, u16
    case 8:
    case 9:
    case 10:
      return 4;  // i32, u32, f32
    case 11:
      return 8;  // f64
    case 12:
      return length;  // 8-bit text
    case 13:
      // The length counts UTF-16 units, so the product can pass 32 bits; the 64-bit result keeps
      // it whole until the caller's size check.
      return 2LL * length;  // UTF-16 text
    default:
      return -1;
  }
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

template <typename T>
T load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);  // files and this platform are little-endian
  return v;
}

}  // namespace

// When labels repeat, the first field in stored order wins. The pointer aims into `fields`, so it
// lasts only as long as that vector is left unchanged.
const GenericField* GenericHeader::find(std::string_view label) const {
  const std::string_view want = trimmed(label);
  for (const auto& f : fields)
    if (trimmed(f.label) == want) return &f;
  return nullptr;
}

GenericHeader readGenericHeader(Cursor& cur, std::string_view what) {
  GenericHeader header;
  // 12 bytes is the smallest possible field: type, length and the length word of an empty label.
  const std::uint32_t n = cur.count(12, std::string(what) + " field");
  header.fields.reserve(n);
  std::uint64_t offset = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    GenericField f;
    f.type = cur.u32();
    f.length = cur.u32();
    f.label = cur.pstr();
    const long long size = valueSize(f.type, f.length);
    if (size < 0)
      fail(ReaderError::Unsupported, cur.context(), 0,
           std::string(what) + " field \"" + f.label + "\" has value type " + std::to_string(f.type) +
               ", which is not supported");
    // A field starts where the sizes before it end. Types 8, 0, 12 with length 10, and 11 get
    // offsets 0, 4, 4 and 14, and the record takes 22 bytes.
    f.offset = static_cast<std::uint32_t>(offset);
    f.size = static_cast<std::uint32_t>(size);
    offset += static_cast<std::uint64_t>(size);
    if (offset > 0xFFFFFFu) cur.bad(std::string(what) + " record size exceeds 16 MB");
    header.fields.push_back(std::move(f));
  }
  header.recordSize = static_cast<std::uint32_t>(offset);
  return header;
}

double genericValue(const GenericField& field, const unsigned char* b) {
  switch (field.type) {
    case 1:
      return load<std::int8_t>(b);
    case 2:
    case 3:
    case 4:
    case 5:
      return b[0];
    case 6:
      return load<std::int16_t>(b);
    case 7:
      return load<std::uint16_t>(b);
    case 8:
      return load<std::int32_t>(b);
    case 9:
      return load<std::uint32_t>(b);
    case 10:
      return load<float>(b);
    case 11:
      return load<double>(b);
    case 12:
      // Text may fill its field with no terminator, so the scan stops at the field's size.
      return leadingNumber(std::string_view(reinterpret_cast<const char*>(b),
                                                 strnlen(reinterpret_cast<const char*>(b), field.size)));
    case 13: {
      std::size_t units = 0;
      while (units < field.length && (b[2 * units] | b[2 * units + 1]) != 0) ++units;
      return leadingNumber(utf16ToUtf8(b, units));
    }
    default:
      return 0.0;
  }
}

}  // namespace quillon::thermo
