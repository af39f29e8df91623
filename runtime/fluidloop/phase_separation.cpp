/*
 * Sets the quality and enthalpy of mass-flow links that leave fluid nodes, using a separation
 * end's quality where a link has one. MHXINI gives every leaving link a starting state from
 * saturation properties at the node's pressure. PHSCHT weighs a node's inflow mass and energy over
 * a step against the liquid and vapour its separating outlets demand, and stores the result in a
 * SeparatorBudget. MHXSET then uses that budget, with the same HL and HV, to set the outlets,
 * cutting the vapour or liquid share that the node cannot supply.
 */
#include "runtime/fluidloop/phase_separation.h"

#include <cmath>

#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/modeldata/search_sort.h"

namespace kalvir::fluidloop {

void unknown_link_type(std::string_view routine) {
  SETERX("Unrecognised mass flow link type@Allowed types: momentum, evaporative.", 4, 1, routine);
  internal_stop(routine);  // SETERX does not return for severity 4
}

double outlet_quality(const SeparatorBudget& b, double xps) {
  // A liquid shortfall raises the outlet quality so that only the available liquid leaves: xps
  // 0.2, with 4 liquid available against 8 demanded, gives 1 - 0.8 x 0.5 = 0.6. Liquid is tested
  // first, so a vapour shortfall counts only when the liquid suffices.
  if (!b.liquid_sufficient) return 1.0 - (1.0 - xps) * b.liquid_available / b.liquid_demand;
  if (!b.vapour_sufficient) return xps * b.vapour_available / b.vapour_demand;
  return xps;
}

}  // namespace kalvir::fluidloop

namespace kalvir::fluidloop {
namespace {

// Link l takes node n's own state.
void own_state(std::int32_t l, std::int32_t n) {
  gar_massflowlinkenthalpies(l) = gar_fluidnodespecenthalpies(n);
  gar_massflowlinkvapquals(l) = gar_fluidnodevapourqualities(n);
}

}  // namespace
}  // namespace kalvir::fluidloop

void MHXINI(std::int32_t NF) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  LoopGuard guard("MHXINI");
  for (std::int32_t n = 1; n <= NF; ++n) {
    walk_fluid_list(n, [&](std::int32_t kind, std::int32_t l, std::int32_t) {
      if (kind != 1) return false;
      guard.tick();
      if (!leaves(l, n)) return true;
      const std::int32_t end = link_end(l, n);
      if (gar_massflowlinktypes(l) == kMomentumLink && separation_end(l, end)) {
        const double x = separation_quality(l, end), p = gar_fluidnodepressures(n);
        const std::int32_t slot = fluid_slot(n), node = internal_index(n);
        const double tsat = XTEMPS(p, slot, node);
        const double hl = XENTHS(p, tsat, 0.0, slot, node), hv = XENTHS(p, tsat, 1.0, slot, node);
        gar_massflowlinkvapquals(l) = x;
        // Mixed enthalpy of saturated liquid and vapour at the node's saturation temperature: x
        // 0.25, hl 400, hv 2600 gives 650 + 300 = 950.
        gar_massflowlinkenthalpies(l) = x * hv + (1.0 - x) * hl;
      } else {
        own_state(l, n);
      }
      return true;
    });
  }
}

void PHSCHT(std::int32_t N, double DT, double H, double FM, double HSRC, char STATUS, double HL, double HV,
            double MASS, kalvir::fluidloop::SeparatorBudget& BUDGET) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  SeparatorBudget b;
  // Only a positive source FM adds mass, at enthalpy HSRC.
  double w = FM > 0.0 ? FM : 0.0;
  double e = FM > 0.0 ? FM * HSRC : 0.0;
  LoopGuard guard("PHSCHK");
  walk_fluid_list(N, [&](std::int32_t kind, std::int32_t l, std::int32_t) {
    if (kind != 1) return false;
    guard.tick();
    if (!link_active(l)) return true;
    const double flow = std::abs(gar_massflowlinkflowrates(l));
    const bool momentum = gar_massflowlinktypes(l) == kMomentumLink;
    if (!leaves(l, N)) {
      w += flow;
      // Evaporative inflows bring the saturated vapour enthalpy HV.
      e += flow * (momentum ? gar_massflowlinkenthalpies(l) : HV);
    } else if (momentum && separation_end(l, link_end(l, N))) {
      const double xps = separation_quality(l, link_end(l, N));
      b.liquid_demand += (1.0 - xps) * flow * DT;
      b.vapour_demand += xps * flow * DT;
      b.active = true;
    }
    return true;
  });
  // Status R or K makes supply unlimited, and the budget drops out only when H lies outside the
  // two-phase range.
  if (STATUS == 'R' || STATUS == 'K') {
    b.liquid_available = b.vapour_available = 1.0e20;
    if (H < HL || H > HV) b.active = false;
  } else {
    const double content = w * DT + MASS;
    // Enthalpy of the node's mass after the step's inflow; with no inflow it stays H.
    const double hm = std::abs(w) < 1.0e-37 ? H : (e * DT + MASS * H) / content;
    double quality = (hm - HL) / (HV - HL);
    if (!(quality <= 1.0)) quality = 1.0;  // above 1 or not a number
    if (!(quality > 0.0)) quality = 0.0;
    b.liquid_available = (1.0 - quality) * content;
    b.vapour_available = quality * content;
    if (HL <= hm && hm <= HV) {
      // A shortfall within a millionth of what is available still counts as sufficient.
      b.liquid_sufficient = b.liquid_available - b.liquid_demand >= -1.0e-6 * b.liquid_available;
      b.vapour_sufficient = b.vapour_available - b.vapour_demand >= -1.0e-6 * b.vapour_available;
    } else {
      b.active = false;
    }
  }
  BUDGET = b;
}

void MHXSET(std::int32_t N, double HL, double HV, const kalvir::fluidloop::SeparatorBudget& BUDGET) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  LoopGuard guard("MHXSET");
  walk_fluid_list(N, [&](std::int32_t kind, std::int32_t l, std::int32_t) {
    if (kind != 1) return false;
    guard.tick();
    // Inactive links and links that do not leave node N keep their state.
    if (!link_active(l) || !leaves(l, N)) return true;
    const std::int32_t end = link_end(l, N);
    if (BUDGET.active && separation_end(l, end)) {
      const double x = outlet_quality(BUDGET, separation_quality(l, end));
      gar_massflowlinkvapquals(l) = x;
      gar_massflowlinkenthalpies(l) = HL + x * (HV - HL);
    } else {
      own_state(l, N);
    }
    return true;
  });
}
