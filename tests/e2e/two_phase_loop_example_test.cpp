// The pumped two-phase ammonia loop of the fluid-loop guide
// (tools/examples/two_phase_loop), run as the guide runs it: settled under
// its 300 W, the sink takes what the plate puts in, and the evaporator's
// outlet quality is the one found by hand from the flow, the enthalpy the
// evaporator is fed with and the saturated enthalpies at its pressure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"

namespace two_phase_loop_example_test {

TEST(TwoPhaseLoopExample, SinkTakesTheLoadAndTheExitQualityIsTheHandCalculations) {
  kalvir::test::TempDir dir;
  const kalvir::test::CommandResult write = kalvir::test::run_command(
      dir.path(), "'" KALVIR_MDB_WRITE "' '" KALVIR_SOURCE_DIR "/tools/examples/two_phase_loop/two_phase_loop.mdbtxt' .");
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.err, "");
  kalvir::acd::ModelGroup root;
  kalvir::acd::write_acd_file(dir.path() / "BOILLOOP.acd", root);
  const kalvir::test::CommandResult run = kalvir::test::run_command(dir.path(), "'" KALVIR_TWO_PHASE_LOOP_PROGRAM "'");
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 4000);
  EXPECT_EQ(run.err, "");

  // Heat in is heat out: the condensers' conductors to the sink take the
  // plate's load.
  const double flow = kalvir::test::number_after(run.out, "SETTLED FLOW =");
  const double load = kalvir::test::number_after(run.out, "LOAD =");
  EXPECT_DOUBLE_EQ(load, 300.0);
  EXPECT_NEAR(kalvir::test::number_after(run.out, "SINK ="), load, 1e-3 * load);

  // By hand: the evaporator's enthalpy is what it is fed with plus Q/m, and
  // its quality that enthalpy's place between the saturated liquid's and
  // vapour's at its pressure.
  const double p = kalvir::test::number_after(run.out, "EVAPORATOR P =");
  const double fed = kalvir::test::number_after(run.out, "FED WITH FE =");
  ASSERT_GT(flow, 1e-4);
  const double h = fed + load / flow;
  EXPECT_NEAR(kalvir::test::number_after(run.out, " FE = "), h, 1e-3 * load / flow);
  GLOR.TABS = 273.15;
  GLOR.PABS = 0.0;
  const std::int32_t ammonia = kalvir::fluids::kAmmonia;
  const double ts = XTEMPS(p, ammonia, 0);
  const double hl = XENTHS(p, ts, 0.0, ammonia, 0), hv = XENTHS(p, ts, 1.0, ammonia, 0);
  const double quality = (h - hl) / (hv - hl);
  EXPECT_GT(quality, 0.1);  // it boils, and far from dry-out
  EXPECT_LT(quality, 0.5);
  EXPECT_NEAR(kalvir::test::number_after(run.out, "VQ ="), quality, 1e-3);

  // The guide's figures: the flow, the liquid fed back, the saturated
  // state at the evaporator's pressure, the exit quality, and the
  // condensers' last printed temperatures, whose conductors to the sink at
  // -10 C take the load.
  EXPECT_NEAR(flow, 8.006e-4, 0.0005e-4);
  EXPECT_NEAR(fed, -134007.9, 0.05);
  EXPECT_NEAR(h, 240712.7, 0.05);
  EXPECT_NEAR(ts, 17.84, 0.005);
  EXPECT_NEAR(hl, -34300.9, 0.05);
  EXPECT_NEAR(hv, 1160112.0, 0.05);
  EXPECT_NEAR(quality, 0.23025, 0.000005);
  const auto last_printed_t = [&](const std::string& label) {
    return std::stod(run.out.substr(run.out.rfind(label) + label.size()));
  };
  const double c1 = last_printed_t("CONDENSER1"), c2 = last_printed_t("CONDENSER2");
  EXPECT_DOUBLE_EQ(c1, 13.61);
  EXPECT_DOUBLE_EQ(c2, -3.61);
  EXPECT_NEAR(10.0 * (c1 + 10.0) + 10.0 * (c2 + 10.0), 300.0, 0.05);
}

}  // namespace two_phase_loop_example_test
