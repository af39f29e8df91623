// SOLCYC over SLCRNC: a periodic boundary against the analytic periodic
// solution and the theoretical number of cycles, the limits on cycles, the
// node group, the routine names, and the rate routines against hand sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/thermal/crank_nicolson.h"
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
  EXPECT_EQ(msgs[0].text, "SOLCYC: Failed to converge within MAXCYC iterations");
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
  // Every routine of the table is built.
  EXPECT_EQ(kalvir::thermal::cyclic_routines().size(), 10U);
  for (const auto& r : kalvir::thermal::cyclic_routines()) EXPECT_NE(r.run, nullptr) << r.name;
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

}  // namespace cyclic_test
}  // namespace kalvir::test
