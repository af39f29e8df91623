// Large fluid networks drawn two ways (tests/support/fluid_networks.h): the
// cold plate with each manifold drawn as one node beside the same plate
// with segmented manifolds under FLTNTS, and the two-phase loop with a
// one-node distributor under FGENFI. A manifold drawn as one node joins
// every channel; the counters give the time per step, the profile length of
// the hydraulic matrix (its words in the work space) and the fluid nodes.
// The argument "breadth_first" 1 runs the numbering the solver had before it
// looked for the smallest profile (breadth-first along the links).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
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

// A network to run: its description, what the start-up leaves to the
// test (link types, pump, compliance) and the routine with its step.
struct Network {
  std::string description;
  void (*hydraulics)();
  void (*routine)();
  double step;
  bool two_phase;
};

// Loads N and runs its routine over ten steps per iteration, from time 0
// each time (the state goes on from the last run), under the numbering
// BREADTH_FIRST asks for.
void run_network(benchmark::State& state, const Network& n, bool breadth_first) {
  const NumberingScope numbering(breadth_first ? fluidloop::Numbering::BreadthFirst
                                               : fluidloop::Numbering::SmallestProfile);
  TempDir dir;
  load_description(n.description, dir);
  n.hydraulics();
  FINITS(" ", 1);
  register_logging_blocks();
  constexpr int kSteps = 10;
  const double end = kSteps * n.step;
  if (n.two_phase)
    two_phase_constants("NO", n.step, end, end);
  else
    cold_plate_constants(n.step, end);
  std::chrono::duration<double, std::milli> spent{0};
  for (auto _ : state) {
    GLOR.TIMEO = GLOR.TIMEN = GLOR.TIMEM = 0.0;
    GLOR.TIMEND = GLOR.OUTINT = end;
    const auto start = std::chrono::steady_clock::now();
    n.routine();
    spent += std::chrono::steady_clock::now() - start;
  }
  state.counters["ms/step"] = spent.count() / (static_cast<double>(state.iterations()) * kSteps);
  state.counters["profile"] = profile_length();
  state.counters["fluid nodes"] = FLAGS(flagw::NF);
}

// Arguments: channels, 1 for one-node manifolds, 1 for the breadth-first
// numbering.
void BM_ColdPlateFLTNTS(benchmark::State& state) {
  const ColdPlate plate{.channels = static_cast<int>(state.range(0)), .one_node_manifolds = state.range(1) != 0};
  run_network(state, {cold_plate_description(plate), &cold_plate_hydraulics, &FLTNTS, 1.0, false}, state.range(2) != 0);
}

// Arguments: branches, 1 for the breadth-first numbering.
void BM_DistributorFGENFI(benchmark::State& state) {
  const Distributor d{.branches = static_cast<int>(state.range(0))};
  run_network(state, {distributor_description(d), &distributor_hydraulics, &FGENFI, 0.1, true}, state.range(1) != 0);
}

// 671, 1,001, 2,671 and 4,001 fluid nodes with one-node manifolds (the
// segmented drawing of the same channels has two per channel more); the
// breadth-first numbering up to 2,671 (at 4,001 it takes over a second a
// step).
void plates(benchmark::internal::Benchmark* b) {
  for (const int channels : {66, 99, 266, 399})
    for (const int breadth_first : {0, 1})
      for (const int one_node : {0, 1})
        if (breadth_first == 0 || channels < 399) b->Args({channels, one_node, breadth_first});
  b->ArgNames({"channels", "one_node", "breadth_first"})->Unit(benchmark::kMillisecond)->MinTime(2.0);
}
BENCHMARK(BM_ColdPlateFLTNTS)->Apply(plates);

// 101 and 389 fluid nodes.
BENCHMARK(BM_DistributorFGENFI)
    ->ArgsProduct({{24, 96}, {0, 1}})
    ->ArgNames({"branches", "breadth_first"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
}  // namespace kalvir::test
