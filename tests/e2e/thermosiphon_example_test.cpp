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
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"

namespace thermosiphon_example_test {

using kalvir::test::CommandResult;
using kalvir::test::LinkEnd;

const std::string kExample = KALVIR_SOURCE_DIR "/tools/examples/thermosiphon/thermosiphon.mdbtxt";

// The loop as the description gives it, in the order of its links: each
// node's height (FZ) and length (FL); every node FD 0.02 m, FF 1e-5 m,
// every link GP=1. Node 0 is the heater, 3 the cooler.
constexpr std::array<double, 6> kHeight{0.2, 1.2, 2.0, 1.8, 0.8, 0.0};
constexpr std::array<double, 6> kLength{0.4, 1.6, 0.5, 0.4, 1.6, 0.5};
constexpr double kDiameter = 0.02, kRoughness = 1e-5, kTop = 2.0e5, kGravity = 9.81;
constexpr double kHeat = 1000.0, kSinkG = 100.0, kSinkT = 20.0, kHeaterG = 100.0;

// Where the link from node A to node B puts its junction: by the nodes'
// lengths (the guide's law), or halfway as a user might think.
enum class Junction { ByLength, Midpoint };

struct Steady {
  double flow = 0.0, hot = 0.0, cold = 0.0;
  double head = 0.0, fittings = 0.0;  // Pa around the loop: the gravity heads, the fittings' share of the losses
};

// The loop's steady state by the guide's laws, solved here. The cooler's
// water ends where its conductor gives the sink the heater's power, the hot
// leg (heater, riser, top) carries the heater's water at Q / (m cp) above
// it (cp the mean of the link's two ends, as a link carries heat), and the
// flow is the one at which the links' gravity heads equal their losses.
// Pressures are the top's plus the water's weight above each node.
Steady solve(Junction junction) {
  GLOR.TABS = 273.15;  // the description's offsets, for the property functions
  GLOR.PABS = 0.0;
  Steady s;
  s.cold = kSinkT + kHeat / kSinkG;
  const auto cp = [](double t) { return XCP(kTop, t, 0.0, kalvir::fluids::kWater, 0); };
  const auto hot_for = [&](double m) {
    double hot = s.cold + 5.0;
    for (int k = 0; k < 20; ++k) hot = s.cold + kHeat / (m * 0.5 * (cp(hot) + cp(s.cold)));
    return hot;
  };
  const auto balance = [&](double m, Steady* parts = nullptr) {
    const double hot = hot_for(m);
    std::array<LinkEnd, 6> ends{};
    for (std::size_t n = 0; n < 6; ++n) {
      const double t = n < 3 ? hot : s.cold;
      const double rho_top = XRHO(kTop, t, 0.0, kalvir::fluids::kWater, 0);
      const double p = kTop + kGravity * rho_top * (kHeight[2] - kHeight[n]);
      ends[n] = {kDiameter, kLength[n], kRoughness, XRHO(p, t, 0.0, kalvir::fluids::kWater, 0),
                 XVISC(p, t, 0.0, kalvir::fluids::kWater, 0)};
    }
    double head = 0.0, loss = 0.0;
    for (std::size_t a = 0; a < 6; ++a) {
      const std::size_t b = (a + 1) % 6;
      const double share = junction == Junction::ByLength ? kLength[a] / (kLength[a] + kLength[b]) : 0.5;
      const double zm = kHeight[a] + (kHeight[b] - kHeight[a]) * share;
      head += kGravity * (ends[a].rho * (kHeight[a] - zm) - ends[b].rho * (kHeight[b] - zm));
      loss += kalvir::test::link_drop(ends[a], ends[b], 1.0, m);
      if (parts) {
        const double area = 0.25 * 3.1415927 * kDiameter * kDiameter;
        parts->fittings += m * m / (2.0 * ends[a].rho * area * area);
      }
    }
    if (parts) parts->head = head;
    return head - loss;
  };
  s.flow = kalvir::test::falling_root([&](double m) { return balance(m); }, 1e-4, 1.0);
  s.hot = hot_for(s.flow);
  balance(s.flow, &s);
  return s;
}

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
