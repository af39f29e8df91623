// Parallel branches of a pumped water loop: a supply header feeds branches
// of different diameters, fitting factors and lengths, which join again in a
// return header. Their flows split where the branches' pressure drops are
// equal, from whatever start; a secant linearisation of the quadratic
// losses swings between two splits instead. The runs are checked against
// the split, the total flow and the temperatures solved here from the link
// law and the nodes' steady energy balances (bisection and sweeps of this
// file, not the hydraulics).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/message_frames.h"

namespace kalvir::test {
namespace parallel_branches_test {

constexpr double kPressure = 2.0e5;
// The pump on link 1: a head curve dp = kShutOff - kCurve m|m| (Pa).
constexpr double kShutOff = 8000.0, kCurve = 1.0e6;

struct Pipe {
  int number;
  double fd, fl;    // hydraulic diameter and length, m
  double heat;      // W from a plate (a thermal node at kPlateG W/K)
  double to_sink;   // W/K to the sink at kSinkT
};
// A link from one node to the next; branch 0 is the ring (pump, headers,
// radiator), branches 1, 2, ... run from the supply header to the return one.
struct Link {
  int from, to;
  double k;  // fitting factor
  int branch;
};
struct Network {
  const char* what;
  std::vector<Pipe> pipes;  // the first holds the loop's pressure
  std::vector<Link> links;  // the first is the pump's
  double roughness;         // FF of every fluid node
  double end;               // s: long enough to settle
};

constexpr double kPlateG = 40.0, kSinkT = 20.0, kPlateC = 500.0;

// Tank, pump outlet and supply header, two branches of three nodes (A with
// 150 W on its middle node, B with 250 W), the return header and a radiator
// of three nodes at 15 W/K each to the sink; no wall friction.
const Network kTwoBranches{"TwoBranches",
                           {{10, 0.01, 0.2, 0, 0},
                            {20, 0.01, 0.5, 0, 0},
                            {30, 0.01, 0.2, 0, 0},
                            {41, 0.01, 0.3, 0, 0},
                            {42, 0.01, 0.3, 150, 0},
                            {43, 0.01, 0.3, 0, 0},
                            {51, 0.008, 0.3, 0, 0},
                            {52, 0.008, 0.3, 250, 0},
                            {53, 0.008, 0.3, 0, 0},
                            {60, 0.01, 0.2, 0, 0},
                            {71, 0.01, 1.0, 0, 15},
                            {72, 0.01, 1.0, 0, 15},
                            {73, 0.01, 1.0, 0, 15}},
                           {{10, 20, 1, 0},
                            {20, 30, 1, 0},
                            {30, 41, 1, 1},
                            {41, 42, 1, 1},
                            {42, 43, 1, 1},
                            {43, 60, 1, 1},
                            {30, 51, 0.5, 2},
                            {51, 52, 0.5, 2},
                            {52, 53, 0.5, 2},
                            {53, 60, 0.5, 2},
                            {60, 71, 1, 0},
                            {71, 72, 1, 0},
                            {72, 73, 1, 0},
                            {73, 10, 1, 0}},
                           0.0,
                           4000.0};

// Three unheated branches with rough walls: at the split the widest is
// turbulent and the other two between the laminar and the turbulent law
// (Re 5700, 3800, 3300); the unequal start has the widest laminar.
const Network kThreeBranches{"ThreeBranches",
                             {{10, 0.012, 0.2, 0, 0},
                              {20, 0.012, 0.5, 0, 0},
                              {30, 0.012, 0.2, 0, 0},
                              {41, 0.008, 0.5, 0, 0},
                              {42, 0.008, 0.5, 0, 0},
                              {51, 0.006, 1.0, 0, 0},
                              {61, 0.005, 0.3, 0, 0},
                              {62, 0.005, 0.3, 0, 0},
                              {63, 0.005, 0.3, 0, 0},
                              {70, 0.012, 0.2, 0, 0},
                              {80, 0.012, 1.0, 0, 0}},
                             {{10, 20, 1, 0},
                              {20, 30, 1, 0},
                              {30, 41, 1, 1},
                              {41, 42, 1, 1},
                              {42, 70, 1, 1},
                              {30, 51, 0.5, 2},
                              {51, 70, 0.5, 2},
                              {30, 61, 2, 3},
                              {61, 62, 2, 3},
                              {62, 63, 2, 3},
                              {63, 70, 2, 3},
                              {70, 80, 1, 0},
                              {80, 10, 1, 0}},
                             1.0e-5,
                             400.0};

int branches(const Network& n) {
  int count = 0;
  for (const Link& l : n.links) count = std::max(count, l.branch);
  return count;
}

// The model text with every link of branch j starting at START[j - 1] and
// the ring's at their sum.
std::string description(const Network& n, const std::vector<double>& start) {
  std::string text = "model BRANCHES dystor=20000\n";
  int plate = 0;
  for (const Pipe& p : n.pipes)
    if (p.heat > 0) text += "node " + std::to_string(++plate) + " T=20 C=" + std::to_string(kPlateC) + "\n";
  text += "node 9 T=20 status=B\n";
  char line[200];
  for (std::size_t i = 0; i < n.pipes.size(); ++i) {
    const Pipe& p = n.pipes[i];
    std::snprintf(line, sizeof line, "fluidnode %d fluid=WATER%s P=2e5 T=20 FD=%g FL=%g FF=%g\n", p.number,
                  i == 0 ? " status=J" : "", p.fd, p.fl, n.roughness);
    text += line;
  }
  plate = 0;
  for (const Pipe& p : n.pipes)
    if (p.heat > 0)
      text += "GL " + std::to_string(++plate) + " " + std::to_string(p.number) + " " + std::to_string(kPlateG) + "\n";
  for (const Pipe& p : n.pipes)
    if (p.to_sink > 0) text += "GL 9 " + std::to_string(p.number) + " " + std::to_string(p.to_sink) + "\n";
  const double total = std::accumulate(start.begin(), start.end(), 0.0);
  for (const Link& l : n.links) {
    std::snprintf(line, sizeof line, "link %d %d %g GP=%g\n", l.from, l.to,
                  l.branch == 0 ? total : start[static_cast<std::size_t>(l.branch - 1)], l.k);
    text += line;
  }
  return text;
}

// ---- The reference, from the laws alone ----

struct State {
  std::vector<double> t, rho, mu;  // per pipe
};

std::size_t pipe_of(const Network& n, int number) {
  for (std::size_t i = 0; i < n.pipes.size(); ++i)
    if (n.pipes[i].number == number) return i;
  ADD_FAILURE() << number;
  return 0;
}

// Pressure drop of a link carrying M > 0 forward.
double link_drop(const Network& n, const State& s, const Link& l, double m) {
  const auto end = [&](std::size_t i) {
    const Pipe& p = n.pipes[i];
    return LinkEnd{p.fd, p.fl, n.roughness, s.rho[i], s.mu[i]};
  };
  return test::link_drop(end(pipe_of(n, l.from)), end(pipe_of(n, l.to)), l.k, m);
}

double branch_drop(const Network& n, const State& s, int branch, double m) {
  double dp = 0.0;
  for (const Link& l : n.links)
    if (l.branch == branch) dp += link_drop(n, s, l, m);
  return dp;
}

struct Flows {
  double total = 0.0;
  std::vector<double> branch;
};

// The total flow at which the pump's rise less the ring's drops is the
// drop across the branches that together carry that flow.
Flows steady_flows(const Network& n, const State& s) {
  Flows f;
  f.branch.assign(static_cast<std::size_t>(branches(n)), 0.0);
  const auto split = [&](double m) {
    double across = kShutOff - kCurve * m * m;
    for (const Link& l : n.links)
      if (l.branch == 0) across -= link_drop(n, s, l, m);
    double sum = 0.0;
    for (int j = 1; j <= branches(n); ++j) {
      double& mj = f.branch[static_cast<std::size_t>(j - 1)];
      mj = across <= 0.0 ? 0.0 : falling_root([&](double x) { return across - branch_drop(n, s, j, x); }, 0.0, 1.0);
      sum += mj;
    }
    return sum - m;
  };
  f.total = falling_root(split, 1e-9, 1.0);
  split(f.total);
  return f;
}

// Steady temperatures of the upwind node balances: each node takes what its
// inflows bring at m cp (cp the mean of the link's ends), its plate's heat
// and its conductor to the sink; Gauss-Seidel sweeps to convergence.
std::vector<double> steady_temperatures(const Network& n, const Flows& f, std::vector<double> t) {
  const auto cp = [](double temp) { return XCP(kPressure, temp, 0.0, fluids::kWater, 0); };
  for (int sweep = 0; sweep < 5000; ++sweep) {
    double change = 0.0;
    for (std::size_t i = 0; i < n.pipes.size(); ++i) {
      const Pipe& p = n.pipes[i];
      double g = p.to_sink, q = p.heat + p.to_sink * kSinkT;
      for (const Link& l : n.links) {
        if (l.to != p.number) continue;
        const std::size_t up = pipe_of(n, l.from);
        const double m = l.branch == 0 ? f.total : f.branch[static_cast<std::size_t>(l.branch - 1)];
        const double gl = m * 0.5 * (cp(t[up]) + cp(t[i]));
        g += gl;
        q += gl * t[up];
      }
      change = std::max(change, std::abs(q / g - t[i]));
      t[i] = q / g;
    }
    if (change < 1e-12) break;
  }
  return t;
}

struct Reference {
  Flows flows;
  std::vector<double> t;  // per pipe
};

Reference reference(const Network& n) {
  State s;
  s.t.assign(n.pipes.size(), 20.0);
  Reference r;
  for (int k = 0; k < 20; ++k) {
    s.rho.clear();
    s.mu.clear();
    for (const double t : s.t) {
      s.rho.push_back(XRHO(kPressure, t, 0.0, fluids::kWater, 0));
      s.mu.push_back(XVISC(kPressure, t, 0.0, fluids::kWater, 0));
    }
    r.flows = steady_flows(n, s);
    const std::vector<double> t = steady_temperatures(n, r.flows, s.t);
    const bool settled = std::equal(t.begin(), t.end(), s.t.begin(), [](double a, double b) {
      return std::abs(a - b) < 1e-9;
    });
    s.t = t;
    if (settled) break;
  }
  r.t = s.t;
  return r;
}

// ---- The runs ----

struct Case {
  std::string what;
  void (*routine)();
  const Network* network;
  std::vector<double> start;  // per branch, kg/s
  // Whether the block gives the pump curve's derivative: a user who writes
  // the head alone leaves the curve, steeper than the loop's loss, lagging
  // one iteration behind the flows.
  bool pump_slope = true;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Hydraulic iterations of the run, the first solution's included.
int& hydraulic_iterations() {
  static int count = 0;
  return count;
}

// The loop loaded with a user's settings (DAMPM at its default, the
// tolerances of the guide), the plates' loads and the pump's curve with its
// derivative per volume flow set in the variables 1 block.
void load(const TempDir& dir, const Case& c) {
  const Network& n = *c.network;
  load_description(description(n, c.start), dir);
  FINITS(" ", 1);
  guide_run_constants();
  GLOR.DTIMEI = 2.0;
  GLOR.DTMAX = 5.0;
  GLOR.TIMEND = n.end;
  GLOR.OUTINT = n.end;
  hydraulic_iterations() = 0;
  block_log().on_v1 = [&n, slope = c.pump_slope] {
    if (GLOC.SOLTYP == "FLUID") ++hydraulic_iterations();
    int plate = 0;
    for (const Pipe& p : n.pipes)
      if (p.heat > 0) gar_thermalnodeheatsourcesinternal(++plate) = p.heat;
    set_pump_curve(1, kShutOff, kCurve, slope);
  };
}

class ParallelBranches : public ::testing::TestWithParam<Case> {};

// Run as a user would run it, the loop settles on the split and the total
// flow of the laws and on the temperatures of its energy balances, and the
// run says nothing on standard error (no step ended unconverged).
TEST_P(ParallelBranches, SettleWhereTheBranchesDropsAreEqualWithNothingOnStandardError) {
  const Case& c = GetParam();
  const Network& n = *c.network;
  TempDir dir;
  load(dir, c);
  const Reference ref = reference(n);
  std::vector<Message> msgs;
  testing::internal::CaptureStderr();
  const int status = run_capturing(
      [&] {
        c.routine();
        SUCCES();
      },
      msgs);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "");
  for (const Message& m : msgs) ADD_FAILURE() << m.routine << ": " << m.text;

  // Each branch's flow and the total within 0.1 %.
  std::vector<double> flow(ref.flows.branch.size());
  for (std::int32_t l = FLAGS(flagw::NM); l >= 1; --l) {
    const int branch = n.links[static_cast<std::size_t>(l - 1)].branch;
    if (branch > 0) flow[static_cast<std::size_t>(branch - 1)] = gar_massflowlinkflowrates(l);
  }
  const double total = gar_massflowlinkflowrates(1);
  EXPECT_NEAR(total, ref.flows.total, 1e-3 * ref.flows.total);
  for (std::size_t j = 0; j < flow.size(); ++j)
    EXPECT_NEAR(flow[j], ref.flows.branch[j], 1e-3 * ref.flows.branch[j]) << "branch " << j + 1;

  // The plates sit their heat over 40 W/K above their water, which has
  // warmed by the energy balances; the sink takes what the plates give.
  double heat = 0.0;
  int plate = 0;
  for (std::size_t i = 0; i < n.pipes.size(); ++i) {
    const Pipe& p = n.pipes[i];
    EXPECT_NEAR(gar_fluidnodetemps(static_cast<std::int32_t>(i + 1)), ref.t[i], 0.01) << p.number;
    if (p.heat <= 0) continue;
    heat += p.heat;
    EXPECT_NEAR(gar_thermalnodetemps(++plate), ref.t[i] + p.heat / kPlateG, 0.01) << "plate " << plate;
  }
  EXPECT_NEAR(heat_to_sink(), heat, 1e-4 * std::max(heat, 1.0));

  std::string split;
  for (const double m : flow) split += std::to_string(m) + " ";
  RecordProperty("split", split);
  RecordProperty("hydraulic_iterations_per_step",
                 std::to_string(hydraulic_iterations() / static_cast<double>(block_log().v2_timen.size())));
}

std::vector<Case> cases() {
  struct Start {
    const char* what;
    const Network* network;
    std::vector<double> flows;
  };
  // Equal flows are a user's natural guess; the unequal ones lean the wrong way.
  const Start starts[] = {{"TwoBranchesFromEqualStart", &kTwoBranches, {0.025, 0.025}},
                          {"TwoBranchesFromUnequalStart", &kTwoBranches, {0.01, 0.04}},
                          {"ThreeBranchesFromEqualStart", &kThreeBranches, {0.02, 0.02, 0.02}},
                          {"ThreeBranchesFromUnequalStart", &kThreeBranches, {0.002, 0.01, 0.05}}};
  const std::pair<const char*, void (*)()> routines[] = {{"FLTNTS", &FLTNTS}, {"FLTMTS", &FLTMTS}, {"FLTNTF", &FLTNTF}};
  std::vector<Case> out;
  for (const auto& [name, routine] : routines) {
    for (const Start& s : starts) out.push_back({s.what + std::string(name), routine, s.network, s.flows});
    out.push_back({"TwoBranchesHeadOnlyPump" + std::string(name), routine, &kTwoBranches, {0.025, 0.025}, false});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Runs, ParallelBranches, ::testing::ValuesIn(cases()), CaseName{});

// The guide's figures of the two branches from equal first flows under
// FLTNTS: the split of the laws, reached in the first solution within 5
// Newton iterations, then 2 hydraulic iterations a step.
TEST(ParallelBranchesGuide, SplitReachedInTheFirstSolutionThenTwoIterationsAStep) {
  const Case c{"", &FLTNTS, &kTwoBranches, {0.025, 0.025}};
  TempDir dir;
  load(dir, c);
  const Reference ref = reference(kTwoBranches);
  EXPECT_NEAR(ref.flows.branch[0], 0.04695, 0.000005);
  EXPECT_NEAR(ref.flows.branch[1], 0.02301, 0.000005);
  EXPECT_NEAR(ref.flows.branch[0] / ref.flows.branch[1], 2.04, 0.005);
  // The first solution's iterations, before the outputs at the start.
  static int start = 0;
  start = -1;
  ModelBlocks b = registered_model_blocks();
  b.outputs = [] {
    if (start < 0) start = hydraulic_iterations();
  };
  register_model_blocks(b);
  expect_clean_run(&FLTNTS);
  RecordProperty("iterations_of_first_solution", start);
  EXPECT_LE(start, 5);
  EXPECT_GE(start, 1);
  const double steps = static_cast<double>(block_log().v2_timen.size());
  EXPECT_NEAR((hydraulic_iterations() - start) / steps, 2.0, 0.01);
  EXPECT_NEAR(gar_massflowlinkflowrates(3), ref.flows.branch[0], 1e-4 * ref.flows.branch[0]);
}

}  // namespace parallel_branches_test
}  // namespace kalvir::test

namespace kalvir::test {
namespace parallel_branches_test {

// MINDP holds a link whose loss is below it: the link carries the flow the
// mass balances of its nodes give it and holds its ends at its head, as if
// it lost nothing. Between parallel branches the split is then not the one
// the branches' drops give: at MINDP 200 Pa the three branches settle away
// from the split of the laws, and standard error names MINDP and exactly
// the link whose loss at the split of the laws is below it (the pump's
// link, whose rise falls steeply with its flow, is resolved). At MINDP 0, its neutral value,
// the same run meets the split and says nothing (the cases above).
constexpr double kHeldMindp = 200.0;  // Pa

TEST(ParallelBranchesHeldByMindp, SettleAwayFromTheSplitAndNameTheLinkMindpHolds) {
  const Network& n = kThreeBranches;
  TempDir dir;
  load(dir, {"ThreeBranches", &FLTNTS, &n, {0.02, 0.02, 0.02}});
  GLOR.MINDP = kHeldMindp;
  const Reference ref = reference(n);
  std::vector<Message> msgs;
  const auto [status, err] = run_to_end(&FLTNTS, msgs);
  EXPECT_EQ(status, 0);

  // The links that lose less than MINDP at the split of the laws.
  State s;
  for (const double t : ref.t) {
    s.rho.push_back(XRHO(kPressure, t, 0.0, fluids::kWater, 0));
    s.mu.push_back(XVISC(kPressure, t, 0.0, fluids::kWater, 0));
  }
  std::string held;
  for (std::size_t l = 1; l < n.links.size(); ++l) {
    const Link& k = n.links[l];
    const double m = k.branch == 0 ? ref.flows.total : ref.flows.branch[static_cast<std::size_t>(k.branch - 1)];
    if (link_drop(n, s, k, m) >= kHeldMindp) continue;
    held += std::string(held.empty() ? "" : ", ") + "link " + std::to_string(l + 1) + " (fluid nodes " +
            std::to_string(k.from) + " to " + std::to_string(k.to) + ")";
  }
  ASSERT_FALSE(held.empty());
  EXPECT_NE(err.find("MINDP holds a mass-flow link away from its momentum balance"), std::string::npos) << err;
  EXPECT_NE(err.find("\n    " + held + " loses"), std::string::npos) << held << "\n" << err;
  char mindp[64];
  std::snprintf(mindp, sizeof mindp, "less than MINDP = %g Pa", kHeldMindp);
  EXPECT_NE(err.find(mindp), std::string::npos) << err;

  // The split the mass balances leave is off the laws' by more than the
  // 0.1 % the runs above meet.
  double shift = 0.0;
  for (std::int32_t l = FLAGS(flagw::NM); l >= 1; --l) {
    const int branch = n.links[static_cast<std::size_t>(l - 1)].branch;
    if (branch == 0) continue;
    const double want = ref.flows.branch[static_cast<std::size_t>(branch - 1)];
    shift = std::max(shift, std::abs(gar_massflowlinkflowrates(l) / want - 1.0));
  }
  EXPECT_GT(shift, 0.01);
  RecordProperty("largest_branch_flow_off_the_laws_percent", std::to_string(100.0 * shift));
  RecordProperty("standard_error", err);
}

}  // namespace parallel_branches_test
}  // namespace kalvir::test
