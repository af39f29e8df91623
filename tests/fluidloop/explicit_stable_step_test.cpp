// FLTNTF steps at its stability limit, the smaller of 0.95 CSGMIN and
// RLCOUR x DTCOUR. Water standing still in a loop without a pump, heated
// through a plate, runs past its tables, where its density times specific
// heat turns negative and so does the limit. The run ends there naming the
// node and why, whatever DTMIN is, rather than blaming DTIMEI (the step
// made of the limit) at DTMIN 0 or crawling on at a DTMIN above 0 through a
// state that no step can follow.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/control/global_arrays.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/message_frames.h"

namespace kalvir::test {
namespace explicit_stable_step_test {

// Tank 10 holds the pressure; 42 and 43 close the ring; no pump, no flow.
// The plate (thermal node 1) takes 500 W and loses 0.01 W/K to the sink.
constexpr const char* kStagnantRing =
    "model STAG dystor=20000\n"
    "node 1 T=20 C=100\nnode 9 T=20 status=B\n"
    "fluidnode 10 fluid=WATER status=J P=2e5 T=20 FD=0.01 FL=0.2 FF=0\n"
    "fluidnode 42 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.2 FF=0\n"
    "fluidnode 43 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.2 FF=0\n"
    "GL 1 42 10\nGL 1 9 0.01\n"
    "link 10 42 0 GP=1\nlink 42 43 0 GP=1\nlink 43 10 0 GP=1\n";

struct Case {
  const char* what;
  double dtmin;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class StagnantWater : public ::testing::TestWithParam<Case> {};

TEST_P(StagnantWater, PastItsTablesEndsTheRunNamingTheNodeAndTheCause) {
  TempDir dir;
  load_description(kStagnantRing, dir);
  FINITS(" ", 1);
  fluid_run_constants();
  GLOI.NLOOP = 100;
  GLOR.RELXMA = GLOR.RELXCA = GLOR.FRLXCA = 1.0e-6;
  GLOR.DTMIN = GetParam().dtmin;
  GLOR.TIMEND = GLOR.OUTINT = 20000.0;
  block_log().on_v1 = [] { gar_thermalnodeheatsourcesinternal(1) = 500.0; };
  const RunEnd run = run_to_end(FLTNTF);
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.msgs.empty());
  const Message& last = run.msgs.back();
  EXPECT_EQ(last.severity, "FATAL ERROR");
  EXPECT_EQ(last.routine, "FLTNTF");
  EXPECT_EQ(last.code, 10);
  EXPECT_EQ(run.err.rfind("kalvir: run failed in FLTNTF\n    FLTNTF: Stable step not positive\n", 0), 0u) << run.err;
  const std::string block = run.err.substr(0, run.err.find("kalvir: warnings:"));
  EXPECT_NE(block.find("CSGMIN = -"), std::string::npos) << block;
  EXPECT_NE(block.find("Its temperature is outside its fluid's tables"), std::string::npos) << block;
  EXPECT_NE(block.find("\n    Node 42 in main model\n"), std::string::npos) << block;
  EXPECT_EQ(block.find("DTMIN ="), std::string::npos) << block;
  EXPECT_EQ(block.find("DTIMEI ="), std::string::npos) << block;
  // It ends where the water passes its tables, hundreds of degrees up, not
  // after crawling on at DTMIN.
  EXPECT_GT(gar_fluidnodetemps(2), 370.0);
  EXPECT_LT(GLOR.TIMEN, 1000.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StagnantWater,
                         ::testing::Values(Case{"DtminZero", 0.0}, Case{"DtminAboveZero", 1.0e-3}), CaseName{});

}  // namespace explicit_stable_step_test
}  // namespace kalvir::test
