// The pressure system of the single-phase hydraulics under the sparse LU
// and under the profile solver: each solver's solution of the system FLHYCF
// assembles on a mesh of pipes and on the drawings against a dense
// elimination; FLTNTS with either solver on the same networks, whose flows
// and temperatures agree to their rounding and whose nodes' mass balances
// close; and which solver each network takes. (A singular system under
// either: Hydraulics.ClosedLoopWithoutAFixedNodeEndsTheRunWithTheZeroPivotText.)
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
#include "runtime/fluidloop/hydraulics.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluidloop/sparse_pressures.h"
#include "runtime/fluidloop/support.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/fluidloop/lumped_ring.h"
#include "tests/support/fluid_networks.h"

namespace kalvir::test {
namespace sparse_pressures_test {

using fluidloop::PressureSolver;

struct Network {
  const char* what;
  std::string (*description)();
  PressureSolver taken;  // the solver the network's structure takes
};
void PrintTo(const Network& n, std::ostream* os) { *os << n.what; }

std::string small_mesh() { return pipe_mesh_description({.side = 8, .radiator_nodes = 3}); }
std::string mesh_of_966() { return pipe_mesh_description({.side = 31}); }
std::string segmented_plate() { return cold_plate_description({.channels = 12, .one_node_manifolds = false}); }
std::string hub_tree() { return cold_plate_description({.channels = 12, .channel_nodes = 4, .sub_hubs = 3}); }
std::string plate_of_1001() { return cold_plate_description({.channels = 99}); }
std::string segmented_plate_of_1005() { return cold_plate_description({.channels = 83, .one_node_manifolds = false}); }

// Loads N with the pump's rise set and the fluid states started.
void load(const Network& n, const TempDir& dir) {
  load_description(n.description(), dir);
  cold_plate_hydraulics();
  FINITS(" ", 1);
}

constexpr PressureSolver kSolvers[] = {PressureSolver::Profile, PressureSolver::Sparse};
const char* name_of(PressureSolver s) { return s == PressureSolver::Sparse ? "sparse LU" : "profile"; }

class AssembledSystem : public ::testing::TestWithParam<Network> {};

// The system of a hydraulic iteration at the network's steady state, with a
// right-hand side of the test's own: each solver's correction against the
// system's dense elimination, and the matrix left zero.
TEST_P(AssembledSystem, EachSolverGivesTheDenseSolution) {
  TempDir dir;
  load(GetParam(), dir);
  hydraulic_constants();
  Work work;
  const fluidloop::HydraulicWork& w = work.w;
  std::int32_t converged = 0, iterations = 0, status = 0;
  FLHYSL(w, 0, converged, iterations, status);
  ASSERT_EQ(status, 0);
  const std::int32_t nf = FLAGS(flagw::NF);
  const auto n = static_cast<std::size_t>(nf);
  const fluidloop::NetworkScales scales = fluidloop::network_scales(w);
  for (const PressureSolver solver : kSolvers) {
    SCOPED_TRACE(name_of(solver));
    const fluidloop::ForcedPressureSolver forced(solver);
    fluidloop::PumpSlopes slopes;
    FLHYCF(w, 0, scales, slopes);
    const fluidloop::PressureLayout& layout = fluidloop::pressure_layout(w.table, nf);
    EXPECT_EQ(layout.sparse(), solver == PressureSolver::Sparse);
    std::vector<double> a(n * n, 0.0), b(n);
    for (std::int32_t i = 1; i <= nf; ++i)
      for (std::int32_t j = 1; j <= nf; ++j)
        if (const std::size_t word = layout.find(i, j); word != fluidloop::PressureLayout::kNone)
          a[(ix(i)) * n + ix(j)] = w.matrix[word];
    for (std::size_t i = 0; i < n; ++i) b[i] = w.rhs[i] = std::sin(1.0 + static_cast<double>(i)) * (1.0 + 1e-3 * i);
    ASSERT_TRUE(solve_dense(a, b));
    double largest = 0.0;
    for (const double x : b) largest = std::max(largest, std::abs(x));

    const std::vector<double> before(w.pressure.begin(), w.pressure.end());
    double dmax = 0.0;
    std::int32_t failed = -1;
    std::string stage;
    fluidloop::solve_correction(w.matrix, nf, w.table.length(), w.rhs, w.table, w.pressure, dmax, failed, stage);
    ASSERT_EQ(failed, 0);
    for (std::int32_t node = 1; node <= nf; ++node) {
      const std::int32_t eq = fluidloop::ProfileIndex::at(w.table.eq_of_node, node);
      EXPECT_NEAR(w.pressure[ix(node)] - before[ix(node)], b[ix(eq)], 1e-12 * largest) << "node " << node;
    }
    EXPECT_EQ(std::count(w.matrix.begin(), w.matrix.end(), 0.0), static_cast<std::ptrdiff_t>(w.matrix.size()));
    std::copy(before.begin(), before.end(), w.pressure.begin());
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, AssembledSystem,
                         ::testing::Values(Network{"mesh", &small_mesh, PressureSolver::Profile},
                                           Network{"segmented plate", &segmented_plate, PressureSolver::Profile},
                                           Network{"hub tree", &hub_tree, PressureSolver::Profile}),
                         CaseName{});

// What a run leaves: every link's flow and every fluid node's pressure and
// temperature.
struct State {
  std::vector<double> flow, pressure, temperature;
};
State state() {
  State s;
  for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l) s.flow.push_back(gar_massflowlinkflowrates(l));
  for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n) {
    s.pressure.push_back(gar_fluidnodepressures(n));
    s.temperature.push_back(gar_fluidnodetemps(n));
  }
  return s;
}

class SolversAlike : public ::testing::TestWithParam<Network> {};

TEST_P(SolversAlike, FltntsRunsAlikeAndEveryFreeNodeBalances) {
  std::vector<State> runs;
  for (const PressureSolver solver : kSolvers) {
    SCOPED_TRACE(name_of(solver));
    TempDir dir;
    load(GetParam(), dir);
    register_logging_blocks();
    cold_plate_constants(1.0, 3.0);
    GLOR.RELXMA = 1.0e-10;
    const fluidloop::ForcedPressureSolver forced(solver);
    FLTNTS();
    runs.push_back(state());
    const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
    std::vector<double> net(static_cast<std::size_t>(nf), 0.0);
    for (std::int32_t l = 1; l <= nm; ++l) {
      net[ix(fluidloop::link_first(l))] -= gar_massflowlinkflowrates(l);
      net[ix(fluidloop::link_second(l))] += gar_massflowlinkflowrates(l);
    }
    const double loop_flow = gar_massflowlinkflowrates(1);
    ASSERT_GT(loop_flow, 0.0);
    for (std::int32_t n = 1; n <= nf; ++n) {
      if (fluidloop::fixed_pressure(n)) continue;
      EXPECT_LT(std::abs(net[ix(n)]), 1e-12 * loop_flow) << "node " << n;
    }
  }
  const State &profile = runs[0], &sparse = runs[1];
  const double loop_flow = profile.flow[0];
  for (std::size_t l = 0; l < profile.flow.size(); ++l)
    EXPECT_NEAR(sparse.flow[l], profile.flow[l], 1e-12 * loop_flow) << "link " << l + 1;
  for (std::size_t n = 0; n < profile.pressure.size(); ++n) {
    EXPECT_NEAR(sparse.pressure[n], profile.pressure[n], 1e-9) << "node " << n + 1;
    EXPECT_NEAR(sparse.temperature[n], profile.temperature[n], 1e-9) << "node " << n + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, SolversAlike,
                         ::testing::Values(Network{"mesh", &small_mesh, PressureSolver::Profile},
                                           Network{"segmented plate", &segmented_plate, PressureSolver::Profile}),
                         CaseName{});

class SolverTaken : public ::testing::TestWithParam<Network> {};

TEST_P(SolverTaken, ByTheCostOfEach) {
  TempDir dir;
  load(GetParam(), dir);
  const std::int32_t nf = FLAGS(flagw::NF);
  std::vector<std::int32_t> table(5 * static_cast<std::size_t>(nf));
  const fluidloop::ProfileIndex index = fluidloop::profile_index(table, nf);
  std::int32_t length = 0;
  FPNTRS(nf, index, length);
  const fluidloop::PressureSolverChoice choice = fluidloop::pressure_solver_choice(index, nf);
  EXPECT_EQ(choice.solver, GetParam().taken) << "profile " << choice.profile_cost << ", sparse " << choice.sparse_cost;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, SolverTaken,
    ::testing::Values(Network{"mesh of 69 nodes", &small_mesh, PressureSolver::Profile},
                      Network{"mesh of 966 nodes", &mesh_of_966, PressureSolver::Sparse},
                      Network{"plate of 1001 nodes", &plate_of_1001, PressureSolver::Profile},
                      Network{"segmented plate of 1005 nodes", &segmented_plate_of_1005, PressureSolver::Profile}),
    CaseName{});

// A link the loader left with an unresolved end (an inactive link's pair
// (1, 0)) joins no equations in the sparse LU's pattern: the pattern is the
// network's without it, two elements fewer on the mesh, whose links each
// join two nodes no other link joins.
TEST(SparsePattern, LeavesOutALinkWithAnUnresolvedEnd) {
  TempDir dir;
  load(Network{"mesh", &small_mesh, PressureSolver::Sparse}, dir);
  const fluidloop::ForcedPressureSolver sparse(PressureSolver::Sparse);
  const std::int32_t nf = FLAGS(flagw::NF);
  std::vector<std::int32_t> table(5 * static_cast<std::size_t>(nf));
  const fluidloop::ProfileIndex index = fluidloop::profile_index(table, nf);
  std::int32_t length = 0;
  FPNTRS(nf, index, length);
  const std::size_t whole = fluidloop::pressure_layout(index, nf).columns().size();
  gar_massflowlinkstatuses.set(1, "I");
  gar_massflowlinkcondnodepairs(1) = 1;
  gar_massflowlinkcondnodepairs(2) = 0;
  const fluidloop::PressureLayout& layout = fluidloop::pressure_layout(index, nf);
  ASSERT_TRUE(layout.sparse());
  EXPECT_EQ(layout.columns().size(), whole - 2);
}

}  // namespace sparse_pressures_test
}  // namespace kalvir::test
