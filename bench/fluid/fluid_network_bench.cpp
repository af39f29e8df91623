// Large fluid networks side by side (tests/support/fluid_networks.h) under
// FLTNTS, each drawn at about 1,000, 4,000 and 10,000 fluid nodes: the cold
// plate with each manifold drawn as one node, the same channels with
// segmented manifolds, a tree of hubs (one-node manifolds feeding sub-hubs,
// as many sub-hubs as channels on each) and parallel exchangers of fifty
// nodes between one-node headers; each with absolute pressures (PABS 0) and
// with gauge pressures (PABS 1 bar), at RELXMA 1e-6 and 1e-8. A mesh of
// pipes (a square grid, many loops) at about 1,000, 4,000 and 10,000 fluid
// nodes under FLTNTS, FLTMTS and FLTNTF. Beside them FGENFI on the
// two-phase loop with a one-node distributor. The counters give the CPU
// time per step, the hydraulic iterations per step, the profile length of
// the hydraulic matrix (its words in the work space) and the fluid nodes;
// the mesh's also the start (the routine's entry to its first accepted step)
// and the steps after it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/model_blocks.h"
#include "runtime/fluidloop/hydraulics.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluidloop/sparse_pressures.h"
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
  bool started = false;     // a step of the current run was accepted
  std::clock_t first = 0;  // the CPU clock at the first accepted step of the current run
};
StepCount& step_count() {
  static StepCount c;
  return c;
}
void count_step() {
  if (!step_count().started) step_count().first = std::clock();
  step_count().started = true;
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
// SET_UP, when given, sets what the routine needs besides.
void run_network(benchmark::State& state, const Network& n, double relxma = 0.0, void (*set_up)() = nullptr) {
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
  if (set_up != nullptr) set_up();
  std::clock_t spent = 0, starting = 0;
  std::int64_t runs = 0;
  step_count() = {};
  for (auto _ : state) {
    GLOR.TIMEO = GLOR.TIMEN = GLOR.TIMEM = 0.0;
    GLOR.TIMEND = GLOR.OUTINT = end;
    step_count().started = false;
    const std::clock_t start = std::clock();
    n.routine();
    spent += std::clock() - start;
    starting += step_count().first - start;
    ++runs;
  }
  const double steps = static_cast<double>(step_count().steps);
  const auto ms = [](std::clock_t t) { return 1000.0 * static_cast<double>(t) / CLOCKS_PER_SEC; };
  state.counters["ms/step"] = ms(spent) / steps;
  if (set_up != nullptr) {
    state.counters["start ms"] = ms(starting) / static_cast<double>(runs);
    state.counters["next ms/step"] = ms(spent - starting) / (steps - static_cast<double>(runs));
  }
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

// The mesh's sides: 966, 3,974 and 10,005 fluid nodes.
constexpr std::array<int, 3> kMeshSides{31, 63, 100};

// Ten steps of 1 s under FLTNTS and FLTMTS (one fluid sub-step a window);
// FLTNTF takes its own stable step, some 0.05 s on the mesh, over 0.5 s.
void mesh_constants() {
  GLOI.FSTEPS = 1;
  GLOR.RLCOUR = 1.0;
}

// Arguments: the routine (0 FLTNTS, 1 FLTMTS, 2 FLTNTF), the size (0, 1, 2)
// and the pressure solver (0 the one the structure takes, the sparse LU;
// 1 the profile solver).
void BM_MeshDrawing(benchmark::State& state) {
  using fluidloop::ForcedPressureSolver, fluidloop::PressureSolver;
  std::unique_ptr<ForcedPressureSolver> profile;
  if (state.range(2) != 0) profile = std::make_unique<ForcedPressureSolver>(PressureSolver::Profile);
  const PipeMesh mesh{.side = kMeshSides[static_cast<std::size_t>(state.range(1))]};
  constexpr std::array<void (*)(), 3> kRoutines{&FLTNTS, &FLTMTS, &FLTNTF};
  const auto r = static_cast<std::size_t>(state.range(0));
  run_network(state, {pipe_mesh_description(mesh), &cold_plate_hydraulics, 0.0, kRoutines[r], r == 2 ? 0.05 : 1.0,
                      false},
              0.0, &mesh_constants);
}
BENCHMARK(BM_MeshDrawing)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {0, 1}})
    ->ArgNames({"routine", "size", "profile"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The CPU time of the calling thread, in seconds, to the nanosecond.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec);
}

// One hydraulic iteration's pressure solve (assembly, factorisation and
// substitutions) under each solver, on the drawings at each size and on
// meshes from 10 x 10 to 100 x 100 nodes, after a steady solution of the
// network: where the two cross, and how the choice's cost measure
// (sparse_pressures.h) follows the times. Counters: microseconds per solve
// (the assembly not counted), the cost measure of each solver, the
// profile's words and the sparse factors' (AMD's prediction).
constexpr std::array<int, 7> kSolveMeshSides{10, 16, 22, 31, 45, 63, 100};

// Arguments: the drawing (0 to 3 as above, 4 the mesh), its size (0 to 2,
// the mesh's 0 to 6) and the solver (0 profile, 1 sparse LU).
void BM_PressureSolve(benchmark::State& state) {
  const auto kind = state.range(0), size = state.range(1);
  TempDir dir;
  if (kind == 4) {
    load_description(pipe_mesh_description({.side = kSolveMeshSides[static_cast<std::size_t>(size)]}), dir);
  } else {
    load_description(cold_plate_description(drawing(kind, size)), dir);
  }
  cold_plate_hydraulics();
  FINITS(" ", 1);
  hydraulic_constants();
  const auto solver = state.range(2) == 0 ? fluidloop::PressureSolver::Profile : fluidloop::PressureSolver::Sparse;
  auto forced = std::make_unique<fluidloop::ForcedPressureSolver>(solver);
  Work work;
  const fluidloop::HydraulicWork& w = work.w;
  std::int32_t converged = 0, iterations = 0, status = 0;
  FLHYSL(w, 0, converged, iterations, status);
  const std::int32_t nf = FLAGS(flagw::NF);
  const fluidloop::NetworkScales scales = fluidloop::network_scales(w);
  fluidloop::PumpSlopes slopes;
  double spent = 0.0;
  std::int64_t solves = 0;
  for (auto _ : state) {
    FLHYCF(w, 0, scales, slopes);
    double dmax = 0.0;
    std::int32_t failed = 0;
    std::string stage;
    const double start = thread_seconds();
    fluidloop::solve_correction(w.matrix, nf, w.table.length(), w.rhs, w.table, w.pressure, dmax, failed, stage);
    spent += thread_seconds() - start;
    ++solves;
  }
  forced.reset();
  const bool chosen = fluidloop::pressure_solver_choice(w.table, nf).solver == fluidloop::PressureSolver::Sparse;
  forced = std::make_unique<fluidloop::ForcedPressureSolver>(fluidloop::PressureSolver::Sparse);
  const fluidloop::PressureSolverChoice choice = fluidloop::pressure_solver_choice(w.table, nf);
  state.counters["sparse chosen"] = chosen ? 1.0 : 0.0;
  state.counters["us/solve"] = 1.0e6 * spent / static_cast<double>(solves);
  state.counters["profile cost"] = choice.profile_cost;
  state.counters["sparse cost"] = choice.sparse_cost;
  state.counters["profile"] = w.table.length();
  state.counters["sparse words"] = static_cast<double>(choice.sparse_words);
  state.counters["fluid nodes"] = nf;
}
BENCHMARK(BM_PressureSolve)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}, {0, 1}})
    ->ArgsProduct({{4}, {0, 1, 2, 3, 4, 5, 6}, {0, 1}})
    ->ArgNames({"drawing", "size", "solver"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);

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
