/*
 * Reads GoogleTest filter strings as the header describes. filter_takes cuts the filter at its
 * first '-' into a positive and a negative list. any_pattern_takes tries each ':'-separated
 * pattern of a list in turn, and pattern_takes matches one glob. both_filters keeps, in their
 * given order, the names both filters take.
 */
#include "tests/support/test_filter.h"

namespace kalvir::test {
namespace {

// Glob matching with '*' (any run of characters) and '?' (any one).
bool pattern_takes(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Only the latest '*' is remembered; on a mismatch it takes one more character. For "a*c"
      // against "abbc" the star takes "", then "b", then "bb", before 'c' matches.
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool any_pattern_takes(std::string_view patterns, std::string_view name) {
  while (true) {
    const std::size_t end = patterns.find(':');
    if (pattern_takes(patterns.substr(0, end), name)) return true;
    if (end == std::string_view::npos) return false;
    patterns.remove_prefix(end + 1);
  }
}

}  // namespace

bool filter_takes(std::string_view filter, std::string_view name) {
  const std::size_t dash = filter.find('-');
  std::string_view positive = filter.substr(0, dash);
  // An empty positive part, as in "-Slow.*", takes every test before the negative list applies.
  if (positive.empty()) positive = "*";
  if (!any_pattern_takes(positive, name)) return false;
  return dash == std::string_view::npos || !any_pattern_takes(filter.substr(dash + 1), name);
}

std::string both_filters(std::string_view first, std::string_view second, const std::vector<std::string>& names) {
  std::string both;
  for (const std::string& name : names) {
    if (!filter_takes(first, name) || !filter_takes(second, name)) continue;
    if (!both.empty()) both += ':';
    both += name;
  }
  return both;
}

}  // namespace kalvir::test
