// Every transient method follows a network that changes during the run: a
// conductor switched on, a conductor's value raised from a block, a node
// switched from diffusion to boundary and back, with a tied node read at
// every output time. Each method's outputs are compared, change by change,
// with a reference integrated here by the classical Runge-Kutta formula on
// a fine fixed step, piece by piece between the changes, the node without
// capacitance solved exactly from its neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/control/status.h"
#include "runtime/thermal/crank_nicolson.h"
#include "runtime/thermal/forward.h"
#include "runtime/thermal/forward_backward.h"
#include "runtime/thermal/gear.h"
#include "runtime/thermal/modal.h"
#include "tests/thermal/thermal_test_support.h"

namespace kalvir::test {
namespace network_changes_test {

// Nodes: 1 (C 20, 10 W), 2 (C 25), 3 (C 30), 4 without capacitance between
// 3 and the sink, 5 the sink (a boundary at 0), 6 tied to node 2.
constexpr std::array<double, 3> kCap{20.0, 25.0, 30.0};
constexpr double kLoad1 = 10.0;
constexpr double kG12 = 5.0, kG12On = 30.0, kG23 = 4.0, kG34 = 2.0, kG45 = 1.5, kG25 = 0.5, kG25Raised = 60.0;
constexpr double kEnd = 100.0, kOutint = 5.0;
// The changes, each at the end of the step that reaches its time: GL 3
// (1-2, 30 W/K) on; GL 6 (2-5) raised from 0.5 to 60 W/K; node 3 to B; node
// 3 back to D.
constexpr std::array<double, 4> kChangeAt{10.0, 25.0, 40.0, 70.0};
constexpr std::array<double, 3> kStart{80.0, 20.0, 50.0};

// The state of the network between changes, as the reference sees it.
struct Phase {
  double g12, g25;
  bool node3_held;
};
Phase phase_of(int p) { return {p >= 1 ? kG12 + kG12On : kG12, p >= 2 ? kG25Raised : kG25, p == 3}; }
int phase_at(double t) {
  int p = 0;
  while (p < 4 && t > kChangeAt[static_cast<std::size_t>(p)] + 1.0e-9) ++p;
  return p;
}

using State = std::array<double, 3>;

double arithmetic_node(const State& T) { return kG34 * T[2] / (kG34 + kG45); }

State rates(const Phase& ph, const State& T) {
  const double t4 = arithmetic_node(T);
  const double q1 = kLoad1 + ph.g12 * (T[1] - T[0]);
  const double q2 = ph.g12 * (T[0] - T[1]) + kG23 * (T[2] - T[1]) - ph.g25 * T[1];
  const double q3 = ph.node3_held ? 0.0 : kG23 * (T[1] - T[2]) + kG34 * (t4 - T[2]);
  return {q1 / kCap[0], q2 / kCap[1], q3 / kCap[2]};
}

// Temperatures of nodes 1 to 4 at every output time, by RK4 on a step of
// 1 ms (a thousandth of the fastest time constant, 0.25 s).
std::vector<std::array<double, 4>> reference(double outint = kOutint) {
  constexpr double h = 1.0e-3;
  const int per_output = static_cast<int>(std::lround(outint / h));
  const int steps = static_cast<int>(std::lround(kEnd / h));
  State y = kStart;
  std::vector<std::array<double, 4>> out{{y[0], y[1], y[2], arithmetic_node(y)}};
  for (int n = 0; n < steps; ++n) {
    const Phase ph = phase_of(phase_at((n + 0.5) * h));
    auto add = [](const State& a, const State& k, double f) {
      return State{a[0] + f * k[0], a[1] + f * k[1], a[2] + f * k[2]};
    };
    const State k1 = rates(ph, y);
    const State k2 = rates(ph, add(y, k1, 0.5 * h));
    const State k3 = rates(ph, add(y, k2, 0.5 * h));
    const State k4 = rates(ph, add(y, k3, h));
    for (std::size_t i = 0; i < 3; ++i) y[i] += h / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
    if ((n + 1) % per_output == 0) out.push_back({y[0], y[1], y[2], arithmetic_node(y)});
  }
  return out;
}

// What the outputs block saw: TIMEN and the six temperatures.
struct Row {
  double t;
  std::array<double, 6> T;
};
std::vector<Row>& rows() {
  static std::vector<Row> r;
  return r;
}
std::vector<double>& step_ends() {
  static std::vector<double> t;
  return t;
}
std::size_t& changes_made() {
  static std::size_t n = 0;
  return n;
}

// The network, its blocks (the variables 2 block makes the changes as a
// model's would, and copies the tie after every step as a model's does) and
// a step event at every change, so that every method ends a step there.
void build_changing_network(double t4 = kG34 * kStart[2] / (kG34 + kG45)) {
  NetworkSpec spec;
  spec.nodes = {{kStart[0], kCap[0], 'D', kLoad1}, {kStart[1], kCap[1], 'D', 0.0},
                {kStart[2], kCap[2], 'D', 0.0},    {0.0, 0.0, 'D', 0.0},
                {0.0, 0.0, 'B', 0.0},              {kStart[1], 0.0, 'D', 0.0}};
  spec.nodes[3].T = t4;  // by default consistent with its neighbours
  spec.gl = {{1, 2, kG12}, {2, 3, kG23}, {1, 2, kG12On, 'I'}, {3, 4, kG34}, {4, 5, kG45}, {2, 5, kG25}};
  spec.ties = {{2, {6}}};
  for (double t : kChangeAt) spec.events.push_back({5, {t}});
  build_network(spec);
  rows().clear();
  step_ends().clear();
  changes_made() = 0;
  ModelBlocks b;
  b.variables2 = [] {
    step_ends().push_back(GLOR.TIMEN);
    SSNCNT(FLAGS(24), FLAGS(25), std::max(FLAGS(1), 1), gar_pcsthermalold.span(), gar_thermalnodetemps.span());
    while (changes_made() < kChangeAt.size() && GLOR.TIMEN >= kChangeAt[changes_made()] - 1.0e-9) {
      switch (changes_made()++) {
        case 0:
          gar_linearcondacts.set(3, "A");
          stat_setstatst(1);
          break;
        case 1:
          gar_linearconds(6) = kG25Raised;
          break;
        case 2:
          gar_thermalnodestatuses.set(3, "B");
          stat_setstatst(1);
          break;
        default:
          gar_thermalnodestatuses.set(3, "D");
          stat_setstatst(1);
          break;
      }
    }
  };
  b.outputs = [] {
    Row r{GLOR.TIMEN, {}};
    for (std::size_t i = 0; i < 6; ++i) r.T[i] = gar_thermalnodetemps(static_cast<std::int64_t>(i) + 1);
    rows().push_back(r);
  };
  register_model_blocks(b);
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = kEnd;
  GLOR.OUTINT = kOutint;
}

struct MethodCase {
  const char* what;
  void (*run)();
  double dtmax;   // 0: none
  double relxca;
  double bound;   // largest difference from the reference allowed, K
  double bound_after_changes = bound;  // the same after the first change
};
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.what; }

class NetworkChanges : public ::testing::TestWithParam<MethodCase> {};

TEST_P(NetworkChanges, EveryMethodFollowsEveryChangeAndShowsTiedNodesAtOutputTimes) {
  const MethodCase& c = GetParam();
  build_changing_network();
  GLOR.DTIMEI = c.dtmax > 0.0 ? c.dtmax : 1.0;
  if (c.dtmax > 0.0) GLOR.DTMAX = c.dtmax;
  GLOR.RELXCA = c.relxca;
  static void (*run)() = nullptr;
  run = c.run;
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { run(); }, msgs), 0);
  EXPECT_EQ(changes_made(), kChangeAt.size());

  const auto ref = reference();
  ASSERT_EQ(rows().size(), ref.size());
  std::array<double, 5> worst{};
  double tie = 0.0;
  for (std::size_t n = 0; n < rows().size(); ++n) {
    const Row& r = rows()[n];
    EXPECT_NEAR(r.t, kOutint * static_cast<double>(n), 1.0e-9);
    // The tied node shows its source's value at every output time.
    EXPECT_EQ(r.T[5], r.T[1]) << "t = " << r.t;
    tie = std::max(tie, std::abs(r.T[5] - r.T[1]));
    double e = 0.0;
    for (std::size_t i = 0; i < 4; ++i) e = std::max(e, std::abs(r.T[i] - ref[n][i]));
    if (!(e == e)) e = 1.0e300;  // a NaN counts as the worst
    double& w = worst[static_cast<std::size_t>(phase_at(r.t))];
    w = std::max(w, e);
  }
  std::cout << c.what << " worst difference from the reference before the first change and after each:";
  for (double w : worst) std::cout << ' ' << w;
  std::cout << "; tied node from its source: " << tie << '\n';
  EXPECT_LT(worst[0], c.bound) << "before the first change";
  for (std::size_t p = 1; p < worst.size(); ++p) EXPECT_LT(worst[p], c.bound_after_changes) << "after change " << p;
}

// The forward step that starts at a change keeps to the stability bound of
// the changed network (0.95 C / G of its stiffest node), not to that of the
// network before it, and the run goes on from there at the new bound.
TEST(ForwardNetworkChanges, StepAfterAChangeKeepsToTheBoundOfTheChangedNetwork) {
  build_changing_network();
  SLFRWD();
  const double after_switch = 0.95 * kCap[0] / (kG12 + kG12On);                    // node 1
  const double after_raise = 0.95 * kCap[1] / (kG12 + kG12On + kG23 + kG25Raised);  // node 2
  for (const auto& [at, bound] : {std::pair{kChangeAt[0], after_switch}, std::pair{kChangeAt[1], after_raise}}) {
    const auto start = std::find_if(step_ends().begin(), step_ends().end(),
                                    [at](double t) { return std::abs(t - at) < 1.0e-9; });
    ASSERT_NE(start, step_ends().end()) << at;
    ASSERT_NE(start + 1, step_ends().end());
    EXPECT_LE(*(start + 1) - *start, bound * (1.0 + 1.0e-12)) << "the step from " << at;
  }
  EXPECT_NEAR(GLOR.CSGMIN, kCap[1] / (kG12 + kG12On + kG23 + kG25Raised), 1.0e-12);
}

// A status change that leaves fewer than two modal nodes ends the modal run,
// naming the node and its new status.
TEST(ModalNetworkChanges, ChangeLeavingOneModalNodeEndsTheRunNamingTheNode) {
  NetworkSpec spec;
  spec.nodes = {{50.0, 10.0, 'D', 0.0}, {20.0, 10.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}};
  spec.gl = {{1, 2, 1.0}, {2, 3, 1.0}};
  build_network(spec);
  register_logging_blocks();
  GLOR.DTMAX = 1.0;
  block_log().on_v1 = [] {
    if (GLOR.TIMEM > 3.0 && gar_thermalnodestatuses(2)[0] == 'D') {
      gar_thermalnodestatuses.set(2, "B");
      stat_setstatst(1);
    }
  };
  std::vector<Message> msgs;
  EXPECT_EQ(run_capturing([] { SLMODE(); }, msgs), 1);
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back().severity, "FATAL ERROR");
  EXPECT_EQ(msgs.back().text, printed("SLMODE: Node switched to status B leaves fewer than 2 modal nodes@ Node 2 in main model"));
  EXPECT_EQ(msgs.back().routine, "S8RHSV");
  EXPECT_LT(GLOR.TIMEO, 4.0);
}

// The Crank-Nicolson family starts from the temperature given to a node
// without capacitance, not from its balance: node 4 started at 0 instead of
// its balance of 28.6 leaves node 3 a tenth of a kelvin off after the first
// step, an error that fades only as the network settles; started at its
// balance, the same steps are within a millikelvin.
class CrankNicolsonStart : public ::testing::TestWithParam<MethodCase> {};

TEST_P(CrankNicolsonStart, InconsistentArithmeticStartLeavesAnErrorThatFades) {
  const MethodCase& c = GetParam();
  const auto worst_at = [&](double t4) {
    build_changing_network(t4);
    GLOR.DTIMEI = GLOR.DTMAX = GLOR.OUTINT = c.dtmax;
    GLOR.TIMEND = 10.0;
    GLOR.RELXCA = c.relxca;
    c.run();
    const auto ref = reference(c.dtmax);
    std::array<double, 3> w{};  // after the first step, at 5 s, at 10 s
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t n = k == 0 ? 1 : static_cast<std::size_t>(std::lround(5.0 * static_cast<double>(k) / c.dtmax));
      for (std::size_t i = 0; i < 4; ++i) w[k] = std::max(w[k], std::abs(rows()[n].T[i] - ref[n][i]));
    }
    return w;
  };
  const auto off = worst_at(0.0);
  const auto balanced = worst_at(kG34 * kStart[2] / (kG34 + kG45));
  std::cout << c.what << " node 4 started at 0: " << off[0] << ' ' << off[1] << ' ' << off[2]
            << "; at its balance: " << balanced[0] << ' ' << balanced[1] << ' ' << balanced[2] << '\n';
  EXPECT_GT(off[0], 0.05);
  EXPECT_LT(off[1], 0.7 * off[0]);
  EXPECT_LT(off[2], 0.5 * off[0]);
  EXPECT_LT(balanced[0], 1.0e-3);
  EXPECT_LT(balanced[2], 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P(Family, CrankNicolsonStart,
                         ::testing::Values(MethodCase{"SLCRNC", &SLCRNC, 0.1, 1.0e-9, 0.0},
                                           MethodCase{"SLFWBK", &SLFWBK, 0.1, 1.0e-9, 0.0}),
                         CaseName{});

INSTANTIATE_TEST_SUITE_P(
    SixMethods, NetworkChanges,
    // The Crank-Nicolson family at a fixed step of 0.1 s: second order,
    // about 1.3 mK where the network moves fastest. The Gear routines at
    // RELXCA 1.0E-7 K: 1.2 microkelvin.
    ::testing::Values(MethodCase{"SLCRNC", &SLCRNC, 0.1, 1.0e-9, 3.0e-3},
                      MethodCase{"SLFWBK", &SLFWBK, 0.1, 1.0e-9, 3.0e-3},
                      MethodCase{"SLGEAR", &SLGEAR, 0.0, 1.0e-7, 1.0e-5},
                      MethodCase{"SLGRDJ", &SLGRDJ, 0.0, 1.0e-7, 1.0e-5},
                      // First order without a tolerance: DTMAX sets the
                      // error, about 26 mK at 0.02 s.
                      MethodCase{"SLFRWD", &SLFRWD, 0.02, 1.0e-9, 5.0e-2},
                      MethodCase{"SLMODE", &SLMODE, 0.02, 1.0e-9, 5.0e-2},
                      // At its own stability bound, which the changes lower
                      // from 2.5 s to 0.54 s and then to 0.24 s: the
                      // explicit steps of 0.95 CSGMIN cost up to 4.7 K while
                      // the network settles, 0.3 K once it has. A step of
                      // 2.5 s across the conductor switched on costs 1.8 K.
                      MethodCase{"SLFRWD at its bound", &SLFRWD, 0.0, 1.0e-9, 6.0, 0.5},
                      // At its own step (2.5 s, from the start's bound), the
                      // conductance added by the switch (30 W/K to a node of
                      // 20 J/K) is more than the corrective load can carry
                      // over a step: the decomposition is made again.
                      MethodCase{"SLMODE at its own step", &SLMODE, 0.0, 1.0e-9, 1.0}),
    CaseName{});

}  // namespace network_changes_test
}  // namespace kalvir::test
