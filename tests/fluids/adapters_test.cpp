// The per-fluid adapters QPxxyy: every cell of the adapter matrix computes
// what its calling pattern says, the matrix names the right library routine
// for each slot and property, and the adapters' own formulas hold.
#include "runtime/fluids/interface/adapters.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/messages.h"
#include "runtime/fluids/interface/compressed_liquid.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/fluids/library/eos.h"
#include "runtime/fluids/library/psychrometrics.h"
#include "runtime/fluids/library/saturation_pressure.h"
#include "runtime/fluids/library/saturation_tables.h"
#include "runtime/fluids/library/surface_tension.h"
#include "runtime/fluids/library/table_data.h"
#include "runtime/fluids/library/temperature_tables.h"
#include "runtime/fluids/library/vapour.h"
#include "runtime/platform/units.h"
#include "tests/fluids/property_frames.h"

namespace adapters_test {

using kalvir::fluids::adapter;
using kalvir::test::Outcome;
using kalvir::test::run_captured;
using kalvir::test::same_value;

// The arguments of one adapter call and the adapter's own slot and code.
struct State {
  int slot, code;
  double P, T, H, X;
  std::int32_t node;
  // Adding and then subtracting TABS repeats the rounding the adapters apply to temperatures. With
  // TABS 273.15, a T of 0.1 comes back as 0.10000000000002274, not 0.1, so expectations built on
  // tm() must match the adapters bit for bit.
  double tm() const { return (T + GLOR.TABS) - GLOR.TABS; }
  // Pressure gets the same round trip through PABS. With PABS 0 it returns P unchanged.
  double pm() const { return (P + GLOR.PABS) - GLOR.PABS; }
  // Calls the adapter of this slot for another code, with this state's arguments. FX_Q and FX_R
  // use it to get the saturated states they combine.
  double adapter_call(int c) const { return adapter(slot, c)(P, T, H, X, slot, node); }
};

// Puts a routine's result back onto the model scale with the same round trip through TABS that
// tm() uses.
double model_t(double kelvin) { return ((kelvin + GLOR.TABS) + 0.0) - GLOR.TABS; }
double model_p(double pascal) { return ((pascal + GLOR.PABS) + 0.0) - GLOR.PABS; }

// What each calling pattern computes, written out from its definition.
// clang-format off
#define FX_A(r) [](const State& s) { return r(s.node, s.tm(), GLOR.TABS); }
// Each FX_ macro is a captureless lambda that converts to Expectation. Its letter is the argument
// order pattern_of assigns to a routine. B passes only the model temperature and TABS.
#define FX_B(r) [](const State& s) { return r(s.tm(), GLOR.TABS); }
// C passes the node, PABS and the model pressure: the even PRHO members (other than 16) and the
// PETH members.
#define FX_C(r) [](const State& s) { return r(s.node, GLOR.PABS, s.pm()); }
// D is pressure, temperature and node, for the PCP members pattern_of lists.
#define FX_D(r) [](const State& s) { return r(s.pm(), s.tm(), s.node); }
// E feeds both scales, pressure first (PROL members and PROS16); F is E without the node (the
// other PROS members).
#define FX_E(r) [](const State& s) { return r(s.node, GLOR.PABS, s.pm(), GLOR.TABS, s.tm()); }
#define FX_F(r) [](const State& s) { return r(GLOR.PABS, s.pm(), GLOR.TABS, s.tm()); }
#define FX_G(r) [](const State& s) { return r(s.pm(), GLOR.PABS, s.tm(), GLOR.TABS); }
// J takes a temperature, and its pressure result is rounded back through PABS.
#define FX_J(r) [](const State& s) { return model_p(r(GLOR.PABS, GLOR.TABS, s.tm())); }
// K takes a pressure, and its temperature result goes back through model_t.
#define FX_K(r) [](const State& s) { return model_t(r(s.node, GLOR.PABS, s.pm(), GLOR.TABS)); }
// L and M call XGHPT1 and XGTPH1 with the quality, slot and node; M's temperature result is
// rounded through model_t.
#define FX_L [](const State& s) { return XGHPT1(s.pm(), s.tm(), s.X, s.slot, s.node); }
#define FX_M [](const State& s) { return model_t(XGTPH1(s.pm(), s.H, s.X, s.slot, s.node)); }
// The cell's routine name is pasted onto k to name a constant. For example, HL(PTS16) passes
// kPTS16.
#define FX_HL(t) [](const State& s) { \
    return kalvir::fluids::liquid_enthalpy(kalvir::fluids::k##t, s.pm(), s.tm(), s.slot, s.node); }
// The temperature from enthalpy uses two routine constants: the saturation temperature first, then
// the saturated-liquid enthalpy.
#define FX_TL(t, h) [](const State& s) { \
    return model_t(kalvir::fluids::liquid_temperature(kalvir::fluids::k##t, kalvir::fluids::k##h, s.pm(), \
                                                      s.H, s.slot, s.node)); }
#define FX_N [](const State& s) { return XJT(s.pm(), s.tm(), 1.0, s.slot, s.node); }
// Linear in quality between the neighbouring codes: code-1 for the saturated liquid and code+1 for
// the vapour. With yl 100, yv 300 and X 0.25 it gives 150.
#define FX_Q [](const State& s) { \
    const double yl = s.adapter_call(s.code - 1); \
    const double yv = s.adapter_call(s.code + 1); \
    return ((yv - yl) * s.X) + yl; }
// Mass-weighted harmonic mean of the densities of codes 2 and 4. At X 0.5 it is 2/(1/rl + 1/rv).
#define FX_R [](const State& s) { \
    const double rl = s.adapter_call(2); \
    const double rv = s.adapter_call(4); \
    return 1.0 / (s.X / rv + (1.0 - s.X) / rl); }
// One-sided difference of density over delta in temperature, with the shifted temperature rounded
// like tm(). (r1-r0)/(delta r0) is -beta, so the result is -(1 - T beta)/(rho cp) with T absolute.
#define FX_JT(delta) [](const State& s) { \
    const double r0 = XRHO(s.pm(), s.tm(), s.X, s.slot, s.node); \
    const double t1 = ((s.T + GLOR.TABS) + (delta)) - GLOR.TABS; \
    const double r1 = XRHO(s.pm(), t1, s.X, s.slot, s.node); \
    const double c = XCP(s.pm(), s.tm(), s.X, s.slot, s.node); \
    return -(1.0 + (s.T + GLOR.TABS) * (r1 - r0) / ((delta) * r0)) / (r0 * c); }
// S steps back 0.001 K and U steps forward.
#define FX_S FX_JT(-0.001)
#define FX_U FX_JT(0.001)
// Relative density change per pascal over a forward step of 0.1 % of the absolute pressure. At
// 101325 Pa with PABS 0, dp is 101.325 Pa.
#define FX_V [](const State& s) { \
    const double r0 = XRHO(s.pm(), s.tm(), s.X, s.slot, s.node); \
    const double dp = 0.001 * (s.P + GLOR.PABS); \
    const double r1 = XRHO(((s.P + GLOR.PABS) + dp) - GLOR.PABS, s.tm(), s.X, s.slot, s.node); \
    return (r1 - r0) / (dp * r0); }
// W is V with a backward step, so dividing by -dp keeps the sign.
#define FX_W [](const State& s) { \
    const double r0 = XRHO(s.pm(), s.tm(), s.X, s.slot, s.node); \
    const double dp = 0.001 * (s.P + GLOR.PABS); \
    const double r1 = XRHO(((s.P + GLOR.PABS) - dp) - GLOR.PABS, s.tm(), s.X, s.slot, s.node); \
    return (r1 - r0) / (-dp * r0); }
// Z divides 1.01 by PSND01's result squared times the density. PSND01 is called here, not named in
// the cell, which is why the matrix test adds it to the called set by hand.
#define FX_Z [](const State& s) { \
    const double c = PSND01(s.pm(), s.tm()); \
    const double r = XRHO(s.pm(), s.tm(), s.X, s.slot, s.node); \
    return 1.01 / (c * c * r); }
// The vapour partial pressure comes from the humidity ratio: pv = X pa/(X + 0.6221). At X 0.01 and
// 101325 Pa, pv is about 1603 Pa. Dry air at pa - pv and vapour at pv each give a partial density,
// and the two are added.
#define FX_HUMID_RHO(a, v) [](const State& s) { \
    const double pa = s.P + GLOR.PABS; \
    const double pv = (s.X * pa) / (s.X + 0.6221); \
    return a(((pa - pv) - GLOR.PABS), GLOR.PABS, s.tm(), GLOR.TABS) + \
           v(GLOR.PABS, pv - GLOR.PABS, GLOR.TABS, s.tm()); }
// Per kilogram of humid air: the vapour's value weighted by X plus dry air's, over X + 1.
#define FX_HUMID_CP(a, v) [](const State& s) { \
    const double ca = a(s.tm(), GLOR.TABS); \
    return (v(s.node, s.tm(), GLOR.TABS) * s.X + ca) / (s.X + 1.0); }
// Weighted by 0.6221 for dry air and X for the vapour, over their sum.
#define FX_HUMID_MOLAR(a, v) [](const State& s) { \
    const double ya = a(s.tm(), GLOR.TABS); \
    return (v(s.node, s.tm(), GLOR.TABS) * s.X + ya * 0.6221) / (0.6221 + s.X); }
// Fixed specific heats mixed per kilogram of humid air. X 0 gives 1011.57, and X 1 gives 1439.82.
#define FX_HUMID_CP_SAT [](const State& s) { return (1868.07 * s.X + 1011.57) / (s.X + 1.0); }
// The fixed mixture specific heat times 273.16. At X 0 this is 276320.4612, the value the dry-air
// test expects from QP0429.
#define FX_HUMID_H_SAT [](const State& s) { \
    return (1868.07 * s.X + 1011.57) / (s.X + 1.0) * 273.16; }
// The psychrometric routines work on the absolute temperature: TABS is added before the call and
// subtracted from the result.
#define FX_HUMID_H [](const State& s) { \
    return kalvir::fluids::psychro::enthalpy(s.tm() + GLOR.TABS, s.X, s.node); }
#define FX_HUMID_T [](const State& s) { \
    return model_t(kalvir::fluids::psychro::temperature(s.H, s.X, s.node) - GLOR.TABS); }
#define FX_VALUE(v) [](const State&) { return v; }
// A fixed saturation temperature given on the absolute scale. With TABS 273.15, T_SAT(273.16)
// yields 0.01.
#define FX_T_SAT(t) [](const State&) { return (t) - GLOR.TABS; }
// Ideal-gas isothermal compressibility: one over the absolute pressure.
#define FX_INV_P [](const State& s) { return 1.0 / (s.P + GLOR.PABS); }
// clang-format on

using Expectation = double (*)(const State&);

// One matrix cell: its slot and code, the adapter, the name QPxxyy, the cell text and the
// expectation built from that text.
struct Case {
  int slot, code;
  QpAdapter function;
  std::string_view name, cell;
  Expectation expect;
};

// The cell token is both stringized and pasted onto FX_. A cell written A(r) therefore selects
// FX_A(r) and is recorded as the text "A(r)". The macros are undefined below so they do not leak
// past the table.
#define FX_CASE(xx, yy, cell) \
  Case{KALVIR_QP_NUMBER(xx), KALVIR_QP_NUMBER(yy), &QP##xx##yy, "QP" #xx #yy, #cell, FX_##cell},
const Case kCases[] = {KALVIR_QP_EXPAND(FX_CASE)};
#undef FX_CASE
#undef FX_A
#undef FX_B
#undef FX_C
#undef FX_D
#undef FX_E
#undef FX_F
#undef FX_G
#undef FX_J
#undef FX_K
#undef FX_L
#undef FX_M
#undef FX_HL
#undef FX_TL
#undef FX_N
#undef FX_Q
#undef FX_R
#undef FX_JT
#undef FX_S
#undef FX_U
#undef FX_V
#undef FX_W
#undef FX_Z
#undef FX_HUMID_RHO
#undef FX_HUMID_CP
#undef FX_HUMID_MOLAR
#undef FX_HUMID_CP_SAT
#undef FX_HUMID_H_SAT
#undef FX_HUMID_H
#undef FX_HUMID_T
#undef FX_VALUE
#undef FX_T_SAT
#undef FX_INV_P

// Model temperatures near the normal boiling point (TABS = 273.15): the liquid
// below it, the vapour above it.
struct SlotState {
  double t_liquid, t_vapour;
};
// Slots 3 and 4 use 20 C for both states. Every other slot has a liquid temperature below its
// vapour temperature.
const std::map<int, SlotState> kSlotStates{
    {1, {-40.0, -20.0}}, {2, {50.0, 150.0}},  {3, {20.0, 20.0}},   {4, {20.0, 20.0}},
    {5, {10.0, 40.0}},   {6, {-10.0, 20.0}},  {7, {-40.0, -10.0}}, {8, {0.0, 30.0}},
    {9, {-50.0, -20.0}}, {10, {-55.0, -30.0}}};

class Adapters : public ::testing::Test {
 protected:
  void SetUp() override {
    kalvir::messages_reset_for_tests();
    // MLEVEL is set back to 0 in TearDown, so later tests do not inherit it.
    GLOI.MLEVEL = 2;  // range warnings are the library's business here
    GLOI.MSHORT = 0;
    GLOI.TRACE = 0;
    // TABS 273.15 makes model temperatures Celsius. PABS 0 makes model pressures absolute.
    GLOR.TABS = 273.15;
    GLOR.PABS = 0.0;
  }
  void TearDown() override {
    GLOI.MLEVEL = 0;
    kalvir::platform::close_all_units();
  }
};

// The state in which case c is evaluated: the quality of the code's state
// (the humidity ratio 0.01 for AIRW), and an enthalpy 10 kJ/kg into the
// single-phase region for the temperature adapters.
State state_for(const Case& c) {
  // Codes come in groups of five, and this is the code's place in its group. For example, code 13
  // maps to 3: the two-phase state at quality 0.3, taken at the liquid temperature. Code 29 maps
  // to 4: the vapour at quality 1.
  const int s = (c.code - 1) % 5 + 1;  // 1 liquid ... 5 vapour
  const SlotState& st = kSlotStates.at(c.slot);
  State state{c.slot, c.code, 101325.0, s <= 3 ? st.t_liquid : st.t_vapour, 0.0, 0.0, 0};
  state.X = s <= 2 ? 0.0 : s == 3 ? 0.3 : 1.0;
  // AIRW's enthalpy and temperature are those of humid air, per kilogram
  // of dry air.
  if (c.slot == 4) {
    state.X = 0.01;
    // Code 35 of AIRW is a temperature from enthalpy, so it needs a humid-air enthalpy, here
    // 45000.
    if (c.code == 35) state.H = 45000.0;
    return state;
  }
  // Codes 31 and 35 find a temperature from enthalpy. They are given 10 kJ/kg below the saturated
  // liquid or above the saturated vapour at this pressure. Running this under run_captured keeps a
  // library stop from ending the test; its status is not checked.
  if (c.code == 31 || c.code == 35) {
    const double x = c.code == 31 ? 0.0 : 1.0;
    const Outcome h = run_captured([&] {
      const double ts = XTEMPS(state.P, c.slot, 0);
      return XENTHS(state.P, ts, x, c.slot, 0) + (c.code == 31 ? -10000.0 : 10000.0);
    });
    state.H = h.value;
  }
  return state;
}

TEST_F(Adapters, EveryCellComputesItsPattern) {
  // There is one case per entry, so a cell added to the matrix without an expectation fails here.
  ASSERT_EQ(std::size(kCases), kalvir::fluids::adapter_entries().size());
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::string(c.cell));
    const State s = state_for(c);
    const Outcome got =
        run_captured([&] { return c.function(s.P, s.T, s.H, s.X, s.slot, s.node); });
    const Outcome want = run_captured([&] { return c.expect(s); });
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(want.status, 0);
    EXPECT_TRUE(std::isfinite(got.value));
    EXPECT_TRUE(same_value(got.value, want.value)) << got.value << " " << want.value;
  }
}

// --- The matrix itself ------------------------------------------------------------

// Library fluid types of each slot's liquid and vapour.
const std::map<int, std::pair<std::string, std::string>> kTypes{
    {1, {"15", "16"}}, {2, {"01", "02"}}, {3, {"00", "00"}}, {4, {"00", "02"}}, {5, {"03", "04"}},
    {6, {"11", "12"}}, {7, {"05", "06"}}, {8, {"07", "08"}}, {9, {"09", "10"}}, {10, {"13", "14"}}};

// The family of the routine of each code, and whether it serves the liquid.
struct CodeRoutine {
  std::string family;
  bool liquid;
};
const std::map<int, CodeRoutine> kCodeRoutines{
    {1, {"PROL", true}},  {2, {"PRHO", true}},  {4, {"PRHO", false}},  {5, {"PROS", false}},
    {6, {"PCP", true}},   {7, {"PCP", true}},   {9, {"PCP", false}},   {10, {"PCP", false}},
    {11, {"PCND", true}}, {12, {"PCND", true}}, {14, {"PCND", false}}, {15, {"PCND", false}},
    {16, {"PVSC", true}}, {17, {"PVSC", true}}, {19, {"PVSC", false}}, {20, {"PVSC", false}},
    {22, {"PSIG", true}}, {27, {"PETH", true}}, {29, {"PETH", false}}, {32, {"PTS", false}},
    {37, {"PSAT", false}}};

// The pattern that a routine's argument order calls for.
std::string pattern_of(const std::string& r) {
  // A routine name ends in a two-digit member number. For example, "PRHO16" gives family PRHO and
  // n 16.
  const std::string family = r.substr(0, r.size() - 2);
  const int n = std::stoi(r.substr(r.size() - 2));
  // Exceptions come before the family rules. Otherwise PCP00 would fall into the PCP rule and get
  // A instead of B.
  if (r == "PCND00" || r == "PCP00" || r == "PVSC00" || family == "PSIG") return "B";
  if (r == "PRHO00") return "G";
  if (r == "PROS16") return "E";
  if (family == "PCP" && (n == 4 || n == 6 || n == 10 || n == 12 || n == 14)) return "D";
  if (family == "PCND" || family == "PVSC" || family == "PCP" || r == "PKT15") return "A";
  // Odd members and member 16 take temperature (A); the other even members take pressure (C). This
  // matches ammonia's vapour density ignoring pressure in the test below.
  if (family == "PRHO") return (n % 2 == 1 || n == 16) ? "A" : "C";
  if (family == "PETH") return "C";
  if (family == "PROL") return "E";
  if (family == "PROS") return "F";
  if (family == "PSAT") return "J";
  if (family == "PTS") return "K";
  // "?" matches no cell pattern, so an unlisted routine fails the comparison.
  return "?";
}

struct ParsedCell {
  std::string pattern;
  std::vector<std::string> routines;
};

// "B(PCND00)" gives pattern B and routine PCND00. A cell without '(' gives only the pattern. The
// closing ')' is taken to be the last character, and leading spaces after commas are stripped.
ParsedCell parse_cell(std::string_view cell) {
  ParsedCell p;
  const std::size_t open = cell.find('(');
  p.pattern = std::string(cell.substr(0, open));
  if (open == std::string_view::npos) return p;
  std::string inner(cell.substr(open + 1, cell.size() - open - 2));
  std::size_t start = 0;
  while (start <= inner.size()) {
    std::size_t comma = inner.find(',', start);
    if (comma == std::string::npos) comma = inner.size();
    std::string r = inner.substr(start, comma - start);
    r.erase(0, r.find_first_not_of(' '));
    p.routines.push_back(r);
    start = comma + 1;
  }
  return p;
}

bool is_routine(const std::string& s) {
  // Rejects numeric arguments such as 1111.5554 or 273.16, because those start with a digit, not
  // P.
  return s.size() >= 4 && s[0] == 'P' && std::isdigit(s.back());
}

TEST_F(Adapters, MatrixNamesTheRoutinesOfEachFluidAndProperty) {
  std::map<int, int> per_slot;
  std::set<std::string> called;
  for (const auto& e : kalvir::fluids::adapter_entries()) {
    SCOPED_TRACE(std::string(e.name) + " " + std::string(e.cell));
    ++per_slot[e.slot];
    // The lookup by slot and code must return the entry's own function.
    EXPECT_EQ(adapter(e.slot, e.code), e.function);
    const ParsedCell cell = parse_cell(e.cell);
    for (const std::string& r : cell.routines) {
      if (is_routine(r)) called.insert(r);
    }
    if (cell.pattern == "Z") called.insert("PSND01");
    const auto& [liquid, vapour] = kTypes.at(e.slot);

    // Humid-air cells with two routines name dry air (member 00) and water vapour (member 02) of
    // the code's family. Density, under PROS, uses PRHO00 for the dry air.
    if (e.slot == 4 && cell.pattern.starts_with("HUMID_") && cell.routines.size() == 2) {
      // Dry air first, then water vapour, of the code's property.
      const std::string family = kCodeRoutines.at(e.code).family;
      EXPECT_EQ(cell.routines[0], (family == "PROS" ? std::string("PRHO") : family) + "00");
      EXPECT_EQ(cell.routines[1], family + "02");
      continue;
    }
    if (e.code == 26 || e.code == 31) {
      // The compressed liquid reads its fluid's saturation line, the saturation
      // temperature and, for its temperature, the saturated-liquid enthalpy.
      EXPECT_EQ(cell.pattern, e.code == 26 ? "HL" : "TL");
      EXPECT_EQ(cell.routines.at(0), "PTS" + vapour);
      if (e.code == 31) {
        EXPECT_EQ(cell.routines.at(1), "PETH" + liquid);
      }
      continue;
    }
    // Cells that name no routine, or more than one, are checked only by the pattern test above.
    if (cell.routines.size() != 1 || !is_routine(cell.routines[0])) continue;
    const std::string& r = cell.routines[0];
    EXPECT_EQ(cell.pattern, pattern_of(r));
    // Code 46 is served by a routine only in slot 1 (PKT15).
    if (e.code == 46) {
      EXPECT_EQ(r, "PKT15");
      EXPECT_EQ(e.slot, 1);
      continue;
    }
    const CodeRoutine& want = kCodeRoutines.at(e.code);
    // The gas of slot 3 uses member 00 for both phases, with PRHO00 standing in for PROS.
    if (e.slot == 3) {
      EXPECT_EQ(r, (want.family == "PROS" ? std::string("PRHO") : want.family) + "00");
      continue;
    }
    EXPECT_EQ(r, want.family + (want.liquid ? liquid : vapour));
  }
  for (int slot = 1; slot <= 10; ++slot) {
    // Slots 3 and 4 have 12 cells each, and the other slots 35.
    EXPECT_EQ(per_slot[slot], slot == 3 || slot == 4 ? 12 : 35) << "slot " << slot;
  }
  // Every member of the library families serves at least one adapter.
  auto member = [](const char* family, int n) {
    // Pads to two digits: member("PCP", 4) is "PCP04".
    return std::string(family) + (n < 10 ? "0" : "") + std::to_string(n);
  };
  // Odd members are liquid types, with PROL and PSIG. Even members from 2 up are vapour types,
  // with PROS, PSAT and PTS. Member 00 has only the four families of the inner loop.
  for (int n = 0; n <= 16; ++n) {
    for (const char* family : {"PCND", "PCP", "PVSC", "PRHO"}) {
      EXPECT_TRUE(called.count(member(family, n))) << member(family, n);
    }
    if (n >= 1) {
      EXPECT_TRUE(called.count(member("PETH", n))) << member("PETH", n);
    }
    if (n % 2 == 1) {
      EXPECT_TRUE(called.count(member("PROL", n))) << n;
      EXPECT_TRUE(called.count(member("PSIG", n))) << n;
    } else if (n >= 2) {
      EXPECT_TRUE(called.count(member("PROS", n))) << n;
      EXPECT_TRUE(called.count(member("PSAT", n))) << n;
      EXPECT_TRUE(called.count(member("PTS", n))) << n;
    }
  }
  EXPECT_TRUE(called.count("PKT15"));
  EXPECT_TRUE(called.count("PSND01"));
}

// --- Formulas of the adapters -------------------------------------------------------

double value(const std::function<double()>& f) {
  const Outcome o = run_captured(f);
  // Every formula test expects a plain return with no stop.
  EXPECT_EQ(o.status, 0);
  return o.value;
}

TEST_F(Adapters, HandedOnTemperatureCarriesTheRoundingOfTheAbsoluteScale) {
  // The exact double pins the rounding of the TABS round trip. With TABS 0 nothing is added, so
  // 0.1 stays 0.1.
  EXPECT_EQ(kalvir::fluids::handed_on(0.1, 273.15), 0.10000000000002274);
  EXPECT_EQ(kalvir::fluids::handed_on(0.1, 0.0), 0.1);
}

TEST_F(Adapters, TwoPhaseMixturesWeighTheSaturatedStates) {
  const double k12 = value([] { return QP0112(101325.0, -33.0, 0.0, 0.25, 1, 0); });
  const double k14 = value([] { return QP0114(101325.0, -33.0, 0.0, 0.25, 1, 0); });
  // QP0113 must weigh codes 12 and 14 by quality exactly as FX_Q does, bit for bit.
  EXPECT_EQ(value([] { return QP0113(101325.0, -33.0, 0.0, 0.25, 1, 0); }),
            ((k14 - k12) * 0.25) + k12);
  // Water at 100 C: the mixture of equal masses has the harmonic mean density.
  const double rl = value([] { return QP0202(101325.0, 100.0, 0.0, 0.5, 2, 0); });
  const double rv = value([] { return QP0204(101325.0, 100.0, 0.0, 0.5, 2, 0); });
  // The tolerance scales with the vapour density, the smaller of the two.
  EXPECT_NEAR(value([] { return QP0203(101325.0, 100.0, 0.0, 0.5, 2, 0); }),
              2.0 / (1.0 / rl + 1.0 / rv), 1e-12 * rv);
}

TEST_F(Adapters, SaturatedStatesShareTheirTableRoutines) {
  // Each pair is served by one table routine in kCodeRoutines. For example, 6 and 7 are both the
  // liquid's PCP.
  const std::vector<std::pair<int, int>> same{{6, 7},   {11, 12}, {16, 17},
                                              {14, 15}, {19, 20}, {9, 10}};
  for (int slot : {1, 2, 5, 6, 7, 8, 9, 10}) {
    const auto& st = kSlotStates.at(slot);
    for (const auto& [a, b] : same) {
      // Vapour codes (9, 14, 19) are evaluated at the vapour temperature.
      const double t = a == 9 || a == 14 || a == 19 ? st.t_vapour : st.t_liquid;
      EXPECT_EQ(value([&] { return adapter(slot, a)(101325.0, t, 0.0, 1.0, slot, 0); }),
                value([&] { return adapter(slot, b)(101325.0, t, 0.0, 1.0, slot, 0); }))
          << "slot " << slot << " codes " << a << " " << b;
    }
    // The saturated-vapour Joule-Thomson coefficient is the vapour one at quality 1.
    EXPECT_EQ(value([&] { return adapter(slot, 44)(101325.0, st.t_vapour, 0.0, 0.0, slot, 0); }),
              value([&] { return adapter(slot, 45)(101325.0, st.t_vapour, 0.0, 1.0, slot, 0); }));
  }
}

TEST_F(Adapters, SaturatedVapourDensityOfAmmoniaFollowsTemperatureOthersPressure) {
  auto rho = [](int slot, double p, double t) {
    return value([&] { return adapter(slot, 4)(p, t, 0.0, 1.0, slot, 0); });
  };
  // Ammonia's vapour density member PRHO16 takes temperature (pattern A), so pressure must not
  // change it. The others take pressure (C).
  EXPECT_EQ(rho(1, 100000.0, -30.0), rho(1, 200000.0, -30.0));
  EXPECT_NE(rho(1, 100000.0, -30.0), rho(1, 100000.0, -20.0));
  for (int slot : {2, 5, 6, 7, 8, 9, 10}) {
    EXPECT_EQ(rho(slot, 100000.0, -30.0), rho(slot, 100000.0, 20.0)) << slot;
    EXPECT_NE(rho(slot, 100000.0, -30.0), rho(slot, 200000.0, -30.0)) << slot;
  }
}

TEST_F(Adapters, HumidAirReducesToDryAirWithoutWater) {
  const double t = 20.0;
  // At humidity ratio 0 the humid-air formulas must reduce to the dry-air routines.
  EXPECT_NEAR(QP0415(101325.0, t, 0.0, 0.0, 4, 0), PCND00(t, 273.15), 1e-15 * PCND00(t, 273.15));
  EXPECT_NEAR(QP0420(101325.0, t, 0.0, 0.0, 4, 0), PVSC00(t, 273.15), 1e-15 * PVSC00(t, 273.15));
  EXPECT_NEAR(QP0410(101325.0, t, 0.0, 0.0, 4, 0), PCP00(t, 273.15), 1e-12);
  EXPECT_EQ(QP0405(101325.0, t, 0.0, 0.0, 4, 0), QP0305(101325.0, t, 0.0, 0.0, 3, 0));
  // At X 0 the fixed specific heat is dry air's 1011.57, and code 29 is that times 273.16.
  EXPECT_EQ(QP0409(101325.0, t, 0.0, 0.0, 4, 0), 1011.57);
  EXPECT_DOUBLE_EQ(QP0429(101325.0, t, 0.0, 0.0, 4, 0), 276320.4612);
  EXPECT_EQ(QP0427(101325.0, t, 0.0, 0.3, 4, 0), 0.0);
  // Equal masses of dry air and water vapour.
  EXPECT_DOUBLE_EQ(QP0409(101325.0, t, 0.0, 1.0, 4, 0), (1011.57 + 1868.07) / 2.0);
}

TEST_F(Adapters, HumidAirDensityAddsThePartialDensities) {
  // Humidity ratio 0.01 at 1 atm and 300 K (TABS 0): the vapour's partial
  // pressure is x p / (x + 0.6221); both gases near ideal.
  GLOR.TABS = 0.0;
  const double x = 0.01;
  const double pv = x * 101325.0 / (x + 0.6221);
  const double ideal = (101325.0 - pv) / (287.04 * 300.0) + pv / (461.5 * 300.0);
  EXPECT_NEAR(value([&] { return QP0405(101325.0, 300.0, 0.0, x, 4, 0); }), ideal, 1e-3 * ideal);
}

TEST_F(Adapters, FixedValuesOfTheGases) {
  for (double p : {50000.0, 101325.0}) {
    // Fixed saturation temperatures, independent of pressure: 1 K for slot 3 and 273.16 K for slot
    // 4.
    EXPECT_EQ(QP0332(p, 0.0, 0.0, 0.0, 3, 0), 1.0 - 273.15);
    EXPECT_EQ(QP0432(p, 0.0, 0.0, 0.0, 4, 0), 273.16 - 273.15);
    for (int slot : {3, 4}) {
      // The gases are treated as ideal: compressibility 1/p and no Joule-Thomson effect.
      EXPECT_EQ(XKT(p, 20.0, 1.0, slot, 0), 1.0 / p);
      EXPECT_EQ(XJT(p, 20.0, 1.0, slot, 0), 0.0);
    }
  }
  // These values ignore every argument.
  EXPECT_EQ(QP0309(1.0, 2.0, 3.0, 4.0, 3, 0), 1111.5554);
  EXPECT_EQ(QP0329(1.0, 2.0, 3.0, 4.0, 3, 0), 1111.5554);
  EXPECT_EQ(QP0327(1.0, 2.0, 3.0, 4.0, 3, 0), 0.0);
}

// Independent values at 20 C and 1 atm: liquid water's compressibility
// 4.59e-10 1/Pa and Joule-Thomson coefficient -(1 - T beta) / (rho cp) with
// the expansion coefficient beta = 2.07e-4 1/K; steam at 150 C nearly ideal.
TEST_F(Adapters, DifferenceQuotientsMatchPhysicalValues) {
  EXPECT_NEAR(value([] { return QP0246(101325.0, 20.0, 0.0, 0.0, 2, 0); }), 4.59e-10, 0.1e-10);
  // mu is about -2.34e-7; the 5 % tolerance takes -mu so it stays positive.
  const double mu = -(1.0 - 293.15 * 2.07e-4) / (998.2 * 4184.0);
  EXPECT_NEAR(value([] { return QP0241(101325.0, 20.0, 0.0, 0.0, 2, 0); }), mu, 0.05 * -mu);
  EXPECT_NEAR(value([] { return QP0250(101325.0, 150.0, 0.0, 1.0, 2, 0); }), 1.0 / 101325.0,
              0.01 / 101325.0);
}

// Zero absolute pressure and humidity ratios of -1 and -0.6221 would divide by zero.
TEST_F(Adapters, ZeroDenominatorsStopTheRun) {
  struct Stop {
    std::function<double()> call;
    std::string routine;
  };
  const std::vector<Stop> stops{
      {[] { return QP0350(-GLOR.PABS, 20.0, 0.0, 1.0, 3, 0); }, "QP0350"},
      {[] { return QP0450(0.0, 20.0, 0.0, 0.0, 4, 0); }, "QP0450"},
      {[] { return QP0410(101325.0, 20.0, 0.0, -1.0, 4, 0); }, "QP0410"},
      {[] { return QP0409(101325.0, 20.0, 0.0, -1.0, 4, 0); }, "QP0409"},
      {[] { return QP0429(101325.0, 20.0, 0.0, -1.0, 4, 0); }, "QP0429"},
      {[] { return QP0405(101325.0, 20.0, 0.0, -0.6221, 4, 0); }, "QP0405"},
      {[] { return QP0415(101325.0, 20.0, 0.0, -0.6221, 4, 0); }, "QP0415"},
      {[] { return QP0420(101325.0, 20.0, 0.0, -0.6221, 4, 0); }, "QP0420"},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.routine);
    // Each call must stop with status 1. Its last frame is the fatal error raised by the adapter
    // itself, with code 1.
    const Outcome o = run_captured(s.call);
    EXPECT_EQ(o.status, 1);
    ASSERT_FALSE(o.frames.empty());
    EXPECT_EQ(o.frames.back().severity, "FATAL ERROR");
    EXPECT_EQ(o.frames.back().routine, s.routine);
    EXPECT_EQ(o.frames.back().code, 1);
    EXPECT_TRUE(o.frames.back().text.starts_with("Fluid property cannot be calculated"));
  }
}

}  // namespace adapters_test
