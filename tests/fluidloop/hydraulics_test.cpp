// Single-phase hydraulics: the flow between two fixed-pressure nodes
// through a free node against the closed form of the fitting loss, the mass
// balance of the free node, a closed loop without a fixed node, closed and
// unconnected links, the tangent linearisation's quadratic convergence to
// the loss laws in each friction regime, the guide's worked split with wall
// friction, and the friction factor against Colebrook's equation.
#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/fluidloop/hydraulics.h"
#include "runtime/fluidloop/sparse_pressures.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/message_frames.h"
#include "tests/support/test_support.h"

namespace kalvir::test {
namespace hydraulics_test {

// Water from fluid node 10 (fixed at 2 bar) through free node 20 to fluid
// node 30 (fixed at 1 bar), two equal links with fitting loss K and smooth
// walls, so that each link drops half the pressure difference.
constexpr double kArea = 1.0e-4, kLoss = 0.6;
constexpr const char* kTwoFixed =
    "model FLOW\n"
    "fluidnode 10 status=J P=2e5 T=20 FLA=1e-4 FD=0.01 FL=0.1\n"
    "fluidnode 20 P=1.2e5 T=20 FLA=1e-4 FD=0.01 FL=0.1\n"
    "fluidnode 30 status=R P=1e5 T=20 FLA=1e-4 FD=0.01 FL=0.1\n"
    "link 10 20 0.01 GP=0.6\n"
    "link 20 30 0.01 GP=0.6\n";

TEST(Hydraulics, TwoFixedPressuresThroughAFreeNodeGiveTheFittingLossFlow) {
  TempDir dir;
  load_description(kTwoFixed, dir);
  hydraulic_constants();
  Work work;
  std::int32_t converged = 0, iterations = 0, status = -1;
  FLHYSL(work.w, 0, converged, iterations, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(converged, 1);
  EXPECT_GT(iterations, 1);
  EXPECT_EQ(block_log().v1_timem.size(), static_cast<std::size_t>(iterations));
  EXPECT_EQ(GLOC.SOLTYP, "");
  const double rho = XRHO(1.5e5, 20.0, 0.0, 2, 2);
  const double expected = kArea * std::sqrt(kLoss * rho * 1.0e5);
  EXPECT_NEAR(gar_massflowlinkflowrates(1), expected, 1e-4 * expected);
  EXPECT_NEAR(gar_massflowlinkflowrates(2), expected, 1e-4 * expected);
  EXPECT_NEAR(MFCONS(2, 0), 0.0, 1e-9 * expected);
  EXPECT_NEAR(gar_fluidnodepressures(2), 1.5e5, 10.0);
  EXPECT_EQ(gar_fluidnodepressures(1), 2e5);
  EXPECT_EQ(gar_fluidnodepressures(3), 1e5);
}

TEST(Hydraulics, TransientModeRunsTwoIterationsAtLeastAndTakesTheVolumeRate) {
  TempDir dir;
  load_description(kTwoFixed, dir);
  hydraulic_constants();
  GLOR.RELXMA = 1.0e10;  // met by any iteration
  Work work;
  std::int32_t converged = 0, iterations = 0, status = -1;
  FLHYSL(work.w, 0, converged, iterations, status);
  EXPECT_EQ(iterations, 1);
  // The free node's volume grows at 1e-6 m3/s: the flow out falls short of
  // the flow in by rho times that rate.
  work.rate[1] = 1.0e-6;
  GLOR.RELXMA = 1.0e-10;
  GLOR.DTIMEU = 1.0;
  FLHYSL(work.w, 1, converged, iterations, status);
  EXPECT_GE(iterations, 2);
  const double rho = work.density[1];
  EXPECT_NEAR(gar_massflowlinkflowrates(1) - gar_massflowlinkflowrates(2), rho * 1.0e-6, 1e-9);
}

// Under either solver of the pressure system (sparse_pressures.h): the
// sparse LU refuses it with row exchanges too.
TEST(Hydraulics, ClosedLoopWithoutAFixedNodeEndsTheRunWithTheZeroPivotText) {
  using fluidloop::PressureSolver;
  for (const PressureSolver solver : {PressureSolver::Profile, PressureSolver::Sparse}) {
    SCOPED_TRACE(solver == PressureSolver::Sparse ? "sparse LU" : "profile");
    TempDir dir;
    load_description("model LOOP\nsubmodel RING\n"
                     "fluidnode 10 P=1e5 T=20 FLA=1e-4 FD=0.01 FL=0.1\n"
                     "fluidnode 20 P=1e5 T=20 FLA=1e-4 FD=0.01 FL=0.1\n"
                     "fluidnode 30 P=1e5 T=20 FLA=1e-4 FD=0.01 FL=0.1\n"
                     "link 10 20 0.01 GP=0.6\nlink 20 30 0.01 GP=0.6\nlink 30 10 0.01 GP=0.6\n",
                     dir);
    hydraulic_constants();
    GLOR.MINDP = 1.0e9;  // every link below it: unit conductances, an exactly singular matrix
    Work work;
    const fluidloop::ForcedPressureSolver forced(solver);
    std::string out;
    int status = 0;
    {
      Unit6Capture capture;
      status = platform::run_program([&] {
        std::int32_t converged = 0, iterations = 0, st = 0;
        FLHYSL(work.w, 0, converged, iterations, st);
      });
      out = capture.finish();
    }
    EXPECT_EQ(status, 1);
    const std::vector<Message> msgs = printed_messages(out);
    ASSERT_EQ(msgs.size(), 1U) << out;
    EXPECT_EQ(msgs[0].severity, "FATAL ERROR");
    EXPECT_EQ(msgs[0].routine, "FLHYAS");
    EXPECT_EQ(msgs[0].code, 1);
    EXPECT_EQ(msgs[0].text,
              "FLTMTS: Zero divide in matrix solution for pressureError ocurred in routine FHSFCT : Check boundary "
              "node definitions : Model=RING                    ,Node=       30");
  }
}

TEST(Hydraulics, ClosedLinkCarriesNoFlowAndAnUnlinkedNodeKeepsItsPressure) {
  TempDir dir;
  load_description("model SHUT\n"
                   "fluidnode 10 status=J P=2e5 T=20 FLA=1e-4 FD=0.01 FL=0.1\n"
                   "fluidnode 20 P=1.3e5 T=20 FLA=1e-4 FD=0.01 FL=0.1\n"
                   "fluidnode 30 P=1.7e5 T=20 FLA=1e-4 FD=0.01 FL=0.1\n"
                   "link 10 20 0.01 GP=0\n",
                   dir);
  hydraulic_constants();
  Work work;
  std::int32_t converged = 0, iterations = 0, status = -1;
  FLHYSL(work.w, 0, converged, iterations, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(gar_massflowlinkflowrates(1), 0.0);
  EXPECT_EQ(work.codes[0], 0);
  EXPECT_EQ(gar_fluidnodepressures(3), 1.7e5);
}

// The link's flow of 1e-8 kg/s loses some 1e-11 Pa, below MINDP (1e-6 Pa):
// the link has no conductance. (At rest it would be linearised through the
// flow its fitting takes at the held pressures' difference.)
TEST(Hydraulics, FixedEndsWithoutOwnPressureDropGetTheSentinelFlowAndAWarning) {
  TempDir dir;
  load_description("model FIXED\n"
                   "fluidnode 10 status=J P=2e5 T=20 FLA=1e-4 FD=0.01 FL=0.1\n"
                   "fluidnode 20 status=J P=1e5 T=20 FLA=1e-4 FD=0.01 FL=0.1\n"
                   "link 10 20 1e-8 GP=0.6\n",
                   dir);
  hydraulic_constants();
  GLOI.NLOOPH = 1;
  Work work;
  std::vector<Message> msgs = capture_messages([&] {
    std::int32_t converged = 0, iterations = 0, status = -1;
    FLHYSL(work.w, 0, converged, iterations, status);
  });
  EXPECT_EQ(work.codes[0], -1);
  EXPECT_GT(gar_massflowlinkflowrates(1), 1.0e9);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].severity, "WARNING");
  EXPECT_EQ(msgs[0].routine, "FLMSFL");
}

// The guide's way to hold a link's flow near a target: a pump whose rise
// k (target - m) falls steeply with the flow, its derivative (taken per
// volume flow, so rho times dp/dm) given beside it. Around a ring with one
// fixed pressure the flow settles at the target within the loop's own loss
// over k.
TEST(Hydraulics, ASteepPumpCurveHoldsTheFlowAtItsTarget) {
  for (const double target : {0.02, 0.08}) {
    TempDir dir;
    load_description("model RING\n"
                     "fluidnode 10 status=J P=2e5 T=20 FLA=7.854e-5 FD=0.01 FL=0.5 FF=1e-5\n"
                     "fluidnode 20 P=2e5 T=20 FLA=7.854e-5 FD=0.01 FL=0.5 FF=1e-5\n"
                     "fluidnode 30 P=2e5 T=20 FLA=7.854e-5 FD=0.01 FL=0.5 FF=1e-5\n"
                     "link 10 20 0.05 GP=1\nlink 20 30 0.05 GP=1\nlink 30 10 0.05 GP=1\n",
                     dir);
    hydraulic_constants();
    constexpr double k = 1.0e8;  // Pa per kg/s
    const double rho = XRHO(2e5, 20.0, 0.0, fluids::kWater, 0);
    block_log().on_v1 = [target, rho] {
      gar_massflowlinkpressuresources(1) = k * (target - gar_massflowlinkflowrates(1));
      gar_massflowlinkpsourcederivs(1) = -rho * k;
    };
    Work work;
    std::int32_t converged = 0, iterations = 0, status = -1;
    FLHYSL(work.w, 0, converged, iterations, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(converged, 1) << iterations;
    for (std::int32_t l = 1; l <= 3; ++l) EXPECT_NEAR(gar_massflowlinkflowrates(l), target, 1e-3 * target) << l;
    // The pump then gives what the ring loses: its three fittings (one
    // dynamic head each) and the walls' friction, more than the fittings.
    const double heads = 3.0 * target * target / (2.0 * rho * 7.854e-5 * 7.854e-5);
    EXPECT_GT(gar_massflowlinkpressuresources(1), heads);
  }
}

// A pump given by a table that falls from 3000 Pa at rest to 2500 Pa at
// 0.08 kg/s and then rises at 25000 Pa per kg/s, more steeply than the loss
// of the ring it drives (the guide's pumped ring, tools/examples/pumped_loop,
// drawn in 20 mm pipe, its tank 40 mm) rises there; the ring's loss catches
// up with it at some 0.71 kg/s. The block gives the table's head and, as the
// guide advises, its slope (per volume flow, rho times dp/dm), or the head
// alone. From the example's first flows of 0.05 kg/s the solution reaches
// the flow at which the ring's four links take up the pump's head, solved
// here by bisection from the loss laws, its momentum balance within 0.01 %
// of the head, and, given the derivative, tells once that the pump's head
// rises with its flow.
// (Newton's step with the table's slope swung across the kink between
// 0.0773 and 0.089 kg/s, its damping halved to DAMPM/16.)
struct TablePump {
  const char* what;
  bool slope;  // the block gives the table's derivative
};
void PrintTo(const TablePump& c, std::ostream* os) { *os << c.what; }

class PumpTable : public ::testing::TestWithParam<TablePump> {};

double table_head(double m) { return m < 0.08 ? 3000.0 - 6250.0 * m : 2500.0 + 25000.0 * (m - 0.08); }

TEST_P(PumpTable, RisingMoreSteeplyThanTheLossConvergesToTheLossLaws) {
  TempDir dir;
  std::string text = read_file(KALVIR_SOURCE_DIR "/tools/examples/pumped_loop/pumped_loop.mdbtxt");
  for (std::size_t at = text.find("FD=0.01"); at != std::string::npos; at = text.find("FD=0.01", at + 1))
    text.replace(at, 7, "FD=0.02");
  text.replace(text.find("FD=0.02 FL=0.2"), 7, "FD=0.04");
  load_description(text, dir);
  FINITS(" ", 1);
  neutral_run_constants();
  GLOI.NLOOPH = 100;
  const bool slope = GetParam().slope;
  block_log().on_v1 = [slope] {
    const double m = gar_massflowlinkflowrates(1);
    const std::int32_t up = m >= 0.0 ? 1 : 2;
    const double rho = XRHO(gar_fluidnodepressures(up), gar_fluidnodetemps(up), 0.0, fluids::kWater, 0);
    gar_massflowlinkpressuresources(1) = table_head(m);
    gar_massflowlinkpsourcederivs(1) = slope ? rho * (m < 0.08 ? -6250.0 : 25000.0) : 0.0;
  };
  Work work;
  std::int32_t converged = 0, iterations = 0, status = -1;
  const std::vector<Message> msgs = capture_messages([&] { FLHYSL(work.w, 0, converged, iterations, status); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(converged, 1) << iterations;
  // The ring at 20 C and 2 bar through the laws.
  const auto end = [](double fd, double fl) {
    return LinkEnd{fd, fl, 1e-5, XRHO(2e5, 20.0, 0.0, fluids::kWater, 0), XVISC(2e5, 20.0, 0.0, fluids::kWater, 0)};
  };
  const LinkEnd ring[] = {end(0.04, 0.2), end(0.02, 0.5), end(0.02, 2.0), end(0.02, 1.0)};
  const auto excess = [&](double m) {
    double dp = table_head(m);
    for (int i = 0; i < 4; ++i) dp -= link_drop(ring[i], ring[(i + 1) % 4], 1.0, m);
    return dp;
  };
  const double laws = falling_root(excess, 0.08, 10.0);
  const double m = gar_massflowlinkflowrates(1);
  EXPECT_NEAR(m, laws, 1e-4 * laws);
  EXPECT_LT(std::abs(excess(m)), 1e-4 * table_head(m));
  EXPECT_GT(laws, 0.7);
  // The derivative given says the head rises; a head alone is measured
  // between iterations by the routines, which keep the pumps' trace
  // (cause_messages_test.cpp, RisingPump).
  int rising = 0;
  for (const Message& msg : msgs) rising += msg.text.find("Pump head rising with its flow") != std::string::npos;
  EXPECT_EQ(rising, slope ? 1 : 0);
  RecordProperty("flow", std::to_string(m) + " against " + std::to_string(laws));
  RecordProperty("iterations", iterations);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PumpTable,
                         ::testing::Values(TablePump{"WithItsDerivative", true}, TablePump{"HeadAlone", false}),
                         CaseName{});

// A laminar water ring (fluid node 1 holding its pressure, two 5 m pipes of
// 2 mm) whose pump its block switches on the flow at each iteration: 1000 Pa
// above a threshold, 2000 Pa below it (a flow switch). Each iteration's
// flow is that of the head it was given, so the flow swings about the
// threshold whatever the damping. The hydraulics halve their damping at
// each turn, down to DAMPM/16 and not below, so that every iteration still
// moves the flow by a sixteenth of its change; halved without end, the
// damping would leave the flows where they stood. The run reports the
// flows unconverged.
TEST(Hydraulics, ASwingNoDampingRemovesKeepsTheFlowsMoving) {
  TempDir dir;
  load_description("model SWITCHED\n"
                   "fluidnode 1 status=J P=1e5 T=20 FD=0.002 FL=5 FF=1e-5\n"
                   "fluidnode 2 P=1e5 T=20 FD=0.002 FL=5 FF=1e-5\n"
                   "link 1 2 1e-4 GP=1\nlink 2 1 1e-4 GP=1\n",
                   dir);
  FINITS(" ", 1);
  hydraulic_constants();
  GLOR.DAMPM = 1.0;
  GLOR.RELXMA = 1.0e-6;
  GLOI.NLOOPH = 60;
  // The ring's flow under each head, from the loss law.
  const LinkEnd end{0.002, 5.0, 1e-5, XRHO(1e5, 20.0, 0.0, fluids::kWater, 0), XVISC(1e5, 20.0, 0.0, fluids::kWater, 0)};
  const auto flow = [&](double head) {
    return falling_root([&](double m) { return head - 2.0 * link_drop(end, end, 1.0, m); }, 1e-9, 1.0);
  };
  const double low = flow(1000.0), high = flow(2000.0), threshold = std::sqrt(low * high);
  std::vector<double> flows;
  block_log().on_v1 = [&] {
    flows.push_back(gar_massflowlinkflowrates(1));
    gar_massflowlinkpressuresources(1) = gar_massflowlinkflowrates(1) > threshold ? 1000.0 : 2000.0;
  };
  Work work;
  std::int32_t converged = 0, iterations = 0, status = -1;
  FLHYSL(work.w, 0, converged, iterations, status);
  flows.push_back(gar_massflowlinkflowrates(1));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(converged, 0);
  ASSERT_EQ(iterations, 60);
  for (std::size_t k = flows.size() - 20; k < flows.size(); ++k)
    EXPECT_GT(std::abs(flows[k] - flows[k - 1]), (high - low) / 64.0) << k;
  EXPECT_NEAR(flows.back(), threshold, 0.25 * (high - low));
}

// Water from fluid node 10 (held at P0 + DP) through free node 20 to node
// 30 (held at P0), all three alike; each link loses half the friction of
// each of its nodes and its fitting loss.
struct LossCase {
  const char* what;
  double roughness, length, factor;  // FF and FL of every node, GP of both links
  double drop;                       // Pa from node 10 to node 30
  double start;                      // first flow of both links, as a fraction of the answer
};
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.what; }

class TangentLinearisation : public ::testing::TestWithParam<LossCase> {};

// Each iteration linearises the links' losses by their tangents, so that it
// is a Newton step: from a start far off the flow converges quadratically,
// to the flow at which the two links' losses, solved here by bisection from
// the friction and fitting laws, take up the pressure difference. The
// secant through zero flow would swing for ever with a quadratic loss, and
// a tangent that misses the friction factor's change with the flow would
// only converge linearly.
TEST_P(TangentLinearisation, ConvergesQuadraticallyToTheLossLaws) {
  const LossCase& c = GetParam();
  GLOR.TABS = kTabs;
  GLOR.PABS = kPabs;
  const double p0 = 1.0e5, d = 0.01, area = 7.854e-5;
  // The drop of a link carrying M between nodes at pressures PA and PB: its
  // fitting loss, half the wall friction of each node, less the gain of
  // momentum flux m^2/(rho A^2) from the denser water to the lighter.
  const auto link_drop = [&](double m, double pa, double pb) {
    const double ra = XRHO(pa, 20.0, 0.0, fluids::kWater, 0), rb = XRHO(pb, 20.0, 0.0, fluids::kWater, 0);
    double loss = 1.0 / (2.0 * c.factor * ra * area * area) - (1.0 / ra - 1.0 / rb) / (area * area);
    for (const double p : {pa, pb}) {
      const double rho = XRHO(p, 20.0, 0.0, fluids::kWater, 0), mu = XVISC(p, 20.0, 0.0, fluids::kWater, 0);
      loss += fanning_friction(m / area * d / mu, c.roughness, d) * c.length / (rho * d * area * area);
    }
    return loss * m * m;
  };
  // The middle node's pressure follows from the second link's drop.
  const auto residual = [&](double m) {
    double middle = p0;
    for (int k = 0; k < 5; ++k) middle = p0 + link_drop(m, middle, p0);
    return p0 + c.drop - middle - link_drop(m, p0 + c.drop, middle);
  };
  const double expected = falling_root(residual, 0.0, 10.0);
  TempDir dir;
  char text[600];
  std::snprintf(text, sizeof text,
                "model LOSS\n"
                "fluidnode 10 status=J P=%.17g T=20 FLA=7.854e-5 FD=0.01 FL=%g FF=%g\n"
                "fluidnode 20 P=%.17g T=20 FLA=7.854e-5 FD=0.01 FL=%g FF=%g\n"
                "fluidnode 30 status=J P=1e5 T=20 FLA=7.854e-5 FD=0.01 FL=%g FF=%g\n"
                "link 10 20 %.17g GP=%g\nlink 20 30 %.17g GP=%g\n",
                p0 + c.drop, c.length, c.roughness, p0 + 0.5 * c.drop, c.length, c.roughness, c.length, c.roughness,
                c.start * expected, c.factor, c.start * expected, c.factor);
  load_description(text, dir);
  hydraulic_constants();
  GLOR.DAMPM = 1.0;
  GLOR.RELXMA = 1.0e-13;
  GLOI.NLOOPH = 50;
  std::vector<double> changes;  // RELXMC of each iteration
  block_log().on_v1 = [&] {
    if (block_log().v1_timem.size() > 1) changes.push_back(GLOR.RELXMC);
  };
  Work work;
  std::int32_t converged = 0, iterations = 0, status = -1;
  FLHYSL(work.w, 0, converged, iterations, status);
  changes.push_back(GLOR.RELXMC);
  EXPECT_EQ(converged, 1);
  for (std::int32_t l = 1; l <= 2; ++l) EXPECT_NEAR(gar_massflowlinkflowrates(l), expected, 1e-9 * expected);
  block_log().on_v1 = nullptr;
  // Quadratic: from a change below 1e-2 on, each is within ten times the
  // square of the one before (down to where rounding takes over).
  for (std::size_t k = 1; k < changes.size(); ++k) {
    const double before = changes[k - 1];
    if (before < 1e-2 && before > 1e-7) {
      EXPECT_LT(changes[k], 10.0 * before * before) << "iteration " << k + 1;
    }
  }
  EXPECT_LE(iterations, 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, TangentLinearisation,
                         ::testing::Values(LossCase{"FittingLossesOnly", 0.0, 0.1, 0.6, 1.0e5, 0.2},
                                           LossCase{"FittingLossesFromAbove", 0.0, 0.1, 0.6, 1.0e5, 5.0},
                                           LossCase{"LaminarWalls", 1.0e-5, 1.0, 100.0, 40.0, 0.2},
                                           LossCase{"WallsBetweenTheLaws", 1.0e-5, 1.0, 100.0, 330.0, 0.2},
                                           LossCase{"TurbulentRoughWalls", 1.0e-4, 1.0, 1.0, 5.0e4, 0.2}),
                         CaseName{});

// The worked figure of the wall-friction law in docs/fluid_loops.md: two
// branches between headers held at 101000 and 100000 Pa, one turbulent and
// one laminar, whose flows the guide works out by hand.
TEST(Hydraulics, TheGuidesWorkedSplitWithWallFriction) {
  TempDir dir;
  load_description("model SPLIT\n"
                   "fluidnode 1 status=J P=101000 T=20 FD=0.01 FL=0.1\n"
                   "fluidnode 2 P=100500 T=20 FD=0.01 FL=1 FF=1e-5\n"
                   "fluidnode 3 P=100500 T=20 FD=0.004 FL=2 FF=1e-5\n"
                   "fluidnode 4 status=J P=100000 T=20 FD=0.01 FL=0.1\n"
                   "link 1 2 0.01 GP=1\nlink 2 4 0.01 GP=1\nlink 1 3 0.01 GP=1\nlink 3 4 0.01 GP=1\n",
                   dir);
  FINITS(" ", 1);
  hydraulic_constants();
  GLOR.DAMPM = 1.0;
  Work work;
  std::int32_t converged = 0, iterations = 0, status = -1;
  FLHYSL(work.w, 0, converged, iterations, status);
  EXPECT_EQ(converged, 1);
  EXPECT_NEAR(gar_massflowlinkflowrates(1), 0.04630, 0.000005);
  EXPECT_NEAR(gar_massflowlinkflowrates(3), 0.003034, 0.0000005);

  // The guide's figures along the way, from its laws at these flows: water
  // at 20 degrees, then each branch's Reynolds number, friction and the
  // pascals its wall and its dynamic heads take.
  const double rho = XRHO(1.0e5, 20.0, 0.0, fluids::kWater, 0), mu = XVISC(1.0e5, 20.0, 0.0, fluids::kWater, 0);
  EXPECT_NEAR(rho, 998.44, 0.005);
  EXPECT_NEAR(mu, 1.0028e-3, 0.00005e-3);
  const auto area = [](double d) { return 0.25 * 3.1415927 * d * d; };
  const double m2 = gar_massflowlinkflowrates(1), a2 = area(0.01), re2 = m2 * 0.01 / (a2 * mu);
  const double beta = 1e-5 * re2 / (18.57 * 0.01) + std::log10(re2 / 5.02);
  const double s = 0.044 + std::log10(re2 / (5.02 * beta)), f2 = fanning_friction(re2, 1e-5, 0.01);
  EXPECT_NEAR(a2, 7.854e-5, 0.0005e-5);
  EXPECT_NEAR(re2, 5878, 0.5);
  EXPECT_NEAR(beta, 3.385, 0.0005);
  EXPECT_NEAR(s, 2.5830, 0.00005);
  EXPECT_NEAR(f2, 0.009368, 0.0000005);
  EXPECT_NEAR(f2, 1.0 / (16.0 * s * s), 1e-12);
  EXPECT_NEAR(2.0 * f2 * 1.0 / (rho * 0.01 * a2 * a2) * m2 * m2, 652.0, 0.05);
  EXPECT_NEAR(m2 * m2 / (2.0 * rho * a2 * a2), 174.0, 0.05);
  const double m3 = gar_massflowlinkflowrates(3), a3 = area(0.004), re3 = m3 * 0.004 / (a3 * mu);
  EXPECT_NEAR(a3, 1.2566e-5, 0.00005e-5);
  EXPECT_NEAR(re3, 963, 0.5);
  EXPECT_NEAR(32.0 * mu * 2.0 * m3 / (rho * 0.004 * 0.004 * a3), 970.1, 0.05);
  EXPECT_NEAR(m3 * m3 / (2.0 * rho * a2 * a2), 0.7, 0.05);
  EXPECT_NEAR(m3 * m3 / (2.0 * rho * a3 * a3), 29.2, 0.05);
  EXPECT_NEAR(m2 / m3, 15.26, 0.005);
}

struct FluxCase {
  const char* what;
  const char* statuses;  // of fluid nodes 1, 2, 3
  double c1, c2, c3;     // in units of 1 / (rho A^2) at the node of the end
};

// Shown by its name when a case fails.
void PrintTo(const FluxCase& c, std::ostream* os) { *os << c.what; }

class MomentumFlux : public ::testing::TestWithParam<FluxCase> {};

// Link 2 runs from fluid node 2 to fluid node 3 and is fed by link 1 from
// node 1; every node has density 1000 and area 1e-4, so 1 / (rho A^2) = 1e5.
TEST_P(MomentumFlux, CoefficientsByTheStatusesOfTheEnds) {
  const FluxCase& c = GetParam();
  TempDir dir;
  std::string text = "model FLUX\n";
  for (int n = 1; n <= 3; ++n)
    text += "fluidnode " + std::to_string(n) + " status=" + c.statuses[n - 1] + " P=1e5 T=20 FLA=1e-4\n";
  load_description(text + "link 1 2 0.5 GP=0\nlink 2 3 0.3 GP=0\n", dir);
  Work work;
  std::fill(work.density.begin(), work.density.end(), 1000.0);
  double c1 = -1, c2 = -1, c3 = -1, c4 = -1;
  SFMOFL(work.w, 2, c1, c2, c3, c4);
  EXPECT_DOUBLE_EQ(c1, c.c1 * 1.0e5);
  EXPECT_DOUBLE_EQ(c2, c.c2 * 1.0e5);
  EXPECT_DOUBLE_EQ(c3, c.c3 * 1.0e5);
  EXPECT_EQ(c4, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MomentumFlux,
                         ::testing::Values(FluxCase{"plain ends", "FFF", 1.0, 0.0, 1.0},
                                           FluxCase{"upstream Q fed by link 1", "FQF", 0.0, 0.25, 1.0},
                                           FluxCase{"feeding node of status S", "SQF", 0.0, 0.0, 1.0},
                                           FluxCase{"upstream Q, downstream S", "FQS", 0.0, 0.0, 1.0},
                                           FluxCase{"upstream S, downstream Q", "FSQ", 1.0, 0.0, 0.0}),
                         CaseName{});

// Fanning friction factor from Colebrook's equation (Darcy factor / 4).
double colebrook(double re, double relative_roughness) {
  double f = 0.02;
  for (int k = 0; k < 100; ++k)
    f = std::pow(-2.0 * std::log10(relative_roughness / 3.7 + 2.51 / (re * std::sqrt(f))), -2.0);
  return f / 4.0;
}

double friction(double re, double e) {
  double f = -1.0;
  FLFRLS(1.0, 1.0, re, e, 1.0, f);  // Re = |flow| / area x diameter / viscosity
  return f;
}

TEST(Friction, LaminarBlendedAndTurbulent) {
  EXPECT_DOUBLE_EQ(friction(1000.0, 1e-4), 0.016);
  EXPECT_DOUBLE_EQ(friction(-1000.0, 1e-4), 0.016);
  EXPECT_DOUBLE_EQ(friction(2000.0, 1e-4), 0.008);  // the blend starts at the laminar value
  const double at4000 = friction(4000.0, 1e-4);
  EXPECT_DOUBLE_EQ(friction(3000.0, 1e-4), 0.008 + 0.5 * (at4000 - 0.008));
  for (const double re : {4000.0, 1e5, 1e7})
    for (const double e : {1e-5, 1e-3}) EXPECT_NEAR(friction(re, e), colebrook(re, e), 0.05 * colebrook(re, e)) << re;
}

TEST(Friction, SmoothWallAndNoFlow) {
  EXPECT_EQ(friction(1e5, 0.0), 0.0);
  double f = 0.123;
  FLFRLS(1.0, 1.0, 0.0, 1e-4, 1.0, f);
  EXPECT_EQ(f, 0.123);
}

}  // namespace hydraulics_test
}  // namespace kalvir::test
