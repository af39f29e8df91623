// The modal solution's cost per step when the variables 1 block changes a
// node's capacitance at every call: untouched (the plain step), by 1% up
// and down (carried by the corrective load) and by a factor of 1.5 up and
// down (beyond what the load carries: the decomposition is made again at
// every step), on networks of 100 to 1000 nodes, over one step and over
// 401 (41 with a decomposition at every step). The difference of the two
// runs' times over the steps between is the cost of a step; of the last
// against the first, what a decomposition adds to a step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "runtime/control/control_constants.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/model_blocks.h"
#include "runtime/thermal/modal.h"
// The test programs' network builder: it depends on the runtime only.
#include "tests/support/network_fixture.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

using kalvir::test::NetworkSpec;

std::int64_t steps = 0;
double swing = 1.0;  // the factor node 1's capacitance is changed by
bool raised = false;

// N diffusion nodes in a chain with further links between nearby nodes,
// draining into a boundary node; STEPS steps of the modal solution.
void build_plate(int n, int nsteps) {
  NetworkSpec spec;
  std::mt19937 random(20260214);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 1; i <= n; ++i) spec.nodes.push_back({20.0 + 20.0 * unit(random), 50.0 + 950.0 * unit(random), 'D', unit(random)});
  spec.nodes.push_back({0.0, 0.0, 'B', 0.0});
  for (int i = 1; i <= n; ++i) spec.gl.push_back({i, i + 1, 0.1 + unit(random)});
  for (int k = 0; k < 2 * n; ++k) {
    const int a = 1 + static_cast<int>(unit(random) * (n - 10));
    spec.gl.push_back({a, a + 2 + static_cast<int>(unit(random) * 8), 0.05 + 0.5 * unit(random)});
  }
  spec.dystor = 3 * (n + 1) * (n + 2) + 1000;
  kalvir::test::build_network(spec);
  GLOR.TIMEO = 0.0;
  GLOR.DTMAX = 0.01;
  GLOR.TIMEND = nsteps * GLOR.DTMAX;
  GLOR.OUTINT = GLOR.TIMEND;
  ModelBlocks blocks;
  blocks.variables1 = [] {
    const double c = gar_thermalnodecapacitances(1);
    gar_thermalnodecapacitances(1) = raised ? c / swing : c * swing;
    raised = !raised;
  };
  blocks.variables2 = [] { ++steps; };
  register_model_blocks(blocks);
}

// Arguments: the nodes, the change of node 1's capacitance in percent up
// and down at every call, and the steps.
void BM_SlmodeCapacitanceChangedEveryStep(benchmark::State& state) {
  swing = 1.0 + static_cast<double>(state.range(1)) / 100.0;
  std::int64_t all = 0;
  for (auto _ : state) {
    state.PauseTiming();
    build_plate(static_cast<int>(state.range(0)), static_cast<int>(state.range(2)));
    steps = 0;
    raised = false;
    state.ResumeTiming();
    SLMODE();
    all += steps;
  }
  state.counters["steps"] = static_cast<double>(all) / static_cast<double>(state.iterations());
  state.counters["time_per_step"] =
      benchmark::Counter(static_cast<double>(all), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SlmodeCapacitanceChangedEveryStep)
    ->ArgsProduct({{100, 400, 1000}, {0, 1}, {1, 401}})
    ->ArgsProduct({{100, 400, 1000}, {50}, {1, 41}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
