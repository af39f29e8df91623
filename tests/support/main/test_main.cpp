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
// --kalvir_test_limit=N, which tests/CMakeLists.txt gives each program under
// CTest: a test still running after N seconds ends its process with status
// 1 and its name, however many tests the process runs.
//
// KALVIR_TEST_TIMES=DIR: each process writes GoogleTest's JSON report, which
// gives each test's time, into DIR, a file per process, for the measure of
// the test programs' time limits (tools/test_times.py).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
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

// What the time limit writes, made when each test starts: a signal handler
// may only write what is ready.
char limit_text[1024];
std::size_t limit_text_length = 0;

extern "C" void on_time_limit(int) {
  if (write(STDERR_FILENO, limit_text, limit_text_length) < 0) _exit(1);
  _exit(1);
}

class TimeLimit : public ::testing::EmptyTestEventListener {
 public:
  explicit TimeLimit(unsigned seconds) : seconds_(seconds) {}

 private:
  void OnTestStart(const ::testing::TestInfo& test) override {
    const int n = std::snprintf(limit_text, sizeof limit_text,
                                "\n%s.%s is still running after %u s, its program's time limit "
                                "(KALVIR_TEST_SECONDS, tests/CMakeLists.txt)\n",
                                test.test_suite_name(), test.name(), seconds_);
    limit_text_length = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof limit_text - 1);
    alarm(seconds_);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { alarm(0); }

  unsigned seconds_;
};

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
  constexpr std::string_view kLimitFlag = "--kalvir_test_limit=";
  int limit = 0;
  for (int k = 1; k < argc; ++k) {
    if (std::string_view(argv[k]).substr(0, kLimitFlag.size()) != kLimitFlag) continue;
    limit = std::atoi(argv[k] + kLimitFlag.size());
    std::copy(argv + k + 1, argv + argc + 1, argv + k);
    --argc;
    --k;
  }
  const char* environment = std::getenv("GTEST_FILTER");
  const std::string pass = environment != nullptr ? environment : "";
  // Set before InitGoogleTest, which sets up the report from the flag.
  if (const char* times = std::getenv("KALVIR_TEST_TIMES"); times != nullptr && *times != '\0') {
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    const std::filesystem::path report =
        std::filesystem::path(times) / (program + "." + std::to_string(getpid()) + ".json");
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
  if (limit > 0) {
    struct sigaction action {};
    action.sa_handler = on_time_limit;
    sigaction(SIGALRM, &action, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TimeLimit(static_cast<unsigned>(limit)));
  }
  return RUN_ALL_TESTS();
}
