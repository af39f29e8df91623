/*
 * Lists, for each fluid slot, the pressure and temperature ranges where the property tables are
 * known to be inaccurate, and warns once per node when a property call lands in one. Each entry of
 * kRanges names the property codes it concerns. kByAdapter folds these entries into a compile-time
 * bitmask per slot and code, so warn_if_unsound returns after one lookup when no range applies.
 * warn_in tests each flagged range against the state and reports through report_once_listed under
 * the routine XRANGE, choosing advice by the range's code mask. A SaturationAtLiquidTemperature on
 * the stack, chained through liquid_temperature_lead, changes that advice when the pressure
 * checked is a saturation pressure read at a liquid's temperature.
 */
#include "runtime/fluids/interface/unsound_ranges.h"

#include <array>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/property_messages.h"
#include "runtime/platform/format.h"

namespace kalvir::fluids {

namespace {

// Builds a mask with bit c set for each property code c; every code must be below 64. For example,
// {26, 31} sets bits 26 and 31.
constexpr std::uint64_t codes(std::initializer_list<int> list) {
  std::uint64_t bits = 0;
  // Duplicate codes set the same bit, so they are harmless.
  for (const int c : list) bits |= std::uint64_t{1} << c;
  return bits;
}

// The adapters a range concerns, by property code.
constexpr std::uint64_t kLiquidEnthalpy = codes({26, 31});                // XENTH, XTEMP
// Six codes, a superset of kLiquidEnthalpy. advice_of matches whole masks, so ranges using this
// mask get their own advice entry, not the enthalpy one.
constexpr std::uint64_t kLiquidAdapters = codes({1, 6, 26, 31, 41, 46});          // and XRHO, XCP, XJT, XKT
constexpr std::uint64_t kLiquidCompressibility = codes({46});             // XKT
constexpr std::uint64_t kVapourEnthalpy = codes({30, 35});                // XENTH, XTEMP
constexpr std::uint64_t kVapourSpecificHeat = codes({10});                // XCP
constexpr std::uint64_t kVapourDensity = codes({5, 45, 50});              // XRHO, XJT, XKT
// The union of the vapour enthalpy and density codes, again a mask of its own for advice_of, which
// compares whole masks.
constexpr std::uint64_t kVapourAdapters = kVapourEnthalpy | kVapourDensity;
constexpr std::uint64_t kSaturated = codes({2, 4, 27, 29, 32});           // XRHOS, XENTHS, XTEMPS
constexpr std::uint64_t kSaturatedJouleThomson = codes({44});             // XJTS

// Upper bound of a range that is open above: pa < infinity holds for every finite value, while a
// NaN fails every comparison in contains.
constexpr double kNone = std::numeric_limits<double>::infinity();

// Superheated steam, measured against IAPWS-95: the temperatures above which
// its specific heat (the saturated vapour's at T) is more than 1 % high, and
// above which its enthalpy is.
constexpr ThresholdPoint kSteamSpecificHeat[] = {
    {700.0, 299.2},  {5e3, 322.4},   {2e4, 346.4},   {1e5, 381.4},   {5e5, 429.6},
    {1e6, 456.7},    {2e6, 488.2},   {5e6, 538.3},   {1e7, 585.0},   {1.5e7, 615.7}};
// Both threshold tables must list pressures in rising order, which the forward scan in
// threshold_at relies on. Beyond either end the end temperature holds.
constexpr ThresholdPoint kSteamEnthalpy[] = {
    {700.0, 440.7}, {2e3, 444.8}, {5e3, 446.7}, {1e4, 449.1}, {2e4, 452.7},
    {5e4, 458.0},   {1e5, 464.3}, {2e5, 472.4}, {5e5, 488.0}, {1e6, 504.6},
    {2e6, 526.6},   {5e6, 564.6}, {1e7, 600.7}, {1.5e7, 623.8}, {2e7, 639.9}};

// A half-open pressure range [low, high) with no threshold table.
constexpr UnsoundRange by_pressure(std::int32_t slot, std::uint64_t which, double low, double high,
                                   std::string_view what) {
  return {slot, which, RangeOf::pressure, low, high, {}, what};
}
// A half-open temperature range [low, high) with no threshold table.
constexpr UnsoundRange by_temperature(std::int32_t slot, std::uint64_t which, double low,
                                      double high, std::string_view what) {
  return {slot, which, RangeOf::temperature, low, high, {}, what};
}
// A range whose threshold temperature varies with pressure. low and high stay zero and are
// ignored, because contains reads only the table.
constexpr UnsoundRange above(std::int32_t slot, std::uint64_t which,
                             std::span<const ThresholdPoint> threshold, std::string_view what) {
  return {slot, which, RangeOf::temperature_above, 0.0, 0.0, threshold, what};
}

// Measured on the tables (README); a range's message code is its place here.
// clang-format off
constexpr UnsoundRange kRanges[] = {
    // 1-7 AMMONIA
    by_pressure(kAmmonia, kSaturated, 5.8e6, kNone,
        "AMMONIA saturation line above 5.8 MPa: the slope of the saturation temperature is 10 to 23 % off the Clapeyron slope of the saturated enthalpies and densities."),
    by_pressure(kAmmonia, kSaturatedJouleThomson, 0.0, 0.16e6,
        "AMMONIA saturated vapour below 0.16 MPa: its Joule-Thomson coefficient makes the evaporative-link slope up to 4.6 times the saturated vapour's enthalpy slope (2.5 times at 0.1 MPa)."),
    by_pressure(kAmmonia, kSaturatedJouleThomson, 0.45e6, 7.4e6,
        "AMMONIA saturated vapour from 0.45 to 7.4 MPa: its Joule-Thomson coefficient makes the evaporative-link slope wrong-signed (to 2 MPa) or off by more than the saturated vapour's enthalpy slope."),
    by_temperature(kAmmonia, kLiquidEnthalpy, 202.9, 209.0,
        "AMMONIA liquid from 203 to 209 K: its enthalpy, from the saturation tables, rises with temperature 11 to 14 % slower than its specific heat says."),
    by_temperature(kAmmonia, kLiquidEnthalpy, 344.2, kNone,
        "AMMONIA liquid above 344 K: its enthalpy, from the saturation tables (the liquid's enthalpy table is remapped above 3.3 MPa), rises with temperature up to 50 % slower than its specific heat says."),
    by_pressure(kAmmonia, kVapourEnthalpy, 0.0, 65e3,
        "AMMONIA vapour below 65 kPa: its enthalpy's slope in pressure is 2 to 3.5 times what its Joule-Thomson coefficient gives."),
    by_pressure(kAmmonia, kVapourEnthalpy, 1.42e6, kNone,
        "AMMONIA vapour above 1.4 MPa: its enthalpy's slope in pressure is 2 to 4 times what its Joule-Thomson coefficient gives."),
    // 8-14 WATER
    above(kWater, kVapourSpecificHeat, kSteamSpecificHeat,
        "Superheated WATER: its specific heat is the saturated vapour's at T whatever the pressure, more than 1 % above the steam's."),
    above(kWater, kVapourEnthalpy, kSteamEnthalpy,
        "Superheated WATER: its enthalpy, from the saturated vapour's specific heat at T, is more than 1 % high (8 % at 300 C and 41 % at 400 C at 0.1 MPa)."),
    by_pressure(kWater, kVapourEnthalpy, 0.0, 6.4e3,
        "WATER vapour below 6.4 kPa: its enthalpy's slope in pressure is 2 to 29 times what its Joule-Thomson coefficient gives."),
    by_pressure(kWater, kVapourAdapters, 10.0e6, kNone,
        "WATER vapour above 10 MPa: its density near saturation is 1 to 34 % off the saturated vapour's, and its enthalpy's slope in pressure 2 to 6 times what its Joule-Thomson coefficient gives."),
    by_pressure(kWater, kSaturated, 12.0e6, kNone,
        "WATER saturation line above 12 MPa: the slope of the saturation temperature is up to 72 % off the Clapeyron slope of the saturated enthalpies and densities."),
    by_pressure(kWater, kSaturatedJouleThomson, 11.5e6, kNone,
        "WATER saturated vapour above 11.5 MPa: its Joule-Thomson coefficient makes the evaporative-link slope wrong-signed."),
    by_temperature(kWater, kLiquidCompressibility, 310.0, kNone,
        "WATER liquid above 310 K: its compressibility, from the speed of sound with a fixed ratio of specific heats, is 1 % (310 K) to 57 % (560 K) low."),
    // 15-19 R11
    by_pressure(kR11, kSaturated, 0.0, 660.0,
        "R11 saturation line below 0.66 kPa: the slope of the saturation temperature is 11 % off the Clapeyron slope."),
    by_temperature(kR11, kLiquidEnthalpy, 0.0, 205.9,
        "R11 liquid below 206 K: its enthalpy, from the saturation tables, rises with temperature 14 % faster than its specific heat says."),
    by_temperature(kR11, kLiquidAdapters, 423.6, kNone,
        "R11 liquid above 424 K: its enthalpy's slope in temperature departs from its specific heat by more than 10 %, and its compressed density has a pole near 462 K, rising with temperature from 462.6 to 464.2 K."),
    by_pressure(kR11, kVapourEnthalpy, 0.0, 6.9e3,
        "R11 vapour below 6.9 kPa: its enthalpy's slope in pressure is wrong-signed or up to 40 times what its Joule-Thomson coefficient gives."),
    by_pressure(kR11, kVapourDensity, 2.13e6, kNone,
        "R11 vapour above 2.1 MPa: its density near saturation is 1 to 2 % off the saturated vapour's."),
    // 20-27 R114
    by_pressure(kR114, kSaturated, 0.0, 720.0,
        "R114 saturation line below 0.72 kPa: the slope of the saturation temperature is 15 % off the Clapeyron slope."),
    by_pressure(kR114, kSaturated, 3.1e6, kNone,
        "R114 saturation line above 3.1 MPa: the slope of the saturation temperature is 11 % off the Clapeyron slope."),
    by_pressure(kR114, kSaturatedJouleThomson, 3.05e6, kNone,
        "R114 saturated vapour above 3.05 MPa: its Joule-Thomson coefficient makes the evaporative-link slope miss the saturated vapour's enthalpy slope by more than that slope."),
    by_temperature(kR114, kLiquidEnthalpy, 201.9, 219.1,
        "R114 liquid from 202 to 219 K: its enthalpy, from the saturation tables, rises with temperature up to 28 % faster than its specific heat says."),
    by_temperature(kR114, kLiquidEnthalpy, 235.1, 253.7,
        "R114 liquid from 235 to 254 K: its enthalpy, from the saturation tables, rises with temperature up to 40 % slower than its specific heat says."),
    by_temperature(kR114, kLiquidAdapters, 386.4, kNone,
        "R114 liquid above 386 K: its enthalpy's slope in temperature departs from its specific heat by more than 10 %, its density at saturation jumps 4.5 % near 2.9 MPa, and its compressed density has a pole near 412 K, rising with temperature from 411.8 to 413.1 K."),
    by_pressure(kR114, kVapourEnthalpy, 0.0, 8.3e3,
        "R114 vapour below 8.3 kPa: its enthalpy's slope in pressure is wrong-signed or up to 64 times what its Joule-Thomson coefficient gives."),
    by_pressure(kR114, kVapourAdapters, 1.9e6, kNone,
        "R114 vapour above 1.9 MPa: its density near saturation is 1 to 1.6 % off the saturated vapour's, and its enthalpy's slope in pressure has the wrong sign above 3.0 MPa."),
    // 28-32 R12
    by_pressure(kR12, kSaturated, 0.0, 650.0,
        "R12 saturation line below 0.65 kPa: the slope of the saturation temperature is 11 % off the Clapeyron slope."),
    by_pressure(kR12, kSaturated, 4.0e6, kNone,
        "R12 saturation line above 4.0 MPa: the slope of the saturation temperature is 12 % off the Clapeyron slope."),
    by_temperature(kR12, kLiquidAdapters, 360.3, kNone,
        "R12 liquid above 360 K: its enthalpy's slope in temperature departs from its specific heat by more than 10 %, its density at saturation jumps 4.3 % near 3.6 MPa, and its compressed density has a pole near 378 K, rising with temperature from 377.7 to 379.0 K."),
    by_pressure(kR12, kVapourEnthalpy, 0.0, 6.6e3,
        "R12 vapour below 6.6 kPa: its enthalpy's slope in pressure is wrong-signed or up to 25 times what its Joule-Thomson coefficient gives."),
    by_pressure(kR12, kVapourDensity, 3.2e6, kNone,
        "R12 vapour above 3.2 MPa: its density near saturation is 1 to 3.4 % off the saturated vapour's."),
    // 33-39 R21
    by_pressure(kR21, kSaturated, 0.0, 660.0,
        "R21 saturation line below 0.66 kPa: the slope of the saturation temperature is 11 % off the Clapeyron slope."),
    by_pressure(kR21, kSaturated, 2.1e6, 4.1e6,
        "R21 saturation line from 2.1 to 4.1 MPa: the slope of the saturation temperature is 10 to 23 % off the Clapeyron slope."),
    by_pressure(kR21, kSaturatedJouleThomson, 2.33e6, kNone,
        "R21 saturated vapour above 2.3 MPa: its Joule-Thomson coefficient makes the evaporative-link slope wrong-signed or off by more than the saturated vapour's enthalpy slope."),
    by_temperature(kR21, kLiquidEnthalpy, 0.0, 198.5,
        "R21 liquid below 199 K: its enthalpy, from the saturation tables, rises with temperature 11 % faster than its specific heat says, and falls by 3.4 J/kg at 189.93 K, where a temperature found from an enthalpy may be 0.003 K off."),
    by_temperature(kR21, kLiquidAdapters, 361.1, kNone,
        "R21 liquid above 361 K: its enthalpy's slope in temperature departs from its specific heat by more than 10 %, its density at saturation jumps 1.8 % near 4.5 MPa, and its compressed density has a pole near 444 K, rising with temperature from 443.3 to 446.0 K."),
    by_pressure(kR21, kVapourEnthalpy, 0.0, 0.26e6,
        "R21 vapour below 0.26 MPa: its enthalpy's slope in pressure is 2 to 150 times what its Joule-Thomson coefficient gives."),
    by_pressure(kR21, kVapourAdapters, 1.72e6, kNone,
        "R21 vapour above 1.7 MPa: its density near saturation is 1.6 to 13 % off the saturated vapour's (13 % from 3.8 to 4.8 MPa), and above 3.8 MPa its enthalpy's slope in pressure is up to 18 times what its Joule-Thomson coefficient gives."),
    // 40-44 R22
    by_pressure(kR22, kSaturated, 0.0, 680.0,
        "R22 saturation line below 0.68 kPa: the slope of the saturation temperature is 12 % off the Clapeyron slope."),
    by_pressure(kR22, kSaturatedJouleThomson, 2.33e6, 3.55e6,
        "R22 saturated vapour from 2.3 to 3.6 MPa: its Joule-Thomson coefficient makes the evaporative-link slope wrong-signed."),
    by_temperature(kR22, kLiquidAdapters, 291.8, kNone,
        "R22 liquid above 292 K: its enthalpy, from the saturation tables, rises with temperature 10 to 34 % faster than its specific heat says, and its compressed density has a pole near 363 K, rising with temperature from 362.7 to 363.8 K."),
    by_pressure(kR22, kVapourEnthalpy, 0.0, 0.151e6,
        "R22 vapour below 0.15 MPa: its enthalpy's slope in pressure has the wrong sign."),
    by_pressure(kR22, kVapourDensity, 3.8e6, kNone,
        "R22 vapour above 3.8 MPa: its density near saturation is 1 to 4 % off the saturated vapour's."),
    // 45-51 R502
    by_pressure(kR502, kSaturated, 0.0, 720.0,
        "R502 saturation line below 0.72 kPa: the slope of the saturation temperature is 15 % off the Clapeyron slope."),
    by_pressure(kR502, kSaturated, 3.27e6, kNone,
        "R502 saturation line above 3.3 MPa: the slope of the saturation temperature is 15 to 25 % off the Clapeyron slope."),
    by_pressure(kR502, kSaturatedJouleThomson, 1.74e6, 2.66e6,
        "R502 saturated vapour from 1.7 to 2.7 MPa: its Joule-Thomson coefficient makes the evaporative-link slope wrong-signed."),
    by_pressure(kR502, kSaturatedJouleThomson, 3.73e6, kNone,
        "R502 saturated vapour above 3.7 MPa: its Joule-Thomson coefficient makes the evaporative-link slope 2.4 to 3 times the saturated vapour's enthalpy slope."),
    by_temperature(kR502, kLiquidEnthalpy, 345.2, kNone,
        "R502 liquid above 345 K: its enthalpy, from the saturation tables, rises with temperature up to 27 % slower than its specific heat says."),
    by_pressure(kR502, kVapourEnthalpy, 0.0, 9.6e3,
        "R502 vapour below 9.6 kPa: its enthalpy's slope in pressure is wrong-signed or up to 26 times what its Joule-Thomson coefficient gives."),
    by_pressure(kR502, kVapourAdapters, 2.47e6, kNone,
        "R502 vapour above 2.5 MPa: its density near saturation is 1.5 to 3.3 % off the saturated vapour's, and above 3.5 MPa its enthalpy's slope in pressure is up to 5.6 times what its Joule-Thomson coefficient gives."),
};
// clang-format on

// For each slot and property code, the ranges that concern its adapter (bit i:
// kRanges[i]): most property calls concern none, and the others one or two.
static_assert(std::size(kRanges) <= 64);
// Built at compile time: for range i, each code bit in its mask sets bit i of by[slot][code]. For
// example, the first AMMONIA range, with kSaturated, sets bit 0 at codes 2, 4, 27, 29 and 32 of
// the ammonia row.
constexpr auto kByAdapter = [] {
  // Rows are indexed by slot number itself, so there are kFluidSlots + 1 of them; codes index
  // columns 0 to 63.
  std::array<std::array<std::uint64_t, 64>, kFluidSlots + 1> by{};
  for (std::size_t i = 0; i < std::size(kRanges); ++i) {
    // Code 0 is never mapped, which matches the rejection of code 0 in warn_if_unsound.
    for (std::size_t code = 1; code < 64; ++code) {
      if ((kRanges[i].codes >> code) & 1U) {
        by[static_cast<std::size_t>(kRanges[i].slot)][code] |= std::uint64_t{1} << i;
      }
    }
  }
  return by;
}();

// The threshold temperature at pressure pa, linear in log(pa) between the
// points and held at the end points beyond them.
double threshold_at(std::span<const ThresholdPoint> points, double pa) {
  // At or below the first pressure, and for a NaN pressure, which fails the comparison, the first
  // temperature is returned.
  if (!(pa > points.front().pressure)) return points.front().temperature;
  for (std::size_t i = 1; i < points.size(); ++i) {
    // The first point above pa sets the segment. A pa equal to a point moves on and gives f = 0 at
    // that point. Example: in kSteamEnthalpy, pa = 31623 lies halfway in log between 2e4 and 5e4,
    // so f = 0.5 and the threshold is 452.7 + 0.5 × 5.3 = 455.35.
    if (pa < points[i].pressure) {
      const ThresholdPoint& a = points[i - 1];
      const ThresholdPoint& b = points[i];
      // The fraction is taken in log pressure, matching the roughly geometric spacing of the
      // points.
      const double f = std::log(pa / a.pressure) / std::log(b.pressure / a.pressure);
      return a.temperature + f * (b.temperature - a.temperature);
    }
  }
  // At or above the last pressure the threshold stays at the last temperature.
  return points.back().temperature;
}

// pa and ta arrive with the PABS and TABS offsets already added, the same basis as the bounds in
// kRanges.
bool contains(const UnsoundRange& r, double pa, double ta) {
  switch (r.of) {
    case RangeOf::pressure:
      // Half-open: low is inside and high is outside, so neighbouring ranges never both claim a
      // boundary. A NaN pressure is in no range.
      return pa >= r.low && pa < r.high;
    case RangeOf::temperature:
      return ta >= r.low && ta < r.high;
    case RangeOf::temperature_above:
      // The only kind that reads both coordinates: the temperature is compared against a threshold
      // found at the pressure.
      return ta >= threshold_at(r.threshold, pa);
  }
  // Reached only for an enumerator that no case handles.
  return false;
}

// What a user does about a range, by the properties it concerns: which
// solutions the error reaches, and how to keep out of it or check it.
struct Advice {
  // Chosen only when it equals a range's mask exactly, not when it merely overlaps it.
  std::uint64_t codes;
  std::string_view text;
};
// The masks of the entries are all distinct, so entry order does not change which advice a range
// gets.
constexpr Advice kAdvice[] = {
    {kSaturated,
     "FGENFI takes a two-phase node's saturation temperature and its saturated enthalpies and densities from "
     "these tables: its pressure and its heat balance carry the disagreement. Keep the loop's pressure out of "
     "this range, or check the loop's energy balance."},
    {kSaturatedJouleThomson,
     "FGENFI takes the slope of a vapour link's enthalpy from it: a two-phase loop here may move its vapour's "
     "enthalpy the wrong way. Keep the loop's pressure out of this range, or check its vapour nodes' enthalpies "
     "against saturation."},
    {kLiquidEnthalpy,
     "FLTNTS, FLTMTS and FLTNTF carry heat with the specific heat, FGENFI with the enthalpy: here the two "
     "disagree, and a stream's heat from the printed enthalpies, m (h_out - h_in), is not the heat the loop "
     "carried. Keep the liquid below this range, or take the loop's heats from m cp dT (XCP)."},
    {kLiquidAdapters,
     "FLTNTS, FLTMTS and FLTNTF carry heat with the specific heat, FGENFI with the enthalpy: here the two "
     "disagree, and the liquid's density (its mass and gravity heads) is off near the pole. Keep the liquid below "
     "this range, or take the loop's heats from m cp dT (XCP)."},
    {kLiquidCompressibility,
     "FGENFI under QTRSOL \"NO\" and a sealed liquid loop's pressure take the compressibility: their pressure "
     "changes here are off by as much. Give the loop a compliant node (CMP) or a node of status J, or take its "
     "pressure changes as estimates."},
    {kVapourSpecificHeat,
     "The steam's heat per kelvin is overstated: a superheated water loop carries too much heat per kelvin here. "
     "Keep the steam below this temperature, or take its heats as estimates."},
    {kVapourEnthalpy,
     "A vapour node's enthalpy changes with pressure by the wrong amount: FGENFI's vapour links carry the error "
     "into the loop's heat balance. Keep the vapour out of this range, or check the loop's energy balance."},
    {kVapourAdapters,
     "A vapour node's density and its enthalpy's change with pressure are off: the loop's vapour mass, gravity "
     "heads and heat balance carry the error. Keep the vapour out of this range, or check the loop's energy "
     "balance."},
    {kVapourDensity,
     "A vapour node's density is off: the loop's vapour mass, flows and gravity heads carry the error. Keep the "
     "vapour out of this range, or take those as estimates."},
};

// A linear scan that compares whole masks; the first equal entry wins.
std::string_view advice_of(const UnsoundRange& r) {
  for (const Advice& a : kAdvice)
    if (a.codes == r.codes) return a.text;
  // Returned only for a range whose mask matches no entry above.
  return "Keep the fluid's state out of this range, or take the results that depend on it as estimates.";
}

// The saturation line read at the temperature of a liquid, innermost first.
const SaturationAtLiquidTemperature* liquid_temperature_lead = nullptr;

// What a user does about a range of the saturation line met by a liquid's
// temperature: its pressure is not the cause.
std::string temperature_lead_advice(const SaturationAtLiquidTemperature& lead, double pa) {
  using platform::number_text;
  // Shows the lead's own temperature and pressure with the TABS and PABS offsets beside them, next
  // to pa, the offset saturation pressure that fell in the range.
  return "Met through a liquid's temperature, not its pressure: a liquid's enthalpy is taken from its saturated "
         "liquid at its own temperature, T = " +
         number_text(lead.temperature()) + " (TABS " + number_text(GLOR.TABS) + "), whose saturation pressure, " +
         number_text(pa) + " Pa, lies in this range; the liquid's own pressure, " + number_text(lead.pressure()) +
         " (PABS " + number_text(GLOR.PABS) +
         "), does not. The temperature is what went out of range: keep the liquid below it (a liquid that hot "
         "lies far above its saturation temperature at its own pressure), or take the loop's heats from m cp dT "
         "(XCP).";
}

// The warnings of the ranges (bits of kRanges) that contain the state; out of
// line, so that the calls whose adapter no range concerns return at once.
// Each is written once for each node in the print and listed once on
// standard error, with what to do about it.
[[gnu::noinline]] void warn_in(std::uint64_t ranges, double pa, double ta, std::int32_t node) {
  // Each pass clears the lowest set bit, so every flagged range is visited once, in table order.
  for (; ranges != 0; ranges &= ranges - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(ranges));
    const UnsoundRange& r = kRanges[i];
    // Message codes count from 1: kRanges[0] reports as code 1, matching the numbered groups in
    // the table.
    const auto code = static_cast<std::int32_t>(i + 1);
    // The range test and the once-check come before any text is built, so a node already warned
    // for this range costs no string work.
    if (!contains(r, pa, ta) || reported_once_before("XRANGE", code, node)) continue;
    const SaturationAtLiquidTemperature* lead = liquid_temperature_lead;
    // The temperature advice applies only to a pressure range, while a lead is open, when the
    // liquid's own offset pressure lies outside that range. For example, a saturation pressure of
    // 6e6 Pa falls in AMMONIA's range from 5.8 MPa; with the liquid itself at 1e6 Pa, this advice
    // is chosen.
    const bool by_temperature = lead != nullptr && r.of == RangeOf::pressure &&
                                !contains(r, lead->pressure() + GLOR.PABS, ta);
    // Severity 2 with a length of 1000 room: report_once_listed writes it once per node and keys
    // its list entry by XRANGE and the range's code, so every node meeting the range shares one
    // entry.
    report_once_listed("Fluid property outside its sound range@" + std::string(r.what) + "@" +
                           (by_temperature ? temperature_lead_advice(*lead, pa) : std::string(advice_of(r))),
                       1000, node, 2, code, "XRANGE");
  }
}

}  // namespace

// Pushes this object on the chain and saves the previous lead for the destructor to restore. Leads
// must therefore end in the reverse order of their creation, as stack objects do.
SaturationAtLiquidTemperature::SaturationAtLiquidTemperature(double P, double T) noexcept
    : p_(P), t_(T), outer_(liquid_temperature_lead) {
  // From here until destruction, every pressure range met in warn_in is judged against this
  // liquid's own pressure.
  liquid_temperature_lead = this;
}

SaturationAtLiquidTemperature::~SaturationAtLiquidTemperature() { liquid_temperature_lead = outer_; }

// The table in code order: index i is message code i + 1.
std::span<const UnsoundRange> unsound_ranges() { return kRanges; }

void warn_if_unsound(std::int32_t slot, std::int32_t code, double P, double T, double value,
                     std::int32_t node) {
  // Slots outside 1 to kFluidSlots and codes outside 1 to 63 are ignored, which keeps the lookup
  // into kByAdapter in bounds.
  if (slot < 1 || slot > kFluidSlots || code < 1 || code > 63) return;
  const std::uint64_t ranges =
      kByAdapter[static_cast<std::size_t>(slot)][static_cast<std::size_t>(code)];
  // Most calls stop here, because no range concerns this slot and code.
  if (ranges == 0) return;
  // For codes 31 and 35, marked XTEMP in the masks above, the returned value is the temperature
  // checked instead of T. Both coordinates get the PABS and TABS offsets before they are compared
  // with the ranges' bounds.
  warn_in(ranges, P + GLOR.PABS, (code == 31 || code == 35 ? value : T) + GLOR.TABS, node);
}

}  // namespace kalvir::fluids
