// Heaters in a cyclic analysis (SOLCYC over SLCRNC), each against a
// periodic solution found here without the code under test.
//
// A heater whose load follows a cyclic curve of its own period: a cycle
// that is a whole multiple of that period converges to the periodic state
// of the heated node (solved piece by piece along the curve), and one that
// is not is refused, naming the heater and both periods, before any cycle
// runs.
//
// An on/off thermostat that switches once on and once off an orbit, on a
// node that settles slowly: the switches fall on steps, so a cycle's end
// state jumps by one step's heating where a switch moves by a step, and the
// cycles can settle into no fixed state. The MAXCYC failure then says the
// change has stopped falling, with the last change and TOLT; the state is
// as near the exact periodic orbit (switch times solved in closed form) as
// one step's switching allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/casedata/heaters.h"
#include "runtime/control/control_constants.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/model_blocks.h"
#include "runtime/thermal/cyclic.h"
#include "tests/casedata/heater_fixture.h"
#include "tests/support/message_frames.h"
#include "tests/support/model_fixture.h"
#include "tests/support/network_fixture.h"
#include "tests/support/test_support.h"

namespace heater_cyclic_test {

using kalvir::test::capture_messages;
using kalvir::test::define;
using kalvir::test::HeaterDef;
using kalvir::test::Message;

std::int32_t& v1_calls() {
  static std::int32_t n = 0;
  return n;
}

void heater_blocks(void (*extra_v1)()) {
  static void (*extra)() = nullptr;
  extra = extra_v1;
  ModelBlocks b;
  b.variables1 = [] {
    ++v1_calls();
    GLOC.OPBLOK = "VARIABLES1";
    GLOI.MODEL = 1;
    if (extra != nullptr) extra();
    HEATER_UPDATE();
    GLOC.OPBLOK = "";
  };
  b.variables2 = [] {
    GLOC.OPBLOK = "VARIABLES2";
    GLOI.MODEL = 1;
    HEATER_UPDATE();
    GLOC.OPBLOK = "";
  };
  register_model_blocks(b);
}

class HeaterCyclic : public ::testing::Test {
 protected:
  void TearDown() override {
    kalvir::heaters_reset_for_tests();
    register_model_blocks(ModelBlocks{});
    gar_release_all_for_tests();
  }
};

// ---------------------------------------------------------------------------
// Node 1 (C 1000 J/K) loses heat through 1 W/K to a boundary at 0 and takes
// the load of heater PANEL, always on (its thermostat band far above): the
// cyclic curve 20 W at 0, 80 W at 1500 s, 20 W at 3000 s, of period 3000 s.

constexpr double kC = 1000.0, kG = 1.0, kTau = kC / kG;
constexpr double kLoadPeriod = 3000.0;
const std::vector<double> kCurve{0.0, 20.0, 1500.0, 80.0, 3000.0, 20.0};

void build_panel() {
  kalvir::test::NetworkSpec spec;
  spec.nodes = {{0.0, kC, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}};
  spec.gl = {{1, 2, kG}};
  kalvir::test::build_network(spec);
  kalvir::test::HeaterArrays arrays;
  const std::int32_t curve = arrays.real({2, 3}, kCurve);
  arrays.install();
  kalvir::heaters_reset_for_tests();
  heater_blocks(nullptr);
  v1_calls() = 0;
  HeaterDef d;
  d.name = "PANEL";
  d.tOn = 1.0e6;
  d.tOff = 2.0e6;
  d.option = 2;
  d.nominal = 0.0;
  d.loadArray = curve;
  d.period = kLoadPeriod;
  define(d);
  GLOR.TIMEO = 0.0;
  GLOR.OUTINT = 1500.0;  // steps end where the curve bends
  GLOR.DTIMEI = 10.0;
  GLOR.DTMAX = 10.0;
}

// The node's exact temperature at the end of the curve's first period from
// T0: along each straight piece q = a + b t the solution is the linear
// particular one, (q - b C / G) / G, and a decaying difference.
double panel_period_end(double T0) {
  double T = T0;
  for (std::size_t k = 0; k + 3 < kCurve.size(); k += 2) {
    const double t0 = kCurve[k], q0 = kCurve[k + 1], t1 = kCurve[k + 2], q1 = kCurve[k + 3];
    const double slope = (q1 - q0) / (t1 - t0);
    const auto particular = [&](double q) { return (q - slope * kC / kG) / kG; };
    T = particular(q1) + (T - particular(q0)) * std::exp(-(t1 - t0) / kTau);
  }
  return T;
}

// The periodic state at the start of a load period: T = Phi T + r.
double panel_periodic() {
  const double r = panel_period_end(0.0);
  const double phi = std::exp(-kLoadPeriod / kTau);
  return r / (1.0 - phi);
}

TEST_F(HeaterCyclic, CycleOfTwoLoadPeriodsConvergesToThePeriodicState) {
  build_panel();
  std::vector<Message> msgs;
  int status = -1;
  msgs = capture_messages(
      [&] { status = kalvir::test::run([] { SOLCYC("SLCRNC", 1.0e-4, 1.0e10, 2.0 * kLoadPeriod, 50, " ", "NONE"); }); });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(msgs.empty()) << msgs.front().text;
  const double exact = panel_periodic();
  std::cout << "panel: cyclic " << gar_thermalnodetemps(1) << ", periodic " << exact << "\n";
  EXPECT_NEAR(gar_thermalnodetemps(1), exact, 2.0e-3);
}

// Cycles no whole multiple of the load period: an orbit of 5400 s (the
// load and the orbit repeat together only every 27000 s), half a load
// period and one and a half.
struct Refused {
  const char* what;
  double period;
  const char* text;
};
void PrintTo(const Refused& c, std::ostream* os) { *os << c.what; }

class HeaterCyclicRefused : public HeaterCyclic, public ::testing::WithParamInterface<Refused> {};

TEST_P(HeaterCyclicRefused, NamingTheHeaterAndBothPeriodsBeforeAnyCycle) {
  const Refused& c = GetParam();
  build_panel();
  static double period = 0.0;
  period = c.period;
  std::vector<Message> msgs;
  int status = -1;
  msgs = capture_messages(
      [&] { status = kalvir::test::run([] { SOLCYC("SLCRNC", 1.0e-4, 1.0e10, period, 50, " ", "NONE"); }); });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].severity, "FAILURE");
  EXPECT_EQ(msgs[0].code, 7);
  EXPECT_EQ(msgs[0].text, kalvir::test::printed(std::string("SOLCYC: PERIOD is not a whole multiple of the period of "
                                                            "a heater's load@") +
                                                c.text + "; the cyclic analysis is not done"));
  EXPECT_EQ(v1_calls(), 0) << "a cycle ran";
  EXPECT_EQ(gar_thermalnodetemps(1), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, HeaterCyclicRefused,
    ::testing::Values(Refused{"orbit", 5400.0, "PERIOD = 5400, period of the load of heater PANEL = 3000"},
                      Refused{"half", 1500.0, "PERIOD = 1500, period of the load of heater PANEL = 3000"},
                      Refused{"one_and_a_half", 4500.0, "PERIOD = 4500, period of the load of heater PANEL = 3000"}),
    kalvir::test::CaseName{});

// ---------------------------------------------------------------------------
// Node 1 (C 10000 J/K) joined by 1 W/K to a boundary at 40 deg C for the
// first half of an orbit of 5400 s and at -20 for the second (set by the
// variables 1 block from TIMEN, so that each step takes its half's value
// whole; the steps end at the half orbit), heated by THERMOSTAT: 25 W, on
// at 10 and off at 10.5 deg C. Once an orbit the heater goes on late in the
// cold half (it holds the node at no more than 5 deg C, so the node cools
// on, slowly) and off early in the warm one.

constexpr double kOrbit = 5400.0, kWarm = 40.0, kCold = -20.0;
constexpr double kNodeC = 10000.0, kNodeG = 1.0, kPower = 25.0, kOn = 10.0, kOff = 10.5;

void build_thermostat(double step) {
  kalvir::test::NetworkSpec spec;
  spec.nodes = {{10.0, kNodeC, 'D', 0.0}, {kWarm, 0.0, 'B', 0.0}};
  spec.gl = {{1, 2, kNodeG}};
  kalvir::test::build_network(spec);
  kalvir::test::HeaterArrays{}.install();
  kalvir::heaters_reset_for_tests();
  heater_blocks([] { gar_thermalnodetemps(2) = GLOR.TIMEN <= 0.5 * kOrbit ? kWarm : kCold; });
  HeaterDef d;
  d.name = "THERMOSTAT";
  d.tOn = kOn;
  d.tOff = kOff;
  d.nominal = kPower;
  d.initialState = 1;
  define(d);
  GLOR.TIMEO = 0.0;
  GLOR.OUTINT = 0.5 * kOrbit;
  GLOR.DTIMEI = step;
  GLOR.DTMAX = step;
}

// The node's temperature at the end of an orbit from T0 with the heater on,
// switching exactly where the node meets the thermostat's temperatures:
// between switches it approaches its steady value exponentially, so each
// switch time is a logarithm.
double orbit_end(double T0) {
  const double tau = kNodeC / kNodeG;
  double T = T0;
  bool on = true;
  for (const auto& [from, to, sink] : {std::tuple{0.0, 0.5 * kOrbit, kWarm}, {0.5 * kOrbit, kOrbit, kCold}}) {
    for (double t = from; t < to;) {
      if (on && T >= kOff) on = false;
      if (!on && T <= kOn) on = true;
      const double steady = sink + (on ? kPower / kNodeG : 0.0);
      const double level = on ? kOff : kOn;
      const double ratio = (level - steady) / (T - steady);
      const double to_switch = ratio > 0.0 && ratio < 1.0 ? -tau * std::log(ratio) : 1.0e30;
      if (t + to_switch >= to) {
        T = steady + (T - steady) * std::exp(-(to - t) / tau);
        break;
      }
      t += to_switch;
      T = level;
      on = !on;
    }
  }
  return T;
}

// The periodic state at the start of the orbit: orbit_end(T) - T falls as T
// rises (a warmer start ends warmer by less than it started), so bisection
// finds its one zero.
double thermostat_periodic() {
  double lo = -20.0, hi = 40.0;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (orbit_end(mid) > mid ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST_F(HeaterCyclic, ThermostatSwitchingOnStepsStallsTheChangeAndTheFailureSaysSo) {
  // At steps of 7 s the switches settle into a round of three orbits.
  constexpr double kStep = 7.0, kTolt = 1.0e-5;
  build_thermostat(kStep);
  std::vector<Message> msgs;
  msgs = capture_messages([] { kalvir::test::run([] { SOLCYC("SLCRNC", kTolt, 1.0e10, kOrbit, 30, " ", "NONE"); }); });
  ASSERT_EQ(msgs.size(), 1U);
  const Message& m = msgs[0];
  EXPECT_EQ(m.severity, "FAILURE");
  EXPECT_EQ(m.code, 4);
  EXPECT_EQ(m.text.rfind("SOLCYC: Failed to converge within MAXCYC iterations", 0), 0U) << m.text;
  EXPECT_NE(m.text.find("TOLT = 1.0000E-05"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("The change no longer falls"), std::string::npos) << m.text;
  for (const char* advice : {"take TOLT above the change", "a shorter step (DTMAX)", "proportional thermostat band"})
    EXPECT_NE(m.text.find(advice), std::string::npos) << advice << "\n" << m.text;

  // The last change is one step's switching effect or less: a switch a step
  // earlier or later heats the node by up to a step of the heater's power.
  const std::vector<double> f = kalvir::test::message_figures(m.text);
  ASSERT_GE(f.size(), 2U) << m.text;
  const double last_change = f[0];
  const double one_step = kStep * kPower / kNodeC;
  EXPECT_GT(last_change, 10.0 * kTolt);
  EXPECT_LE(last_change, one_step);

  // And so is the state from the exact periodic one.
  const double exact = thermostat_periodic();
  std::cout << "thermostat: last change " << last_change << ", state " << gar_thermalnodetemps(1) << ", periodic "
            << exact << ", one step's heating " << one_step << "\n";
  EXPECT_NEAR(gar_thermalnodetemps(1), exact, one_step);
}

}  // namespace heater_cyclic_test
