// Large fluid networks side by side (tests/support/fluid_networks.h) under
// FLTNTS, each drawn at about 1,000, 4,000 and 10,000 fluid nodes: the cold
// plate with each manifold drawn as one node, the same channels with
// segmented manifolds, a tree of hubs (one-node manifolds feeding sub-hubs,
// as many sub-hubs as channels on each) and parallel exchangers of fifty
// nodes between one-node headers; each with absolute pressures (PABS 0) and
// with gauge pressures (PABS 1 bar), at RELXMA 1e-6 and 1e-8. Beside them
// FGENFI on the two-phase loop with a one-node distributor. The counters
// give the CPU time per step, the hydraulic iterations per step, the profile
// length of the hydraulic matrix (its words in the work space) and the
// fluid nodes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/model_blocks.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluidloop/two_phase.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/fluid_networks.h"

namespace kalvir::test {
namespace {

// The profile length of the loaded network's hydraulic matrix.
std::int32_t profile_length() {
  const std::int32_t nf = FLAGS(flagw::NF);
  std::vector<std::int32_t> table(5 * static_cast<std::size_t>(nf));
  std::int32_t length = 0;
  FPNTRS(nf, fluidloop::profile_index(table, nf), length);
  return length;
}

// The accepted steps of the runs and their hydraulic iterations (SUMFLL at
// each variables 2 call).
struct StepCount {
  std::int64_t steps = 0, hydraulic = 0;
};
StepCount& step_count() {
  static StepCount c;
  return c;
}
void count_step() {
  ++step_count().steps;
  step_count().hydraulic += GLOI.SUMFLL;
}

// A network to run: its description, what the start-up leaves to the
// test (link types, pump, compliance), PABS and the routine with its step.
struct Network {
  std::string description;
  void (*hydraulics)();
  double pabs;
  void (*routine)();
  double step;
  bool two_phase;
};

// Loads N and runs its routine over ten steps per iteration, from time 0
// each time (the state goes on from the last run); RELXMA when above 0.
void run_network(benchmark::State& state, const Network& n, double relxma = 0.0) {
  TempDir dir;
  load_description(n.description, dir);
  GLOR.PABS = n.pabs;
  n.hydraulics();
  FINITS(" ", 1);
  register_logging_blocks();
  ModelBlocks blocks = registered_model_blocks();
  blocks.variables2 = &count_step;
  register_model_blocks(blocks);
  constexpr int kSteps = 10;
  const double end = kSteps * n.step;
  if (n.two_phase)
    two_phase_constants("NO", n.step, end, end);
  else
    cold_plate_constants(n.step, end, n.pabs);
  if (relxma > 0.0) GLOR.RELXMA = relxma;
  std::clock_t spent = 0;
  step_count() = {};
  for (auto _ : state) {
    GLOR.TIMEO = GLOR.TIMEN = GLOR.TIMEM = 0.0;
    GLOR.TIMEND = GLOR.OUTINT = end;
    const std::clock_t start = std::clock();
    n.routine();
    spent += std::clock() - start;
  }
  const double steps = static_cast<double>(step_count().steps);
  state.counters["ms/step"] = 1000.0 * static_cast<double>(spent) / CLOCKS_PER_SEC / steps;
  state.counters["hyd/step"] = static_cast<double>(step_count().hydraulic) / steps;
  state.counters["profile"] = profile_length();
  state.counters["fluid nodes"] = FLAGS(flagw::NF);
}

// The drawings, each at three sizes: about 1,000, 4,000 and 10,000 fluid
// nodes.
enum Drawing { kOneLevel, kSegmented, kHubTree, kExchangers };
ColdPlate drawing(std::int64_t kind, std::int64_t size) {
  constexpr std::array<std::array<int, 3>, 4> kChannels{{
      {99, 399, 999},    // 11 + 10 c fluid nodes
      {83, 333, 833},    // 9 + 12 c
      {100, 400, 992},   // 11 + 10 c + 2 h, h sub-hubs of c / h channels
      {20, 80, 200},     // 11 + 50 c
  }};
  constexpr std::array<int, 3> kSubHubs{10, 20, 32};
  const auto k = static_cast<std::size_t>(size);
  const int channels = kChannels[static_cast<std::size_t>(kind)][k];
  switch (kind) {
    case kSegmented: return {.channels = channels, .one_node_manifolds = false};
    case kHubTree: return {.channels = channels, .sub_hubs = kSubHubs[k]};
    case kExchangers: return {.channels = channels, .channel_nodes = 50};
    default: return {.channels = channels};
  }
}

// Arguments: the drawing (0 one-level plate, 1 segmented plate, 2 hub tree,
// 3 exchangers), its size (0, 1, 2), 1 for gauge pressures and RELXMA's
// exponent (6: 1e-6).
void BM_DrawingFLTNTS(benchmark::State& state) {
  ColdPlate plate = drawing(state.range(0), state.range(1));
  plate.pabs = state.range(2) != 0 ? 1.0e5 : 0.0;
  run_network(state, {cold_plate_description(plate), &cold_plate_hydraulics, plate.pabs, &FLTNTS, 1.0, false},
              std::pow(10.0, -static_cast<double>(state.range(3))));
}
BENCHMARK(BM_DrawingFLTNTS)
    ->ArgsProduct({{kOneLevel, kSegmented, kHubTree, kExchangers}, {0, 1, 2}, {0, 1}, {6, 8}})
    ->ArgNames({"drawing", "size", "gauge", "relxma"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Arguments: branches (101 and 389 fluid nodes).
void BM_DistributorFGENFI(benchmark::State& state) {
  const Distributor d{.branches = static_cast<int>(state.range(0))};
  run_network(state, {distributor_description(d), &distributor_hydraulics, 0.0, &FGENFI, 0.1, true});
}
BENCHMARK(BM_DistributorFGENFI)->Arg(24)->Arg(96)->ArgName("branches")->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The evaporator header loop (tests/support/fluid_networks.h) under FGENFI
// over 2 s of model time from saturated liquid, as its branches start to
// boil, in steps of at most 0.1 s (DTMIN 1e-3). The counters give the CPU
// time per second of model time, the coupled iterations per accepted step
// (every iteration counted, those of rejected steps too), the steps
// accepted at DTMIN after NLOOP iterations and the steps taken.
struct HeaderRun {
  std::int64_t steps = 0, iterations = 0, unconverged = 0;
};
HeaderRun& header_run() {
  static HeaderRun r;
  return r;
}

void run_header(benchmark::State& state, const EvaporatorHeader& e, const char* qtrsol, double end,
                double gravz = 0.0) {
  TempDir dir;
  ModelBlocks blocks;
  blocks.variables1 = [] {
    if (GLOC.SOLTYP == "FLUID") ++header_run().iterations;
  };
  blocks.variables2 = [] {
    HeaderRun& r = header_run();
    ++r.steps;
    if (GLOR.DTIMEU <= 1.000001 * GLOR.DTMIN && GLOI.LOOPCT >= GLOI.NLOOP) ++r.unconverged;
  };
  std::clock_t spent = 0;
  double model = 0.0;
  header_run() = {};
  int status = 0;
  for (auto _ : state) {
    // Each run from the start: the state of the loaded model.
    load_description(evaporator_header_description(e), dir);
    evaporator_header_hydraulics(e);
    FINITS(" ", 1);
    register_model_blocks(blocks);
    two_phase_constants(qtrsol, 0.1, end, end);
    GLOR.GRAVZ = gravz;
    std::vector<Message> messages;
    const std::clock_t start = std::clock();
    status = run_capturing([] { FGENFI(); }, messages);
    spent += std::clock() - start;
    model += end;
  }
  const HeaderRun& r = header_run();
  const double steps = static_cast<double>(std::max<std::int64_t>(r.steps, 1));
  state.counters["cpu s/model s"] = static_cast<double>(spent) / CLOCKS_PER_SEC / model;
  state.counters["it/step"] = static_cast<double>(r.iterations) / steps;
  state.counters["unconverged"] = static_cast<double>(r.unconverged) / static_cast<double>(state.iterations());
  state.counters["steps"] = steps / static_cast<double>(state.iterations());
  state.counters["fluid nodes"] = FLAGS(flagw::NF);
  state.counters["status"] = status;
}

// Arguments: branches (8, 32, 165, 332: 29, 101, 500 and 1001 fluid nodes)
// and QTRSOL (0 "NO", 1 "YES").
void BM_EvaporatorHeaderFGENFI(benchmark::State& state) {
  run_header(state, {.branches = static_cast<int>(state.range(0))}, state.range(1) != 0 ? "YES" : "NO", 2.0);
}
BENCHMARK(BM_EvaporatorHeaderFGENFI)
    ->ArgsProduct({{8, 32, 165, 332}, {0, 1}})
    ->ArgNames({"branches", "yes"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The loop of eight branches with eight unheated stubs, under "NO" and
// "YES" over 20 s. The stubs' drawing (stubs:k): 1 on the header (the
// 37-node loop), 2 on the first evaporator nodes, 3 on the second
// evaporator nodes, 4 on the collector, 5 on the condensers, 6 three nodes
// long on the header (53 nodes), 7 three nodes long on the second
// evaporator nodes, 8 two nodes long from the condensers, each node 0.5 m
// below the one before, under gravity (GRAVZ 9.81, 45 nodes).
void BM_EvaporatorStubsFGENFI(benchmark::State& state) {
  static constexpr std::array<StubsOn, 8> kOn{StubsOn::Header,          StubsOn::FirstEvaporators,
                                              StubsOn::SecondEvaporators, StubsOn::Collector,
                                              StubsOn::Condensers,      StubsOn::Header,
                                              StubsOn::SecondEvaporators, StubsOn::Condensers};
  const auto k = static_cast<std::size_t>(state.range(0) - 1);
  EvaporatorHeader e{.branches = 8, .stubs = 8, .stubs_on = kOn[k]};
  if (k == 5 || k == 6) e.stub_nodes = 3;
  if (k == 7) {
    e.stub_nodes = 2;
    e.stub_rise = -0.5;
  }
  run_header(state, e, state.range(1) != 0 ? "YES" : "NO", 20.0, k == 7 ? 9.81 : 0.0);
}
BENCHMARK(BM_EvaporatorStubsFGENFI)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8}, {0, 1}})
    ->ArgNames({"stubs", "yes"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace kalvir::test
