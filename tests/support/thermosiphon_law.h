// The thermosiphon of the fluid-loop guide (tools/examples/thermosiphon) as
// the guide's head law and loss laws give its steady state, solved here for
// the tests that run it: each node's weight between its centre and the
// junction point that the two nodes' lengths place, the fittings and walls
// of its links, the water's properties at the solved temperatures.
#pragma once

#include <array>
#include <cstddef>

#include "runtime/control/control_constants.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "tests/support/fluid_laws.h"

namespace kalvir::test::siphon {

// The loop as the description gives it, in the order of its links: each
// node's height (FZ) and length (FL); every node FD 0.02 m, FF 1e-5 m,
// every link GP=1. Node 0 is the heater, 3 the cooler; the top (2) holds
// the loop's pressure.
inline constexpr std::array<double, 6> kHeight{0.2, 1.2, 2.0, 1.8, 0.8, 0.0};
inline constexpr std::array<double, 6> kLength{0.4, 1.6, 0.5, 0.4, 1.6, 0.5};
inline constexpr double kDiameter = 0.02, kRoughness = 1e-5, kTop = 2.0e5, kGravity = 9.81;
inline constexpr double kSinkG = 100.0, kHeaterG = 100.0;  // W/K: the cooler's water to the sink, the heater to its water

// Where the link from node A to node B puts its junction: by the nodes'
// lengths (the guide's law), or halfway as a user might think.
enum class Junction { ByLength, Midpoint };

struct Steady {
  double flow = 0.0, hot = 0.0, cold = 0.0;
  double head = 0.0, fittings = 0.0;  // Pa around the loop: the gravity heads, the fittings' share of the losses
};

// The loop's steady state with HEAT (W) at the heater and the sink at SINK
// (deg C). The cooler's water ends where its conductor gives the sink the
// heater's power, the hot leg (heater, riser, top) carries the heater's
// water at Q / (m cp) above it (cp the mean of the link's two ends, as a
// link carries heat), and the flow is the one at which the links' gravity
// heads equal their losses. Pressures are the top's plus the water's weight
// above each node.
inline Steady steady(double heat, double sink, Junction junction) {
  GLOR.TABS = 273.15;  // the description's offsets, for the property functions
  GLOR.PABS = 0.0;
  Steady s;
  s.cold = sink + heat / kSinkG;
  const auto cp = [](double t) { return XCP(kTop, t, 0.0, fluids::kWater, 0); };
  const auto hot_for = [&](double m) {
    double hot = s.cold + 5.0;
    for (int k = 0; k < 20; ++k) hot = s.cold + heat / (m * 0.5 * (cp(hot) + cp(s.cold)));
    return hot;
  };
  const auto balance = [&](double m, Steady* parts = nullptr) {
    const double hot = hot_for(m);
    std::array<LinkEnd, 6> ends{};
    for (std::size_t n = 0; n < 6; ++n) {
      const double t = n < 3 ? hot : s.cold;
      const double rho_top = XRHO(kTop, t, 0.0, fluids::kWater, 0);
      const double p = kTop + kGravity * rho_top * (kHeight[2] - kHeight[n]);
      ends[n] = {kDiameter, kLength[n], kRoughness, XRHO(p, t, 0.0, fluids::kWater, 0),
                 XVISC(p, t, 0.0, fluids::kWater, 0)};
    }
    double head = 0.0, loss = 0.0;
    for (std::size_t a = 0; a < 6; ++a) {
      const std::size_t b = (a + 1) % 6;
      const double share = junction == Junction::ByLength ? kLength[a] / (kLength[a] + kLength[b]) : 0.5;
      const double zm = kHeight[a] + (kHeight[b] - kHeight[a]) * share;
      head += kGravity * (ends[a].rho * (kHeight[a] - zm) - ends[b].rho * (kHeight[b] - zm));
      loss += link_drop(ends[a], ends[b], 1.0, m);
      if (parts) {
        const double area = 0.25 * 3.1415927 * kDiameter * kDiameter;
        parts->fittings += m * m / (2.0 * ends[a].rho * area * area);
      }
    }
    if (parts) parts->head = head;
    return head - loss;
  };
  s.flow = falling_root([&](double m) { return balance(m); }, 1e-4, 1.0);
  s.hot = hot_for(s.flow);
  balance(s.flow, &s);
  return s;
}

}  // namespace kalvir::test::siphon
