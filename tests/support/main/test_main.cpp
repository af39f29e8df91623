// The main of every test program: GoogleTest's, with each test started from
// the run state of a fresh process.
//
// The test command runs a program's tests several to a process (shards,
// tests/CMakeLists.txt), where a developer's CTest runs each in a process of
// its own; a test must pass either way, after any other. The registries a
// run fills as it goes (the message numbers, the warnings written once and
// counted after, the failures listed at the end, the fluid properties'
// once-only reports, the curves checked, the model blocks and heaters a test
// defines) are emptied before each test, as a new process has them. The
// model and its control constants are not: each test builds or loads the
// model it runs, which sets them.
//
// A developer's CTest names each test on its program's command line
// (--gtest_filter), which GoogleTest lets override the GTEST_FILTER of the
// environment, by which the test command's two passes choose their tests.
// The test named runs only where GTEST_FILTER takes it too; where it does
// not, the process ends with the status that CTest counts as a skip
// (kSkipStatus, tests/CMakeLists.txt), so that a pass is the same set of
// tests either way.
//
// KALVIR_TEST_TIMES=DIR: each process writes GoogleTest's JSON report, which
// gives each test's time, into DIR, a file per process, for the measure of
// the test programs' time limits (tools/test_times.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/casedata/heaters.h"
#include "runtime/control/messages.h"
#include "runtime/control/model_blocks.h"
#include "runtime/fluids/interface/property_messages.h"
#include "runtime/modeldata/array_interp.h"
#include "tests/support/test_filter.h"

namespace {

class FreshRunState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    kalvir::messages_reset_for_tests();
    kalvir::fluids::forget_reported_once();
    kalvir::forget_curve_checks();
    register_model_blocks({});
    kalvir::heaters_reset_for_tests();
  }
};

constexpr int kSkipStatus = 77;

std::vector<std::string> test_names() {
  std::vector<std::string> names;
  const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < tests.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *tests.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j)
      names.push_back(std::string(suite.name()) + "." + suite.GetTestInfo(j)->name());
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  const char* environment = std::getenv("GTEST_FILTER");
  const std::string pass = environment != nullptr ? environment : "";
  // Set before InitGoogleTest, which sets up the report from the flag.
  if (const char* times = std::getenv("KALVIR_TEST_TIMES"); times != nullptr && *times != '\0') {
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    const std::filesystem::path report = std::filesystem::path(times) / (program + "." + std::to_string(getpid()) + ".json");
    GTEST_FLAG_SET(output, "json:" + report.string());
  }
  ::testing::InitGoogleTest(&argc, argv);
  const std::string own = GTEST_FLAG_GET(filter);
  if (environment != nullptr && own != pass) {
    const std::string both = kalvir::test::both_filters(own, pass, test_names());
    if (both.empty()) {
      std::printf("No test is taken both by --gtest_filter=%s and by GTEST_FILTER=%s\n", own.c_str(), pass.c_str());
      return kSkipStatus;
    }
    GTEST_FLAG_SET(filter, both);
  }
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRunState);
  return RUN_ALL_TESTS();
}
