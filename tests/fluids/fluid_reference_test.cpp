// How far the fluid tables are from the fluids, as the documents state it.
// The tables are a data set bent through the routines' listed values, not a
// modern equation of state; runtime/fluids/README.md and docs/fluid_loops.md
// give, over the temperatures users work in, (1) each saturation property's
// largest departure from today's reference equations, measured against the
// saturation lines in shared/fluid-reference, and (2) how far the liquid
// enthalpy's slope in temperature and XCP disagree. The tables below are
// those figures: each is held to its measurement here (the measured value
// lies within the stated bound and above 90 % of it, of the stated sign, at
// the stated temperature), and the documents' rows must be these tables
// rendered, so that neither can drift from the other.
//
// After a change of the tables, KALVIR_PRINT_FLUID_FIGURES=1 prints the
// measured figures as rows of these tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/fluids/interface/properties.h"
#include "tests/fluids/property_frames.h"
#include "tests/support/test_support.h"

namespace fluid_reference_test {

using kalvir::test::CaseName;
using kalvir::test::expect_inside_the_tables;
using kalvir::test::Outcome;
using kalvir::test::run_captured;

// The saturation properties measured against the reference, in the
// documents' column order: the saturation pressure of the equation XPRESS
// and that of the tables (the pressure at which XTEMPS gives T, the one a
// two-phase node at T holds), the saturated densities, the saturated
// enthalpies' differences from the reference's T0 (the liquid's in %, the
// vapour's in kJ/kg: it changes little along the line), the latent heat and
// the liquid's specific heat. All but XPRESS are the tables' state at T.
enum Property : std::size_t {
  kPressure,
  kTablesPressure,
  kLiquidDensity,
  kVapourDensity,
  kLiquidEnthalpy,
  kVapourEnthalpy,
  kLatentHeat,
  kLiquidSpecificHeat,
  kProperties
};

// A worst departure: its value (the stated bound, signed) and temperature.
struct Worst {
  double value;
  double at;  // deg C
};

struct FluidDepartures {
  const char* what;  // the fluid's name, as FT gives it and the reference file is named
  double low, high;  // deg C: the temperatures users work in
  std::array<Worst, kProperties> worst;
};

void PrintTo(const FluidDepartures& f, std::ostream* os) { *os << f.what; }

// clang-format off
const FluidDepartures kDepartures[] = {
    {"WATER", 5, 200, {{{-0.11, 135}, {-1.4, 10}, {+0.026, 5}, {-2.2, 5}, {-0.031, 100}, {-0.95, 105}, {+0.033, 5}, {-0.49, 5}}}},
    {"AMMONIA", -50, 50, {{{+0.2, -50}, {+0.22, -50}, {+0.082, 5}, {-0.59, -50}, {-0.11, -5}, {+0.49, 50}, {-0.054, -50}, {+3.6, -50}}}},
    {"R11", -40, 60, {{{+0.75, -40}, {+0.71, -40}, {+0.099, 60}, {+0.7, -40}, {+0.95, -40}, {-0.48, 40}, {-0.65, 60}, {-0.83, 60}}}},
    {"R114", 5, 60, {{{-0.69, 5}, {-0.72, 5}, {+7.6, 60}, {-0.72, 5}, {-0.032, 60}, {+0.72, 60}, {+0.29, 60}, {+3, 40}}}},
    {"R12", -40, 60, {{{+0.26, 60}, {-0.094, 60}, {+9.8, 60}, {+0.44, -40}, {-1.4, 60}, {-0.82, 60}, {-0.93, 60}, {-1.6, 25}}}},
    {"R21", -40, 60, {{{-1.3, -40}, {-3, -40}, {+1.3, 60}, {-3.3, -40}, {+1.5, -15}, {-0.14, 10}, {+1.6, 60}, {+0.0087, -40}}}},
    {"R22", -40, 60, {{{-0.3, -40}, {-0.22, -40}, {+0.13, -40}, {-0.27, -40}, {+12.3, 60}, {+8.1, 60}, {-1.1, 60}, {-3.8, 60}}}},
};
// clang-format on

// The liquid enthalpy's slope in temperature against XCP, 0.05 K below the
// saturation line (where compressing the liquid adds nothing), every 0.1 K
// over the same temperatures: the worst difference in % (signed: + where the
// enthalpy rises faster) with its temperature, and the median one.
struct FluidSlope {
  const char* what;
  double low, high;  // deg C
  Worst worst;
  double typical;  // %
};

void PrintTo(const FluidSlope& f, std::ostream* os) { *os << f.what; }

// clang-format off
const FluidSlope kSlopes[] = {
    {"WATER", 5, 200, {+0.51, 6.8}, 0.035},
    {"AMMONIA", -50, 50, {-4, -50}, 0.19},
    {"R11", -40, 60, {+4.8, -29.4}, 0.79},
    {"R114", 5, 60, {-3, 39.8}, 2.2},
    {"R12", -40, 60, {-2.8, 60}, 0.65},
    {"R21", -40, 60, {-6.8, -26.5}, 0.076},
    {"R22", -40, 60, {+21.2, 60}, 8.6},
    {"R502", -40, 60, {-8.2, 54.9}, 0.52},
};
// clang-format on

constexpr double kCelsius = 273.15;

std::string number(double v, bool sign = false) {
  char b[32];
  std::snprintf(b, sizeof b, sign ? "%+g" : "%g", v);
  return b;
}

std::string range_text(double low, double high) { return number(low) + " to " + number(high); }

// The documents' rows.
std::string departure_row(const FluidDepartures& f) {
  std::string row = "| " + std::string(f.what) + " | " + range_text(f.low, f.high) + " |";
  for (const Worst& w : f.worst) row += " " + number(w.value, true) + " (" + number(w.at) + ") |";
  return row;
}

std::string slope_row(const FluidSlope& f) {
  return "| " + std::string(f.what) + " | " + range_text(f.low, f.high) + " | " + number(f.worst.value, true) +
         " % at " + number(f.worst.at) + " C | " + number(f.typical) + " % |";
}

// The bound a measured figure gets: rounded up to two significant digits,
// or to 0.1 from 10 on.
double bound_of(double v) {
  if (v == 0.0) return 0.0;
  const double scale = std::min(0.1, std::pow(10.0, std::floor(std::log10(std::abs(v))) - 1.0));
  return std::copysign(std::ceil(std::abs(v) / scale - 1e-9) * scale, v);
}

bool print_figures() { return std::getenv("KALVIR_PRINT_FLUID_FIGURES") != nullptr; }

// A measured figure against its stated bound.
void expect_within(const Worst& measured, const Worst& stated, const std::string& what) {
  EXPECT_EQ(std::signbit(measured.value), std::signbit(stated.value)) << what << ": " << measured.value;
  EXPECT_LE(std::abs(measured.value), std::abs(stated.value)) << what;
  EXPECT_GE(std::abs(measured.value), 0.9 * std::abs(stated.value)) << what << ": the bound is loose";
  EXPECT_NEAR(measured.at, stated.at, 0.01) << what << ": " << measured.value;
}

class FluidTest : public kalvir::test::PropertyTest {
 protected:
  FluidTest() : PropertyTest(0.0) {}  // kelvin
};

// The pressure at which the saturation-temperature table gives T (K), by
// bisection in the logarithm between the two pressures.
double tables_pressure(double T, std::int32_t slot, double low, double high) {
  for (int k = 0; k < 100; ++k) {
    const double mid = std::sqrt(low * high);
    (XTEMPS(mid, slot, 0) < T ? low : high) = mid;
  }
  return std::sqrt(low * high);
}

// ---------------------------------------------------------------------------
// Against the reference equations.

const std::filesystem::path kReferenceDir = std::filesystem::path(KALVIR_SHARED_DIR) / "fluid-reference";

// One row of a reference file: T (K), saturation pressure, liquid and vapour
// density, liquid and vapour enthalpy less that at T0, latent heat, liquid cp.
struct ReferenceRow {
  double T, p, rho_l, rho_v, dh_l, dh_v, h_fg, cp_l;
};

std::vector<ReferenceRow> reference_rows(const std::string& fluid) {
  std::ifstream in(kReferenceDir / (fluid + ".csv"));
  std::vector<ReferenceRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream s(line);
    ReferenceRow r{};
    s >> r.T >> r.p >> r.rho_l >> r.rho_v >> r.dh_l >> r.dh_v >> r.h_fg >> r.cp_l;
    if (s) rows.push_back(r);
  }
  return rows;
}

class ReferenceDepartures : public FluidTest, public ::testing::WithParamInterface<FluidDepartures> {};

TEST_P(ReferenceDepartures, AreTheDocumentsFigures) {
  if (!std::filesystem::is_directory(kReferenceDir))
    GTEST_SKIP() << "the reference saturation lines are not at " << kReferenceDir.string()
                 << " (shared/fluid-reference beside the checkout): the documents' departures are not measured";
  const FluidDepartures& f = GetParam();
  const std::vector<ReferenceRow> rows = reference_rows(f.what);
  const auto origin = std::find_if(rows.begin(), rows.end(), [](const ReferenceRow& r) { return r.dh_l == 0.0 && r.dh_v == 0.0; });
  ASSERT_NE(origin, rows.end()) << f.what << ": no T0 row";
  const std::int32_t slot = FTYPEI(f.what);
  std::array<Worst, kProperties> worst{};
  int points = 0;
  const Outcome run = run_captured([&] {
    const auto state = [&](const ReferenceRow& r) { return tables_pressure(r.T, slot, r.p / 1.5, r.p * 1.5); };
    const double p0 = state(*origin);
    const double hl0 = XENTHS(p0, origin->T, 0.0, slot, 0), hv0 = XENTHS(p0, origin->T, 1.0, slot, 0);
    for (const ReferenceRow& r : rows) {
      if (r.T < f.low + kCelsius - 1e-6 || r.T > f.high + kCelsius + 1e-6) continue;
      ++points;
      const double p = state(r);
      const double hl = XENTHS(p, r.T, 0.0, slot, 0), hv = XENTHS(p, r.T, 1.0, slot, 0);
      std::array<double, kProperties> off{};
      off[kPressure] = 100.0 * (XPRESS(r.T, slot, 0) / r.p - 1.0);
      off[kTablesPressure] = 100.0 * (p / r.p - 1.0);
      off[kLiquidDensity] = 100.0 * (XRHOS(p, r.T, 0.0, slot, 0) / r.rho_l - 1.0);
      off[kVapourDensity] = 100.0 * (XRHOS(p, r.T, 1.0, slot, 0) / r.rho_v - 1.0);
      off[kLiquidEnthalpy] = r.T == origin->T ? 0.0 : 100.0 * ((hl - hl0) / r.dh_l - 1.0);
      off[kVapourEnthalpy] = (hv - hv0 - r.dh_v) / 1e3;
      off[kLatentHeat] = 100.0 * ((hv - hl) / r.h_fg - 1.0);
      off[kLiquidSpecificHeat] = 100.0 * (XCPS(p, r.T, 0.0, slot, 0) / r.cp_l - 1.0);
      for (std::size_t k = 0; k < kProperties; ++k)
        if (std::abs(off[k]) > std::abs(worst[k].value)) worst[k] = {off[k], std::round(r.T - kCelsius)};
    }
    return 0.0;
  });
  expect_inside_the_tables(run, f.what);
  // The reference lines run every 5 K across each range.
  EXPECT_EQ(points, static_cast<int>(std::lround((f.high - f.low) / 5.0)) + 1) << f.what;
  if (print_figures()) {
    std::printf("    {\"%s\", %g, %g, {{", f.what, f.low, f.high);
    for (const Worst& w : worst) std::printf("{%+g, %g}%s", bound_of(w.value), w.at, &w == &worst.back() ? "" : ", ");
    std::printf("}}},\n");
  }
  static constexpr const char* kNames[] = {"XPRESS",      "tables' pressure",     "liquid density",
                                           "vapour density", "liquid enthalpy",   "vapour enthalpy",
                                           "latent heat", "liquid specific heat"};
  for (std::size_t k = 0; k < kProperties; ++k)
    expect_within(worst[k], f.worst[k], std::string(f.what) + " " + kNames[k]);
}

INSTANTIATE_TEST_SUITE_P(Fluids, ReferenceDepartures, ::testing::ValuesIn(kDepartures), CaseName{});

// ---------------------------------------------------------------------------
// The liquid enthalpy's slope against XCP.

class LiquidEnthalpySlope : public FluidTest, public ::testing::WithParamInterface<FluidSlope> {};

TEST_P(LiquidEnthalpySlope, IsTheDocumentsFigure) {
  const FluidSlope& f = GetParam();
  const std::int32_t slot = FTYPEI(f.what);
  std::vector<double> offs;
  Worst worst{0.0, 0.0};
  const Outcome run = run_captured([&] {
    const int steps = static_cast<int>(std::lround((f.high - f.low) / 0.1));
    for (int i = 0; i <= steps; ++i) {
      const double T = f.low + kCelsius + 0.1 * i;
      const double guess = XPRESS(T, slot, 0);
      const double p = tables_pressure(T + 0.05, slot, guess / 1.5, guess * 1.5);
      constexpr double d = 0.01;
      const double slope = (XENTH(p, T + d, 0.0, slot, 0) - XENTH(p, T - d, 0.0, slot, 0)) / (2.0 * d);
      const double off = 100.0 * (slope / XCP(p, T, 0.0, slot, 0) - 1.0);
      offs.push_back(std::abs(off));
      if (std::abs(off) > std::abs(worst.value)) worst = {off, std::round(10.0 * (T - kCelsius)) / 10.0};
    }
    return 0.0;
  });
  expect_inside_the_tables(run, f.what);
  ASSERT_FALSE(offs.empty());
  std::nth_element(offs.begin(), offs.begin() + offs.size() / 2, offs.end());
  const double typical = offs[offs.size() / 2];
  if (print_figures())
    std::printf("    {\"%s\", %g, %g, {%+g, %g}, %g},\n", f.what, f.low, f.high, bound_of(worst.value), worst.at,
                bound_of(typical));
  expect_within(worst, f.worst, std::string(f.what) + " worst");
  EXPECT_LE(typical, f.typical) << f.what;
  EXPECT_GE(typical, 0.9 * f.typical) << f.what << ": the bound is loose";
}

INSTANTIATE_TEST_SUITE_P(Fluids, LiquidEnthalpySlope, ::testing::ValuesIn(kSlopes), CaseName{});

// ---------------------------------------------------------------------------
// The documents hold these tables.

std::vector<std::string> table_rows(const std::filesystem::path& file, const std::string& header) {
  const std::vector<std::string> lines = kalvir::test::lines_of(file);
  const auto at = std::find(lines.begin(), lines.end(), header);
  std::vector<std::string> rows;
  if (at == lines.end()) return rows;
  for (auto line = at + 2; line != lines.end() && line->starts_with("|"); ++line) rows.push_back(*line);
  return rows;
}

const std::string kDepartureHeader =
    "| Fluid | range (C) | saturation pressure, `XPRESS` (%) | saturation pressure, tables (%) | liquid density (%) | "
    "vapour density (%) | liquid enthalpy difference (%) | vapour enthalpy difference (kJ/kg) | latent heat (%) | "
    "liquid specific heat (%) |";
const std::string kSlopeHeader = "| Fluid | range (C) | worst | typical (median) |";

TEST(FluidFigures, TheDocumentsShowTheseTables) {
  std::vector<std::string> departures, slopes;
  for (const FluidDepartures& f : kDepartures) departures.push_back(departure_row(f));
  for (const FluidSlope& f : kSlopes) slopes.push_back(slope_row(f));
  for (const char* document : {"runtime/fluids/README.md", "docs/fluid_loops.md"}) {
    const std::filesystem::path file = std::filesystem::path(KALVIR_SOURCE_DIR) / document;
    EXPECT_EQ(table_rows(file, kDepartureHeader), departures) << document;
    EXPECT_EQ(table_rows(file, kSlopeHeader), slopes) << document;
  }
}

}  // namespace fluid_reference_test
