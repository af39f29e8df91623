// The pumped water loop of tests/support/models/branch_loop_model.h, whose
// flow splits into two heated branches, run by FLTNTS as a user runs it, at
// steps short enough for every step to converge and at steps of 1000 s.
//
// FLTNTS takes the step it is given (DTIMEI, cut only at outputs, events and
// by DTPMAX): at 1000 s the coupled iteration of a step does not settle
// within NLOOP iterations, and the step is accepted as it stands. Such a run
// ends far from the loop's steady state, and it must say so on standard
// error, with the number of steps, while the converged run says nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/models/branch_loop_model.h"
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"

namespace branch_loop_test {

using kalvir::test::CommandResult;

// Water at 2 bar from a tank holding the pressure: the pump (link 1) feeds
// the supply header, which splits into branch A (FD 10 mm, fitting factor 1)
// and branch B (FD 8 mm, fitting factor 0.5), each past its plate at
// 40 W/K; a return header, then three radiator nodes at 15 W/K each to the
// sink. No wall friction: the fitting losses alone take up the pump's head.
constexpr const char* kLoop = R"(model BRANCH
node 1 T=20 C=500 label="PLATE A"
node 2 T=20 C=500 label="PLATE B"
node 3 T=20 status=B label=SINK
fluidnode 10 fluid=WATER status=J P=2e5 T=20 FD=0.02 FL=0.2 FF=0 label=TANK
fluidnode 20 fluid=WATER P=2e5 T=20 FD=0.012 FL=0.3 FF=0 label=SUPPLY
fluidnode 30 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.5 FF=0 label="BRANCH A"
fluidnode 40 fluid=WATER P=2e5 T=20 FD=0.008 FL=0.5 FF=0 label="BRANCH B"
fluidnode 50 fluid=WATER P=2e5 T=20 FD=0.012 FL=0.3 FF=0 label=RETURN
fluidnode 60 fluid=WATER P=2e5 T=20 FD=0.01 FL=1 FF=0 label="RADIATOR A"
fluidnode 70 fluid=WATER P=2e5 T=20 FD=0.01 FL=1 FF=0 label="RADIATOR B"
fluidnode 80 fluid=WATER P=2e5 T=20 FD=0.01 FL=1 FF=0 label="RADIATOR C"
GL 1 30 40
GL 2 40 40
GL 3 60 15
GL 3 70 15
GL 3 80 15
link 10 20 0.025 GP=1
link 20 30 0.025 GP=1
link 20 40 0.025 GP=0.5
link 30 50 0.025 GP=1
link 40 50 0.025 GP=0.5
link 50 60 0.05 GP=1
link 60 70 0.05 GP=1
link 70 80 0.05 GP=1
link 80 10 0.05 GP=1
control TIMEND 4000
control OUTINT 1000
control DTMAX 1e5
control NLOOP 100
control RELXCA 1e-6
control FRLXCA 1e-6
control RELXMA 1e-6
control DAMPM 0.5
control TABS 273.15
control PABS 0
)";

struct EndState {
  CommandResult run;
  double plate_a = -1e300, plate_b = -1e300, sink = -1e300;
};

// The loop run to 4000 s in steps of DTIMEI.
EndState run_loop(double dtimei) {
  const kalvir::test::TempDir dir;
  std::ofstream(dir.path() / "loop.mdbtxt") << kLoop << "control DTIMEI " << dtimei << "\n";
  EndState s;
  const CommandResult w = kalvir::test::run_command(dir.path(), "'" KALVIR_MDB_WRITE "' loop.mdbtxt .");
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.err, "");
  kalvir::acd::write_acd_file(dir.path() / "BRANCH.acd", kalvir::acd::ModelGroup{});
  s.run = kalvir::test::run_command(dir.path(), "timeout 300 '" KALVIR_BRANCH_LOOP_PROGRAM "'");
  const std::size_t at = s.run.out.find(branch_loop::kEndLine);
  if (at != std::string::npos)
    std::sscanf(s.run.out.c_str() + at + branch_loop::kEndLine.size(), "%lf PLATE B = %lf SINK = %lf", &s.plate_a,
                &s.plate_b, &s.sink);
  return s;
}

TEST(BranchLoop, StepsAcceptedUnconvergedAreListedOnStandardError) {
  // The reference: steps of 10 s, each converged, reach the steady state,
  // in which the sink takes the 400 W the plates put in.
  const EndState converged = run_loop(10.0);
  ASSERT_EQ(converged.run.status, 0) << converged.run.err;
  EXPECT_EQ(converged.run.err, "");
  EXPECT_NEAR(converged.sink, branch_loop::kLoadA + branch_loop::kLoadB, 0.01);

  // Four steps of 1000 s, none converged: the plates end kelvins from the
  // steady state (the sink takes some 310 W), and standard error lists the
  // four steps for the temperatures and for the fluid temperatures, and as
  // steps against which a pipe node of 0.437 s swings.
  const EndState long_steps = run_loop(1000.0);
  ASSERT_EQ(long_steps.run.status, 0) << long_steps.run.err;
  RecordProperty("plate A", std::to_string(long_steps.plate_a));
  RecordProperty("plate B", std::to_string(long_steps.plate_b));
  EXPECT_GT(std::max(std::abs(long_steps.plate_a - converged.plate_a), std::abs(long_steps.plate_b - converged.plate_b)),
            0.2);
  EXPECT_EQ(long_steps.run.err,
            "kalvir: run succeeded with these warnings:\n"
            "  FLTNTS, 4 times:\n    Temperatures not converged\n"
            "    Steps were accepted with the last iteration's largest temperature change (RELXCC) above RELXCA\n"
            "  FLTNTS, 4 times:\n    Fluid temperatures not converged\n"
            "    Steps were accepted with the last iteration's largest fluid temperature change (FRLXCC) above "
            "FRLXCA\n"
            "  FLTNTS, 4 of 4 steps:\n    Steps longer than a node follows without a swing\n"
            "    Steps of up to 1000 s (DTIMEI) against Node 50 in main model, whose heat capacity over its "
            "conductance sum is 0.437 s: the trapezoidal step answers each change there with a swing that turns "
            "sign at every step and shrinks by only 0.175 % a step, and the node passes it on (the heat it gives "
            "or carries alternates about its mean)\n"
            "    Give DTIMEI at most 0.873 s to avoid the swing, or at most 4.37 s where one that falls to a "
            "fiftieth within ten steps will do; a fluid node whose capacity does not matter takes status H, which "
            "solves it without one: see \"A swing from step to step\" in docs/fluid_loops.md\n");
  // The print's report at the end of the solution says the same.
  EXPECT_NE(long_steps.run.out.find("FLTNTS: RELXCA exceeded in more than 10% of"), std::string::npos);
}

}  // namespace branch_loop_test
