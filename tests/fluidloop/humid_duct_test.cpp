// A humid-air duct whose cold plate lies below the air's dew point: a fan
// drives the air past the plate, where water condenses, and on past an
// avionics box. Every single-phase routine must end on the steady state of
// an independent model of the duct (the condensation rate law, the plate's
// heat balance and the air's energy balance, solved here by bisection), with
// dry air conserved, the vapour the air loses equal to the condensate, no
// node above saturation and the heat the sink takes equal to what the air
// gives up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/program/startup.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/fluids/library/psychrometrics.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/message_frames.h"
#include "tests/support/network_fixture.h"

namespace kalvir::test {
namespace humid_duct_test {

namespace psy = fluids::psychro;

// Plate (node 1, cooled by the 5-degree sink 9 through 20 W/K), avionics box
// (node 2, 40 W), the air: inlet 10 (30 degrees, relative humidity PHI),
// the plate's channel 20, the box's channel 30, outlet 40; the fan is the
// pressure source of link 1, set by the test.
constexpr double kSink = 5.0, kPlateToSink = 20.0, kWallToAir = 5.0, kBoxLoad = 40.0, kFan = 60.0;

std::string duct(const std::string& inlet, const std::string& phi) {
  const std::string air = " FLA=2e-3 FD=0.05 FL=0.5 PHI=" + phi;
  return "model DUCT dystor=20000\n"
         "node 1 T=15 C=200\n"
         "node 2 T=30 C=100 QI=40\n"
         "node 9 T=5 status=B\n"
         "GL 1 9 20\n"
         "fluidnode 10 fluid=AIRW status=R P=1e5 T=" + inlet + air + "\n"
         "fluidnode 20 fluid=AIRW P=1e5 T=" + inlet + air + "\n"
         "fluidnode 30 fluid=AIRW P=1e5 T=" + inlet + air + "\n"
         "fluidnode 40 fluid=AIRW status=J P=1e5 T=" + inlet + air + "\n"
         "GL 1 20 5\n"
         "GL 2 30 5\n"
         "link 10 20 0.01 GP=0.6\nlink 20 30 0.01 GP=0.6\nlink 30 40 0.01 GP=0.6\n";
}

struct Case {
  const char* what;
  void (*routine)();
  const char* inlet;  // temperature, degrees Celsius
  const char* phi;
};

// The steady state of the plate, its channel and the box's channel for the
// inlet state and the total mass flow through the fan: the air gives the
// plate G (T20 - Tw) of sensible heat and, where its vapour pressure lies
// above the plate's saturation pressure, condenses at
// (pv - psat(Tw)) G / (p cp); vapour beyond saturation at the channel's
// own temperature condenses as mist. The plate takes the latent heat of
// both and passes all of it to the sink.
struct Steady {
  double wall = 0.0, air = 0.0, x = 0.0, rate = 0.0, box_air = 0.0;
};

double condensation(double x, double t_air, double wall, double p) {
  const double pv = psy::vapour_pressure(x, p), ps = psy::saturation_pressure_surface(wall + kTabs);
  if (!(pv > ps)) return 0.0;
  const double cp = XCP(p, t_air, x, fluids::kHumidAir, 0);
  return (pv - ps) * kWallToAir / (p * cp);
}

// Bisection for the root of F on [lo, hi], F(lo) and F(hi) of opposite signs.
double bisect(const std::function<double(double)>& f, double lo, double hi) {
  const bool rising = f(hi) > f(lo);
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    ((f(mid) > 0.0) == rising ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

Steady independent_model(double flow, double t_in, double x_in, double p) {
  const double dry = flow / (1.0 + x_in);
  Steady s;
  // The channel at a given wall temperature: its energy and vapour balances.
  const auto channel = [&](double wall) {
    double t = t_in, x = x_in;
    for (int k = 0; k < 50; ++k) {
      // A link carries m cp with cp the mean of its two nodes'.
      const double mcp = flow * 0.5 * (XCP(p, t_in, x_in, fluids::kHumidAir, 0) + XCP(p, t, x, fluids::kHumidAir, 0));
      t = (mcp * t_in + kWallToAir * wall) / (mcp + kWallToAir);
      x = bisect([&](double xx) { return dry * (x_in - xx) - condensation(xx, t, wall, p); }, 0.0, x_in);
      x = std::min(x, psy::humidity_ratio(psy::saturation_pressure_liquid(t + kTabs), p));
    }
    s.wall = wall;
    s.air = t;
    s.x = x;
    s.rate = dry * (x_in - x);
  };
  const auto plate = [&](double wall) {
    channel(wall);
    const double pv = psy::vapour_pressure(s.x, p);
    const double latent = XENTHS(pv, s.air, 1.0, fluids::kWater, 0) - XENTHS(pv, s.air, 0.0, fluids::kWater, 0);
    return kWallToAir * (s.air - wall) + latent * s.rate - kPlateToSink * (wall - kSink);
  };
  channel(bisect(plate, kSink, t_in));
  const double rest = flow - s.rate;
  s.box_air = s.air;
  for (int k = 0; k < 50; ++k)
    s.box_air = s.air + kBoxLoad / (rest * 0.5 *
                                    (XCP(p, s.air, s.x, fluids::kHumidAir, 0) + XCP(p, s.box_air, s.x, fluids::kHumidAir, 0)));
  return s;
}

int warnings(const std::vector<Message>& msgs, std::string& first) {
  int n = 0;
  for (const Message& m : msgs) {
    if (m.severity != "WARNING") continue;
    if (n++ == 0) first = m.routine + ": " + m.text;
  }
  return n;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.what << " (inlet " << c.inlet << " C, PHI " << c.phi << ")"; }

class CondensingDuct : public ::testing::TestWithParam<Case> {};

TEST_P(CondensingDuct, EndsOnTheIndependentSteadyStateWithWaterAndEnergyBalanced) {
  TempDir dir;
  load_description(duct(GetParam().inlet, GetParam().phi), dir);
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { FINITS(" ", 1); }, msgs), 0);
  fluid_run_constants();
  GLOR.DAMPM = 1.0;
  gar_massflowlinkpressuresources(1) = kFan;
  GLOR.TIMEND = 200.0;
  GLOR.OUTINT = 50.0;
  GLOR.DTIMEI = 0.5;
  // The dry air the nodes hold changes by what the links carry, at every
  // output, while the plate cools and starts to condense.
  HumidAudit::start();
  ASSERT_EQ(run_capturing(GetParam().routine, msgs), 0);
  std::string first;
  EXPECT_EQ(warnings(msgs, first), 0) << first;
  const HumidAudit& audit = HumidAudit::get();
  RecordProperty("largest_dry_air_residual", std::to_string(audit.worst_air));
  EXPECT_EQ(audit.outputs, 4);
  EXPECT_LT(audit.worst_air, 2e-3);  // of the air through the duct

  const double p = gar_fluidnodepressures(2) + GLOR.PABS;
  const double x_in = gar_fluidnodespechumidities(1), x = gar_fluidnodespechumidities(2);
  const double t_in = gar_fluidnodetemps(1), t = gar_fluidnodetemps(2), wall = gar_thermalnodetemps(1);
  const double m1 = gar_massflowlinkflowrates(1), m2 = gar_massflowlinkflowrates(2), m3 = gar_massflowlinkflowrates(3);
  ASSERT_GT(m1, 0.005);

  // Water condenses on the plate: the vapour the air loses there is the
  // water that leaves the flow, and the dry air goes on unchanged. Below
  // saturation that is the condensate of the rate law; at saturation the
  // mist comes on top.
  const double rate = m1 - m2, by_law = condensation(x, t, wall, p);
  ASSERT_GT(by_law, 1.0e-6);
  const double dry = m1 / (1.0 + x_in);
  RecordProperty("dry_air_lost_kg_per_s", std::to_string(dry - m2 / (1.0 + x)));
  RecordProperty("relative_humidity_plate_channel", std::to_string(gar_fluidnoderelhumidities(2)));
  EXPECT_NEAR(m2 / (1.0 + x), dry, 1e-6 * dry);
  EXPECT_NEAR(m3 / (1.0 + gar_fluidnodespechumidities(3)), dry, 1e-6 * dry);
  EXPECT_NEAR(m1 * x_in / (1.0 + x_in) - m2 * x / (1.0 + x), rate, 1e-3 * rate);
  if (gar_fluidnoderelhumidities(2) < 1.0 - 1e-9)
    EXPECT_NEAR(rate, by_law, 1e-3 * by_law);
  else
    EXPECT_GT(rate, by_law);
  EXPECT_NEAR(gar_fluidnodespechumidities(3), x, 1e-6 * x);

  // No node holds more vapour than saturated air at its temperature.
  for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n) {
    const double pv = psy::vapour_pressure(gar_fluidnodespechumidities(n), gar_fluidnodepressures(n) + GLOR.PABS);
    const double ps = psy::saturation_pressure_liquid(gar_fluidnodetemps(n) + kTabs);
    EXPECT_LE(pv, ps * (1.0 + 1e-9)) << "fluid node " << gar_fluidnodenums(n);
    EXPECT_NEAR(gar_fluidnoderelhumidities(n), pv / ps, 1e-9) << "fluid node " << gar_fluidnodenums(n);
  }

  // What the sink takes is what the air gives up: its enthalpy per
  // kilogram of dry air falls by sensible and latent heat, less the
  // condensate's own enthalpy as liquid.
  const double h_in = psy::enthalpy(t_in + kTabs, x_in, 0), h = psy::enthalpy(t + kTabs, x, 0);
  const double liquid = 4186.0 * t;  // J/kg, from liquid water at 0 degrees
  const double to_sink = kPlateToSink * (wall - kSink);
  RecordProperty("energy_residual_of_sink_heat",
                 std::to_string((dry * (h_in - h) - rate * liquid - to_sink) / to_sink));
  EXPECT_NEAR(dry * (h_in - h) - rate * liquid, to_sink, 0.01 * to_sink);
  // The box's channel takes the box's load.
  const double h_box = psy::enthalpy(gar_fluidnodetemps(3) + kTabs, gar_fluidnodespechumidities(3), 0);
  EXPECT_NEAR(dry * (h_box - h), kBoxLoad, 0.01 * kBoxLoad);

  const Steady ref = independent_model(m1, t_in, x_in, p);
  RecordProperty("wall_error_K", std::to_string(wall - ref.wall));
  EXPECT_NEAR(wall, ref.wall, 0.01);
  EXPECT_NEAR(t, ref.air, 0.005);
  EXPECT_NEAR(x, ref.x, 1e-4 * ref.x);
  EXPECT_NEAR(rate, ref.rate, 1e-3 * ref.rate);
  EXPECT_NEAR(gar_fluidnodetemps(3), ref.box_air, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, CondensingDuct,
                         ::testing::Values(Case{"FLTNTS", &FLTNTS, "30", "0.6"}, Case{"FLTMTS", &FLTMTS, "30", "0.6"},
                                           Case{"FLTNTF", &FLTNTF, "30", "0.6"},
                                           Case{"FLTNTS_saturated", &FLTNTS, "30", "1"},
                                           Case{"FLTMTS_saturated", &FLTMTS, "30", "1"},
                                           Case{"FLTNTF_saturated", &FLTNTF, "30", "1"},
                                           Case{"FLTNTS_hot_saturated", &FLTNTS, "60", "1"},
                                           Case{"FLTMTS_hot_saturated", &FLTMTS, "60", "1"},
                                           Case{"FLTNTF_hot_saturated", &FLTNTF, "60", "1"}),
                         CaseName{});

// A transport held to a single pass ends its steps unconverged: the run
// says so on standard error, once with its count, and still succeeds.
TEST(CondensingDuctTransport, StepsEndingUnconvergedAreListedOnStandardError) {
  TempDir dir;
  load_description(duct("30", "0.6"), dir);
  FINITS(" ", 1);
  fluid_run_constants();
  GLOR.DAMPM = 1.0;
  GLOI.NLOOPT = 1;
  register_logging_blocks();
  gar_massflowlinkpressuresources(1) = kFan;
  GLOR.TIMEND = 5.0;
  GLOR.OUTINT = 5.0;
  GLOR.DTIMEI = 0.5;
  testing::internal::CaptureStderr();
  std::vector<Message> msgs;
  const int status = run_capturing(
      [] {
        FLTNTS();
        SUCCES();
      },
      msgs);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err.rfind("kalvir: run succeeded with these warnings:\n", 0), 0U) << err;
  // Once for each of the ten steps.
  EXPECT_NE(err.find("\n  HMDIPT, 10 times:\n    Humid-air transport not converged in NLOOPT passes\n"),
            std::string::npos)
      << err;
}

}  // namespace humid_duct_test
}  // namespace kalvir::test
