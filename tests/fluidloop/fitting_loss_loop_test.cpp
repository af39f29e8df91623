// A pumped water loop without wall friction: its only losses are the four
// links' fitting losses, quadratic in the flow, and its flow is where they
// take up the pump's pressure. Every single-phase routine must reach that
// flow with DAMPM at its neutral 1, and a run whose hydraulics end steps
// unconverged must say so on standard error.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/hydraulics.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/program/startup.h"
#include "runtime/fluids/interface/properties.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/message_frames.h"
#include "tests/support/network_fixture.h"

namespace kalvir::test {
namespace fitting_loss_loop_test {

// Four water nodes in a ring, node 1 holding the pressure; the pump is the
// pressure source of link 1.
constexpr double kArea = 1.0e-4, kFactor = 0.6, kPump = 3000.0;
constexpr const char* kRing =
    "model RING dystor=5000\n"
    "fluidnode 1 status=J P=1e5 T=20 FLA=1e-4 FD=0.01 FL=0.5\n"
    "fluidnode 2 P=1e5 T=20 FLA=1e-4 FD=0.01 FL=0.5\n"
    "fluidnode 3 P=1e5 T=20 FLA=1e-4 FD=0.01 FL=0.5\n"
    "fluidnode 4 P=1e5 T=20 FLA=1e-4 FD=0.01 FL=0.5\n"
    "link 1 2 0.05 GP=0.6\nlink 2 3 0.05 GP=0.6\nlink 3 4 0.05 GP=0.6\nlink 4 1 0.05 GP=0.6\n";

// The flow at which the four losses m^2 / (2 K rho A^2) add up to the pump's
// pressure.
double balance_flow() {
  const double rho = XRHO(1e5, 20.0, 0.0, fluids::kWater, 0);
  return kArea * std::sqrt(2.0 * kFactor * rho * kPump / 4.0);
}

void load_ring(const TempDir& dir) {
  load_description(kRing, dir);
  FINITS(" ", 1);
  fluid_run_constants();
  GLOR.DAMPM = 1.0;
  GLOI.NLOOPH = 0;  // NLOOP's value
  GLOR.RELXMA = 1.0e-8;
  gar_massflowlinkpressuresources(1) = kPump;
}

TEST(FittingLossRing, SteadyHydraulicsReachTheFittingLossBalance) {
  TempDir dir;
  load_ring(dir);
  GLOI.NLOOPH = 50;  // no frame gives NLOOPH its default here
  Work work;
  std::int32_t converged = 0, iterations = 0, status = -1;
  FLHYSL(work.w, 0, converged, iterations, status);
  EXPECT_EQ(converged, 1);
  EXPECT_LT(iterations, 30);
  const double expected = balance_flow();
  RecordProperty("flow", std::to_string(gar_massflowlinkflowrates(1)));
  for (std::int32_t l = 1; l <= 4; ++l) EXPECT_NEAR(gar_massflowlinkflowrates(l), expected, 1e-6 * expected);
}

struct Case {
  const char* what;
  void (*routine)();
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class FittingLossRun : public ::testing::TestWithParam<Case> {};

// The ring loaded for a run to END in steps of 1 s with one output at its end.
void load_run(const TempDir& dir, double end) {
  load_ring(dir);
  register_logging_blocks();
  GLOR.TIMEND = end;
  GLOR.OUTINT = end;
  GLOR.DTIMEI = 1.0;
}

// The run ends on the balance flow, and nothing is written on standard error.
TEST_P(FittingLossRun, EndsOnTheFittingLossBalanceWithNothingOnStandardError) {
  TempDir dir;
  load_run(dir, 10.0);
  const Case c = GetParam();
  expect_clean_run(c.routine);
  const double expected = balance_flow();
  RecordProperty("flow", std::to_string(gar_massflowlinkflowrates(1)));
  for (std::int32_t l = 1; l <= 4; ++l) EXPECT_NEAR(gar_massflowlinkflowrates(l), expected, 1e-6 * expected);
}

// Hydraulics held to a tolerance no iteration meets end every step
// unconverged: the run says so on standard error, once with its count.
TEST_P(FittingLossRun, StepsEndingWithUnconvergedHydraulicsAreListedOnStandardError) {
  TempDir dir;
  load_run(dir, 4.0);
  GLOR.RELXMA = 0.0;
  GLOI.NLOOPH = 2;
  const Case c = GetParam();
  std::vector<Message> msgs;
  const auto [status, err] = run_to_end(c.routine, msgs);
  EXPECT_EQ(status, 0);
  const std::string heading = "kalvir: run succeeded with these warnings:\n  " + std::string(c.what) + ", ";
  EXPECT_EQ(err.rfind(heading, 0), 0U) << err;
  EXPECT_NE(err.find(" times:\n    Hydraulics not converged\n"), std::string::npos) << err;
  EXPECT_NE(err.find("RELXMA"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Cases, FittingLossRun,
                         ::testing::Values(Case{"FLTNTS", &FLTNTS}, Case{"FLTMTS", &FLTMTS}, Case{"FLTNTF", &FLTNTF}),
                         CaseName{});

}  // namespace fitting_loss_loop_test
}  // namespace kalvir::test
