// The hydraulics of a large network converge in the iterations Newton's
// method takes, whatever RELXMA asks: on a cold plate with segmented
// manifolds (1,005 fluid nodes, the wide segments' links some 10^4 times
// stiffer than the channels', a nearly stagnant channel between two
// segments whose pressures differ by a ten-millionth of their size) a flow
// change within what the pressures' last digits resolve is no change, and
// the pressures are solved as corrections, so that the elimination's
// rounding does not grow with the network. Absolute pressures (PABS 0) and
// gauge pressures (PABS 1 bar) alike; every free node's mass balance closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/model_blocks.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluidloop/support.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/fluid_networks.h"

namespace kalvir::test {
namespace large_network_test {

struct PressureCase {
  const char* what;
  double pabs;
};
void PrintTo(const PressureCase& c, std::ostream* os) { *os << c.what; }

// The hydraulic iterations of each accepted step (SUMFLL at variables 2).
std::vector<std::int32_t>& step_iterations() {
  static std::vector<std::int32_t> counts;
  return counts;
}

class SegmentedPlate : public ::testing::TestWithParam<PressureCase> {};

TEST_P(SegmentedPlate, HydraulicsConvergeInAtMostThreeIterationsAStep) {
  const ColdPlate plate{.channels = 83, .one_node_manifolds = false, .pabs = GetParam().pabs};
  TempDir dir;
  load_description(cold_plate_description(plate), dir);
  GLOR.PABS = plate.pabs;
  cold_plate_hydraulics();
  FINITS(" ", 1);
  register_logging_blocks();
  ModelBlocks blocks = registered_model_blocks();
  blocks.variables2 = [] { step_iterations().push_back(GLOI.SUMFLL); };
  register_model_blocks(blocks);
  step_iterations().clear();
  cold_plate_constants(1.0, 10.0, plate.pabs);
  // Below the rounding that the pressures of 1,005 nodes solved whole left
  // in the channels' flows (some 4e-12).
  GLOR.RELXMA = 1.0e-12;
  FLTNTS();
  ASSERT_EQ(step_iterations().size(), 10U);
  for (const std::int32_t count : step_iterations()) EXPECT_LE(count, 3);

  // Each free node's links balance, to the rounding of the flows.
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  std::vector<double> net(static_cast<std::size_t>(nf), 0.0);
  for (std::int32_t l = 1; l <= nm; ++l) {
    const double m = gar_massflowlinkflowrates(l);
    net[static_cast<std::size_t>(fluidloop::link_first(l) - 1)] -= m;
    net[static_cast<std::size_t>(fluidloop::link_second(l) - 1)] += m;
  }
  const double loop_flow = gar_massflowlinkflowrates(1);
  ASSERT_GT(loop_flow, 0.0);
  for (std::int32_t n = 1; n <= nf; ++n) {
    if (fluidloop::fixed_pressure(n)) continue;
    EXPECT_LT(std::abs(net[static_cast<std::size_t>(n - 1)]), 1e-12 * loop_flow) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Pressures, SegmentedPlate,
                         ::testing::Values(PressureCase{"absolute", 0.0}, PressureCase{"gauge", 1.0e5}), CaseName{});

}  // namespace large_network_test
}  // namespace kalvir::test
