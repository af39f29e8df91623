// The guide's humid-air laws (docs/fluid_loops.md, "Humid air") for tests
// that solve a humid node's steady state without the transport under test:
// two streams mixing in a node without walls.
#pragma once

#include <cstdint>

#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/fluids/library/psychrometrics.h"

namespace kalvir::test {

// A stream of humid air: temperature (deg C), relative humidity, absolute
// pressure (Pa).
struct HumidStream {
  double t, phi, p;
};

// The end state of a node without walls fed by two streams.
struct MixedEnd {
  double t = 0.0, x = 0.0, mist = 0.0;
  double dry_t = 0.0, dry_phi = 0.0;  // the same streams mixed with no mist shed
};

// The end state of a node at pressure P fed by M1 of stream S1 and M2 of
// S2 (kg/s), solved from the property functions alone: the node's T and
// the humidity ratio that saturates it at P; the vapour beyond that leaves
// as mist (the outflow being the inflow less the mist); each inflow brings
// m (cp_in + cp_node) / 2 (T_in - T), and the mist gives the latent heat of
// water at its vapour pressure. Where the streams mixed hold no more vapour
// than saturates the node, nothing is shed: the end is the dry mixing.
inline MixedEnd saturated_mixing(const HumidStream& s1, double m1, const HumidStream& s2, double m2, double p) {
  namespace psy = fluids::psychro;
  constexpr double kTabs = psy::kZeroCelsius;
  const auto fraction = [](double x) { return x / (1.0 + x); };
  const auto ratio = [](const HumidStream& s) {
    return psy::humidity_ratio(s.phi * psy::saturation_pressure_liquid(s.t + kTabs), s.p);
  };
  const double x1 = ratio(s1), x2 = ratio(s2);
  const double t1 = s1.t, t2 = s2.t;
  const double cp1 = XCP(s1.p, t1, x1, fluids::kHumidAir, 0);
  const double cp2 = XCP(s2.p, t2, x2, fluids::kHumidAir, 0);
  const auto end_at = [&](double t) {
    MixedEnd e;
    e.t = t;
    const double ps = psy::saturation_pressure_liquid(t + kTabs);
    e.x = psy::humidity_ratio(ps, p);
    const double w = fraction(e.x);
    e.mist = (m1 * fraction(x1) + m2 * fraction(x2) - (m1 + m2) * w) / (1.0 - w);
    return e;
  };
  // Heat into the node at T: positive below the answer.
  const auto heat = [&](double t) {
    const MixedEnd e = end_at(t);
    const double cp = XCP(p, t, e.x, fluids::kHumidAir, 0);
    const double ps = psy::saturation_pressure_liquid(t + kTabs);
    const double latent = XENTHS(ps, t, 1.0, fluids::kWater, 0) - XENTHS(ps, t, 0.0, fluids::kWater, 0);
    return m1 * 0.5 * (cp1 + cp) * (t1 - t) + m2 * 0.5 * (cp2 + cp) * (t2 - t) + latent * e.mist;
  };
  double lo = t2 < t1 ? t2 : t1, hi = t2 < t1 ? t1 : t2;
  for (int k = 0; k < 60; ++k) (heat(0.5 * (lo + hi)) > 0.0 ? lo : hi) = 0.5 * (lo + hi);
  MixedEnd end = end_at(0.5 * (lo + hi));
  // Without the mist: the vapour mixed by mass, the heat by the links' cp.
  const double w = (m1 * fraction(x1) + m2 * fraction(x2)) / (m1 + m2), x = w / (1.0 - w);
  const auto dry_heat = [&](double t) {
    const double cp = XCP(p, t, x, fluids::kHumidAir, 0);
    return m1 * 0.5 * (cp1 + cp) * (t1 - t) + m2 * 0.5 * (cp2 + cp) * (t2 - t);
  };
  lo = t2 < t1 ? t2 : t1;
  hi = t2 < t1 ? t1 : t2;
  for (int k = 0; k < 60; ++k) (dry_heat(0.5 * (lo + hi)) > 0.0 ? lo : hi) = 0.5 * (lo + hi);
  end.dry_t = 0.5 * (lo + hi);
  end.dry_phi = psy::vapour_pressure(x, p) / psy::saturation_pressure_liquid(end.dry_t + kTabs);
  if (!(end.mist > 0.0)) {
    end.t = end.dry_t;
    end.x = x;
    end.mist = 0.0;
  }
  return end;
}

}  // namespace kalvir::test
