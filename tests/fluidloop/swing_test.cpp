// A swing from step to step: a pumped water ring whose pipe nodes hold 16
// J/K against the 357 W/K their flow carries (0.045 s), heated through a
// heater of 300 J/K, stepped at 50 s. FLTNTS and FLTMTS (the trapezoidal
// rule) answer the heater's rise there with a swing of the heat to the sink
// that turns sign at every step and shrinks by only 0.4 % a step; FLTNTS's
// swing is that of an independent trapezoidal integration of the same ring,
// about the load that the energy balance gives, so it is the method's own.
// Both runs list the steps with the quickest node and the steps that avoid
// the swing; FLTNTF (its stable step) and FGENFI (its implicit step) settle
// without one and say nothing of it, and FLTNTS at twice the quickest
// node's time neither swings nor says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/model_blocks.h"
#include "runtime/fluidloop/phase_separation.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluidloop/two_phase.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/fluidloop/lumped_ring.h"
#include "tests/support/fluid_networks.h"
#include "tests/support/message_frames.h"

namespace kalvir::test {
namespace swing_test {

// Tank (status J) 101 with the pump on its link out, the heated node 102
// (10 mm, 50 mm long) joined to heater 1, four radiator nodes 103 to 106 of
// the same size, each joined to the sink 2 by 5 W/K, back to the tank.
constexpr double kLoad = 100.0, kHeater = 300.0, kHeaterG = 5.0, kSinkG = 5.0, kSink = 20.0, kPump = 3000.0;
constexpr int kRadiator = 4;
constexpr const char* kRing =
    "model RING dystor=200000\n"
    "node 1 T=20 C=300 QI=100\n"
    "node 2 T=20 status=B\n"
    "fluidnode 101 fluid=WATER status=J P=2e5 T=20 FD=0.02 FL=0.3\n"
    "fluidnode 102 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.05\n"
    "fluidnode 103 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.05\n"
    "fluidnode 104 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.05\n"
    "fluidnode 105 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.05\n"
    "fluidnode 106 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.05\n"
    "GL 1 102 5\nGL 2 103 5\nGL 2 104 5\nGL 2 105 5\nGL 2 106 5\n"
    "link 101 102 0.05 GP=1\nlink 102 103 0.05 GP=1\nlink 103 104 0.05 GP=1\n"
    "link 104 105 0.05 GP=1\nlink 105 106 0.05 GP=1\nlink 106 101 0.05 GP=1\n";

// The heat to the sink at each accepted step.
std::vector<double>& sink_heat() {
  static std::vector<double> q;
  return q;
}

// Loads the ring, its pump and the constants of a run to END in steps of
// STEP, with iterations that converge far below the swing.
void load_ring(const TempDir& dir, double step, double end) {
  load_description(kRing, dir);
  gar_massflowlinkpressuresources(1) = kPump;
  FINITS(" ", 1);
  register_logging_blocks();
  ModelBlocks blocks = registered_model_blocks();
  blocks.variables2 = [] {
    double q = 0.0;
    for (std::int32_t n = 3; n <= 2 + kRadiator; ++n) q += kSinkG * (gar_fluidnodetemps(n) - kSink);
    sink_heat().push_back(q);
  };
  register_model_blocks(blocks);
  sink_heat().clear();
  cold_plate_constants(step, end);
  GLOI.NLOOP = 1000;
  GLOR.RELXCA = GLOR.FRLXCA = 1.0e-8;
  GLOI.FSTEPS = 1;
  GLOR.RLCOUR = 1.0;
}

struct RoutineCase {
  const char* what;
  void (*routine)();
  double step, end;
  const char* reporter;  // the time loop that lists the steps, empty when none
};
void PrintTo(const RoutineCase& c, std::ostream* os) { *os << c.what; }

void fgenfi() {
  for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l) gar_massflowlinktypes(l) = fluidloop::kMomentumLink;
  GLOR.DTMAX = GLOR.DTIMEI;
  GLOR.DTMIN = 1.0e-3;
  FGENFI();
}

class SwingingSteps : public ::testing::TestWithParam<RoutineCase> {};

TEST_P(SwingingSteps, AreListedWhereTheStepSwings) {
  const RoutineCase& c = GetParam();
  TempDir dir;
  load_ring(dir, c.step, c.end);
  const RunEnd r = run_to_end(c.routine);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string name = std::string(c.what).substr(0, 6);
  const std::string head = name + ": 40 of 40 steps longer than a node follows without a swing";
  std::vector<Message> listed;
  for (const Message& m : r.msgs)
    if (m.text.find("without a swing") != std::string::npos) listed.push_back(m);
  if (*c.reporter == '\0') {
    EXPECT_TRUE(listed.empty()) << listed.front().text;
    EXPECT_EQ(r.err.find("without a swing"), std::string::npos) << r.err;
    // FGENFI settles on the load, which the energy balance gives.
    if (c.routine != &fgenfi) return;
    EXPECT_NEAR(sink_heat().back(), kLoad, 1e-3);
    return;
  }
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].severity, "WARNING");
  EXPECT_EQ(listed[0].routine, c.reporter);
  EXPECT_EQ(listed[0].code, 10);
  EXPECT_EQ(listed[0].text.substr(0, head.size()), head) << listed[0].text;
  // The quickest node (102), its 0.0452 s and the steps that avoid the
  // swing, twice and ten times that.
  EXPECT_NE(listed[0].text.find("Node 102 in main model, whose heat capacity over its conductance sum is 0.0452 s"),
            std::string::npos)
      << listed[0].text;
  EXPECT_NE(listed[0].text.find("at most 0.0905 s to avoid the swing, or at most 0.452 s"), std::string::npos)
      << listed[0].text;
  EXPECT_NE(r.err.find("Steps longer than a node follows without a swing"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Routines, SwingingSteps,
    ::testing::Values(RoutineCase{"FLTNTS at 50 s", &FLTNTS, 50.0, 2000.0, "FLTSIT"},
                      RoutineCase{"FLTMTS at 50 s", &FLTMTS, 50.0, 2000.0, "FLSITM"},
                      RoutineCase{"FLTNTF", &FLTNTF, 50.0, 1.0, ""},
                      RoutineCase{"FGENFI at 50 s", &fgenfi, 50.0, 2000.0, ""},
                      RoutineCase{"FLTNTS at twice the quickest node", &FLTNTS, 0.09, 36.0, ""}),
    CaseName{});

// The ring stepped by the trapezoidal rule on its own: each node's
// capacity from its volume and the water's density and specific heat, the
// flow FLTNTS's hydraulics found, carried upwind; T = (heater, tank, heated
// node, radiator).
std::vector<double> trapezoidal_sink_heat(double step, int steps, double flow) {
  constexpr std::size_t n = 3 + kRadiator;
  std::vector<double> c(n), t(n, 20.0);
  c[0] = kHeater;
  std::vector<double> mcp(n, 0.0);
  for (std::size_t k = 1; k < n; ++k) {
    const std::int32_t node = static_cast<std::int32_t>(k);  // fluid node index 1..6
    const double d = gar_fluidnodehydraulicdiameters(node), l = gar_fluidnodelengths(node);
    const double p = gar_fluidnodepressures(node), temp = gar_fluidnodetemps(node);
    const std::int32_t slot = 2, internal = FLAGS(flagw::NNODE) + node;
    const double cp = XCP(p, temp, 0.0, slot, internal);
    c[k] = XRHO(p, temp, 0.0, slot, internal) * std::numbers::pi / 4.0 * d * d * l * cp;
    mcp[k] = flow * cp;
  }
  // dT/dt = (b - A T) / C.
  std::vector<double> a(n * n, 0.0), b(n, 0.0);
  const auto at = [&](std::size_t i, std::size_t j) -> double& { return a[i * n + j]; };
  at(0, 0) += kHeaterG, at(0, 2) -= kHeaterG, at(2, 2) += kHeaterG, at(2, 0) -= kHeaterG;
  b[0] = kLoad;
  for (std::size_t k = 1; k < n; ++k) {
    const std::size_t up = k == 1 ? n - 1 : k - 1;  // the tank takes the last radiator node's flow
    at(k, k) += mcp[up];
    at(k, up) -= mcp[up];
    if (k >= 3) {
      at(k, k) += kSinkG;
      b[k] += kSinkG * kSink;
    }
  }
  std::vector<double> q;
  for (int s = 0; s < steps; ++s) {
    std::vector<double> lhs(n * n), rhs(n);
    for (std::size_t i = 0; i < n; ++i) {
      rhs[i] = b[i] + c[i] / step * t[i];
      for (std::size_t j = 0; j < n; ++j) {
        lhs[i * n + j] = 0.5 * a[i * n + j] + (i == j ? c[i] / step : 0.0);
        rhs[i] -= 0.5 * a[i * n + j] * t[j];
      }
    }
    if (!solve_dense(lhs, rhs)) return {};
    t = rhs;
    double heat = 0.0;
    for (std::size_t k = 3; k < n; ++k) heat += kSinkG * (t[k] - kSink);
    q.push_back(heat);
  }
  return q;
}

TEST(SwingFromStepToStep, IsTheTrapezoidalRulesOwnAboutTheLoad) {
  TempDir dir;
  load_ring(dir, 50.0, 2000.0);
  const RunEnd r = run_to_end(&FLTNTS);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<double>& q = sink_heat();
  ASSERT_EQ(q.size(), 40U);
  const std::vector<double> reference = trapezoidal_sink_heat(50.0, 40, gar_massflowlinkflowrates(1));
  ASSERT_EQ(reference.size(), 40U);
  // The swing, the part of each step's heat that turns sign from step to
  // step, as each integration gives it, and the mean about which it swings.
  const auto swing = [](const std::vector<double>& v, std::size_t k) { return v[k] - 0.5 * (v[k - 1] + v[k + 1]); };
  for (std::size_t k = 30; k + 1 < q.size(); ++k) {
    EXPECT_GT(std::abs(swing(q, k)), 5e-3) << "step " << k + 1;
    EXPECT_LT(swing(q, k) * swing(q, k - 1), 0.0) << "step " << k + 1;
    EXPECT_NEAR(swing(q, k), swing(reference, k), 0.03 * std::abs(swing(reference, k))) << "step " << k + 1;
    EXPECT_NEAR(0.5 * (q[k] + q[k + 1]), kLoad, 2e-3) << "step " << k + 1;
  }
}

}  // namespace swing_test
}  // namespace kalvir::test
