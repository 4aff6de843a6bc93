#pragma once
// Reading a report page back: the XHTML parsed, and the numbers each plot
// carries in its data- attributes.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::report_test {

inline std::vector<double> numbers(std::string_view text) {
  std::vector<double> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    double v = 0;
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc()) {
      ADD_FAILURE() << "not a number list: " << text;
      return out;
    }
    out.push_back(v);
    p = r.ptr;
  }
  return out;
}

// The plot `plot`'s series `series`, e.g. ("tic", "MS1").
inline pugi::xml_node seriesOf(const pugi::xml_document& page, const std::string& plot, const std::string& series) {
  return page.select_node(("//*[@data-plot='" + plot + "']//*[@data-series='" + series + "']").c_str()).node();
}

inline std::vector<double> attributeNumbers(pugi::xml_node node, const char* name) {
  return numbers(node.attribute(name).value());
}

// Counts of `values` in bins of `width` from 0, up to the last nonempty bin.
inline std::vector<double> binned(const std::vector<double>& values, double width) {
  std::vector<double> counts;
  for (double v : values) {
    const auto bin = static_cast<std::size_t>(v < 0 ? 0 : v / width);
    if (counts.size() <= bin) counts.resize(bin + 1, 0);
    ++counts[bin];
  }
  return counts;
}

}  // namespace quillon::report_test
