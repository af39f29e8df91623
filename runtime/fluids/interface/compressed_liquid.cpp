#include "runtime/fluids/interface/compressed_liquid.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "runtime/control/control_constants.h"
#include "runtime/fluids/interface/adapters.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/fluids/interface/property_messages.h"
#include "runtime/fluids/interface/unsound_ranges.h"
#include "runtime/fluids/library/eos.h"
#include "runtime/fluids/library/saturation_tables.h"
#include "runtime/fluids/library/table_data.h"

namespace kalvir::fluids {

namespace {

// The density's slope in temperature is taken over a window of this
// half-width, K. The liquid density tables interpolate between points a few
// kelvin apart, linearly or by parabolas that do not join smoothly, so the
// slope at a point jumps at each of them; a slope over 0.001 K carried those
// jumps into the enthalpy, which then fell by up to 1400 J/kg at a table
// point, so that its temperature could not be found from it. The slope over
// a window changes continuously, and for a parabola it is exact.
constexpr double kWindow = 0.5;
// The window's least width at the end of a table, K: one-sided there.
constexpr double kStep = 0.001;

// Where the window may lie, K (absolute): the liquid density table of each
// two-phase fluid, up to 10 K below its critical temperature, short of the
// refrigerants' Tait pole a few kelvin below it, whose steep density a
// window would carry down to lower temperatures.
struct WindowRange {
  double first, last;
};
// The liquid tables of each two-phase fluid (by slot) whose temperatures the
// liquid's properties are read at: density, specific heat, viscosity and
// conductivity.
struct LiquidTables {
  std::span<const TableRange> density, specific_heat, viscosity, conductivity;
};
LiquidTables liquid_tables(std::int32_t IFL) {
  switch (IFL) {
    case kAmmonia: return {kPRHO15, kPCP15, kPVSC15, kPCND15};
    case kWater: return {kPRHO01, kPCP01, kPVSC01, kPCND01};
    case kR11: return {kPRHO03, kPCP03, kPVSC03, kPCND03};
    case kR114: return {kPRHO11, kPCP11, kPVSC11, kPCND11};
    case kR12: return {kPRHO05, kPCP05, kPVSC05, kPCND05};
    case kR21: return {kPRHO07, kPCP07, kPVSC07, kPCND07};
    case kR22: return {kPRHO09, kPCP09, kPVSC09, kPCND09};
    case kR502: return {kPRHO13, kPCP13, kPVSC13, kPCND13};
    default: return {};
  }
}

double critical_point(std::int32_t IFL) { return kCriticalPoints[static_cast<std::size_t>(IFL - 1)]; }

WindowRange window_range(std::int32_t IFL) {
  const LiquidTables t = liquid_tables(IFL);
  if (t.density.empty()) return {0.0, 0.0};
  const double top = std::min(t.density.back().last, critical_point(IFL) - 10.0);
  // Ammonia's compressibility table PKT15 starts at 196.15 K.
  return {IFL == kAmmonia ? 196.15 : t.density.front().first, top};
}

// The liquid's density XRHO on the isotherms at model temperature T and at
// the ends of the window around it, each found once for the pressures the
// work of compression takes; the temperatures and pressures handed on as
// XRHO's adapter hands them on.
struct SlopeWindow {
  double below, above, width;  // K, absolute; width is above - below
};

struct DensityQuotient {
  double ta, width;
  LiquidIsotherm at, low, high;

  DensityQuotient(double T, std::int32_t IFL, std::int32_t NODE, const SlopeWindow& window)
      : ta(T + GLOR.TABS),
        width(window.width),
        at(IFL, NODE, GLOR.PABS, GLOR.TABS, handed_on(T, GLOR.TABS)),
        low(IFL, NODE, GLOR.PABS, GLOR.TABS, handed_on(window.below - GLOR.TABS, GLOR.TABS)),
        high(IFL, NODE, GLOR.PABS, GLOR.TABS, handed_on(window.above - GLOR.TABS, GLOR.TABS)) {}

  // v (1 - beta T) of the liquid at absolute pressure pa.
  double slope(double pa, std::int32_t NODE) const {
    const double p = handed_on(pa - GLOR.PABS, GLOR.PABS);
    const double rho0 = at.density(p);
    if (rho0 == 0.0) stop_on_zero("The liquid density is zero.", NODE, 1, "XENTH");
    return (1.0 + ta * (high.density(p) - low.density(p)) / (width * rho0)) / rho0;
  }
};

// The window (absolute temperatures, K) of the density's slope at absolute
// temperature ta: kWindow either side, inside the fluid's window range; at
// or beyond its ends, a step of kStep upwards.
SlopeWindow slope_window(double ta, std::int32_t IFL) {
  const WindowRange range = window_range(IFL);
  const double lo = std::max(ta - kWindow, range.first);
  const double hi = std::min(ta + kWindow, range.last);
  if (!(hi - lo >= kStep) || ta < lo || ta > hi) return {ta, ta + kStep, kStep};
  return {lo, hi, hi - lo};
}

// The integral of v (1 - beta T) from absolute pressure p0 to p1 at model
// temperature T, by two-point Gauss-Legendre: exact for a slope that is a
// cubic in pressure, and the slope changes little and smoothly with it, so
// that the enthalpy's own slope at p1 comes out as the slope there, also
// where that slope passes through zero.
double compression_work(double p0, double p1, double T, std::int32_t IFL, std::int32_t NODE) {
  if (p1 == p0) return 0.0;
  const DensityQuotient q(T, IFL, NODE, slope_window(T + GLOR.TABS, IFL));
  const double half = 0.5 * (p1 - p0);
  const double mid = 0.5 * (p1 + p0);
  const double offset = half * 0.57735026918962576;  // 1 / sqrt(3)
  return half * (q.slope(mid - offset, NODE) + q.slope(mid + offset, NODE));
}

// dhl/dTs, the saturated liquid's enthalpy against its temperature along the
// saturation line at model pressure P, where the saturation temperature is
// ts and the saturated liquid's enthalpy hl: by a difference of 0.01 % in
// pressure, downwards unless that would leave the saturation table.
double line_slope(std::span<const TableRange> pts, double P, double ts, double hl,
                  std::int32_t IFL, std::int32_t NODE) {
  const double pa = P + GLOR.PABS;
  const double down = pa * (1.0 - 1e-4);
  const double p2 = (down >= pts.front().first ? down : pa * (1.0 + 1e-4)) - GLOR.PABS;
  const double ts2 = XTEMPS(p2, IFL, NODE);
  return (XENTHS(p2, ts2, 0.0, IFL, NODE) - hl) / (ts2 - ts);
}

// The enthalpy at model pressure P and temperature T, given the saturation
// point s of T and the saturated liquid's enthalpy hl there.
double enthalpy_from(const SaturationPoint& s, double hl, double P, double T, std::int32_t IFL,
                     std::int32_t NODE) {
  double h = hl;
  if (s.side != TableSide::kInside) h += INTCP(P, s.temperature - GLOR.TABS, T, 0.0, IFL, NODE);
  return h + compression_work(s.pressure, P + GLOR.PABS, T, IFL, NODE);
}

// The temperature iteration ends when its step is below this, K.
constexpr double kTolerance = 1e-7;
// A secant iteration kept inside its bracket converges in well under these.
constexpr int kMaxPasses = 200;

}  // namespace

double liquid_limit(std::int32_t IFL) {
  if (IFL < 1 || IFL > kFluidSlots) return 0.0;
  const LiquidTables t = liquid_tables(IFL);
  if (t.density.empty()) return 0.0;
  double end = critical_point(IFL);
  for (const std::span<const TableRange> table : {t.density, t.specific_heat, t.viscosity, t.conductivity})
    end = std::min(end, table.back().last);
  return end;
}

double liquid_enthalpy(std::span<const TableRange> pts, double P, double T, std::int32_t IFL,
                       std::int32_t NODE) {
  const SaturationPoint s = saturation_point(pts, T + GLOR.TABS);
  double hl = 0.0;
  {
    const SaturationAtLiquidTemperature lead(P, T);
    hl = XENTHS(s.pressure - GLOR.PABS, s.temperature - GLOR.TABS, 0.0, IFL, NODE);
  }
  return enthalpy_from(s, hl, P, T, IFL, NODE);
}

double liquid_temperature(std::span<const TableRange> pts, std::span<const TableRange> peth,
                          double P, double H, std::int32_t IFL, std::int32_t NODE) {
  const double ts = XTEMPS(P, IFL, NODE);
  const double hs = XENTHS(P, ts, 0.0, IFL, NODE);
  if (H == hs) return ts;
  // Start on the saturation line, where the saturated liquid has the enthalpy
  // H: the compressed liquid of that enthalpy lies a small work of
  // compression away, and the first step follows the line's own slope, read
  // from its tables alone, so that no liquid property is taken at a
  // temperature that may lie beyond the liquid's tables. Colder than the
  // saturated-liquid table, start from its lowest point, along the specific
  // heat that continues the enthalpy there; hotter, from the saturated liquid
  // at P.
  const TableLookup line = table_inverse(peth, H);
  double t0 = ts;
  double f0 = hs - H;
  double slope0 = 0.0;
  if (line.side == TableSide::kAbove) {
    slope0 = line_slope(pts, P, ts, hs, IFL, NODE);
  } else if (line.side == TableSide::kBelow) {
    const double p0 = line.value - GLOR.PABS;
    t0 = XTEMPS(p0, IFL, NODE);
    f0 = liquid_enthalpy(pts, P, t0, IFL, NODE) - H;
    slope0 = XCP(P, t0, 0.0, IFL, NODE);
  } else {
    // Inside the saturation table, the start is its own saturation point,
    // and its saturated enthalpy serves the enthalpy and the slope.
    const double p0 = line.value - GLOR.PABS;
    t0 = XTEMPS(p0, IFL, NODE);
    const double hl = XENTHS(p0, t0, 0.0, IFL, NODE);
    slope0 = line_slope(pts, p0, t0, hl, IFL, NODE);
    f0 = (line.value >= pts.front().first && line.value < pts.back().last
              ? enthalpy_from({line.value, t0 + GLOR.TABS, TableSide::kInside}, hl, P, t0, IFL, NODE)
              : liquid_enthalpy(pts, P, t0, IFL, NODE)) -
         H;
  }
  if (!(slope0 > 0.0 && std::isfinite(slope0))) {
    temperature_not_found("The saturated liquid's enthalpy does not rise with temperature.", P, H,
                          NODE, 3, "XTEMP");
  }
  if (f0 == 0.0) return t0;
  double t1 = t0 - f0 / slope0;
  double f1 = liquid_enthalpy(pts, P, t1, IFL, NODE) - H;

  // Secant steps, bisecting instead once a bracket is known and a step would
  // leave it; lo holds a temperature whose enthalpy is too low, hi one whose
  // enthalpy is too high.
  double lo = NAN;
  double hi = NAN;
  const auto bracket = [&](double t, double f) { (f < 0.0 ? lo : hi) = t; };
  bracket(t0, f0);
  bracket(t1, f1);
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    if (f1 == 0.0) return t1;
    const double slope = (f1 - f0) / (t1 - t0);
    double next = t1 - f1 / (slope > 0.0 && std::isfinite(slope) ? slope : slope0);
    if (!std::isnan(lo) && !std::isnan(hi) &&
        !(next > std::fmin(lo, hi) && next < std::fmax(lo, hi))) {
      next = 0.5 * (lo + hi);
    }
    if (!std::isfinite(next)) {
      temperature_not_found("A value that is not a number arose.", P, H, NODE, 1, "XTEMP");
    }
    if (std::fabs(next - t1) < kTolerance) return next;
    t0 = t1;
    f0 = f1;
    t1 = next;
    f1 = liquid_enthalpy(pts, P, t1, IFL, NODE) - H;
    bracket(t1, f1);
  }
  temperature_not_found("The iteration did not converge.", P, H, NODE, 2, "XTEMP");
}

}  // namespace kalvir::fluids
