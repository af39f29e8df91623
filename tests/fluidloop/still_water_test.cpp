// Water that stands still while it is heated (tests/support/still_water.h):
// a pumped loop whose pump's rise is written in bar, a reverse-return
// ladder whose headers have its rungs' diameter, and a ring with nothing to
// drive it. A single-phase routine keeps the water liquid, and past the end
// of its liquid tables (350.3 C, short of water's critical temperature of
// 373.95 C) no liquid's properties describe it: FLTNTS, FLTMTS and FLTNTF
// end the run there, at the step that takes it past, naming the node, its
// temperatures, the flow through it and what to check, and give the
// highest excess over the saturation temperature that the run reached. The
// flow named is the one the guide's loss laws give the pump's 0.03 Pa, the
// time of the stop the one an energy balance of the still rung gives its
// plate's load. A loop whose water passes its saturation temperature by
// less than a kelvin runs on and is warned, with that excess. FGENFI boils
// the loop's water dry instead, and the run ends at the step that takes its
// steam past the tables, naming the node, as every routine ends for a node
// heated past its tables. A run of FGENFI whose iteration cannot converge
// (NLOOP too small for its loop, or a tolerance nothing meets) ends too,
// naming why, once its steps can no longer advance it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluidloop/state_check.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluidloop/two_phase.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/fluids/interface/property_messages.h"
#include "runtime/fluids/library/table_engine.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/message_frames.h"
#include "tests/support/still_water.h"
#include "tests/support/test_support.h"

namespace kalvir::test {
namespace still_water_test {

using Routine = void (*)();

// Water's liquid tables end at 623.45 K.
constexpr double kLiquidEnd = 350.3;

// The loops, each with what the laws say of its still node at the stop.
enum class Model { HeadInBar, Ladder, StillRing };

const Ladder kLadder{15, 100.0, 3000.0};

struct Still {
  const char* what;
  Model model;
  Routine routine;
  const char* name;
  double step;   // DTIMEI = DTMAX, s
  double dtmin;  // DTMIN, s
};
void PrintTo(const Still& s, std::ostream* os) { *os << s.what; }

// The fluid node (by position) of number NUMBER.
std::int32_t fluid_node_numbered(int number) {
  for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n)
    if (gar_fluidnodenums(n) == number) return n;
  ADD_FAILURE() << "no fluid node " << number;
  return 1;
}

// Whether the run ended with status 1 on ROUTINE's fatal message of CODE.
bool ended_by(const RunEnd& r, std::string_view routine, std::int32_t code) {
  return r.status == 1 && !r.msgs.empty() && r.msgs.back().severity == "FATAL ERROR" &&
         trim_right(r.msgs.back().routine) == routine && r.msgs.back().code == code;
}

void load_loop(const Still& c, const TempDir& dir) {
  fluids::forget_reported_once();
  switch (c.model) {
    case Model::HeadInBar:
      load_description(head_in_bar_description({}), dir);
      break;
    case Model::Ladder:
      load_description(ladder_description(kLadder), dir);
      break;
    case Model::StillRing:
      load_description(still_ring_description(), dir);
      break;
  }
  FINITS(" ", 1);
  guide_run_constants();
  GLOR.DTIMEI = GLOR.DTMAX = c.step;
  GLOR.DTMIN = c.dtmin;
  GLOR.TIMEND = GLOR.OUTINT = 1.0e5;
  register_logging_blocks();
  const Model m = c.model;
  block_log().on_v1 = [m] {
    if (m == Model::HeadInBar) head_in_bar_loads({});
    if (m == Model::Ladder) ladder_loads(kLadder);
    if (m == Model::StillRing) still_ring_loads(500.0);
  };
}

// The flow the guide's laws give the loop's pump of 0.03 Pa through its four
// links at the nodes' temperatures (tools/examples/pumped_loop: tank,
// plate, pipe, radiator).
double laws_flow_of_head_in_bar() {
  LinkEnd ends[] = {{0.02, 0.2, 1e-5, 0, 0}, {0.01, 0.5, 1e-5, 0, 0}, {0.01, 2.0, 1e-5, 0, 0}, {0.01, 1.0, 1e-5, 0, 0}};
  for (std::int32_t n = 1; n <= 4; ++n) {
    const double p = gar_fluidnodepressures(n), t = gar_fluidnodetemps(n);
    ends[n - 1].rho = XRHO(p, t, 0.0, fluids::kWater, 0);
    ends[n - 1].mu = XVISC(p, t, 0.0, fluids::kWater, 0);
  }
  return falling_root(
      [&](double m) {
        double dp = 0.03;
        for (int i = 0; i < 4; ++i) dp -= link_drop(ends[i], ends[(i + 1) % 4], 1.0, m);
        return dp;
      },
      1e-12, 1e-3);
}

// The heat that rung N (fluid node, by position) of the ladder and its
// plate hold at the stop, from 20 C: the plate's capacitance, and the
// water's density times its specific heat over its volume, integrated over
// its temperature (trapezoids of 0.1 K).
double held_by_rung(std::int32_t n) {
  const std::int32_t plate = gar_fluidnodenums(n) - 1100;
  const double p = gar_fluidnodepressures(n), t = gar_fluidnodetemps(n);
  const auto capacity = [&](double temp) {
    return XRHO(p, temp, 0.0, fluids::kWater, 0) * XCP(p, temp, 0.0, fluids::kWater, 0);
  };
  double water = 0.0;
  constexpr double kStep = 0.1;
  for (double a = 20.0; a < t; a += kStep) {
    const double b = std::min(a + kStep, t);
    water += 0.5 * (capacity(a) + capacity(b)) * (b - a);
  }
  return 500.0 * (gar_thermalnodetemps(plate) - 20.0) + water * gar_fluidnodevolumes(n);
}

class StillWater : public ::testing::TestWithParam<Still> {};

// The run ends at the step that takes the still node past 350.3 C, naming
// it, why and what to check, and never blaming a heat load, a runaway or
// the step's length; the highest excess over the saturation temperature is
// the still node's at the stop.
TEST_P(StillWater, PastItsLiquidTablesEndsTheRunNamingTheNodeItsFlowAndWhatToCheck) {
  const Still& c = GetParam();
  TempDir dir;
  load_loop(c, dir);
  const RunEnd r = run_to_end(std::function<void()>(c.routine));
  ASSERT_TRUE(ended_by(r, c.name, 6)) << r.err;
  const std::string failed = r.err.substr(0, r.err.find("kalvir: warnings:"));
  const std::string head = "kalvir: run failed in " + std::string(c.name) + "\n    " + c.name +
                           ": Liquid fluid node past the end of its liquid range\n    Node ";
  ASSERT_EQ(failed.rfind(head, 0), 0U) << failed;
  // The node named: the still water (of the ladder, the first of its middle
  // rungs to pass).
  const std::int32_t n = fluid_node_numbered(static_cast<int>(number_after(failed, head)));
  const std::string node = node_words(FLAGS(flagw::NNODE) + n);
  if (c.model != Model::Ladder) {
    EXPECT_EQ(n, 2);
  }
  for (const std::string& part :
       {node + ": ",
        std::string("its WATER went past its tables, which end for the liquid at 350.3 (no liquid exists above its "
                    "critical temperature, 373.95)"),
        std::string("It is heated with practically no flow: "), std::string("check the pump's head (a rise written in bar"),
        std::string("headers as narrow as the branches they feed")})
    EXPECT_NE(failed.find(part), std::string::npos) << part << "\n" << failed;
  for (const char* blame : {"heat load", "> 1.0D10", "DTMIN =", "DTIMEI =", "Stable step"})
    EXPECT_EQ(failed.find(blame), std::string::npos) << blame << "\n" << failed;
  // Stopped at the step that passed the tables' end, not after crawling on.
  const double t = gar_fluidnodetemps(n);
  EXPECT_GT(t, kLiquidEnd);
  EXPECT_LT(t, kLiquidEnd + 2.0);
  EXPECT_NE(failed.find(" to T = " + platform::number_text(t) + " (TABS 273.15)"), std::string::npos) << failed;

  // The peak excess over the saturation temperature is the still node's,
  // at the stop.
  const double ts = XTEMPS(gar_fluidnodepressures(n), fluids::kWater, 0);
  EXPECT_NEAR(number_after(r.err, "Liquid fluid nodes above their saturation temperature, by up to "), t - ts, 1e-3)
      << r.err;
  EXPECT_NE(r.err.find("run: " + node + " at time "), std::string::npos) << r.err;

  // What the laws give.
  const double through = number_after(failed, "practically no flow: ");
  switch (c.model) {
    case Model::HeadInBar:
      EXPECT_NEAR(through, laws_flow_of_head_in_bar(), 0.02 * through);
      break;
    case Model::Ladder:
      // The middle rung has no pressure across it: the ladder's flow passes
      // the other rungs, and the plate's load goes into the rung's water and
      // the plate alone.
      EXPECT_GT(gar_fluidnodenums(n), 1100);
      EXPECT_LT(gar_fluidnodenums(n), 1100 + kLadder.rungs);
      EXPECT_LT(through, 1e-4 * gar_massflowlinkflowrates(1));
      RecordProperty("energy", std::to_string(kLadder.load * GLOR.TIMEN) + " against " + std::to_string(held_by_rung(n)));
      // FLTMTS steps the plate over its windows against the water of their
      // start, which lags the heat between them a little (docs/fluid_loops.md).
      EXPECT_NEAR(kLadder.load * GLOR.TIMEN, held_by_rung(n), (c.routine == &FLTMTS ? 0.02 : 0.005) * kLadder.load * GLOR.TIMEN);
      break;
    case Model::StillRing:
      EXPECT_EQ(through, 0.0);
      break;
  }
  RecordProperty("standard_error", r.err);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, StillWater,
    ::testing::Values(Still{"HeadInBarFLTNTS", Model::HeadInBar, &FLTNTS, "FLTNTS", 1.0, 0.0},
                      Still{"HeadInBarFLTMTS", Model::HeadInBar, &FLTMTS, "FLTMTS", 1.0, 0.0},
                      Still{"HeadInBarFLTNTF", Model::HeadInBar, &FLTNTF, "FLTNTF", 5.0, 0.0},
                      Still{"LadderFLTNTS", Model::Ladder, &FLTNTS, "FLTNTS", 10.0, 0.0},
                      Still{"LadderFLTMTS", Model::Ladder, &FLTMTS, "FLTMTS", 1.0, 0.0},
                      Still{"StillRingFLTNTS", Model::StillRing, &FLTNTS, "FLTNTS", 10.0, 0.0},
                      Still{"StillRingFLTNTFAtDtminZero", Model::StillRing, &FLTNTF, "FLTNTF", 1.0, 0.0},
                      Still{"StillRingFLTNTFAtDtminAboveZero", Model::StillRing, &FLTNTF, "FLTNTF", 1.0, 1.0e-3}),
    CaseName{});

// ---- Just past the saturation temperature ----

struct Routined {
  const char* what;
  Routine routine;
};
void PrintTo(const Routined& r, std::ostream* os) { *os << r.what; }

class JustPastSaturation : public ::testing::TestWithParam<Routined> {};

// The guide's pumped loop with its sink at 103.8 C: the water leaving its
// plate settles some 0.5 K above its saturation temperature at 2 bar
// (120.2 C). The run goes on to its end with status 0; standard error names
// each node when it passed, and the highest excess, where the loop settled.
TEST_P(JustPastSaturation, RunsOnAndTellsTheHighestExcess) {
  fluids::forget_reported_once();
  TempDir dir;
  std::string text = read_file(KALVIR_SOURCE_DIR "/tools/examples/pumped_loop/pumped_loop.mdbtxt");
  text.replace(text.find("node 3 T=20 status=B"), 20, "node 3 T=103.8 status=B");
  load_description(text, dir);
  FINITS(" ", 1);
  guide_run_constants();
  GLOR.DTIMEI = 1.0;
  GLOR.DTMAX = 5.0;
  GLOR.TIMEND = GLOR.OUTINT = 3000.0;
  register_logging_blocks();
  block_log().on_v1 = [] {
    gar_thermalnodeheatsourcesinternal(1) = 300.0;
    gar_massflowlinkpressuresources(1) = 3000.0;
  };
  const RunEnd r = run_to_end(std::function<void()>(GetParam().routine));
  ASSERT_EQ(r.status, 0) << r.err;
  // The highest excess at the end, where the loop has settled.
  double excess = 0.0;
  std::int32_t hottest = 0;
  for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n) {
    const double e = gar_fluidnodetemps(n) - XTEMPS(gar_fluidnodepressures(n), fluids::kWater, 0);
    if (e > excess) {
      excess = e;
      hottest = n;
    }
  }
  ASSERT_GT(excess, 0.0);
  ASSERT_LT(excess, 1.0);
  EXPECT_NE(r.err.find("Liquid fluid node above its saturation temperature"), std::string::npos) << r.err;
  EXPECT_NEAR(number_after(r.err, "Liquid fluid nodes above their saturation temperature, by up to "), excess, 2e-3)
      << r.err;
  EXPECT_NE(r.err.find("run: " + node_words(FLAGS(flagw::NNODE) + hottest) + " at time "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Liquid fluid node past the end of its liquid range"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Routines, JustPastSaturation,
                         ::testing::Values(Routined{"FLTNTS", &FLTNTS}, Routined{"FLTMTS", &FLTMTS}), CaseName{});

// ---- A pressure below zero from still water ----

// A solved pressure below zero beside a liquid node heated past its tables
// names that node as the cause, not a pump or a gravity head.
TEST(StillWaterPressure, BelowZeroNamesTheLiquidPastItsTables) {
  fluids::forget_reported_once();
  TempDir dir;
  load_description(head_in_bar_description({}), dir);
  FINITS(" ", 1);
  gar_fluidnodetemps(2) = 360.0;
  gar_fluidnodepressures(3) = -4.6e5;
  const RunEnd r = run_to_end([] { require_positive_pressures("FLTNTS", "FLHYSL", 12397.0); });
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.msgs.empty());
  const std::string& text = r.msgs.back().text;
  for (const char* part : {"FLTNTS: Fluid node absolute pressure not greater than zero", "Node 30 in main model",
                           "solved for time 12397", "Still liquid heated past its tables is the cause: at Node 20 in "
                           "main model, T = 360", "its WATER went past its tables"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  EXPECT_EQ(text.find("A pressure a pump or a gravity head drives below zero"), std::string::npos) << text;
}

// ---- FGENFI: still water boiled dry, its steam past its tables ----

// Water's vapour tables end at 624.41 K, where its saturated vapour's
// specific heat (PCP02) ends.
constexpr double kVapourEnd = 351.26;

struct Boiling {
  const char* what;
  const char* qtrsol;
  double load;  // W on the plate of 200 J/K
};
void PrintTo(const Boiling& b, std::ostream* os) { *os << b.what; }

class BoiledDry : public ::testing::TestWithParam<Boiling> {};

// The loop with its pump's rise in bar under FGENFI, its plate of 200 J/K
// loaded: the plate's water boils dry within minutes and its steam heats on
// past where water's tables end. The run ends at the step that takes it
// there, as under every routine, naming the node, its temperatures and its
// flow, and what to check: not stepping on at microseconds towards TIMEND,
// nor (at 5000 W under "NO") on to steam of 50,000 C at status 0.
TEST_P(BoiledDry, EndsAtTheStepThatTakesItsSteamPastItsTables) {
  const Boiling& c = GetParam();
  fluids::forget_reported_once();
  TempDir dir;
  const HeadInBar loop{c.load, 200.0};
  load_description(head_in_bar_description(loop), dir);
  FINITS(" ", 1);
  // Where the tables end: steam at 2 bar within them just below, past them
  // just above.
  const auto outside = [](double t) {
    const std::uint64_t before = fluids::out_of_table_count();
    XCP(2e5, t, 1.0, fluids::kWater, 0);
    return fluids::out_of_table_count() != before;
  };
  {
    const fluids::PropertyTrial unheard(true);
    ASSERT_FALSE(outside(kVapourEnd - 0.01));
    ASSERT_TRUE(outside(kVapourEnd + 0.01));
  }
  guide_run_constants();
  assign_padded(GLOC.QTRSOL.span(), c.qtrsol);
  GLOR.DTIMEI = 1.0;
  GLOR.DTMAX = 5.0;
  GLOR.DTMIN = 1.0e-6;
  GLOR.TIMEND = GLOR.OUTINT = 3000.0;
  register_logging_blocks();
  block_log().on_v1 = [loop] { head_in_bar_loads(loop); };
  const RunEnd r = run_to_end(std::function<void()>(&FGENFI));
  ASSERT_TRUE(ended_by(r, "FGENFI", 5)) << r.err;
  const std::string failed = r.err.substr(0, r.err.find("kalvir: warnings:"));
  for (const char* part : {"kalvir: run failed in FGENFI\n    FGENFI: Fluid node past the tables of its fluid\n    "
                           "Node 20 in main model: its WATER went past its tables (T = ",
                           "with practically no flow", "check the pump's head"})
    EXPECT_NE(failed.find(part), std::string::npos) << part << "\n" << failed;
  EXPECT_EQ(failed.find("Steps too short"), std::string::npos) << failed;
  // The step that passed the tables' end, and the steam it left.
  const double from = number_after(failed, " took it from T = "), to = number_after(failed, " to T = ");
  EXPECT_LT(from, kVapourEnd);
  EXPECT_GT(to, kVapourEnd);
  EXPECT_NEAR(gar_fluidnodetemps(2), to, 1e-5 * to);
  EXPECT_GT(gar_fluidnodevapourqualities(2), 0.999);
  EXPECT_LT(GLOR.TIMEN, 1000.0);
  RecordProperty("standard_error", failed);
}

INSTANTIATE_TEST_SUITE_P(Loads, BoiledDry,
                         ::testing::Values(Boiling{"YES", "YES", 1000.0}, Boiling{"NO", "NO", 1000.0},
                                           Boiling{"NOAt5000W", "NO", 5000.0}),
                         CaseName{});

// ---- FGENFI: a run that can no longer advance ----

// The guide's pumped loop at its own head (3000 Pa, 300 W on its plate),
// under FGENFI with an iteration it cannot finish: each ends the run,
// naming what keeps the iteration from converging, in a fraction of the
// steps the run would otherwise crawl through.
struct Stall {
  const char* what;
  std::int32_t nloop;
  double frlxca, dtmin, timeo, timend;
  const char* title;
};
void PrintTo(const Stall& s, std::ostream* os) { *os << s.what; }

class StalledRun : public ::testing::TestWithParam<Stall> {};

TEST_P(StalledRun, EndsNamingWhatKeepsItsIterationFromConverging) {
  const Stall& c = GetParam();
  fluids::forget_reported_once();
  TempDir dir;
  load_description(read_file(KALVIR_SOURCE_DIR "/tools/examples/pumped_loop/pumped_loop.mdbtxt"), dir);
  FINITS(" ", 1);
  guide_run_constants();
  GLOI.NLOOP = c.nloop;
  GLOR.FRLXCA = c.frlxca;
  GLOR.DTIMEI = GLOR.DTMAX = 1.0;
  GLOR.DTMIN = c.dtmin;
  GLOR.TIMEO = c.timeo;
  GLOR.TIMEND = c.timend;
  GLOR.OUTINT = c.timend - c.timeo;
  register_logging_blocks();
  block_log().on_v1 = [] {
    gar_thermalnodeheatsourcesinternal(1) = 300.0;
    gar_massflowlinkpressuresources(1) = 3000.0;
  };
  const RunEnd r = run_to_end(std::function<void()>(&FGENFI));
  ASSERT_TRUE(ended_by(r, "FGENFI", 13)) << r.err;
  const std::string failed = r.err.substr(0, r.err.find("kalvir: warnings:"));
  const std::string head = "kalvir: run failed in FGENFI\n    FGENFI: " + std::string(c.title) + "\n";
  EXPECT_EQ(failed.rfind(head, 0), 0U) << failed;
  // What keeps it from converging: a fluid node of the loop or one of its
  // links, with the tolerance it misses.
  const std::size_t at = failed.find("; its iteration fails at ");
  ASSERT_NE(at, std::string::npos) << failed;
  const std::string where = failed.substr(at);
  EXPECT_TRUE(where.find("in main model: its enthalpy still moves by ") != std::string::npos ||
              where.find("mass-flow link ") != std::string::npos)
      << failed;
  EXPECT_NE(failed.find("at NLOOP and the tolerances"), std::string::npos) << failed;
  const double left = GLOR.TIMEND - GLOR.TIMEN;
  if (c.dtmin > 0.0) {
    // A quarter of a hundred steps, each of DTMIN from the start.
    EXPECT_NE(failed.find("25 of the 25 steps taken from TIMEO = 0 to TIMEN = "), std::string::npos) << failed;
    EXPECT_NEAR(GLOR.TIMEN, 25 * c.dtmin, 1e-12);
  } else if (c.frlxca > 0.0) {
    // Steps that converge only far below DTMAX: at their pace more than
    // 1e7 of them would be left.
    const double pace = number_after(failed, "The last 100 steps took ");
    EXPECT_GT(left / pace, 1.0e7) << failed;
    EXPECT_NE(failed.find("Longer steps from TIMEO = "), std::string::npos) << failed;
  } else {
    // No length converges: halved until a step no longer moves the clock.
    const double shortest = number_after(failed, "at any length down to ");
    EXPECT_GT(c.timeo + shortest, c.timeo) << failed;
    EXPECT_EQ(c.timeo + shortest / 4.0, c.timeo) << failed;
    EXPECT_EQ(GLOR.TIMEO, c.timeo);
  }
  RecordProperty("standard_error", failed);
}

INSTANTIATE_TEST_SUITE_P(
    Iterations, StalledRun,
    ::testing::Values(Stall{"UnconvergedAtDtmin", 3, 1e-6, 1e-3, 0.0, 100.0, "Steps unconverged at DTMIN one after another"},
                      Stall{"ConvergingOnlyInTinySteps", 3, 1e-6, 0.0, 0.0, 1.0e4, "Steps too short to reach TIMEND"},
                      Stall{"NoStepMovesTheClock", 3, 0.0, 0.0, 1000.0, 1100.0, "Steps too short to reach TIMEND"}),
    CaseName{});

}  // namespace still_water_test
}  // namespace kalvir::test
