// Each fluid's liquid and vapour adapters against the reference data set the
// tables were built from (shared/fluid-tables), read here from its own files:
// at a grid point of each member the adapter of the saturated liquid must give
// the liquid member's value and the adapter of the saturated vapour the
// vapour member's, so that a liquid/vapour swap in any fluid fails. The
// difference quotients (Joule-Thomson coefficient, isothermal
// compressibility) are held against the same data and against what each
// phase must give.
#include <gtest/gtest.h>

#include <ostream>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/messages.h"
#include "runtime/fluids/interface/adapters.h"
#include "runtime/platform/units.h"
#include "tests/fluids/property_frames.h"
#include "tests/support/test_support.h"

namespace adapter_reference_test {

using kalvir::fluids::adapter;
using kalvir::test::CaseName;
using kalvir::test::Outcome;
using kalvir::test::run_captured;

const std::string kReferenceDir = std::string(KALVIR_SHARED_DIR) + "/fluid-tables";
constexpr double kTabs = 273.15;

// One member file: its ranges (first abscissa, step, points) and its values,
// range by range.
struct ReferenceMember {
  struct Range {
    double first, step;
    std::size_t points;
  };
  std::vector<Range> ranges;
  std::vector<double> values;

  // Abscissa and value of grid point i of range r (both from 0).
  double x(std::size_t r, std::size_t i) const { return ranges[r].first + static_cast<double>(i) * ranges[r].step; }
  double y(std::size_t r, std::size_t i) const {
    std::size_t at = i;
    for (std::size_t k = 0; k < r; ++k) at += ranges[k].points;
    return values.at(at);
  }
};

ReferenceMember read_member(const std::string& name) {
  std::ifstream in(kReferenceDir + "/" + name + ".txt");
  ReferenceMember m;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] != '#') {
      m.values.push_back(std::stod(line));
      continue;
    }
    ReferenceMember::Range r{};
    // "# range 1 (A): first 610, step 100, points 92"
    if (std::sscanf(line.c_str(), "# range %*d (%*[A-Z]): first %lf, step %lf, points %zu", &r.first, &r.step,
                    &r.points) == 3)
      m.ranges.push_back(r);
  }
  return m;
}

double value(const std::function<double()>& f) {
  const Outcome o = run_captured(f);
  EXPECT_EQ(o.status, 0);
  return o.value;
}

class AdapterReference : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kReferenceDir)) GTEST_SKIP() << "reference data not found at " << kReferenceDir;
    kalvir::messages_reset_for_tests();
    GLOI.MLEVEL = 2;
    GLOI.MSHORT = 0;
    GLOI.TRACE = 0;
    GLOR.TABS = kTabs;
    GLOR.PABS = 0.0;
  }
  void TearDown() override {
    GLOI.MLEVEL = 0;
    kalvir::platform::close_all_units();
  }
};

// The fluids with tables: slot, name, library types of liquid and vapour.
struct Fluid {
  int slot;
  const char* name;
  const char* liquid;
  const char* vapour;
};
constexpr Fluid kFluids[] = {{1, "AMMONIA", "15", "16"}, {2, "WATER", "01", "02"}, {5, "R11", "03", "04"},
                             {6, "R114", "11", "12"},    {7, "R12", "05", "06"},   {8, "R21", "07", "08"},
                             {9, "R22", "09", "10"},     {10, "R502", "13", "14"}};

// A property code of the saturated liquid or vapour, the member family that
// holds it, and how far the embedded tables may lie from the data set. The
// tables are the data set corrected towards the values the routines have
// always returned, by up to 40 % for some refrigerant conductivities and 20 %
// for viscosities and specific heats; the two phases differ by a factor of 2
// (specific heat) to 1000 (density), and their enthalpies by the latent heat,
// at least 130 kJ/kg, so a swap still fails by far.
struct Property {
  const char* what;
  int code;
  const char* family;
  bool liquid;
  double relative, absolute;
};
constexpr Property kProperties[] = {
    {"liquid density", 2, "PRHO", true, 0.1, 0.0},          {"vapour density", 4, "PRHO", false, 0.1, 0.0},
    {"liquid specific heat", 7, "PCP", true, 0.2, 0.0},     {"vapour specific heat", 9, "PCP", false, 0.2, 0.0},
    {"liquid conductivity", 12, "PCND", true, 0.45, 0.0},   {"vapour conductivity", 14, "PCND", false, 0.45, 0.0},
    {"liquid viscosity", 17, "PVSC", true, 0.25, 0.0},      {"vapour viscosity", 19, "PVSC", false, 0.25, 0.0},
    {"liquid enthalpy", 27, "PETH", true, 0.0, 25000.0},    {"vapour enthalpy", 29, "PETH", false, 0.0, 25000.0},
};

bool pressure_member(const std::string& member) {
  if (member.starts_with("PETH")) return true;
  if (!member.starts_with("PRHO")) return false;
  const int n = std::stoi(member.substr(4));
  return n % 2 == 0 && n != 16;
}

TEST_F(AdapterReference, SaturatedLiquidAndVapourAdaptersGiveTheirOwnPhasesValues) {
  int checked = 0;
  for (const Fluid& f : kFluids) {
    for (const Property& p : kProperties) {
      const std::string member = std::string(p.family) + (p.liquid ? f.liquid : f.vapour);
      if (!std::filesystem::exists(kReferenceDir + "/" + member + ".txt")) continue;  // computed, not tabulated
      const ReferenceMember m = read_member(member);
      ASSERT_FALSE(m.ranges.empty()) << member;
      // Two states of the first range, away from the critical point.
      for (const std::size_t i : {m.ranges[0].points / 4, m.ranges[0].points / 2}) {
        const std::size_t r = 0;
        const double x = m.x(r, i);
        const double want = m.y(r, i);
        const bool by_pressure = pressure_member(member);
        const double P = by_pressure ? x : 101325.0;
        const double T = by_pressure ? 20.0 : x - kTabs;
        const double X = p.liquid ? 0.0 : 1.0;
        const double got = value([&] { return adapter(f.slot, p.code)(P, T, 0.0, X, f.slot, 0); });
        EXPECT_NEAR(got, want, p.relative * std::abs(want) + p.absolute)
            << f.name << " " << p.what << " (" << member << ") at " << x;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 2 * (8 * 9 + 3));  // the vapour specific heat is tabulated for water, R21 and ammonia only
}

// The Joule-Thomson coefficient of a saturated liquid, -(1 - T beta)/(rho cp),
// with rho, cp and the expansion coefficient beta = -(1/rho) d rho/dT taken
// from the liquid's reference members: the liquid adapter must come close,
// while a vapour's coefficient is positive and more than ten times larger.
struct LiquidState {
  const char* what;
  int slot;
  const char* liquid;
  double kelvin;
};

// Shown by its name when a case fails.
void PrintTo(const LiquidState& c, std::ostream* os) { *os << c.what; }

class AdapterDifferenceQuotients : public AdapterReference,
                                   public ::testing::WithParamInterface<LiquidState> {};

double at_kelvin(const ReferenceMember& m, double kelvin) {
  for (std::size_t r = 0; r < m.ranges.size(); ++r) {
    const double t = (kelvin - m.ranges[r].first) / m.ranges[r].step;
    const double i = std::floor(t);
    if (i < 0.0 || i + 1.0 >= static_cast<double>(m.ranges[r].points)) continue;
    const auto k = static_cast<std::size_t>(i);
    return m.y(r, k) + (t - i) * (m.y(r, k + 1) - m.y(r, k));
  }
  ADD_FAILURE() << kelvin << " K outside the member";
  return 0.0;
}

TEST_P(AdapterDifferenceQuotients, LiquidAndVapourKeepTheirPhases) {
  const LiquidState& s = GetParam();
  const ReferenceMember rho = read_member(std::string("PRHO") + s.liquid);
  const ReferenceMember cp = read_member(std::string("PCP") + s.liquid);
  const double t = s.kelvin;
  const double r0 = at_kelvin(rho, t);
  const double beta = -(at_kelvin(rho, t + 2.0) - at_kelvin(rho, t - 2.0)) / (4.0 * r0);
  const double mu_liquid = -(1.0 - t * beta) / (r0 * at_kelvin(cp, t));

  const double T = t - kTabs;
  const double jt_liquid = value([&] { return adapter(s.slot, 41)(101325.0, T, 0.0, 0.0, s.slot, 0); });
  EXPECT_NEAR(jt_liquid, mu_liquid, 0.2 * std::abs(mu_liquid)) << s.what;
  EXPECT_LT(jt_liquid, 0.0) << s.what;

  // The vapour 30 K above the liquid state at a pressure low enough for it to
  // be a gas: throttling cools it (positive coefficient) and it compresses
  // nearly as an ideal gas (1/p).
  const double p_gas = 5000.0;
  const double T_gas = T + 30.0;
  const double jt_vapour = value([&] { return adapter(s.slot, 45)(p_gas, T_gas, 0.0, 1.0, s.slot, 0); });
  EXPECT_GT(jt_vapour, 10.0 * std::abs(mu_liquid)) << s.what;
  const double kt_vapour = value([&] { return adapter(s.slot, 50)(p_gas, T_gas, 0.0, 1.0, s.slot, 0); });
  EXPECT_NEAR(kt_vapour, 1.0 / p_gas, 0.05 / p_gas) << s.what;
  // A liquid hardly compresses at all: below 1e-8 1/Pa, where the gas is at
  // 2e-4 (R502's liquid density has no pressure correction: 0).
  const double kt_liquid = value([&] { return adapter(s.slot, 46)(101325.0, T, 0.0, 0.0, s.slot, 0); });
  if (s.slot == 10) {
    EXPECT_EQ(kt_liquid, 0.0);
  } else {
    EXPECT_GT(kt_liquid, 0.0) << s.what;
  }
  EXPECT_LT(kt_liquid, 1e-8) << s.what;
}

INSTANTIATE_TEST_SUITE_P(Fluids, AdapterDifferenceQuotients,
                         ::testing::Values(LiquidState{"ammonia", 1, "15", 233.15}, LiquidState{"water", 2, "01", 323.15},
                                           LiquidState{"R11", 5, "03", 283.15}, LiquidState{"R114", 6, "11", 263.15},
                                           LiquidState{"R12", 7, "05", 233.15}, LiquidState{"R21", 8, "07", 273.15},
                                           LiquidState{"R22", 9, "09", 223.15}, LiquidState{"R502", 10, "13", 218.15}),
                         CaseName{});

}  // namespace adapter_reference_test
