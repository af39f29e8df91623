// SOLCYC over SLCRNC: a periodic boundary against the analytic periodic
// solution and the theoretical number of cycles, the limits on cycles, the
// node group, the routine names, and the rate routines against hand sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <iostream>
#include <limits>
#include <numbers>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "runtime/control/run_end.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/thermal/crank_nicolson.h"
#include "runtime/platform/format.h"
#include "runtime/platform/process.h"
#include "runtime/thermal/cyclic.h"
#include "tests/support/test_support.h"
#include "tests/thermal/thermal_test_support.h"

namespace kalvir::test {
namespace cyclic_test {

int count_reports(const std::string& printed_text) {
  int n = 0;
  for (std::size_t at = 0; (at = printed_text.find("SOLCYC cycle number: ", at)) != std::string::npos; ++at) ++n;
  return n;
}

TEST(Cyclic, PeriodicBoundaryConvergesToThePeriodicSolution) {
  build_periodic();
  const double tolt = 1.0e-3;
  // End-of-cycle temperatures T_c = Tp + (T_0 - Tp) rho^c: the change from
  // one cycle to the next first falls to TOLT at this cycle.
  const double rho = std::exp(-kPeriod / kTau);
  int theory = 1;
  while (std::abs(0.0 - periodic(0.0)) * std::pow(rho, theory - 1) * (1.0 - rho) > tolt) ++theory;

  // The outputs block sees OUTIME as the cycles set it.
  static std::vector<std::string> outime;
  outime.clear();
  ModelBlocks b = registered_model_blocks();
  b.outputs = [] { outime.emplace_back(GLOC.OUTIME.view()); };
  register_model_blocks(b);
  std::string out;
  {
    Unit6Capture capture;
    SOLCYC("SLCRNC", tolt, 1.0e10, kPeriod, 200, " ", "NONE");
    out = capture.finish();
  }
  ASSERT_FALSE(outime.empty());
  for (const std::string& o : outime) EXPECT_EQ(o, "NONE              ");
  const int cycles = count_reports(out);
  EXPECT_LE(std::abs(cycles - theory), 1) << "cycles " << cycles << ", theory " << theory;
  EXPECT_NEAR(gar_thermalnodetemps(1), periodic(kPeriod), 2.0e-3);
  EXPECT_EQ(GLOR.TIMEO, 0.0);
  EXPECT_EQ(GLOR.TIMEND, 0.0);
  EXPECT_EQ(GLOC.SOLVER, "");
  EXPECT_EQ(GLOC.OUTIME, "ALL");
  EXPECT_EQ(FLAGS(29), 1);
  EXPECT_NE(out.find("Max delta dT/dt = Not calculated"), std::string::npos);

  // A transient called next runs from the start time with the cyclic state
  // and ends one period later in the same state.
  const double t_start = gar_thermalnodetemps(1);
  GLOR.TIMEND = kPeriod;
  outime.clear();
  SLCRNC();
  EXPECT_NEAR(gar_thermalnodetemps(1), t_start, 2.0 * tolt);
  ASSERT_FALSE(outime.empty());
  EXPECT_EQ(outime.back(), padded("ALL", 18));
}

TEST(Cyclic, RatesTakePartWhenTolrIsSet) {
  build_periodic();
  std::string out;
  {
    Unit6Capture capture;
    SOLCYC("SLCRNC  ", 1.0e-3, 1.0e-5, kPeriod, 200, " ", "NONE");
    out = capture.finish();
  }
  EXPECT_EQ(out.find("Not calculated"), std::string::npos);
  double rate = 0.0;
  LPDTTM(1, rate);
  // At the end of a period the periodic rate is d/dt of the periodic solution.
  const double wt = kOmega * kTau;
  EXPECT_NEAR(rate, kAmplitude * kOmega / (1.0 + wt * wt), 1.0e-3);
}

TEST(Cyclic, MaxcycEndsTheAnalysisWithAMessage) {
  build_periodic();
  const std::vector<Message> msgs =
      capture_messages([] { SOLCYC("SLCRNC", 1.0e-6, 1.0e10, kPeriod, 1, " ", "NONE"); });
  ASSERT_EQ(msgs.size(), 1U);
  // From 0 the node ends the first period at its periodic value there.
  EXPECT_EQ(msgs[0].text, printed("SOLCYC: Failed to converge within MAXCYC iterations@The analysis ends with the "
                                  "last cycle's state@Last change " +
                                  platform::edit_e(std::abs(periodic(kPeriod) * (1.0 - std::exp(-kPeriod / kTau))),
                                                   10, 4, 0, 1) +
                                  " at Node 1 in main model, TOLT = 1.0000E-06@One cycle shows no trend: raise "
                                  "MAXCYC"));
  EXPECT_EQ(msgs[0].code, 4);
  EXPECT_EQ(msgs[0].severity, "FAILURE");
  EXPECT_EQ(GLOR.TIMEO, 0.0);
}

TEST(Cyclic, GroupWithoutNodesIsReportedAndNothingRuns) {
  build_periodic();
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { SOLCYC("SLCRNC", 1.0e-3, 1.0e10, kPeriod, 10, "NO SUCH LABEL", "NONE"); }, msgs), 0);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].code, 5);
  EXPECT_EQ(msgs[0].routine, "SOLCYC");
  EXPECT_EQ(msgs[0].text.rfind("SOLCYC: Node group selects no node", 0), 0U);
  EXPECT_TRUE(block_log().v1_timem.empty());
  EXPECT_EQ(gar_thermalnodetemps(1), 0.0);
  EXPECT_EQ(FLAGS(29), 1);
}

TEST(Cyclic, NextFreeWordOutsideTheCoreEndsTheRunBeforeAnythingIsStored) {
  for (std::int32_t next_free : {0, -5}) {
    build_periodic();
    FLAGS(29) = next_free;
    std::vector<Message> msgs;
    EXPECT_EQ(run_capturing([] { SOLCYC("SLCRNC", 1.0e-3, 1.0e10, kPeriod, 10, " ", "NONE"); }, msgs), 1)
        << next_free;
    EXPECT_TRUE(block_log().v1_timem.empty()) << next_free;
    EXPECT_EQ(FLAGS(29), next_free);
  }
}

TEST(Cyclic, RoutineNamesOutsideTheTableEndTheRun) {
  for (const char* bad : {"SLCRN", "SLCRN C"}) {
    build_periodic();
    static std::string name;
    name = bad;
    std::vector<Message> msgs;
    EXPECT_EQ(run_capturing([] { SOLCYC(name, 1.0e-3, 1.0e10, kPeriod, 10, " ", "NONE"); }, msgs), 1) << bad;
    ASSERT_EQ(msgs.size(), 1U) << bad;
    EXPECT_EQ(msgs[0].code, 2) << bad;
    // The name as given, and the names that are taken.
    EXPECT_EQ(msgs[0].text, "SOLCYC: Solver name incorrect Only transient solver can be used for cycle analysis "
                            "with SOLCYCName given: '" + std::string(bad) +
                                "'; the first six characters name one of SLFRWD, SLFWBK, SLCRNC, SLGEAR, SLGRDJ, "
                                "SLMODE, FLTNTS, FLTMTS, FLTNTF, FGENFI")
        << bad;
    EXPECT_EQ(FLAGS(29), 1) << bad;
  }
  // Every routine of the table is built, and names what sets the level of
  // its own noise for the message of changes that no longer fall.
  EXPECT_EQ(kalvir::thermal::cyclic_routines().size(), 10U);
  for (const auto& r : kalvir::thermal::cyclic_routines()) {
    EXPECT_NE(r.run, nullptr) << r.name;
    EXPECT_FALSE(r.noise.empty()) << r.name;
  }
  // Only the first six characters name the routine.
  build_periodic();
  std::vector<Message> msgs;
  EXPECT_EQ(run_capturing([] { SOLCYC("SLCRNC-TRANSIENT", 1.0e-3, 1.0e10, kPeriod, 10, " ", "NONE"); }, msgs), 0);
}

TEST(Cyclic, HeatFlowsAndRateOfAThermalNode) {
  NetworkSpec spec;
  spec.nodes = {{100.0, 50.0, 'D', 7.0}, {20.0, 0.0, 'B', 0.0}, {300.0, 1.0, 'X', 0.0}, {0.0, 0.0, 'B', 0.0}};
  spec.fluid_temps = {60.0};
  spec.gl = {{1, 2, 2.0}, {1, 3, 5.0}, {1, 5, 0.5}};  // node 3 is left out, node 5 is the fluid node
  spec.gr = {{1, 4, 3.0}, {1, 2, 1.0, 'I'}};
  spec.gf = {{2, 1, 4.0}, {1, 2, 6.0}};  // positive at node 1 only for the first
  build_network(spec);
  double qf = 0.0, ql = 0.0, qrad = 0.0;
  SCNDHF(1, qf, ql, qrad);
  const double tabs = GLOR.TABS, sigma = GLOR.STEFAN;
  EXPECT_DOUBLE_EQ(ql, 2.0 * (20.0 - 100.0) + 0.5 * (60.0 - 100.0));
  EXPECT_DOUBLE_EQ(qf, 4.0 * (20.0 - 100.0));
  EXPECT_NEAR(qrad, sigma * 3.0 * (std::pow(tabs, 4) - std::pow(100.0 + tabs, 4)), 1.0e-9);
  double rate = 0.0;
  LPDTTM(1, rate);
  EXPECT_NEAR(rate, (7.0 + qf + ql + qrad) / 50.0, 1.0e-12);
  LPDTTM(2, rate);
  EXPECT_EQ(rate, 0.0);  // a boundary node has no rate
}

TEST(Cyclic, FluidNodeRateFromItsHeatFlowsAndCapacity) {
  NetworkSpec spec;
  spec.nodes = {{20.0, 1.0, 'D', 0.0}};
  spec.fluid_temps = {20.0, 20.0, 20.0};
  build_network(spec);
  const std::int32_t water = FTYPEI("WATER");
  for (int k = 1; k <= 3; ++k) {
    gar_fluidnodepressures(k) = 1.0e5;
    gar_fluidnodevapourqualities(k) = 0.0;
    gar_fluidnodevolumes(k) = 1.0e-3;
    gar_fluidnodeheatsources(k) = 2.0;
  }
  gar_fluidnodestatuses.set(2, "K");
  gar_fluidnodevolumes(3) = 0.0;
  const std::array<double, 5> flows{1.0, 2.0, 3.0, 4.0, 5.0};
  double rate = 0.0;
  LFDTTM(1, water, flows, rate);
  const double capacity = XRHO(1.0e5, 20.0, 0.0, water, 2) * XCP(1.0e5, 20.0, 0.0, water, 2) * 1.0e-3;
  EXPECT_GT(capacity, 0.0);
  EXPECT_DOUBLE_EQ(rate, 17.0 / capacity);
  LFDTTM(2, water, flows, rate);
  EXPECT_EQ(rate, 0.0);
  LFDTTM(3, water, flows, rate);
  EXPECT_EQ(rate, 1.0e20);
}

// Arguments no cycle can honour: each is refused, naming the argument and
// its value, and nothing runs (a tolerance that is not a number would pass
// every test of convergence after the first cycle).
struct BadArguments {
  const char* what;
  double tolt, tolr, period;
  std::int32_t maxcyc;
  std::string text;
};
void PrintTo(const BadArguments& c, std::ostream* os) { *os << c.what; }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const std::string kNotDone = "; the cyclic analysis is not done";

class CyclicArguments : public ::testing::TestWithParam<BadArguments> {};

TEST_P(CyclicArguments, AreRefusedNamingTheArgumentAndNoCycleRuns) {
  const BadArguments& c = GetParam();
  build_periodic();
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([&] { SOLCYC("SLCRNC", c.tolt, c.tolr, c.period, c.maxcyc, " ", "NONE"); }, msgs), 0);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].severity, "FAILURE");
  EXPECT_EQ(msgs[0].routine, "SOLCYC");
  EXPECT_EQ(msgs[0].code, 6);
  EXPECT_EQ(msgs[0].text, printed(c.text));
  EXPECT_TRUE(block_log().v1_timem.empty()) << "a cycle ran";
  EXPECT_EQ(GLOR.TIMEO, 0.0);
  EXPECT_EQ(GLOR.TIMEND, 0.0);
  EXPECT_EQ(GLOC.OUTIME, "ALL");
  EXPECT_EQ(FLAGS(29), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CyclicArguments,
    ::testing::Values(
        BadArguments{"period zero", 1.0e-3, 1.0e10, 0.0, 10, "SOLCYC: PERIOD is not a positive number@PERIOD = 0" + kNotDone},
        BadArguments{"period negative", 1.0e-3, 1.0e10, -20.0, 10,
                     "SOLCYC: PERIOD is not a positive number@PERIOD = -20" + kNotDone},
        BadArguments{"period not a number", 1.0e-3, 1.0e10, kNaN, 10,
                     "SOLCYC: PERIOD is not a positive number@PERIOD = NAN" + kNotDone},
        BadArguments{"period infinite", 1.0e-3, 1.0e10, kInf, 10,
                     "SOLCYC: PERIOD is not a positive number@PERIOD = INF" + kNotDone},
        BadArguments{"tolt not a number", kNaN, 1.0e10, kPeriod, 10,
                     "SOLCYC: TOLT is not a number of 0 or more@TOLT = NAN" + kNotDone},
        BadArguments{"tolt negative", -1.0e-3, 1.0e10, kPeriod, 10,
                     "SOLCYC: TOLT is not a number of 0 or more@TOLT = -0.001" + kNotDone},
        BadArguments{"tolr not a number", 1.0e-3, kNaN, kPeriod, 10,
                     "SOLCYC: TOLR is not a number of 0 or more@TOLR = NAN" + kNotDone},
        BadArguments{"tolr negative", 1.0e-3, -5.0, kPeriod, 10,
                     "SOLCYC: TOLR is not a number of 0 or more@TOLR = -5" + kNotDone},
        BadArguments{"maxcyc zero", 1.0e-3, 1.0e10, kPeriod, 0,
                     "SOLCYC: MAXCYC is below 1@MAXCYC = 0" + kNotDone},
        BadArguments{"maxcyc negative", 1.0e-3, 1.0e10, kPeriod, -3,
                     "SOLCYC: MAXCYC is below 1@MAXCYC = -3" + kNotDone}),
    CaseName{});

TEST(Cyclic, EveryArgumentThatCannotBeHonouredIsNamed) {
  build_periodic();
  std::vector<Message> msgs;
  run_capturing([] { SOLCYC("SLCRNC", kNaN, -1.0, -5.0, 0, " ", "NONE"); }, msgs);
  ASSERT_EQ(msgs.size(), 4U);
  for (const char* name : {"PERIOD", "TOLT", "TOLR", "MAXCYC"}) {
    const bool named = std::any_of(msgs.begin(), msgs.end(), [&](const Message& m) {
      return m.text.rfind("SOLCYC: " + std::string(name) + " is", 0) == 0;
    });
    EXPECT_TRUE(named) << name;
  }
  EXPECT_TRUE(block_log().v1_timem.empty());
}

struct MultipleCase {
  const char* what;
  double period, length;
  bool whole;
};
void PrintTo(const MultipleCase& c, std::ostream* os) { *os << c.what; }

class CyclicMultiple : public ::testing::TestWithParam<MultipleCase> {};

TEST_P(CyclicMultiple, OfTheDataPeriod) {
  const MultipleCase& c = GetParam();
  EXPECT_EQ(kalvir::thermal::whole_multiple(c.period, c.length), c.whole);
}

INSTANTIATE_TEST_SUITE_P(Cases, CyclicMultiple,
                         ::testing::Values(MultipleCase{"one orbit", 5400.0, 5400.0, true},
                                           MultipleCase{"two orbits", 10800.0, 5400.0, true},
                                           MultipleCase{"the sample's orbit", 5453.0577, 5453.0577, true},
                                           MultipleCase{"within a millionth", 5400.004, 5400.0, true},
                                           MultipleCase{"beyond a millionth", 5400.01, 5400.0, false},
                                           MultipleCase{"longer", 6000.0, 5400.0, false},
                                           MultipleCase{"shorter", 5000.0, 5400.0, false},
                                           MultipleCase{"half an orbit", 2700.0, 5400.0, false},
                                           MultipleCase{"one and a half", 8100.0, 5400.0, false},
                                           MultipleCase{"no data length", 5400.0, 0.0, false},
                                           MultipleCase{"not a number", kNaN, 5400.0, false}),
                         CaseName{});

// The data's period as the ACD file would give it, for the cycles below.
struct CaseDataPeriod {
  explicit CaseDataPeriod(double length) {
    data_length() = length;
    kalvir::thermal::set_cyclic_case_data({.periods = [](double, double) {
      return std::vector<kalvir::thermal::CyclicDataPeriod>{{data_length(), "periodic data in TEST.acd /Mission"}};
    }});
  }
  ~CaseDataPeriod() { kalvir::thermal::set_cyclic_case_data({}); }
  static double& data_length() {
    static double length = 0.0;
    return length;
  }
};

TEST(Cyclic, PeriodOfTwoOrbitsOfTheDataConvergesToTheSamePeriodicSolution) {
  build_periodic();
  const CaseDataPeriod data(kPeriod);
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { SOLCYC("SLCRNC", 1.0e-3, 1.0e10, 2.0 * kPeriod, 200, " ", "NONE"); }, msgs), 0);
  EXPECT_TRUE(msgs.empty());
  // The end of two periods lies at the same phase as the start.
  EXPECT_NEAR(gar_thermalnodetemps(1), periodic(0.0), 2.0e-3);
}

TEST(Cyclic, PeriodThatIsNoWholeMultipleOfTheDataIsRefusedNamingBoth) {
  build_periodic();
  const CaseDataPeriod data(kPeriod);
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { SOLCYC("SLCRNC", 1.0e-3, 1.0e10, 1.5 * kPeriod, 200, " ", "NONE"); }, msgs), 0);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].severity, "FAILURE");
  EXPECT_EQ(msgs[0].code, 7);
  EXPECT_EQ(msgs[0].text, printed("SOLCYC: PERIOD is not a whole multiple of the period of the case data@PERIOD = "
                                  "30, period of the periodic data in TEST.acd /Mission = 20" +
                                  kNotDone));
  EXPECT_TRUE(block_log().v1_timem.empty()) << "a cycle ran";
  EXPECT_EQ(gar_thermalnodetemps(1), 0.0);
}

// ---------------------------------------------------------------------------
// A light node that follows its surroundings and a heavy one behind it:
// node 1 (100 J/K) joined by 10 W/K to boundary node 3, whose temperature
// the variables 1 block sets to 20 + 10 sin(omega TIMEM) over a period of
// 20 s, and node 2 (360 J/K) joined to node 1 by 1 W/K, both starting at 0.
// The heavy node's time constant, some 400 s, is twenty periods: each cycle
// takes the state about 5% of its way to the periodic one, and when the
// change from one cycle to the next falls to TOLT the state is still some
// twenty times TOLT away.

namespace slow {
constexpr double kC1 = 100.0, kC2 = 360.0, kG1 = 10.0, kG2 = 1.0;
constexpr double kMean = 20.0, kSwing = 10.0, kOrbit = 20.0;
const double kW = 2.0 * std::numbers::pi / kOrbit;

void build() {
  NetworkSpec spec;
  spec.nodes = {{0.0, kC1, 'D', 0.0}, {0.0, kC2, 'D', 0.0}, {kMean, 0.0, 'B', 0.0}};
  spec.gl = {{1, 3, kG1}, {1, 2, kG2}};
  build_network(spec);
  register_logging_blocks();
  block_log().on_v1 = [] { gar_thermalnodetemps(3) = kMean + kSwing * std::sin(kW * GLOR.TIMEM); };
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = 0.0;
  GLOR.OUTINT = 5.0;
  GLOR.DTIMEI = 0.1;
  GLOR.RELXCA = 1.0e-12;
}

// dT/dt = A T + b u with u the boundary's temperature.
using M2 = std::array<std::array<double, 2>, 2>;
const M2 kA{{{-(kG1 + kG2) / kC1, kG2 / kC1}, {kG2 / kC2, -kG2 / kC2}}};
const std::array<double, 2> kB{kG1 / kC1, 0.0};

// The periodic solution at the start of a period (phase 0): both nodes at
// the mean, and the swing's phasor (i omega - A)^-1 b kSwing, whose
// imaginary part is the response to kSwing sin(omega t) at t = 0.
std::array<double, 2> periodic_start() {
  using C = std::complex<double>;
  const C i(0.0, 1.0);
  const C a = i * kW - kA[0][0], b = -kA[0][1], c = -kA[1][0], d = i * kW - kA[1][1];
  const C det = a * d - b * c;
  const C x1 = (d * kB[0] - b * kB[1]) / det * kSwing;
  const C x2 = (a * kB[1] - c * kB[0]) / det * kSwing;
  return {kMean + x1.imag(), kMean + x2.imag()};
}

// How much of its distance to the periodic state a cycle leaves: the slow
// mode's factor exp(lambda PERIOD), lambda the eigenvalue of A nearer zero.
double slow_factor() {
  const double tr = kA[0][0] + kA[1][1], det = kA[0][0] * kA[1][1] - kA[0][1] * kA[1][0];
  const double lambda = 0.5 * (tr + std::sqrt(tr * tr - 4.0 * det));
  return std::exp(lambda * kOrbit);
}

// The largest distance of the nodes from the periodic state.
double distance() {
  const auto p = periodic_start();
  return std::max(std::abs(gar_thermalnodetemps(1) - p[0]), std::abs(gar_thermalnodetemps(2) - p[1]));
}

// SOLCYC to TOLT, at most MAXCYC cycles, CALLS times one after the other,
// as a run: its messages, and what the run's end wrote on standard error.
struct Cycles {
  std::vector<Message> msgs;
  std::string err;
};
Cycles run(double tolt, std::int32_t maxcyc, int calls = 1) {
  static double tol = 0.0;
  static std::int32_t most = 0;
  static int times = 0;
  tol = tolt;
  most = maxcyc;
  times = calls;
  Cycles c;
  testing::internal::CaptureStderr();
  c.msgs = capture_messages([] {
    platform::run_program([] {
      for (int k = 0; k < times; ++k) SOLCYC("SLCRNC", tol, 1.0e10, kOrbit, most, " ", "NONE");
      SUCCES();
    });
  });
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

}  // namespace slow

TEST(Cyclic, ConvergedFarFromThePeriodicStateSaysHowFarOnce) {
  slow::build();
  constexpr double kTolt = 1.0e-2;
  const slow::Cycles c = slow::run(kTolt, 500);
  ASSERT_EQ(c.msgs.size(), 1U);
  const Message& m = c.msgs[0];
  EXPECT_EQ(m.severity, "WARNING");
  EXPECT_EQ(m.code, 8);
  EXPECT_EQ(m.text.rfind("SOLCYC: Converged, but the state may still be far from the periodic one", 0), 0U) << m.text;
  // Last change, ratio, estimated distance, TOLT, and how many times the
  // last change the cycles leave the state from the periodic one.
  const std::vector<double> f = message_figures(m.text);
  ASSERT_EQ(f.size(), 5U) << m.text;
  const double last = f[0], ratio = f[1], estimate = f[2], times = f[4];
  EXPECT_EQ(f[3], kTolt);
  EXPECT_LE(last, kTolt);
  EXPECT_NEAR(ratio, slow::slow_factor(), 0.01);
  const double measured = slow::distance();
  std::cout << "slow node: last change " << last << ", ratio " << ratio << " (slow mode " << slow::slow_factor()
            << "), estimate " << estimate << ", measured " << measured << " (" << measured / kTolt << " TOLT)\n";
  EXPECT_GT(measured, 10.0 * kTolt);
  EXPECT_NEAR(estimate, measured, 0.05 * measured);
  EXPECT_NEAR(times, ratio / (1.0 - ratio), 1.0e-3 * times);
  EXPECT_NEAR(measured / last, times, 0.05 * times);
  // Said once on standard error, and the run still succeeds.
  EXPECT_EQ(c.err.rfind("kalvir: run succeeded with these warnings:\n  SOLCYC, 1 time:\n    SOLCYC: Converged,", 0), 0U)
      << c.err;

  // What it says to do: SOLCYC called again goes on from that state until
  // it lies within TOLT of the periodic one, and says nothing more.
  slow::build();
  const slow::Cycles twice = slow::run(kTolt, 500, 2);
  ASSERT_EQ(twice.msgs.size(), 1U);
  EXPECT_EQ(twice.msgs[0].text, m.text);
  std::cout << "called again: " << slow::distance() << " from the periodic state\n";
  EXPECT_LT(slow::distance(), kTolt);
  EXPECT_NE(twice.err.find("  SOLCYC, 1 time:\n"), std::string::npos) << twice.err;
}

TEST(Cyclic, MaxcycFailureWhileTheChangeStillFallsSaysHowManyMoreCycles) {
  slow::build();
  constexpr double kTolt = 1.0e-3;
  constexpr std::int32_t kMaxcyc = 20;
  const slow::Cycles c = slow::run(kTolt, kMaxcyc);
  ASSERT_EQ(c.msgs.size(), 1U);
  const Message& m = c.msgs[0];
  EXPECT_EQ(m.severity, "FAILURE");
  EXPECT_EQ(m.code, 4);
  EXPECT_EQ(m.text.rfind("SOLCYC: Failed to converge within MAXCYC iterations", 0), 0U) << m.text;
  EXPECT_NE(m.text.find("TOLT = 1.0000E-03"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("raise MAXCYC"), std::string::npos) << m.text;
  // Last change, TOLT, ratio, the cycles still needed.
  static const std::regex kMore(R"(about ([0-9]+) more cycles)");
  std::smatch more;
  ASSERT_TRUE(std::regex_search(m.text, more, kMore)) << m.text;
  const std::vector<double> f = message_figures(m.text);
  ASSERT_GE(f.size(), 3U) << m.text;
  const double last = f[0], ratio = f[2];
  EXPECT_NEAR(ratio, slow::slow_factor(), 0.01);
  // The changes fall by the slow factor a cycle: from the last one, so many
  // more cycles bring them within TOLT.
  const double needed = std::log(kTolt / last) / std::log(slow::slow_factor());
  EXPECT_NEAR(std::stod(more[1]), needed, 2.0) << m.text;
  EXPECT_NE(c.err.find("  SOLCYC, 1 time:\n    SOLCYC: Failed to converge within MAXCYC iterations\n"),
            std::string::npos)
      << c.err;
}

}  // namespace cyclic_test
}  // namespace kalvir::test
