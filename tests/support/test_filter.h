// GoogleTest's test filters ("POSITIVE[-NEGATIVE]", each a list of patterns
// with '*' and '?' joined by ':'), read as GoogleTest reads them, for the
// test programs' main: a test named on the command line runs only where the
// environment's GTEST_FILTER takes it too (support/main/test_main.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvir::test {

// Whether FILTER takes the test of full name NAME ("Suite.Test", with a
// parameterised suite's prefix and parameter: "Cases/Suite.Test/water").
bool filter_takes(std::string_view filter, std::string_view name);

// The filter that takes exactly the tests of NAMES that both filters take
// (their names joined by ':'); empty when there is none.
std::string both_filters(std::string_view first, std::string_view second, const std::vector<std::string>& names);

}  // namespace kalvir::test
