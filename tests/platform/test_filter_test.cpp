// The test programs' main lets a test named on the command line run only
// where the environment's GTEST_FILTER takes it too, reading both filters as
// GoogleTest reads them: a test command's pass is then the same tests
// whether CTest runs a program's tests in shards or one to a process.
#include "tests/support/test_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace test_filter_test {

using kalvir::test::both_filters;
using kalvir::test::filter_takes;

struct FilterCase {
  const char* what;
  const char* filter;
  const char* name;
  bool taken;
};

class FilterTakes : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterTakes, AsGoogleTestReadsIt) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(filter_takes(c.filter, c.name), c.taken) << c.filter << " / " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTakes,
    testing::Values(FilterCase{"empty takes all", "", "Suite.Test", true},
                    FilterCase{"exact name", "Suite.Test", "Suite.Test", true},
                    FilterCase{"exact name is not a prefix", "Suite.Test", "Suite.TestMore", false},
                    FilterCase{"suite", "Suite.*", "Suite.Test", true},
                    FilterCase{"other suite", "Suite.*", "SuiteTwo.Test", false},
                    FilterCase{"question mark is one character", "Suite.Tes?", "Suite.Test", true},
                    FilterCase{"question mark is not none", "Suite.Test?", "Suite.Test", false},
                    FilterCase{"star in the middle", "S*e.T*t", "Suite.Test", true},
                    FilterCase{"second pattern", "Other.*:Suite.*", "Suite.Test", true},
                    FilterCase{"parameterised with its prefix", "*/Ring.*", "Cases/Ring.Runs/water", true},
                    FilterCase{"parameterised without the prefix pattern", "Ring.*", "Cases/Ring.Runs/water", false},
                    FilterCase{"negative only", "-Slow.*", "Slow.Test", false},
                    FilterCase{"negative only leaves the rest", "-Slow.*", "Fast.Test", true},
                    FilterCase{"negative among several", "-A.*:*/Slow.*:Slow.*", "Cases/Slow.x/y", false},
                    FilterCase{"positive and negative", "Suite.*-Suite.Long", "Suite.Long", false},
                    FilterCase{"positive and negative leave the rest", "Suite.*-Suite.Long", "Suite.Short", true}),
    kalvir::test::CaseName());

// The test command's plain pass takes a few suites (GTEST_FILTER), the
// sanitizer pass all the others ("-" and the same list); CTest with one test
// to a process names each test on its command line. Each test then runs in
// exactly one of the two passes.
TEST(BothFilters, SplitEachTestIntoExactlyOnePass) {
  const std::vector<std::string> names = {"Quick.One", "Quick.Two", "Sample.Runs", "Cases/Ring.Boils/water",
                                          "Memory.Limit"};
  const std::string plain = "Sample.*:*/Sample.*:Ring.*:*/Ring.*:Memory.Limit*:*/Memory.Limit*";
  const std::string sanitized = "-" + plain;
  for (const std::string& name : names) {
    const std::string in_plain = both_filters(name, plain, names);
    const std::string in_sanitized = both_filters(name, sanitized, names);
    EXPECT_NE(in_plain.empty(), in_sanitized.empty()) << name;
    EXPECT_EQ(in_plain.empty() ? in_sanitized : in_plain, name);
  }
  EXPECT_EQ(both_filters("*", plain, names), "Sample.Runs:Cases/Ring.Boils/water:Memory.Limit");
  EXPECT_EQ(both_filters("Quick.*", sanitized, names), "Quick.One:Quick.Two");
  EXPECT_EQ(both_filters("Quick.*", plain, names), "");
}

}  // namespace test_filter_test
