// FLTMTS on a branching water loop: four plates on four parallel branches
// (700 W), a radiator to a 20 deg C sink, a pump with its head curve; the
// loop's slowest time constant is some 140 s (6,400 J/K over 45 W/K).
//
// The thermal window steps the plates against the fluid temperatures of its
// start. A plate joined to its water by 200 W/K with 1200 J/K answers in
// C / sum of G = 6 s: windows far longer than that leave the heat between
// plates and water lagging, and the run ends kelvins from the loop's steady
// state although 40000 s is some 280 time constants. Such a run lists its
// windows on standard error with their number and the 6 s; windows within
// it end at the steady state with nothing said. The steady state is solved
// here from the nodes' energy balances at the flows the run ends with (the
// flows themselves are the hydraulics' and are checked by
// parallel_branches_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/message_frames.h"

namespace kalvir::test {
namespace mixed_windows_test {

// The pump on link 1: dp = kShutOff - kCurve m|m| (Pa).
constexpr double kShutOff = 8000.0, kCurve = 1.0e6;
constexpr double kLoads[] = {100.0, 150.0, 200.0, 250.0};  // W, plates 1 to 4 on branches 41 to 44
constexpr double kPlateC = 1200.0, kPlateG = 200.0, kSinkT = 20.0;

// Tank (the pressure reference), pump outlet, supply header, the branches
// 41 to 44 (narrower, fitting factors falling), return header, three
// radiator nodes at 15 W/K each to the sink (thermal node 9); plates 1 to 4.
std::string description() {
  std::string t = "model BRANCH4 dystor=20000\n";
  for (int i = 1; i <= 4; ++i) t += "node " + std::to_string(i) + " T=20 C=" + std::to_string(kPlateC) + "\n";
  // A foil on the sink answers in 0.1 s but is joined to no fluid node: it
  // sets no limit on the windows.
  t += "node 5 T=20 C=1\nnode 9 T=20 status=B\n"
       "fluidnode 10 fluid=WATER status=J P=2e5 T=20 FD=0.01 FL=0.2 FF=0\n"
       "fluidnode 20 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.5 FF=0\n"
       "fluidnode 30 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.2 FF=0\n";
  for (int i = 1; i <= 4; ++i)
    t += "fluidnode " + std::to_string(40 + i) + " fluid=WATER P=2e5 T=20 FD=0.008 FL=0.3 FF=0\n";
  t += "fluidnode 60 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.2 FF=0\n";
  for (int i = 1; i <= 3; ++i)
    t += "fluidnode " + std::to_string(70 + i) + " fluid=WATER P=2e5 T=20 FD=0.01 FL=1 FF=0\n";
  for (int i = 1; i <= 4; ++i)
    t += "GL " + std::to_string(i) + " " + std::to_string(40 + i) + " " + std::to_string(kPlateG) + "\n";
  t += "GL 5 9 10\n";
  for (int i = 1; i <= 3; ++i) t += "GL 9 " + std::to_string(70 + i) + " 15\n";
  t += "link 10 20 0.08 GP=1\nlink 20 30 0.08 GP=1\n";
  const double fitting[] = {1.0, 0.8, 0.6, 0.5};
  for (int i = 1; i <= 4; ++i) {
    char l[120];
    std::snprintf(l, sizeof l, "link 30 %d 0.02 GP=%g\nlink %d 60 0.02 GP=%g\n", 40 + i, fitting[i - 1], 40 + i,
                  fitting[i - 1]);
    t += l;
  }
  t += "link 60 71 0.08 GP=1\nlink 71 72 0.08 GP=1\nlink 72 73 0.08 GP=1\nlink 73 10 0.08 GP=1\n";
  return t;
}

// The steady temperatures of the fluid nodes at the links' present flows:
// each node takes what its inflowing links bring at |m| times the mean cp of
// their ends, the whole load of a plate joined to it (a plate at steady state
// gives its water all it gets) and what its conductors to the sink take;
// Gauss-Seidel sweeps to convergence.
std::vector<double> steady_fluid_temperatures() {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  std::vector<double> t(static_cast<std::size_t>(nf), kSinkT);
  const auto cp = [](double temp) { return XCP(2.0e5, temp, 0.0, fluids::kWater, 0); };
  for (int sweep = 0; sweep < 10000; ++sweep) {
    double change = 0.0;
    for (std::int32_t n = 1; n <= nf; ++n) {
      double& tn = t[static_cast<std::size_t>(n - 1)];
      double g = 0.0, q = 0.0;
      for (std::int32_t l = 1; l <= nm; ++l) {
        const double m = gar_massflowlinkflowrates(l);
        const std::int32_t up = m >= 0.0 ? fluidloop::link_first(l) : fluidloop::link_second(l);
        const std::int32_t down = m >= 0.0 ? fluidloop::link_second(l) : fluidloop::link_first(l);
        if (down != n) continue;
        const double tu = t[static_cast<std::size_t>(up - 1)];
        const double gl = std::abs(m) * 0.5 * (cp(tu) + cp(tn));
        g += gl;
        q += gl * tu;
      }
      fluidloop::walk_fluid_list(n, [&](std::int32_t kind, std::int32_t c, std::int32_t j) {
        if (kind != 2) return true;
        if (gar_thermalnodestatuses(j)[0] == 'B') {
          g += gar_linearconds(c);
          q += gar_linearconds(c) * gar_thermalnodetemps(j);
        } else {
          q += kLoads[j - 1];
        }
        return true;
      });
      change = std::max(change, std::abs(q / g - tn));
      tn = q / g;
    }
    if (change < 1e-12) break;
  }
  return t;
}

struct Case {
  const char* what;
  double window;  // DTIMEI = DTMAX, s
  int fsteps;
  double end;     // s
  int listed;     // windows listed on standard error (0: nothing said)
  // The guide's row: the worst node off the steady state (K) and the heat
  // to the sink (W), each as the guide rounds it, with half its last digit.
  double worst, worst_digit, sink, sink_digit;
  // Test names and failure output show the case's name, not its bytes.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class MixedWindows : public ::testing::TestWithParam<Case> {};

TEST_P(MixedWindows, EndAtTheSteadyStateOrListTheWindowsTooLongForTheCoupling) {
  const Case& c = GetParam();
  TempDir dir;
  load_description(description(), dir);
  FINITS(" ", 1);
  guide_run_constants();
  GLOR.DTIMEI = GLOR.DTMAX = c.window;
  GLOI.FSTEPS = c.fsteps;
  GLOR.TIMEND = GLOR.OUTINT = c.end;
  block_log().on_v1 = [] {
    for (int i = 1; i <= 4; ++i) gar_thermalnodeheatsourcesinternal(i) = kLoads[i - 1];
    set_pump_curve(1, kShutOff, kCurve);
  };
  const RunEnd run = run_to_end(FLTMTS);
  EXPECT_EQ(run.status, 0);

  // Plate i sits its load over 200 W/K above the water of branch 40 + i.
  const std::vector<double> fluid = steady_fluid_temperatures();
  double worst = 0.0;
  for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n)
    worst = std::max(worst, std::abs(gar_fluidnodetemps(n) - fluid[static_cast<std::size_t>(n - 1)]));
  for (int i = 1; i <= 4; ++i) {
    const double plate = fluid[static_cast<std::size_t>(3 + i - 1)] + kLoads[i - 1] / kPlateG;
    worst = std::max(worst, std::abs(gar_thermalnodetemps(i) - plate));
  }
  RecordProperty("worst_kelvin", std::to_string(worst));
  RecordProperty("heat_to_sink_watt", std::to_string(heat_to_sink()));
  EXPECT_NEAR(worst, c.worst, 0.5 * c.worst_digit);
  EXPECT_NEAR(heat_to_sink(), c.sink, 0.5 * c.sink_digit);

  if (c.listed == 0) {
    EXPECT_EQ(run.err, "");
    for (const Message& m : run.msgs) ADD_FAILURE() << m.routine << ": " << m.text;
    EXPECT_LT(worst, 0.2);
    EXPECT_NEAR(heat_to_sink(), 700.0, 0.7);
    return;
  }
  // Kelvins off, and said so.
  EXPECT_GT(worst, 0.2);
  const std::string window = std::to_string(static_cast<int>(c.window));
  EXPECT_EQ(run.err, "kalvir: run succeeded with these warnings:\n  FLTMTS, " + std::to_string(c.listed) +
                     " times:\n    Thermal windows longer than the fluid coupling allows\n    Windows of up to " +
                     window +
                     " s (DTIMEI, within DTMIN and DTMAX) stepped the thermal nodes against the fluid temperatures "
                     "of their start; Node 1 in main model, joined to a fluid node, answers in C / sum of G = 6 s, "
                     "and over a longer window the heat between the thermal and the fluid nodes lags and the "
                     "transient strays\n    Give DTIMEI at most 6 s: see FLTMTS in docs/fluid_loops.md\n");
  // The print says it once, at the end of the solution.
  ASSERT_EQ(run.msgs.size(), 1u);
  EXPECT_EQ(run.msgs[0].routine, "FLSITM");
  EXPECT_EQ(run.msgs[0].code, 9);
  EXPECT_EQ(run.msgs[0].text.rfind("FLTMTS: " + std::to_string(c.listed) + " of " + std::to_string(c.listed) +
                                   " thermal windows longer than the fluid coupling allows",
                               0),
            0u);
}

INSTANTIATE_TEST_SUITE_P(Windows, MixedWindows,
                         ::testing::Values(Case{"TenThousandSeconds", 10000.0, 1000, 40000.0, 4, 12.5, 0.1, 232, 1},
                                           Case{"ThousandSeconds", 1000.0, 100, 40000.0, 40, 0.34, 0.01, 687, 1},
                                           Case{"SixSeconds", 6.0, 6, 2000.0, 0, 0.002, 0.001, 699.9, 0.1}),
                         CaseName{});

// The plates' transient from 20 degrees under windows within the coupling
// limit (sub-steps of 0.5 s) against FLTNTS at steps of 0.5 s: the lag
// still grows with the window.
struct Transient {
  double time;
  double plates[4];
};

std::vector<Transient>& transient() {
  static std::vector<Transient> t;
  return t;
}

// The loop run from 20 degrees to 600 s by ROUTINE with windows (or steps)
// of WINDOW and FSTEPS sub-steps, the plates kept after every step.
std::vector<Transient> plate_transient(void (*routine)(), double window, int fsteps) {
  TempDir dir;
  load_description(description(), dir);
  FINITS(" ", 1);
  guide_run_constants();
  GLOR.DTIMEI = GLOR.DTMAX = window;
  GLOI.FSTEPS = fsteps;
  GLOR.TIMEND = GLOR.OUTINT = 600.0;
  block_log().on_v1 = [] {
    for (int i = 1; i <= 4; ++i) gar_thermalnodeheatsourcesinternal(i) = kLoads[i - 1];
    set_pump_curve(1, kShutOff, kCurve);
  };
  ModelBlocks b = registered_model_blocks();
  b.variables2 = [] {
    Transient t{GLOR.TIMEN, {}};
    for (int i = 1; i <= 4; ++i) t.plates[i - 1] = gar_thermalnodetemps(i);
    transient().push_back(t);
  };
  register_model_blocks(b);
  transient().clear();
  const RunEnd run = run_to_end(routine);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  return transient();
}

TEST(MixedWindowsTransient, StraysFromTheImplicitTransientAsTheWindowsGrow) {
  const std::vector<Transient> reference = plate_transient(&FLTNTS, 0.5, 1);
  ASSERT_EQ(reference.size(), 1200u);
  double rise = 0.0;
  for (int i = 0; i < 4; ++i) rise = std::max(rise, reference.back().plates[i] - 20.0);
  RecordProperty("plate_rise_kelvin", std::to_string(rise));
  struct Row {
    double window;
    int fsteps;
    double strays;  // K, as the guide gives it
  };
  for (const Row& r : {Row{6.0, 12, 2.2}, Row{3.0, 6, 1.2}}) {
    SCOPED_TRACE(r.window);
    const std::vector<Transient> mixed = plate_transient(&FLTMTS, r.window, r.fsteps);
    ASSERT_EQ(mixed.size(), reference.size());
    double worst = 0.0;
    for (std::size_t k = 0; k < mixed.size(); ++k) {
      ASSERT_NEAR(mixed[k].time, reference[k].time, 1e-9);
      for (int i = 0; i < 4; ++i) worst = std::max(worst, std::abs(mixed[k].plates[i] - reference[k].plates[i]));
    }
    RecordProperty("strays_kelvin_" + std::to_string(static_cast<int>(r.window)) + "s", std::to_string(worst));
    EXPECT_NEAR(worst, r.strays, 0.05);
  }
}

}  // namespace mixed_windows_test
}  // namespace kalvir::test
