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
#include <gtest/gtest.h>

#include "runtime/casedata/heaters.h"
#include "runtime/control/messages.h"
#include "runtime/control/model_blocks.h"
#include "runtime/fluids/interface/property_messages.h"
#include "runtime/modeldata/array_interp.h"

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

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRunState);
  return RUN_ALL_TESTS();
}
