#pragma once
// Small helpers on raw XML text: attributes of a start tag, root element, dates.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon::raw {

// The raw (not unescaped) value of attribute `name` in start tag `tag`.
std::optional<std::string_view> tagAttribute(std::string_view tag, std::string_view name);

// N of a native id holding "scan=N" (at the start or after a blank), or nothing.
std::optional<std::int64_t> scanNumberOfId(std::string_view id);

// True when `text` holds nothing but XML white space.
bool isBlankText(std::string_view text);

// The name of the first element of an XML document prefix (after the
// declaration, comments, processing instructions and a DOCTYPE); empty when the
// text is not XML.
std::string_view firstElementName(std::string_view text);

// "YYYY-MM-DDThh:mm:ss[.fff][Z|+hh:mm]" as an OLE automation date (days since
// 1899-12-30, local wall-clock time as written); nothing when unparsable.
std::optional<double> oleDateOf(std::string_view timestamp);
// The zone of an xsd:dateTime ("Z", "+02:00"), or "" when it gives none.
std::string_view timeZoneOf(std::string_view timestamp);

// An xs:duration such as "PT12.5S" or "PT1M30S" in seconds; nothing when unparsable.
std::optional<double> durationSeconds(std::string_view text);

}  // namespace quillon::raw
