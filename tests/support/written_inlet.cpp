/*
 * Builds the written-inlet scenario by editing the fluid_model description and computes the plate
 * temperature the run should reach. description() renames the model and makes its wall the 2000
 * J/K, 50 W plate. It also inserts a character EVENT line and checks_model's run controls,
 * stretched to a 900 s end and 100 s outputs, before the NODES control. plate() integrates the
 * plate and the channel's water on their own.
 */
#include "tests/support/written_inlet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "tests/support/models/checks_model.h"
#include "tests/support/models/fluid_model.h"
#include "tests/support/test_support.h"

namespace kalvir::test::written_inlet {
namespace {

constexpr double kPlateC = 2000.0, kLoad = 50.0, kToSink = 1.0, kToWater = 5.0, kInlet = 20.0;
// The channel: 1e-4 m2 by 0.1 m; 2000 Pa across two fittings of 0.6.
constexpr double kArea = 1.0e-4, kVolume = 1.0e-5, kDrop = 2000.0, kFitting = 0.6;
// Water at 35 deg C.
constexpr double kRho = 994.0, kCp = 4178.0;

}  // namespace

std::string description() {
  return edited(std::string(fluid_model::kDescription),
                {{"model LOOP", "model CHECKS"},
                 {"node 1 T=20 C=200 label=WALL", "node 1 T=20 C=2000 QI=50 label=PLATE"},
                 {"control NODES 2\n",
                  "character EVENT \"FT 1 35 300 1\"\ncontrol NODES 2\n" +
                      edited(std::string(checks::kRunControls),
                             {{"TIMEND 100", "TIMEND 900"}, {"OUTINT 20", "OUTINT 100"}})}});
}

double plate(double written_from, double t) {
  // Each fitting takes w^2 / (2 GP rho A^2) of the drop.
  const double flow = std::sqrt(kDrop / (2.0 / (2.0 * kFitting * kRho * kArea * kArea)));
  const double wcp = flow * kCp, mcp = kRho * kVolume * kCp;
  using State = std::array<double, 2>;  // plate, channel
  const auto rates = [&](const State& x, double inlet) {
    // The plate loses heat to the sink at 0 deg C and to the water. The flow renews that water at
    // the inlet's temperature, over a capacity of about 41.5 J/K.
    return State{(kLoad - kToSink * x[0] - kToWater * (x[0] - x[1])) / kPlateC,
                 (wcp * (inlet - x[1]) + kToWater * (x[0] - x[1])) / mcp};
  };
  State x{kInlet, kInlet};
  const auto advance = [&](double from, double to, double inlet) {
    // The step count is rounded so the steps end exactly at TO: 300 s takes 30000 steps. A span of
    // zero still takes one step of length zero.
    const int n = std::max(1, static_cast<int>(std::lround((to - from) / 0.01)));
    const double h = (to - from) / n;
    const auto along = [&](const State& k, double f) { return State{x[0] + f * k[0], x[1] + f * k[1]}; };
    for (int s = 0; s < n; ++s) {
      const State k1 = rates(x, inlet), k2 = rates(along(k1, h / 2), inlet), k3 = rates(along(k2, h / 2), inlet),
                  k4 = rates(along(k3, h), inlet);
      for (std::size_t i = 0; i < 2; ++i) x[i] += h / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
    }
  };
  // For T at or before WRITTEN_FROM only this span runs, so the inlet stays at 20 deg C
  // throughout.
  advance(0.0, std::min(written_from, t), kInlet);
  if (t > written_from) advance(written_from, t, kWritten);
  return x[0];
}

}  // namespace kalvir::test::written_inlet
