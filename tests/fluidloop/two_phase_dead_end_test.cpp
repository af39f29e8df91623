// FGENFI on a pumped water ring with the dead ends users draw: a gauge line
// (a node on one link off the ring) and a branch closed by a valve (its last
// link of fitting factor 0), started at rest and at 0.05 kg/s on every link,
// under QTRSOL "YES" and "NO", with MINDP and MINFLO at their neutral 0. A
// dead end carries only what the fluid's compressibility draws as the
// pressures move, a trickle whose pressure drop is far below the pressures'
// rounding. Each run goes at the step it is given, as the ring without the
// dead end does, and settles on the flow, pressures and temperatures solved
// here from the link law and the nodes' steady energy balances (bisection
// in this file, not the code under test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/fluidloop/two_phase.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/boiling_rings.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/test_support.h"

namespace kalvir::test {
namespace two_phase_dead_end_test {

constexpr double kPressure = 2.0e5;           // Pa, held by the tank (node 10)
constexpr double kShutOff = 8000.0, kCurve = 1.0e6;  // the pump on link 1: dp = kShutOff - kCurve m|m|
constexpr double kLoad = 150.0, kPlateG = 40.0;      // W into the plate, W/K plate to node 30
constexpr double kSinkG = 15.0, kSinkT = 20.0;       // W/K of nodes 50 and 60 to the sink at 20 C
constexpr double kDiameter = 0.01, kRoughness = 1.0e-5, kFitting = 1.0;
constexpr double kStep = 1.0, kEnd = 300.0;

// The ring's fluid nodes in flow order with their lengths: the tank, the
// pump's outlet, the heated pipe, the pipe the dead end leaves, the two
// radiator pipes.
struct Pipe {
  int number;
  double length;
};
const std::vector<Pipe> kRing = {{10, 0.2}, {20, 0.5}, {30, 0.5}, {40, 0.5}, {50, 0.5}, {60, 0.5}};

enum class DeadEnd { kNone, kStub, kClosedBranch };

// The fluid nodes off the ring (each 0.5 m long) and the ring node each
// hangs on, whose pressure it takes at rest.
std::map<int, int> dead_nodes(DeadEnd d) {
  if (d == DeadEnd::kStub) return {{70, 40}};
  if (d == DeadEnd::kClosedBranch) return {{81, 20}, {82, 20}};
  return {};
}

std::string description(DeadEnd d, double flow) {
  char line[200];
  std::string text = "model DEADEND dystor=20000\nnode 1 T=20 C=100\nnode 9 T=20 status=B\n";
  const auto fluid_node = [&](int number, double length, const char* status) {
    std::snprintf(line, sizeof line, "fluidnode %d fluid=WATER P=%g T=20 FD=%g FL=%g FF=%g%s\n", number, kPressure,
                  kDiameter, length, kRoughness, status);
    text += line;
  };
  for (const Pipe& p : kRing) fluid_node(p.number, p.length, p.number == 10 ? " status=J" : "");
  for (const auto& [number, on] : dead_nodes(d)) fluid_node(number, 0.5, "");
  text += "GL 1 30 " + std::to_string(kPlateG) + "\nGL 9 50 " + std::to_string(kSinkG) + "\nGL 9 60 " +
          std::to_string(kSinkG) + "\n";
  const auto link = [&](int a, int b, double k) {
    std::snprintf(line, sizeof line, "link %d %d %g GP=%g\n", a, b, flow, k);
    text += line;
  };
  for (std::size_t i = 0; i < kRing.size(); ++i) link(kRing[i].number, kRing[(i + 1) % kRing.size()].number, kFitting);
  if (d == DeadEnd::kStub) link(40, 70, kFitting);
  if (d == DeadEnd::kClosedBranch) {
    link(20, 81, kFitting);
    link(81, 82, kFitting);
    link(82, 40, 0.0);  // the valve
  }
  return text;
}

// ---- The reference, from the laws alone ----

double area() { return 0.25 * 3.1415927 * kDiameter * kDiameter; }
double rho(double t) { return XRHO(kPressure, t, 0.0, fluids::kWater, 0); }
double mu(double t) { return XVISC(kPressure, t, 0.0, fluids::kWater, 0); }
double pump(double m) { return kShutOff - kCurve * m * std::abs(m); }

// The drop of ring link I (from node I to the next) carrying M > 0 at the
// temperatures T of the ring's nodes: the wall friction of each end's node
// f L / (rho D A^2) and the fitting 1 / (2 K rho A^2) at the upstream end,
// times M^2 (equal areas: no change of momentum flux or kinetic pressure).
double drop(std::size_t i, double m, const std::vector<double>& t) {
  const double a = area();
  double per_flow2 = 1.0 / (2.0 * kFitting * rho(t[i]) * a * a);
  for (const std::size_t n : {i, (i + 1) % kRing.size()}) {
    const double f = fanning_friction(m / a * kDiameter / mu(t[n]), kRoughness, kDiameter);
    per_flow2 += f * kRing[n].length / (rho(t[n]) * kDiameter * a * a);
  }
  return per_flow2 * m * m;
}

struct Reference {
  double flow = 0.0;
  std::vector<double> t, p;  // by ring node
};

// The ring's steady state: the flow at which the pump's rise is the ring's
// drops; the pressures down the ring from the tank's; the enthalpies of the
// upwind node balances (node 30 takes the plate's load, nodes 50 and 60 give
// kSinkG (T - kSinkT) to the sink, the others nothing), each temperature
// that of its node's enthalpy at its pressure; repeated with the densities
// and viscosities of the new temperatures.
Reference reference() {
  const std::size_t n = kRing.size();
  Reference r;
  r.t.assign(n, kSinkT);
  r.p.assign(n, kPressure);
  const auto temp = [](double p, double h) { return XTEMP(p, h, 0.0, fluids::kWater, 0); };
  const double h_lo = XENTH(kPressure, 1.0, 0.0, fluids::kWater, 0);
  const double h_hi = XENTH(kPressure, 99.0, 0.0, fluids::kWater, 0);
  for (int k = 0; k < 20; ++k) {
    r.flow = falling_root(
        [&](double m) {
          double rise = pump(m);
          for (std::size_t i = 0; i < n; ++i) rise -= drop(i, m, r.t);
          return rise;
        },
        1.0e-6, 1.0);
    r.p[0] = kPressure;
    r.p[1] = kPressure + pump(r.flow) - drop(0, r.flow, r.t);
    for (std::size_t i = 2; i < n; ++i) r.p[i] = r.p[i - 1] - drop(i - 1, r.flow, r.t);
    // The enthalpy each node ends with for the tank's H10 round the ring.
    std::vector<double> h(n);
    const auto round = [&](double h10) {
      h[0] = h10;
      for (std::size_t i = 1; i < n; ++i) {
        const double in = h[i - 1];
        if (kRing[i].number == 30) {
          h[i] = in + kLoad / r.flow;
        } else if (kRing[i].number == 50 || kRing[i].number == 60) {
          h[i] = falling_root([&](double hi) { return r.flow * (in - hi) - kSinkG * (temp(r.p[i], hi) - kSinkT); },
                              h_lo, h_hi);
        } else {
          h[i] = in;
        }
      }
      return h[n - 1];
    };
    round(falling_root([&](double h10) { return round(h10) - h10; }, h_lo, h_hi));
    double change = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = temp(r.p[i], h[i]);
      change = std::max(change, std::abs(t - r.t[i]));
      r.t[i] = t;
    }
    if (change < 1e-9) break;
  }
  return r;
}

// ---- The runs ----

struct Case {
  const char* what;
  DeadEnd dead_end;
  double start_flow;  // kg/s on every link
  const char* qtrsol;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class DeadEnds : public ::testing::TestWithParam<Case> {};

TEST_P(DeadEnds, RunAtTheRingsStepAndSettleOnItsLaws) {
  const Case& c = GetParam();
  TempDir dir;
  load_description(description(c.dead_end, c.start_flow), dir);
  FINITS(" ", 1);
  guide_run_constants();
  GLOR.MINDP = 0.0;
  GLOR.MINFLO = 0.0;
  GLOR.GRAVZ = 0.0;
  GLOR.DTIMEI = GLOR.DTMAX = kStep;
  // Well below the step, and two halvings from it, so that a run whose
  // steps do not converge reaches it soon and ends with its warning.
  GLOR.DTMIN = 0.25 * kStep;
  GLOR.TIMEND = GLOR.OUTINT = kEnd;
  assign_padded(GLOC.QTRSOL.span(), c.qtrsol);
  assign_padded(GLOC.SOLVER.span(), "");
  static int iterations = 0;
  iterations = 0;
  block_log().on_v1 = [] {
    if (GLOC.SOLTYP == "FLUID") ++iterations;
    gar_thermalnodeheatsourcesinternal(1) = kLoad;
    set_pump_curve(1, kShutOff, kCurve);
  };
  const RunEnd run = run_to_end([] { FGENFI(); });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const Message& m : run.msgs) ADD_FAILURE() << m.routine << ": " << m.text;

  // Every step at the step given, none halved, as the ring alone runs.
  EXPECT_EQ(block_log().v2_timen.size(), static_cast<std::size_t>(kEnd / kStep));

  static const Reference ref = reference();
  const std::size_t ring = kRing.size();
  for (std::size_t i = 0; i < ring; ++i) {
    const std::int32_t n = fluid_index(kRing[i].number), l = static_cast<std::int32_t>(i + 1);
    EXPECT_NEAR(gar_massflowlinkflowrates(l), ref.flow, 1e-5 * ref.flow) << "link " << l;
    EXPECT_NEAR(gar_fluidnodepressures(n), ref.p[i], 0.5) << kRing[i].number;
    EXPECT_NEAR(gar_fluidnodetemps(n), ref.t[i], 0.005) << kRing[i].number;
  }
  EXPECT_NEAR(gar_thermalnodetemps(1), ref.t[2] + kLoad / kPlateG, 0.005);
  EXPECT_NEAR(heat_to_sink(), kLoad, 1e-3 * kLoad);
  // The dead end keeps its water at rest, at the pressure of the ring node
  // it hangs on.
  for (std::int32_t l = static_cast<std::int32_t>(ring) + 1; l <= FLAGS(flagw::NM); ++l)
    EXPECT_LT(std::abs(gar_massflowlinkflowrates(l)), 1e-9 * ref.flow) << "link " << l;
  for (const auto& [number, on] : dead_nodes(c.dead_end)) {
    const std::int32_t n = fluid_index(number);
    EXPECT_NEAR(gar_fluidnodetemps(n), kSinkT, 0.01) << number;
    EXPECT_NEAR(gar_fluidnodepressures(n), gar_fluidnodepressures(fluid_index(on)), 0.5) << number;
  }
  RecordProperty("coupled_iterations_per_step",
                 std::to_string(iterations / static_cast<double>(block_log().v2_timen.size())));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DeadEnds,
    ::testing::Values(Case{"RingFromRestYes", DeadEnd::kNone, 0.0, "YES"},
                      Case{"RingFromRestNo", DeadEnd::kNone, 0.0, "NO"},
                      Case{"RingFrom005Yes", DeadEnd::kNone, 0.05, "YES"},
                      Case{"RingFrom005No", DeadEnd::kNone, 0.05, "NO"},
                      Case{"StubFromRestYes", DeadEnd::kStub, 0.0, "YES"},
                      Case{"StubFromRestNo", DeadEnd::kStub, 0.0, "NO"},
                      Case{"StubFrom005Yes", DeadEnd::kStub, 0.05, "YES"},
                      Case{"StubFrom005No", DeadEnd::kStub, 0.05, "NO"},
                      Case{"ClosedBranchFromRestYes", DeadEnd::kClosedBranch, 0.0, "YES"},
                      Case{"ClosedBranchFromRestNo", DeadEnd::kClosedBranch, 0.0, "NO"},
                      Case{"ClosedBranchFrom005Yes", DeadEnd::kClosedBranch, 0.05, "YES"},
                      Case{"ClosedBranchFrom005No", DeadEnd::kClosedBranch, 0.05, "NO"}),
    CaseName{});

}  // namespace two_phase_dead_end_test
}  // namespace kalvir::test
