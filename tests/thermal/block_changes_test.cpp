// What a model's blocks change during a run takes effect under every
// routine: a diffusion node's temperature written once (by either
// variables block), a node's capacitance raised or lowered at a time, and a
// capacitance that follows the node's temperature at every step. Each
// routine is held against the exact solution of the linear network (its
// matrix exponential, piece by piece between the changes), or, where the
// capacitance follows temperature, against a Runge-Kutta integration on a
// fine step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/thermal/thermal_test_support.h"

namespace kalvir::test {
namespace block_changes_test {

// Four diffusion nodes, node 1 heated by 30 W, and node 5, a sink at 0.
constexpr std::size_t kNodes = 4;
constexpr std::array<double, kNodes> kCap{400.0, 300.0, 250.0, 200.0};
constexpr std::array<double, kNodes> kStart{20.0, 20.0, 20.0, 20.0};
constexpr double kLoad1 = 30.0;
struct Link {
  int a, b;  // b = 5: the sink
  double g;
};
constexpr std::array<Link, 6> kLinks{{{1, 2, 2.0}, {2, 3, 1.5}, {3, 4, 1.0}, {4, 5, 0.5}, {1, 4, 0.3}, {2, 5, 0.2}}};

using State = std::array<double, kNodes>;
using Affine = Matrix<kNodes + 1>;  // (T, 1)' = M (T, 1)

// The network's rates with capacitances CAP, as dT/dt = A T + b in the
// augmented form.
Affine rate_matrix(const State& cap) {
  Affine m{};
  for (const Link& l : kLinks) {
    const auto a = static_cast<std::size_t>(l.a - 1);
    m[a][a] -= l.g / cap[a];
    if (l.b == 5) continue;
    const auto b = static_cast<std::size_t>(l.b - 1);
    m[a][b] += l.g / cap[a];
    m[b][b] -= l.g / cap[b];
    m[b][a] += l.g / cap[b];
  }
  m[0][kNodes] = kLoad1 / cap[0];
  return m;
}

// The temperature rows of M (T, 1).
State times(const Affine& m, const State& T) {
  State out{};
  for (std::size_t i = 0; i < kNodes; ++i) {
    out[i] = m[i][kNodes];
    for (std::size_t j = 0; j < kNodes; ++j) out[i] += m[i][j] * T[j];
  }
  return out;
}

// The exact temperatures DT after T with capacitances CAP.
State advance(const State& cap, const State& T, double dt) {
  Affine m = rate_matrix(cap);
  for (auto& row : m)
    for (double& v : row) v *= dt;
  return times(expm(m), T);
}

// The network, the given blocks and a step and output event at EVENT, so
// that every routine ends a step there.
void build_network_with(double event, const ModelBlocks& blocks) {
  NetworkSpec spec;
  for (std::size_t i = 0; i < kNodes; ++i) spec.nodes.push_back({kStart[i], kCap[i], 'D', i == 0 ? kLoad1 : 0.0});
  spec.nodes.push_back({0.0, 0.0, 'B', 0.0});
  for (const Link& l : kLinks) spec.gl.push_back({l.a, l.b, l.g});
  spec.events.push_back({6, {event}});
  build_network(spec);
  register_model_blocks(blocks);
  GLOR.TIMEO = 0.0;
}

State node_temperatures() {
  State T{};
  for (std::size_t i = 0; i < kNodes; ++i) T[i] = gar_thermalnodetemps(static_cast<std::int64_t>(i) + 1);
  return T;
}

double worst_difference(const State& a, const State& b) {
  double e = 0.0;
  for (std::size_t i = 0; i < kNodes; ++i) e = std::max(e, std::abs(a[i] - b[i]));
  return e == e ? e : 1.0e300;  // a NaN counts as the worst
}

struct Routine {
  const char* what;
  void (*run)();
  double dtmax;   // 0: the routine's own step
  double relxca;
  double bound;   // K from the exact solution
};
void PrintTo(const Routine& r, std::ostream* os) { *os << r.what; }

// The settings under which each routine is held to its bound: the
// Crank-Nicolson family at 0.5 s (second order), the forward differences at
// 0.2 s (first order), the Gear routines at a tolerance of 1.0E-6 K, the
// modal routine at its own step (exact between changes for a linear
// network).
constexpr Routine kCrnc{"SLCRNC", &SLCRNC, 0.5, 1.0e-9, 1.0e-2};
constexpr Routine kFwbk{"SLFWBK", &SLFWBK, 0.5, 1.0e-9, 1.0e-2};
constexpr Routine kFrwd{"SLFRWD", &SLFRWD, 0.2, 1.0e-9, 5.0e-2};
constexpr Routine kGear{"SLGEAR", &SLGEAR, 0.0, 1.0e-6, 5.0e-3};
constexpr Routine kGrdj{"SLGRDJ", &SLGRDJ, 0.0, 1.0e-6, 5.0e-3};
constexpr Routine kMode{"SLMODE", &SLMODE, 0.0, 1.0e-9, 1.0e-6};

void set_controls(const Routine& r, double end, double outint) {
  GLOR.TIMEND = end;
  GLOR.OUTINT = outint;
  GLOR.DTIMEI = r.dtmax > 0.0 ? r.dtmax : 1.0;
  if (r.dtmax > 0.0) GLOR.DTMAX = r.dtmax;
  GLOR.RELXCA = r.relxca;
}

// What the outputs block saw: TIMEN and the node temperatures.
struct Seen {
  double t;
  State T;
};
std::vector<Seen>& seen() {
  static std::vector<Seen> rows;
  return rows;
}

// The largest difference over the outputs from the solution EXACT(t); the
// output times must run from 0 to END by OUTINT.
template <class Exact>
double worst_over_outputs(double end, double outint, Exact exact) {
  const auto expected = static_cast<std::size_t>(std::lround(end / outint)) + 1;
  EXPECT_EQ(seen().size(), expected);
  double worst = 0.0;
  for (std::size_t k = 0; k < seen().size(); ++k) {
    EXPECT_NEAR(seen()[k].t, outint * static_cast<double>(k), 1.0e-9);
    worst = std::max(worst, worst_difference(seen()[k].T, exact(seen()[k].t)));
  }
  return seen().size() == expected ? worst : 1.0e300;
}

// Runs ROUTINE on the network to END with outputs every OUTINT, the
// variables blocks V1 and V2 and the control constant METHOD; false (after
// a failure) when the run did not end with status 0 and nothing said.
bool run_network(const Routine& routine, double event, double end, double outint, void (*v1)(), void (*v2)(),
                 std::int32_t method = 0) {
  ModelBlocks b;
  if (v1 != nullptr) b.variables1 = v1;
  if (v2 != nullptr) b.variables2 = v2;
  b.outputs = [] { seen().push_back({GLOR.TIMEN, node_temperatures()}); };
  seen().clear();
  build_network_with(event, b);
  set_controls(routine, end, outint);
  GLOI.METHOD = method;
  static void (*run)() = nullptr;
  run = routine.run;
  std::vector<Message> msgs;
  const int status = run_capturing([] { run(); }, msgs);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(msgs.empty()) << msgs.front().text;
  return status == 0 && msgs.empty();
}

// ---------------------------------------------------------------------------
// Node 2 written from its solved temperature to 80 deg C once, at 30 s, by
// the variables 1 block (its first call in a step that starts at 30 s or
// later) or the variables 2 block (the step that ends at 30 s); the run goes
// on to 100 s.

constexpr double kWriteAt = 30.0, kWritten = 80.0, kWriteEnd = 100.0;

struct Write {
  const char* what;
  Routine routine;
  int block;  // the variables block that writes
};
void PrintTo(const Write& w, std::ostream* os) { *os << w.what; }

bool& written() {
  static bool done = false;
  return done;
}
void write_once(double t) {
  if (written() || t < kWriteAt) return;
  written() = true;
  gar_thermalnodetemps(2) = kWritten;
}

class DiffusionNodeWrite : public ::testing::TestWithParam<Write> {};

TEST_P(DiffusionNodeWrite, NetworkGoesOnFromTheWrittenTemperature) {
  const Write& w = GetParam();
  written() = false;
  const auto v1 = [] { write_once(GLOR.TIMEO); };
  const auto v2 = [] { write_once(GLOR.TIMEN); };
  ASSERT_TRUE(run_network(w.routine, kWriteAt, kWriteEnd, 10.0, w.block == 1 ? +v1 : nullptr,
                          w.block == 2 ? +v2 : nullptr));
  EXPECT_TRUE(written());
  State at_write = advance(kCap, kStart, kWriteAt);
  at_write[1] = kWritten;
  const auto exact = [&](double t) {
    // The output at 30 s comes after the variables 2 block, before the
    // next variables 1 call.
    const bool before = t < kWriteAt || (t == kWriteAt && w.block == 1);
    return before ? advance(kCap, kStart, t) : advance(kCap, at_write, t - kWriteAt);
  };
  const double worst = worst_over_outputs(kWriteEnd, 10.0, exact);
  std::cout << w.what << ": node 1 at " << kWriteEnd << " s " << seen().back().T[0] << " (exact "
            << exact(kWriteEnd)[0] << ", without the write " << advance(kCap, kStart, kWriteEnd)[0] << "), worst "
            << worst << " K\n";
  EXPECT_LT(worst, w.routine.bound);
}

INSTANTIATE_TEST_SUITE_P(
    Routines, DiffusionNodeWrite,
    // The Gear routines call the variables 1 block inside their attempts
    // at a step, where a write made once is a matter of its own: left out
    // here.
    ::testing::Values(Write{"SLCRNC_variables_1", kCrnc, 1}, Write{"SLCRNC_variables_2", kCrnc, 2},
                      Write{"SLFWBK_variables_1", kFwbk, 1}, Write{"SLFWBK_variables_2", kFwbk, 2},
                      Write{"SLFRWD_variables_1", kFrwd, 1}, Write{"SLFRWD_variables_2", kFrwd, 2},
                      Write{"SLGEAR_variables_2", kGear, 2}, Write{"SLGRDJ_variables_2", kGrdj, 2},
                      Write{"SLMODE_variables_1", kMode, 1}, Write{"SLMODE_variables_2", kMode, 2}),
    CaseName{});

// Node 2 written once inside the Crank-Nicolson iterations of the step that
// ends at 30 s (TIMEM is the step's end there): by its first iteration, or,
// with METHOD bit 2 (the block called in every iteration), by its third,
// after the iteration has taken an extrapolation snapshot. The written
// value stands from the step's start, 29.5 s: the step starts again from
// it. It went into the iterate and was lost (node 1 ended as without it).

struct IterationWrite {
  const char* what;
  std::int32_t method;
  std::int32_t iteration;  // the first iteration of the step (LOOPCT) that writes
};
void PrintTo(const IterationWrite& w, std::ostream* os) { *os << w.what; }

std::int32_t& write_iteration() {
  static std::int32_t k = 1;
  return k;
}

class CrankNicolsonIterationWrite : public ::testing::TestWithParam<IterationWrite> {};

TEST_P(CrankNicolsonIterationWrite, StepStartsAgainFromTheWrittenTemperature) {
  const IterationWrite& w = GetParam();
  written() = false;
  write_iteration() = w.iteration;
  const auto v1 = [] {
    if (GLOI.LOOPCT >= write_iteration()) write_once(GLOR.TIMEM);
  };
  ASSERT_TRUE(run_network(kCrnc, kWriteAt, kWriteEnd, 10.0, +v1, nullptr, w.method));
  EXPECT_TRUE(written());
  const double start = kWriteAt - kCrnc.dtmax;
  State at_write = advance(kCap, kStart, start);
  at_write[1] = kWritten;
  const auto exact = [&](double t) {
    return t < kWriteAt ? advance(kCap, kStart, t) : advance(kCap, at_write, t - start);
  };
  const double worst = worst_over_outputs(kWriteEnd, 10.0, exact);
  std::cout << w.what << ": node 1 at " << kWriteEnd << " s " << seen().back().T[0] << " (exact "
            << exact(kWriteEnd)[0] << ", without the write " << advance(kCap, kStart, kWriteEnd)[0] << "), worst "
            << worst << " K\n";
  EXPECT_LT(worst, kCrnc.bound);
}

INSTANTIATE_TEST_SUITE_P(Iterations, CrankNicolsonIterationWrite,
                         ::testing::Values(IterationWrite{"first_iteration", 0, 1},
                                           IterationWrite{"third_iteration_METHOD_2", 2, 3}),
                         CaseName{});

// A value no solution can go on from, written by the variables 2 block of
// the step that ends at 30 s, ends the modal run naming the node it was
// written to: a temperature that is not a number (the modal coordinates
// would carry it into every node; named with the block that wrote it, as
// every routine names it), a capacitance below zero (as the start refuses
// one).
struct Unsound {
  const char* what;
  void (*write)();
  const char* text;
  const char* routine;
};
void PrintTo(const Unsound& u, std::ostream* os) { *os << u.what; }

class ModalUnsoundWrite : public ::testing::TestWithParam<Unsound> {};

TEST_P(ModalUnsoundWrite, EndsTheRunNamingTheNode) {
  const Unsound& u = GetParam();
  ModelBlocks b;
  static void (*write)() = nullptr;
  write = u.write;
  b.variables2 = [] {
    if (GLOR.TIMEN == kWriteAt) write();
  };
  build_network_with(kWriteAt, b);
  set_controls(kMode, kWriteEnd, 10.0);
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { SLMODE(); }, msgs), 1);
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back().severity, "FATAL ERROR");
  EXPECT_EQ(msgs.back().text, printed(u.text));
  EXPECT_EQ(msgs.back().routine, u.routine);
  // The run went no further: the temperature ends it where the block wrote
  // it, in the step's acceptance; the capacitance at the next step's start.
  EXPECT_LE(GLOR.TIMEO, kWriteAt);
  EXPECT_GE(GLOR.TIMEN, kWriteAt);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ModalUnsoundWrite,
    ::testing::Values(
        Unsound{"temperature_not_a_number", [] { gar_thermalnodetemps(2) = std::numeric_limits<double>::quiet_NaN(); },
                "SLMODE: Temperature not a finite number@T = nan at TIMEN = 30: written by the variables 2 block, "
                "at Node 2 in main model",
                "SLMODE"},
        Unsound{"negative_capacitance", [] { gar_thermalnodecapacitances(3) = -250.0; },
                "SLMODE: Capacitance is negative or not finite@ Node 3 in main model", "SLMODE"}),
    CaseName{});

// A value written through an array's name, as a model program's blocks
// reach the arrays (runtime/program/block_arrays.h marks the array named),
// is checked by the solution's watch when the block returns, with the
// start's own conditions and messages: here the variables 2 block of the
// step that ends at 30 s under SLCRNC writes it (and writes it again at
// every call after). A heat load that is not a number is refused as the
// start refuses one (severity 3, code 11), and the run ends with the
// message naming the block and the step; a capacitance below zero ends it
// with the start's own stop (code 8), its value, the time and the block; a
// negative conductor is warned of once (code 9) and the run goes on. The
// same write through the array without naming it is the routine's own
// guards' (ModalUnsoundWrite above).
struct Named {
  const char* what;
  void (*write)();
  std::uint32_t arrays;
  int status;
  std::vector<std::pair<std::string, std::int32_t>> messages;  // severity and code
  std::vector<std::string> texts;
  void (*build)(double event, const ModelBlocks& blocks) = build_network_with;
};
void PrintTo(const Named& n, std::ostream* os) { *os << n.what; }

class NamedWrite : public ::testing::TestWithParam<Named> {};

// A chain of 150 nodes joined by GL(i, i + 1) = 1 W/K, node 1 heated as
// above, every tenth node a boundary node at 20 deg C whose capacitance and
// heat load QE the model never set (as a boundary node's need not be), and
// the events of build_network_with.
void build_wide_chain(double event, const ModelBlocks& blocks) {
  constexpr int kWide = 150;
  NetworkSpec spec;
  for (int i = 1; i <= kWide; ++i) {
    const bool boundary = i % 10 == 0;
    spec.nodes.push_back({20.0, boundary ? undefined_real() : 200.0, boundary ? 'B' : 'D', i == 1 ? kLoad1 : 0.0});
    if (i < kWide) spec.gl.push_back({i, i + 1, 1.0});
  }
  spec.events.push_back({6, {event}});
  build_network(spec);
  for (int i = 10; i <= kWide; i += 10) gar_thermalnodeheatsourcesplanet(i) = undefined_real();
  register_model_blocks(blocks);
  GLOR.TIMEO = 0.0;
}

TEST_P(NamedWrite, IsCheckedAsTheStartChecksItWhenTheBlockReturns) {
  const Named& n = GetParam();
  static const Named* current = nullptr;
  current = &n;
  ModelBlocks b;
  b.variables2 = [] {
    if (GLOR.TIMEN < kWriteAt) return;
    current->write();
    note_block_arrays(current->arrays);
  };
  n.build(kWriteAt, b);
  set_controls(kCrnc, kWriteEnd, 10.0);
  std::vector<Message> msgs;
  EXPECT_EQ(run_capturing([] { SLCRNC(); }, msgs), n.status);
  ASSERT_EQ(msgs.size(), n.messages.size());
  for (std::size_t k = 0; k < msgs.size(); ++k) {
    EXPECT_EQ(msgs[k].severity, n.messages[k].first) << k;
    EXPECT_EQ(msgs[k].code, n.messages[k].second) << k;
    EXPECT_EQ(msgs[k].routine, "SLCRNC") << k;
    EXPECT_EQ(msgs[k].text, printed(n.texts[k])) << k;
  }
  // A value that ends the run ends it where the block wrote it.
  if (n.status != 0) {
    EXPECT_EQ(GLOR.TIMEN, kWriteAt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, NamedWrite,
    ::testing::Values(
        Named{"heat_load_not_a_number",
              [] { gar_thermalnodeheatsourcesinternal(2) = std::numeric_limits<double>::quiet_NaN(); },
              block_array::kInternalLoads,
              1,
              {{"FAILURE", 11}, {"FATAL ERROR", 11}},
              {"SLCRNC: Heat load not a finite number@QI = NAN at Node 2 in main model",
               "SLCRNC: The solution cannot take the values written by the variables 2 block in the step from "
               "TIMEO = 29.5 to TIMEN = 30@1 value is not set or out of range"}},
        Named{"negative_capacitance", [] { gar_thermalnodecapacitances(3) = -250.0; }, block_array::kCapacitances, 1,
              {{"FATAL ERROR", 8}},
              {"SLCRNC: Capacitance is negative or not finite@C = -250 at TIMEN = 30: written by the variables 2 "
               "block, at Node 3 in main model"}},
        Named{"negative_conductor", [] { gar_linearconds(5) = -0.1; }, block_array::kLinearConductors, 0,
              {{"WARNING", 9}},
              {"SLCRNC: Negative linear conductance GL(1,4) = -0.1@The run goes on with it@ Node 1 in main model"}},
        // On the wide chain every named array already holds values that are
        // not plain but allowed (the boundary nodes' unset capacitances and
        // heat loads), so each look goes past the quick pass; what it finds
        // lies beyond the first values it looks at.
        Named{"wide_unset_heat_load",
              [] {
                gar_thermalnodeheatsourcesplanet(101) = undefined_real();
                gar_thermalnodecapacitances(101) = 250.0;
              },
              block_array::kPlanetLoads | block_array::kCapacitances,
              0,
              {{"WARNING", 13}},
              {"SLCRNC: Heat load QE not set@It is taken as zero at Node 101 in main model"},
              build_wide_chain},
        Named{"wide_negative_capacitance", [] { gar_thermalnodecapacitances(133) = -250.0; },
              block_array::kCapacitances, 1, {{"FATAL ERROR", 8}},
              {"SLCRNC: Capacitance is negative or not finite@C = -250 at TIMEN = 30: written by the variables 2 "
               "block, at Node 133 in main model"},
              build_wide_chain},
        Named{"wide_negative_conductor", [] { gar_linearconds(120) = -0.1; }, block_array::kLinearConductors, 0,
              {{"WARNING", 9}},
              {"SLCRNC: Negative linear conductance GL(120,121) = -0.1@The run goes on with it@ Node 120 in main "
               "model"},
              build_wide_chain}),
    CaseName{});

// ---------------------------------------------------------------------------
// Node 4's capacitance set by the variables 1 block from TIMEM at every
// call: 200 J/K before 1500 s, then the new value, to 3000 s.

constexpr double kChangeAt = 1500.0, kChangeEnd = 3000.0, kChangeOutint = 250.0;

struct Capacitance {
  std::string what;
  Routine routine;
  double changed_to;  // J/K from 1500 s
};
void PrintTo(const Capacitance& c, std::ostream* os) { *os << c.what; }

double& changed_to() {
  static double c = 0.0;
  return c;
}

class CapacitanceChange : public ::testing::TestWithParam<Capacitance> {};

TEST_P(CapacitanceChange, NetworkFollowsTheExactSolutionOfTheChangedNetwork) {
  const Capacitance& c = GetParam();
  changed_to() = c.changed_to;
  ASSERT_TRUE(run_network(
      c.routine, kChangeAt, kChangeEnd, kChangeOutint,
      [] { gar_thermalnodecapacitances(4) = GLOR.TIMEM >= kChangeAt ? changed_to() : kCap[3]; }, nullptr));
  State changed = kCap;
  changed[3] = c.changed_to;
  const State at_change = advance(kCap, kStart, kChangeAt);
  const auto exact = [&](double t) {
    return t <= kChangeAt ? advance(kCap, kStart, t) : advance(changed, at_change, t - kChangeAt);
  };
  const double worst = worst_over_outputs(kChangeEnd, kChangeOutint, exact);
  std::cout << c.what << ": node 4 at " << kChangeEnd << " s " << seen().back().T[3] << " (exact "
            << exact(kChangeEnd)[3] << "), worst " << worst << " K\n";
  EXPECT_LT(worst, c.routine.bound);
}

std::vector<Capacitance> capacitance_cases() {
  // Changes past twice the capacitance and far below it, and one of 5%,
  // which SLMODE carries as a corrective load on the rate of the step
  // before: first order in its step (77 s, 0.95 of the network's smallest
  // C / G), some 1.5 mK here.
  static const std::array<std::pair<const char*, double>, 4> kChanges{
      {{"raised_to_450", 450.0}, {"raised_to_800", 800.0}, {"lowered_to_50", 50.0}, {"raised_to_210", 210.0}}};
  std::vector<Capacitance> cases;
  for (const Routine& r : {kCrnc, kFwbk, kFrwd, kGear, kGrdj, kMode})
    for (const auto& [what, to] : kChanges) {
      Routine held = r;
      if (r.run == &SLMODE && to == 210.0) held.bound = 5.0e-3;
      cases.push_back({std::string(r.what) + "_" + what, held, to});
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Routines, CapacitanceChange, ::testing::ValuesIn(capacitance_cases()), CaseName{});

// ---------------------------------------------------------------------------
// Node 4's capacitance following its temperature, set by the variables 1
// block at every call: 200 (1 + 0.05 (T4 - 20)) J/K, from 200 J/K at the
// start to some 320 J/K at the end. Against a Runge-Kutta integration on a
// step of 0.05 s.

double following(double t4) { return kCap[3] * (1.0 + 0.05 * (t4 - kStart[3])); }

State rates_following(const State& T) {
  State cap = kCap;
  cap[3] = following(T[3]);
  return times(rate_matrix(cap), T);
}

// The integrated temperatures at every KCHANGEOUTINT from 0 to KCHANGEEND.
std::vector<State> integrated_following() {
  constexpr double h = 0.05;
  const long per_output = std::lround(kChangeOutint / h);
  const auto add = [](const State& a, const State& k, double f) {
    State r{};
    for (std::size_t i = 0; i < kNodes; ++i) r[i] = a[i] + f * k[i];
    return r;
  };
  State y = kStart;
  std::vector<State> out{y};
  for (long n = 1, steps = std::lround(kChangeEnd / h); n <= steps; ++n) {
    const State k1 = rates_following(y), k2 = rates_following(add(y, k1, 0.5 * h)),
                k3 = rates_following(add(y, k2, 0.5 * h)), k4 = rates_following(add(y, k3, h));
    for (std::size_t i = 0; i < kNodes; ++i) y[i] += h / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
    if (n % per_output == 0) out.push_back(y);
  }
  return out;
}

class CapacitanceFollowingTemperature : public ::testing::TestWithParam<Routine> {};

TEST_P(CapacitanceFollowingTemperature, NetworkFollowsTheIntegratedSolution) {
  const Routine& r = GetParam();
  ASSERT_TRUE(run_network(
      r, kChangeAt, kChangeEnd, kChangeOutint,
      [] { gar_thermalnodecapacitances(4) = following(gar_thermalnodetemps(4)); }, nullptr));
  static const std::vector<State> integrated = integrated_following();
  const double worst = worst_over_outputs(kChangeEnd, kChangeOutint, [](double t) {
    return integrated[static_cast<std::size_t>(std::lround(t / kChangeOutint))];
  });
  std::cout << r.what << ": node 4 at " << kChangeEnd << " s " << seen().back().T[3] << " (integrated "
            << integrated.back()[3] << "), worst " << worst << " K\n";
  EXPECT_LT(worst, r.bound);
}

INSTANTIATE_TEST_SUITE_P(
    Routines, CapacitanceFollowingTemperature,
    // SLMODE reads the capacitance once a step and carries a change of up
    // to a tenth as a load on the rate of the step before: first order in
    // its step, 32 mK at its own (77 s, where SLCRNC at 77 s is 42 mK off),
    // 0.3 mK at 1 s.
    ::testing::Values(kCrnc, kFwbk, kFrwd, kGear, kGrdj, Routine{"SLMODE", &SLMODE, 0.0, 1.0e-9, 5.0e-2},
                      Routine{"SLMODE_at_1_s", &SLMODE, 1.0, 1.0e-9, 1.0e-3}),
    CaseName{});

// ---------------------------------------------------------------------------
// A value changed once, at 200 s, by the variables 1 block, which SLCRNC
// calls at each step's start (TIMEM there the start) and in the step's
// first iterations (TIMEM the end): node 1's heat load raised from 30 to
// 130 W, conductor GL(4,5) from 0.5 to 2 W/K, or node 2's capacitance
// lowered from 300 to 150 J/K. Keyed on TIMEM (the change from TIMEM >=
// 200), the step that ends at 200 s sees the old value at its start and
// the new one at its end and takes the mean of the two, a ramp across the
// step: the change comes half a step early, an error proportional to the
// step. Keyed on TIMEN (the change from TIMEN > 200), every call of that
// step sees the old value and every call of the next one the new, so the
// change comes exactly at 200 s and only the method's own error is left,
// of the order of the step squared. Against the matrix exponential, piece
// by piece, at steps of 2 and 1 s.

constexpr double kKeyedAt = 200.0, kKeyedEnd = 600.0, kKeyedOutint = 20.0;

struct Keyed {
  const char* what;
  void (*set)(bool changed);
  Affine (*network)(bool changed);  // the rates before or after the change
};
void PrintTo(const Keyed& k, std::ostream* os) { *os << k.what; }

Affine changed_conductor(bool changed) {
  Affine m = rate_matrix(kCap);
  if (changed) {
    const double more = 2.0 - 0.5;  // GL(4,5): node 4 to the sink
    m[3][3] -= more / kCap[3];
  }
  return m;
}

Affine changed_capacitance(bool changed) {
  State cap = kCap;
  if (changed) cap[1] = 150.0;
  return rate_matrix(cap);
}

Affine changed_load(bool changed) {
  Affine m = rate_matrix(kCap);
  if (changed) m[0][kNodes] = 130.0 / kCap[0];
  return m;
}

const Keyed kKeyedChanges[] = {
    {"heat_load", [](bool c) { gar_thermalnodeheatsourcesinternal(1) = c ? 130.0 : kLoad1; }, changed_load},
    {"conductor", [](bool c) { gar_linearconds(4) = c ? 2.0 : 0.5; }, changed_conductor},
    {"capacitance", [](bool c) { gar_thermalnodecapacitances(2) = c ? 150.0 : kCap[1]; }, changed_capacitance},
};

State advance_by(const Affine& rates, const State& T, double dt) {
  Affine m = rates;
  for (auto& row : m)
    for (double& v : row) v *= dt;
  return times(expm(m), T);
}

// The worst difference over the outputs from the exact solution of SLCRNC
// at STEP with the change keyed on TIMEN (by_timen) or on TIMEM.
double keyed_worst(const Keyed& k, double step, bool by_timen) {
  static const Keyed* change = nullptr;
  static bool timen = false;
  change = &k;
  timen = by_timen;
  const Routine crnc{"SLCRNC", &SLCRNC, step, 1.0e-9, 0.0};
  if (!run_network(crnc, kKeyedAt, kKeyedEnd, kKeyedOutint, [] {
        change->set(timen ? GLOR.TIMEN > kKeyedAt : GLOR.TIMEM >= kKeyedAt);
      }, nullptr))
    return 1.0e300;
  const State at_change = advance_by(k.network(false), kStart, kKeyedAt);
  return worst_over_outputs(kKeyedEnd, kKeyedOutint, [&](double t) {
    return t <= kKeyedAt ? advance_by(k.network(false), kStart, t)
                         : advance_by(k.network(true), at_change, t - kKeyedAt);
  });
}

class CrankNicolsonKeyedChange : public ::testing::TestWithParam<Keyed> {};

TEST_P(CrankNicolsonKeyedChange, OnTimemIsARampAcrossTheStepOnTimenComesAtItsTime) {
  const Keyed& k = GetParam();
  const double timem_2 = keyed_worst(k, 2.0, false), timem_1 = keyed_worst(k, 1.0, false);
  const double timen_2 = keyed_worst(k, 2.0, true), timen_1 = keyed_worst(k, 1.0, true);
  std::cout << k.what << ": keyed on TIMEM " << timem_2 << " K at 2 s, " << timem_1 << " K at 1 s; on TIMEN "
            << timen_2 << " K at 2 s, " << timen_1 << " K at 1 s\n";
  // First order on TIMEM: half the step, half the error.
  EXPECT_NEAR(timem_2 / timem_1, 2.0, 0.2);
  // On TIMEN the method's own error, second order and far smaller.
  EXPECT_LT(timen_2, 0.1 * timem_2);
  EXPECT_NEAR(timen_2 / timen_1, 4.0, 0.4);
}

INSTANTIATE_TEST_SUITE_P(Values, CrankNicolsonKeyedChange, ::testing::ValuesIn(kKeyedChanges), CaseName{});

}  // namespace block_changes_test
}  // namespace kalvir::test
