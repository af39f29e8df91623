// Fluid loops that start from rest and networks whose flows the pressures
// barely resolve. The guide's pumped ring (tools/examples/pumped_loop) with
// every first flow at 0, the state of a loop at rest, must reach the flow of
// its loss laws and the temperatures of its energy balances under every
// single-phase routine, as it does from a guess of the flow; the same with
// an unheated gauge line, whose flow is round-off, says nothing on standard
// error. A thermosiphon at rest starts on its gravity heads and settles
// where they take up its losses. A manifold network at 100 bar absolute,
// whose wide headers drop fractions of a pascal, converges in the
// iterations of its gauge-pressure twin. A loop no linearisation can start
// stops before its first step, naming its links; hydraulics that really do
// not converge are still listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluidloop/two_phase.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/message_frames.h"
#include "tests/support/test_support.h"

namespace kalvir::test {
namespace loop_start_test {

// A user's settings of the hydraulics, as the guide's example gives them:
// the tolerances 1e-6, DAMPM, MINFLO and MINDP at their neutral values.
void user_settings() { neutral_run_constants(); }

// ---- The guide's pumped ring ----

constexpr double kPump = 3000.0, kLoad = 300.0, kPressure = 2.0e5;
constexpr double kPlateG = 50.0, kRadiatorG = 50.0, kSinkG = 30.0, kSinkT = 20.0;

// The ring's nodes in link order (tank, plate, pipe, radiator) as the
// description gives them, every link GP=1.
const LinkEnd kRing[] = {{0.02, 0.2, 1e-5, 0, 0}, {0.01, 0.5, 1e-5, 0, 0}, {0.01, 2.0, 1e-5, 0, 0}, {0.01, 1.0, 1e-5, 0, 0}};

// The example's description with every first flow FLOW and, with GAUGE, a
// gauge line of two unheated nodes hanging from the pipe (fluid node 30).
std::string ring_description(double flow, bool gauge) {
  std::string text = read_file(KALVIR_SOURCE_DIR "/tools/examples/pumped_loop/pumped_loop.mdbtxt");
  char first[32];
  std::snprintf(first, sizeof first, "%g GP=1", flow);
  for (std::size_t at = text.find("0.05 GP=1"); at != std::string::npos; at = text.find("0.05 GP=1", at + 1))
    text.replace(at, 9, first);
  if (gauge) {
    const std::string nodes =
        "fluidnode 50 fluid=WATER P=2e5 T=20 FD=0.004 FL=1 FF=1e-5 label=GAUGE1\n"
        "fluidnode 60 fluid=WATER P=2e5 T=20 FD=0.004 FL=1 FF=1e-5 label=GAUGE2\n";
    text.insert(text.find("GL 1 20 50"), nodes);
    text.insert(text.find("# The pump's pressure rise"), "link 30 50 0 GP=1\nlink 50 60 0 GP=1\n");
  }
  return text;
}

struct Reference {
  double flow = 0.0;
  double tank = 0.0, plate_water = 0.0, radiator_water = 0.0, plate = 0.0, radiator = 0.0;
};

// The settled ring from the guide's laws alone: the sink takes the load
// through its conductor, the radiator's water sits Q/G above its wall, the
// plate's water warms by Q/(m cp) (cp the mean of the link's ends, as the
// link carries it) and the plate sits Q/G above it; the flow is where the
// four links' drops take up the pump's rise at the nodes' temperatures.
Reference reference(double pump = kPump) {
  Reference r;
  r.radiator = kSinkT + kLoad / kSinkG;
  r.radiator_water = r.radiator + kLoad / kRadiatorG;
  r.tank = r.radiator_water;
  r.plate_water = r.tank;
  for (int k = 0; k < 20; ++k) {
    const double t[] = {r.tank, r.plate_water, r.plate_water, r.radiator_water};
    LinkEnd ends[4];
    for (int i = 0; i < 4; ++i) {
      ends[i] = kRing[i];
      ends[i].rho = XRHO(kPressure, t[i], 0.0, fluids::kWater, 0);
      ends[i].mu = XVISC(kPressure, t[i], 0.0, fluids::kWater, 0);
    }
    r.flow = falling_root(
        [&](double m) {
          double dp = pump;
          for (int i = 0; i < 4; ++i) dp -= link_drop(ends[i], ends[(i + 1) % 4], 1.0, m);
          return dp;
        },
        1e-6, 1.0);
    const auto cp = [](double temp) { return XCP(kPressure, temp, 0.0, fluids::kWater, 0); };
    r.plate_water = r.tank + kLoad / (r.flow * 0.5 * (cp(r.tank) + cp(r.plate_water)));
  }
  r.plate = r.plate_water + kLoad / kPlateG;
  return r;
}

// Hydraulic iterations of the run and of its start: the first solution
// (before the outputs at the start) and, with it, the first step's.
struct Iterations {
  int total = 0, first = 0, start = 0;
};
Iterations& iterations() {
  static Iterations count;
  return count;
}

// The ring loaded with the example's settings (MINFLO and MINDP at their
// neutral 0), the load and the pump set in the variables 1 block, to settle
// by END.
void load_ring(const TempDir& dir, double flow, bool gauge, double end, double pump = kPump) {
  load_description(ring_description(flow, gauge), dir);
  FINITS(" ", 1);
  user_settings();
  GLOR.DTIMEI = 1.0;
  GLOR.DTMAX = 5.0;
  GLOR.TIMEND = GLOR.OUTINT = end;
  iterations() = {};
  block_log().on_v1 = [pump] {
    Iterations& it = iterations();
    if (GLOC.SOLTYP == "FLUID") {
      ++it.total;
      if (block_log().v2_timen.empty()) ++it.first;
      if (block_log().out_timen.empty()) ++it.start;
    }
    gar_thermalnodeheatsourcesinternal(1) = kLoad;
    gar_massflowlinkpressuresources(1) = pump;
  };
}

struct Case {
  std::string what;
  void (*routine)();
  double flow;  // every link's first flow
  bool gauge;   // with the gauge line
  double dampm = 1.0;
  // The guide's figures (FLTNTS): hydraulic iterations of the first
  // solution and per step, 0 where the guide gives none.
  int start = 0;
  double per_step = 0.0;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class PumpedRing : public ::testing::TestWithParam<Case> {};

// The ring settles on the flow and temperatures of the laws, with nothing on
// standard error: a loop at rest starts as one given a guess does, and a
// gauge line's round-off flow is no unconverged flow.
TEST_P(PumpedRing, SettlesOnTheLawsFromRestAsFromAGuess) {
  const Case& c = GetParam();
  TempDir dir;
  load_ring(dir, c.flow, c.gauge, 3000.0);
  GLOR.DAMPM = c.dampm;
  const Reference ref = reference();
  expect_clean_run(c.routine);

  for (std::int32_t l = 1; l <= 4; ++l) EXPECT_NEAR(gar_massflowlinkflowrates(l), ref.flow, 0.01 * ref.flow) << l;
  EXPECT_NEAR(gar_fluidnodetemps(1), ref.tank, 0.1);
  EXPECT_NEAR(gar_fluidnodetemps(2), ref.plate_water, 0.1);
  EXPECT_NEAR(gar_fluidnodetemps(3), ref.plate_water, 0.1);
  EXPECT_NEAR(gar_fluidnodetemps(4), ref.radiator_water, 0.1);
  EXPECT_NEAR(gar_thermalnodetemps(1), ref.plate, 0.1);
  EXPECT_NEAR(gar_thermalnodetemps(2), ref.radiator, 0.1);
  if (c.gauge) {
    // A dead end carries nothing beyond the rounding of the flows.
    for (std::int32_t l = 5; l <= 6; ++l) EXPECT_LT(std::abs(gar_massflowlinkflowrates(l)), 1e-9 * ref.flow) << l;
    char gauge_flow[32];
    std::snprintf(gauge_flow, sizeof gauge_flow, "%.2g",
                  std::max(std::abs(gar_massflowlinkflowrates(5)), std::abs(gar_massflowlinkflowrates(6))));
    RecordProperty("gauge_flow", gauge_flow);
    EXPECT_NEAR(gar_fluidnodetemps(6), kSinkT, 0.1);
  }
  // The first solution reaches the flow in a handful of Newton steps (whole
  // ones: DAMPM 1).
  if (c.dampm == 1.0) {
    EXPECT_LE(iterations().first, 14);
  }
  RecordProperty("flow", std::to_string(gar_massflowlinkflowrates(1)) + " against " + std::to_string(ref.flow));
  RecordProperty("plate_water", std::to_string(gar_fluidnodetemps(2)) + " against " + std::to_string(ref.plate_water));
  RecordProperty("iterations_to_first_step", iterations().first);
  RecordProperty("iterations_of_first_solution", iterations().start);
  const double per_step = iterations().total / double(block_log().v2_timen.size());
  RecordProperty("iterations_per_step", std::to_string(per_step));
  EXPECT_NEAR(ref.flow, 0.0498, 0.00005);  // the guide's figure
  if (c.start > 0) {
    EXPECT_EQ(iterations().start, c.start);
  }
  if (c.per_step > 0.0) {
    EXPECT_NEAR(per_step, c.per_step, 0.05);
  }
}

std::vector<Case> cases() {
  const std::pair<const char*, void (*)()> routines[] = {{"FLTNTS", &FLTNTS}, {"FLTMTS", &FLTMTS}, {"FLTNTF", &FLTNTF}};
  std::vector<Case> out;
  for (const auto& [name, routine] : routines) {
    out.push_back({"FromRest" + std::string(name), routine, 0.0, false});
    out.push_back({"FromAGuess" + std::string(name), routine, 0.05, false});
    out.push_back({"WithAGaugeLineFromRest" + std::string(name), routine, 0.0, true});
  }
  // The guide's figures: 8 iterations to the flow from rest, 3 from the
  // example's first flows, then 2.0 per step, 3.4 with DAMPM 0.5.
  out[0].start = 8;
  out[1].start = 3;
  out[1].per_step = 2.0;
  out.push_back({"FromAGuessDampedFLTNTS", &FLTNTS, 0.05, false, 0.5, 0, 3.4});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Runs, PumpedRing, ::testing::ValuesIn(cases()), CaseName{});

// Too few iterations for a loop at rest: the first steps end with their
// hydraulics unconverged, and the run lists them on standard error.
TEST(PumpedRingFromRest, TooFewIterationsAreStillListedAsUnconverged) {
  TempDir dir;
  load_ring(dir, 0.0, false, 20.0);
  GLOI.NLOOPH = 2;
  std::vector<Message> msgs;
  const auto [status, err] = run_to_end(&FLTNTS, msgs);
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find(" times:\n    Hydraulics not converged\n"), std::string::npos) << err;
}

// A loop whose every link has a pressure source rising with its flow faster
// than its loss (a pump curve given with its slope's sign turned) has no
// loss to linearise at rest: the run stops before its first step, naming
// the links and what to give.
TEST(PumpedRingFromRest, LinksThatCannotStartStopTheRunBeforeItsFirstStep) {
  TempDir dir;
  load_ring(dir, 0.0, false, 20.0);
  block_log().on_v1 = [] {
    for (std::int32_t l = 1; l <= 4; ++l) {
      gar_massflowlinkpressuresources(l) = kPump;
      gar_massflowlinkpsourcederivs(l) = 1.0e9;
    }
  };
  std::vector<Message> msgs;
  const auto [status, err] = run_to_end(&FLTNTS, msgs);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(block_log().v2_timen.empty());
  ASSERT_FALSE(msgs.empty());
  const Message& m = msgs.back();
  EXPECT_EQ(m.severity, "FATAL ERROR");
  EXPECT_NE(m.text.find("Mass-flow links that cannot start"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("Links 1 (fluid nodes 10 to 20) 2 (fluid nodes 20 to 30)"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("first flow"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("MINFLO"), std::string::npos) << m.text;
  EXPECT_NE(err.find("Mass-flow links that cannot start"), std::string::npos) << err;
}

// ---- FGENFI from rest ----

// The ring under FGENFI, from rest and from a guess of its flow: its water
// never boils, and its quasi-steady balances solve every step, from rest
// too (a link at rest takes its loss's secant through the trial flow), so
// that nothing is solved with the nodal balances and nothing said. How the
// count of such steps is worded where they come is held by
// TwoPhaseBalanceChoice (two_phase_pressure_test.cpp).
TEST(PumpedRingUnderFgenfi, RunsFromRestAndFromAGuessWithNothingOnStandardError) {
  for (const double flow : {0.0, 0.05}) {
    TempDir dir;
    load_ring(dir, flow, false, 300.0);
    std::vector<Message> msgs;
    const auto [status, err] = run_to_end(&FGENFI, msgs);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");
    RecordProperty(flow > 0.0 ? "standard_error_from_a_guess" : "standard_error_from_rest", err);
    for (std::int32_t l = 1; l <= 4; ++l) EXPECT_GT(gar_massflowlinkflowrates(l), 0.04) << l;
  }
}

// ---- MINDP ----

// The ring from rest with a pump of 4000 Pa. At MINDP 0 it reaches the flow
// of its laws. With MINDP from 1000 to 5000 Pa its links, which lose some
// 500 to 1700 Pa each at that flow, start below MINDP: they take their flow
// from the mass balances, which keep the flow the first iterations reached,
// and the ring runs at a quarter of its flow whatever MINDP in that range
// (the figure recorded). Standard error names MINDP and the four links. A
// MINDP at which one link's loss hovers leaves that link going back and
// forth between the two laws: the hydraulics end unconverged at every
// step, and the link is named.
struct Mindp {
  const char* what;
  double mindp;      // Pa
  const char* held;  // the links standard error names
};
void PrintTo(const Mindp& m, std::ostream* os) { *os << m.what; }

class RingHeldByMindp : public ::testing::TestWithParam<Mindp> {};

TEST_P(RingHeldByMindp, RunsAwayFromItsFlowAndNamesMindpAndTheLinks) {
  const Mindp& p = GetParam();
  TempDir dir;
  // Its flow is held from the first steps; its temperatures need not settle.
  load_ring(dir, 0.0, false, 300.0, 4000.0);
  GLOR.MINDP = p.mindp;
  const Reference ref = reference(4000.0);
  std::vector<Message> msgs;
  const auto [status, err] = run_to_end(&FLTNTS, msgs);
  EXPECT_EQ(status, 0);
  const double flow = gar_massflowlinkflowrates(1);
  EXPECT_GT(std::abs(flow / ref.flow - 1.0), 0.01) << flow << " against " << ref.flow;
  EXPECT_NE(err.find("MINDP holds"), std::string::npos) << err;
  EXPECT_NE(err.find(p.held), std::string::npos) << err;
  char mindp[64];
  std::snprintf(mindp, sizeof mindp, "less than MINDP = %g Pa", p.mindp);
  EXPECT_NE(err.find(mindp), std::string::npos) << err;
  RecordProperty("flow", std::to_string(flow) + " against " + std::to_string(ref.flow));
  RecordProperty("standard_error", err);
}

constexpr const char* kAllFour =
    "link 1 (fluid nodes 10 to 20), link 2 (fluid nodes 20 to 30), link 3 (fluid nodes 30 to 40), link 4 (fluid "
    "nodes 40 to 10) lose less than MINDP";
INSTANTIATE_TEST_SUITE_P(Runs, RingHeldByMindp,
                         ::testing::Values(Mindp{"HoveringAt500Pa", 500.0, "link 4 (fluid nodes 40 to 10) loses"},
                                           Mindp{"HeldAt1000Pa", 1000.0, kAllFour},
                                           Mindp{"HeldAt3000Pa", 3000.0, kAllFour},
                                           Mindp{"HeldAt5000Pa", 5000.0, kAllFour}),
                         CaseName{});

// At MINDP 0 the ring from rest with 4000 Pa meets its laws and says nothing.
TEST(RingHeldByMindp, AtItsNeutralValueTheRingMeetsItsLaws) {
  TempDir dir;
  load_ring(dir, 0.0, false, 3000.0, 4000.0);
  const Reference ref = reference(4000.0);
  expect_clean_run(&FLTNTS);
  EXPECT_NEAR(gar_massflowlinkflowrates(1), ref.flow, 1e-3 * ref.flow);
  RecordProperty("flow", std::to_string(gar_massflowlinkflowrates(1)) + " against " + std::to_string(ref.flow));
}

// ---- A loop driven by its gravity head ----

// A thermosiphon at rest: a square loop of 1 m, z up (GRAVZ +9.81), its
// bottom pipe (fluid node 20) heated by 200 W through a plate, its top pipe
// (40) cooled by a sink, every first flow 0, the links drawn the way the
// water goes round: up from the heated pipe through 10, across the top,
// down from the cooled pipe through 30. It starts and settles where its
// gravity heads, each node's weight between its centre and the link's
// junction (halfway between nodes of equal length) from the node
// temperatures, take up its links' losses.
TEST(Thermosiphon, StartsFromRestAndSettlesWhereItsGravityHeadTakesUpItsLosses) {
  TempDir dir;
  load_description("model SIPHON dystor=20000\n"
                   "node 1 T=20 C=500\n"
                   "node 9 T=20 status=B\n"
                   "fluidnode 10 fluid=WATER status=J P=2e5 T=20 FD=0.02 FL=0.5 FF=1e-5 FZ=1\n"
                   "fluidnode 20 fluid=WATER P=2e5 T=20 FD=0.02 FL=0.5 FF=1e-5 FZ=0\n"
                   "fluidnode 30 fluid=WATER P=2e5 T=20 FD=0.02 FL=0.5 FF=1e-5 FZ=0\n"
                   "fluidnode 40 fluid=WATER P=2e5 T=20 FD=0.02 FL=0.5 FF=1e-5 FZ=1\n"
                   "GL 1 20 50\nGL 9 40 20\n"
                   "link 10 40 0 GP=1\nlink 40 30 0 GP=1\nlink 30 20 0 GP=1\nlink 20 10 0 GP=1\n",
                   dir);
  FINITS(" ", 1);
  user_settings();
  GLOR.GRAVZ = 9.81;
  GLOR.DTMAX = 5.0;
  GLOR.TIMEND = GLOR.OUTINT = 3000.0;
  block_log().on_v1 = [] { gar_thermalnodeheatsourcesinternal(1) = 200.0; };
  expect_clean_run(&FLTNTS);
  const double m = gar_massflowlinkflowrates(1);
  ASSERT_GT(m, 1e-4);  // up the heated side, down the cooled one
  // The fluid nodes in the links' order (10, 40, 30, 20) and their heights.
  const int order[] = {1, 4, 3, 2};
  const double z[] = {1.0, 1.0, 0.0, 0.0};
  double head = 0.0, loss = 0.0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const auto end = [&](int k) {
      const double t = gar_fluidnodetemps(order[k]), p = gar_fluidnodepressures(order[k]);
      return LinkEnd{0.02, 0.5, 1e-5, XRHO(p, t, 0.0, fluids::kWater, 0), XVISC(p, t, 0.0, fluids::kWater, 0)};
    };
    const LinkEnd a = end(i), b = end(j);
    const double mid = 0.5 * (z[i] + z[j]);
    head += 9.81 * (a.rho * (z[i] - mid) - b.rho * (z[j] - mid));
    loss += link_drop(a, b, 1.0, m);
    EXPECT_NEAR(gar_massflowlinkflowrates(i + 1), m, 1e-6 * m);
  }
  EXPECT_NEAR(loss, head, 0.01 * head);
  RecordProperty("flow", std::to_string(m));
}

// ---- A manifold network at a high absolute pressure ----

// Twenty branches of one node between a supply and a return manifold of
// wide segments (FD 0.4 m), a tank holding the pressure and a radiator
// node; the pump drives some 1.1 kg/s, so that a manifold segment drops
// fractions of a pascal.
std::string manifold_description(double p) {
  constexpr int kBranches = 20;
  std::string t = "model PLATES dystor=20000\nnode 1 T=20 C=2000\nnode 9 T=20 status=B\n";
  char line[200];
  const auto node = [&](int n, const char* extra, double fd, double fl) {
    std::snprintf(line, sizeof line, "fluidnode %d fluid=WATER %s P=%g T=20 FD=%g FL=%g FF=1e-5\n", n, extra, p, fd, fl);
    t += line;
  };
  const auto link = [&](int a, int b) {
    std::snprintf(line, sizeof line, "link %d %d 0.05 GP=1\n", a, b);
    t += line;
  };
  node(5, "status=J", 0.03, 0.2);
  node(6, "", 0.03, 1.0);
  for (int k = 1; k <= kBranches; ++k) node(100 + k, "", 0.4, 0.05);
  for (int k = 1; k <= kBranches; ++k) node(200 + k, "", 0.4, 0.05);
  for (int k = 1; k <= kBranches; ++k) node(300 + k, "", 0.004, 0.1);
  t += "GL 1 301 20\nGL 9 6 100\n";
  link(5, 101);
  for (int k = 1; k < kBranches; ++k) link(100 + k, 101 + k);
  for (int k = 1; k <= kBranches; ++k) {
    link(100 + k, 300 + k);
    link(300 + k, 200 + k);
  }
  for (int k = 1; k < kBranches; ++k) link(200 + k, 201 + k);
  link(200 + kBranches, 6);
  link(6, 5);
  return t;
}

struct ManifoldRun {
  int status = -1;
  std::string err;
  double iterations_per_step = 0.0;
  std::vector<double> flows;
};

// The network at P (with PABS) run under FLTNTS for 40 steps of 1 s.
ManifoldRun run_manifold(double p, double pabs) {
  TempDir dir;
  load_description(manifold_description(p), dir);
  GLOR.PABS = pabs;
  FINITS(" ", 1);
  user_settings();
  GLOR.TIMEND = GLOR.OUTINT = 40.0;
  iterations() = {};
  block_log().on_v1 = [] {
    if (GLOC.SOLTYP == "FLUID") ++iterations().total;
    gar_thermalnodeheatsourcesinternal(1) = kLoad;
    gar_massflowlinkpressuresources(1) = 20000.0;
  };
  ManifoldRun r;
  std::vector<Message> msgs;
  std::tie(r.status, r.err) = run_to_end(&FLTNTS, msgs);
  r.iterations_per_step = iterations().total / static_cast<double>(block_log().v2_timen.size());
  for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l) r.flows.push_back(gar_massflowlinkflowrates(l));
  return r;
}

// At 100 bar given absolute, each new flow comes from the difference of two
// pressures of 1e7 Pa; solved relative to the tank's pressure the
// iterations resolve it as the gauge-pressure twin does: the same few
// iterations a step, nothing unconverged, the same flows.
TEST(HighAbsolutePressure, ConvergesAsItsGaugePressureTwin) {
  const ManifoldRun gauge = run_manifold(0.0, 1.0e7);
  const ManifoldRun absolute = run_manifold(1.0e7, 0.0);
  for (const ManifoldRun* r : {&gauge, &absolute}) {
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->err, "");
    EXPECT_LT(r->iterations_per_step, 2.5);
  }
  ASSERT_EQ(gauge.flows.size(), absolute.flows.size());
  for (std::size_t l = 0; l < gauge.flows.size(); ++l)
    EXPECT_NEAR(absolute.flows[l], gauge.flows[l], 1e-6 * std::abs(gauge.flows[0])) << l + 1;
  RecordProperty("iterations_per_step_absolute", std::to_string(absolute.iterations_per_step));
  RecordProperty("iterations_per_step_gauge", std::to_string(gauge.iterations_per_step));
}

}  // namespace loop_start_test
}  // namespace kalvir::test
