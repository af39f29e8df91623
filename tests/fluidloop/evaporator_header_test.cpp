// FGENFI on a pumped ammonia loop whose evaporator branches hang on a
// header drawn as a chain of segments (tests/support/fluid_networks.h),
// started as saturated liquid so that every branch starts to boil at once.
//
// The pump's flow turns back as they do. That is the loop's physics, not
// the iteration's: the vapour a branch makes at its onset displaces some
// ten times the branch's circulation of liquid, out of both of the
// branch's ends, and the 100 Pa pump cannot hold the header's flow forward
// against it. An independent model of the loop (lumped_ring.h: its branches
// taken as one, homogeneous lumps, Newton on the whole discrete system)
// turns its pump's flow back at the onset too.
//
// While the branches push their liquid back, their orifices' flows pass
// through zero beside the header's: such a flow changes by much of itself
// at every iteration while every balance around it has settled, and
// measured against itself it held each step at NLOOP iterations and halved
// it to DTMIN (500 fluid nodes: 213 steps instead of 20 in the first 2 s).
// The steps now go at the length asked, and the loop, sealed, keeps its
// mass and its energy. Dead ends on the header (unheated stubs) run at the
// loop's step under QTRSOL "NO" and "YES" alike, at rest beside it. The
// flows of such a loop divide, and its steps are Newton's
// (runtime/fluidloop/two_phase_newton.h): some four to five iterations a
// step where the lagged iteration took eleven to eighty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/model_blocks.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluidloop/two_phase.h"
#include "tests/fluidloop/boiling_rings.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/fluidloop/lumped_ring.h"
#include "tests/support/fluid_networks.h"
#include "tests/support/test_support.h"

namespace kalvir::test {
namespace evaporator_header_test {

// The loop of E with its branches taken as one (all alike, the header's
// drop small beside the orifices'): a ring of the header, the two
// evaporator nodes, the collector, three condensers and the accumulator,
// each branch node's flow area, volume, wall and conductances B times one
// branch's, as evaporator_header_description draws them.
RingSpec lumped_header_ring(const EvaporatorHeader& e) {
  const double b = e.branches, header = 1.0e-4 * std::sqrt(b), wide = 4.0 * header;
  RingSpec s;
  s.fluid = "AMMONIA";
  s.pressure = 4.5e5;
  s.load = 2.0 * b * e.branch_load;
  s.wall_from = 2.0;
  s.sink = -10.0;
  s.head = e.head;
  s.compliance = 2.0e-6;
  const auto pipe = [](double area, double length) {
    return RingNode{.volume = area * length, .area = area, .diameter = std::sqrt(4.0 * area / 3.14159265358979),
                    .fitting = 1.0};
  };
  RingNode head = pipe(header, 0.05 * b);
  head.fitting = 0.01;  // the orifices
  RingNode evaporator = pipe(2.0e-5 * b, 0.25);
  evaporator.wall = 50.0 * b;
  evaporator.to_wall = 20.0 * b;
  evaporator.share = 0.5;
  RingNode condenser = pipe(wide, 0.5);
  condenser.to_sink = 10.0 * b;
  RingNode accumulator = pipe(10.0 * wide, 0.5);
  accumulator.accumulator = true;
  s.nodes = {head, evaporator, evaporator, pipe(wide, 0.5), condenser, condenser, condenser, accumulator};
  return s;
}

// The pump's flow at the end of each accepted step.
std::vector<double>& pump_flows() {
  static std::vector<double> flows;
  return flows;
}

struct LoopRun {
  RingRun end;
  RingAudit audit;
  long iterations = 0;  // the coupled step's iterations, those of steps done again too

  double per_step() const { return static_cast<double>(iterations) / static_cast<double>(std::max<std::size_t>(audit.steps, 1)); }
};

// The coupled iterations of a run: the variables 1 block is called once an
// iteration with SOLTYP "FLUID".
long& iterations() {
  static long count = 0;
  return count;
}

// Loads the loop of E, starts it and runs FGENFI under QTRSOL to END in
// steps of at most 0.1 s, its energy and mass audited.
LoopRun run_loop(const EvaporatorHeader& e, const char* qtrsol, double end) {
  TempDir dir;
  load_description(evaporator_header_description(e), dir);
  evaporator_header_hydraulics(e);
  FINITS(" ", 1);
  two_phase_constants(qtrsol, 0.1, end, end);
  // MINDP at its neutral 0: the fixture's 1e-3 Pa holds the links whose
  // flows pass through zero at the onset, and the run rightly names them.
  GLOR.MINDP = 0.0;
  register_logging_blocks();
  iterations() = 0;
  block_log().on_v1 = [] {
    if (GLOC.SOLTYP == "FLUID") ++iterations();
  };
  keep_ring_audit(0.0);
  ModelBlocks blocks = registered_model_blocks();
  static void (*audit_step)() = nullptr;
  audit_step = blocks.variables2;
  blocks.variables2 = [] {
    audit_step();
    block_log().v2_timen.push_back(GLOR.TIMEN);
    pump_flows().push_back(gar_massflowlinkflowrates(1));
  };
  register_model_blocks(blocks);
  pump_flows().clear();
  LoopRun r;
  std::vector<Message> messages;
  testing::internal::CaptureStderr();
  r.end.status = run_capturing(
      [] {
        FGENFI();
        SUCCES();
      },
      messages);
  r.end.standard_error = testing::internal::GetCapturedStderr();
  for (const Message& m : messages) r.end.unconverged += m.routine.rfind("FFITST", 0) == 0 ? 1 : 0;
  if (!messages.empty()) r.end.last_message = messages.back().routine + ": " + messages.back().text;
  r.audit = ring_audit();
  r.iterations = iterations();
  return r;
}

// The lowest of FLOWS between times FROM and TO (the flows at TIMES).
double lowest(const std::vector<double>& times, const std::vector<double>& flows, double from, double to) {
  double low = 1e30;
  for (std::size_t k = 0; k < times.size(); ++k)
    if (times[k] >= from && times[k] <= to) low = std::min(low, flows[k]);
  return low;
}

TEST(EvaporatorHeader, PumpFlowTurnsBackAtTheOnsetAsInAnIndependentModel) {
  constexpr EvaporatorHeader kLoop{.branches = 8};
  // Every branch starts to boil between 1.5 and 2 s (its first node's
  // quality passes 2 %).
  constexpr double kFrom = 1.5, kTo = 2.0;
  const LoopRun r = run_loop(kLoop, "NO", kTo);
  ASSERT_EQ(r.end.status, 0) << r.end.last_message;
  const double code = lowest(block_log().v2_timen, pump_flows(), kFrom, kTo);

  const RingSpec ring = lumped_header_ring(kLoop);
  TempDir dir;
  load_description(ring_description(ring), dir);
  LumpedRing model(ring);
  std::vector<double> times, flows;
  for (int k = 1; k <= 200; ++k) {
    ASSERT_TRUE(model.run_to(0.01 * k, 0.01)) << "the lumped model failed before " << 0.01 * k << " s";
    times.push_back(0.01 * k);
    flows.push_back(model.return_flow());
  }
  const double lumped = lowest(times, flows, kFrom, kTo);
  EXPECT_LT(model.quality(1), 0.2);
  EXPECT_GT(model.quality(1), 0.02);
  // Both turn the pump's flow back as the branches start to boil, by some
  // tenths of their later forward flow (the steady flow is 1e-2 kg/s).
  EXPECT_LT(lumped, -1.0e-3);
  EXPECT_LT(code, -1.0e-4);
  RecordProperty("lowest_pump_flow_lumped", std::to_string(lumped));
  RecordProperty("lowest_pump_flow_fgenfi", std::to_string(code));
}

TEST(EvaporatorHeader, FiveHundredNodesRunAtTheirStepAsTheBranchesStartToBoil) {
  constexpr EvaporatorHeader kLoop{.branches = 165};
  constexpr double kEnd = 1.5;
  const LoopRun r = run_loop(kLoop, "NO", kEnd);
  ASSERT_EQ(FLAGS(flagw::NF), 500);
  EXPECT_EQ(r.end.status, 0) << r.end.last_message;
  EXPECT_EQ(r.end.unconverged, 0U);
  EXPECT_EQ(r.end.standard_error, "");
  // Each step at the 0.1 s asked, none halved, in Newton's few iterations.
  EXPECT_EQ(r.audit.steps, 15U);
  EXPECT_LE(r.per_step(), 6.0);
  // The pump's flow turned back before the branches boiled.
  EXPECT_LT(*std::min_element(pump_flows().begin(), pump_flows().end()), 0.0);
  // The sealed loop keeps its mass and its energy.
  EXPECT_LT(r.audit.worst_mass, 1e-9);
  ASSERT_FALSE(r.audit.out_residual.empty());
  EXPECT_LT(std::abs(r.audit.out_residual.back()), 1e-3);
}

struct StubCase {
  const char* what;
  const char* qtrsol;
};
void PrintTo(const StubCase& c, std::ostream* os) { *os << c.what; }

class EvaporatorStubs : public ::testing::TestWithParam<StubCase> {};

TEST_P(EvaporatorStubs, RunAtTheLoopsStepAtRestBesideIt) {
  constexpr EvaporatorHeader kLoop{.branches = 8, .stubs = 8};
  constexpr double kEnd = 20.0;
  const LoopRun r = run_loop(kLoop, GetParam().qtrsol, kEnd);
  ASSERT_EQ(FLAGS(flagw::NF), 37);
  EXPECT_EQ(r.end.status, 0) << r.end.last_message;
  EXPECT_EQ(r.end.unconverged, 0U);
  EXPECT_EQ(r.audit.steps, 200U);
  EXPECT_LE(r.per_step(), 6.0);
  EXPECT_LT(r.audit.worst_mass, 1e-9);
  ASSERT_FALSE(r.audit.out_residual.empty());
  EXPECT_LT(std::abs(r.audit.out_residual.back()), 1e-3);
  // Each stub (fluid nodes 9 to 16, on the links after the header's) holds
  // its liquid at the pressure of the segment it hangs on.
  const double pump = gar_massflowlinkflowrates(1);
  ASSERT_GT(pump, 0.0);
  for (std::int32_t k = 0; k < kLoop.stubs; ++k) {
    const std::int32_t stub = kLoop.branches + 1 + k, link = kLoop.branches + 1 + k;
    EXPECT_EQ(fluidloop::link_second(link), stub);
    EXPECT_LT(std::abs(gar_massflowlinkflowrates(link)), 1e-6 * pump) << "stub " << stub;
    EXPECT_NEAR(gar_fluidnodepressures(stub), gar_fluidnodepressures(fluidloop::link_first(link)), 1.0) << stub;
    EXPECT_EQ(gar_fluidnodevapourqualities(stub), 0.0) << stub;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, EvaporatorStubs,
                         ::testing::Values(StubCase{"No", "NO"}, StubCase{"Yes", "YES"}), CaseName{});

// Loops of the header drawing whose flows divide take Newton's steps: each
// step at the length asked in at most six iterations, its balances closed.
// A stub of three nodes carries a dead end's trickle from node to node
// (some 1e-8 kg/s, a change of the rounding of its end pressures through
// its conductance at each iteration); counted against its own flow it held
// the steps at NLOOP and halved them (733 steps of 200 asked).
struct NewtonCase {
  const char* what;
  EvaporatorHeader loop;
  const char* qtrsol;
  double end;
  std::size_t steps;
};
void PrintTo(const NewtonCase& c, std::ostream* os) { *os << c.what; }

class EvaporatorNewton : public ::testing::TestWithParam<NewtonCase> {};

TEST_P(EvaporatorNewton, StepsAtTheirLengthInAFewIterations) {
  const NewtonCase& c = GetParam();
  const LoopRun r = run_loop(c.loop, c.qtrsol, c.end);
  ASSERT_EQ(FLAGS(flagw::NF), evaporator_header_fluid_nodes(c.loop));
  EXPECT_EQ(r.end.status, 0) << r.end.last_message;
  EXPECT_EQ(r.end.unconverged, 0U);
  EXPECT_EQ(r.audit.steps, c.steps);
  EXPECT_LE(r.per_step(), 6.0) << r.iterations << " iterations";
  EXPECT_LT(r.audit.worst_mass, 1e-9);
  ASSERT_FALSE(r.audit.out_residual.empty());
  EXPECT_LT(std::abs(r.audit.out_residual.back()), 1e-3);
  RecordProperty("iterations_a_step", std::to_string(r.per_step()));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EvaporatorNewton,
    ::testing::Values(NewtonCase{"HeaderNo", {.branches = 8}, "NO", 2.0, 20},
                      NewtonCase{"HeaderYes", {.branches = 32}, "YES", 2.0, 20},
                      NewtonCase{"LongStubsNo", {.branches = 8, .stubs = 8, .stub_nodes = 3}, "NO", 20.0, 200},
                      NewtonCase{"LongStubsYes", {.branches = 8, .stubs = 8, .stub_nodes = 3}, "YES", 20.0, 200}),
    CaseName{});

}  // namespace evaporator_header_test
}  // namespace kalvir::test
