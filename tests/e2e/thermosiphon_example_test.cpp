// The thermosiphon of the fluid-loop guide (tools/examples/thermosiphon),
// run as the guide runs it: from rest at 20 deg C, with z up and GRAVZ
// +9.81, its heater warms the foot of the hot leg and the loop settles
// where the gravity heads of its two legs take up the losses of its
// fittings and walls. The flow must be the loop's steady state solved here
// from the guide's head law (each node's weight between its centre and the
// junction point that the two nodes' lengths place) and loss laws, and the
// cooler must give the sink the heater's power. The same loop with GRAVZ
// written as the acceleration's z component, -9.81, runs backwards and
// takes its heater water past boiling: the sign the guide states matters.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "tests/support/fluid_laws.h"
#include "tests/support/thermosiphon_law.h"
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"

namespace thermosiphon_example_test {

using kalvir::test::CommandResult;

const std::string kExample = KALVIR_SOURCE_DIR "/tools/examples/thermosiphon/thermosiphon.mdbtxt";

using kalvir::test::siphon::Junction;
using kalvir::test::siphon::kDiameter;
using kalvir::test::siphon::kHeaterG;
using kalvir::test::siphon::kTop;
using kalvir::test::siphon::Steady;
constexpr double kHeat = 1000.0, kSinkT = 20.0;

// The example's steady state by the guide's laws (thermosiphon_law.h).
Steady solve(Junction junction) { return kalvir::test::siphon::steady(kHeat, kSinkT, junction); }

// The description with each FROM replaced by TO, written as the guide does
// (kalvir_mdb_write, an empty ACD file), and the model program run on it.
CommandResult write_and_run(const kalvir::test::TempDir& dir, const std::string& from = "",
                            const std::string& to = "") {
  std::string text = kalvir::test::read_file(kExample);
  if (!from.empty()) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  std::ofstream(dir.file("siphon.mdbtxt")) << text;
  const CommandResult write = kalvir::test::run_command(dir.path(), "'" KALVIR_MDB_WRITE "' siphon.mdbtxt .");
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.err, "");
  kalvir::acd::ModelGroup root;
  kalvir::acd::write_acd_file(dir.path() / "SIPHON.acd", root);
  return kalvir::test::run_command(dir.path(), "'" KALVIR_THERMOSIPHON_PROGRAM "'");
}

TEST(ThermosiphonExample, SettlesWhereItsGravityHeadsTakeUpItsLosses) {
  kalvir::test::TempDir dir;
  const CommandResult run = write_and_run(dir);
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 4000);
  EXPECT_EQ(run.err, "");

  const Steady law = solve(Junction::ByLength);
  const double flow = kalvir::test::number_after(run.out, "SETTLED FLOW =");
  RecordProperty("flow", std::to_string(flow));
  RecordProperty("law_flow", std::to_string(law.flow));
  EXPECT_NEAR(flow, law.flow, 1e-3 * law.flow);
  // The guide's figures: the flow, the heads around the loop and the
  // fittings' share of the losses that take them up.
  RecordProperty("law_head_pa", std::to_string(law.head));
  RecordProperty("law_fittings_pa", std::to_string(law.fittings));
  EXPECT_NEAR(law.flow, 0.02689, 0.000005);
  EXPECT_NEAR(law.head, 53.1, 0.05);
  EXPECT_NEAR(law.fittings, 22.1, 0.05);
  EXPECT_NEAR(law.hot - law.cold, 8.93, 0.005);
  EXPECT_NEAR(kHeat / (law.flow * (law.hot - law.cold)), 4166.0, 0.5);
  // Both legs' flow lies between the laminar and the turbulent law.
  for (const double t : {law.hot, law.cold}) {
    const double mu = XVISC(kTop, t, 0.0, kalvir::fluids::kWater, 0);
    const double re = 4.0 * law.flow / (3.1415927 * kDiameter * mu);
    EXPECT_GT(re, 2000.0) << t;
    EXPECT_LT(re, 4000.0) << t;
  }
  EXPECT_NEAR(kalvir::test::number_after(run.out, "HEATER WATER ="), law.hot, 0.005 * (law.hot - law.cold));
  EXPECT_NEAR(kalvir::test::number_after(run.out, "COOLER WATER ="), law.cold, 1e-4);
  EXPECT_NEAR(kalvir::test::number_after(run.out, "HEATER ="), law.hot + kHeat / kHeaterG,
              0.005 * (law.hot - law.cold));
  EXPECT_NEAR(kalvir::test::number_after(run.out, "SINK ="), kHeat, 1e-4 * kHeat);

  // Halfway junctions weigh the heater's and the cooler's water over other
  // heights: the flow they give lies outside the check above.
  const Steady midpoint = solve(Junction::Midpoint);
  RecordProperty("midpoint_flow", std::to_string(midpoint.flow));
  EXPECT_GT(std::abs(midpoint.flow / law.flow - 1.0), 2e-3);
  EXPECT_NEAR(midpoint.flow, 0.02699, 0.000005);
}

// GRAVZ written as the acceleration's z component with z up: the loop's
// heads point the other way, the flow runs backwards, down the heated leg,
// and slowly, and the heater's water passes its saturation temperature; the
// run says so on standard error.
TEST(ThermosiphonExample, GravityWrittenAsTheAccelerationRunsItBackwards) {
  kalvir::test::TempDir dir;
  const CommandResult run = write_and_run(dir, "control GRAVZ 9.81", "control GRAVZ -9.81");
  ASSERT_EQ(run.status, 0) << run.err;
  const double flow = kalvir::test::number_after(run.out, "SETTLED FLOW =");
  RecordProperty("flow", std::to_string(flow));
  EXPECT_NEAR(flow, -0.0096, 0.00005);  // the guide's figure, a third of the loop's flow the other way
  EXPECT_GT(kalvir::test::number_after(run.out, "HEATER WATER ="), 100.0);
  EXPECT_NE(run.err.find("Liquid fluid node above its saturation temperature"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Node 10 in main model"), std::string::npos) << run.err;
}

}  // namespace thermosiphon_example_test
