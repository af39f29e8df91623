#include "runtime/fluidloop/two_phase_momentum.h"

#include <cmath>
#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/control/counted_warnings.h"
#include "runtime/control/flags.h"
#include "runtime/control/messages.h"
#include "runtime/fluidloop/hydraulics.h"
#include "runtime/fluidloop/phase_separation.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/magnitudes.h"

namespace kalvir::fluidloop {
namespace {

double positive_source(std::int32_t n) { return std::max(gar_fluidnodemassflowsources(n), 0.0); }

// Inflow into upstream node U from the first of its other links (the one
// after it when the first leads to a node of status S); none without one.
double inflow_through_next_link(std::int32_t L, std::int32_t U) {
  std::int32_t found[2] = {0, 0}, count = 0;
  walk_fluid_list(U, [&](std::int32_t kind, std::int32_t l, std::int32_t) {
    if (kind != 1) return false;
    if (l != L) found[count++] = l;
    return count < 2;
  });
  std::int32_t f = found[0];
  if (f != 0 && fluid_status(link_first(f) == U ? link_second(f) : link_first(f)) == 'S') f = found[1];
  if (f == 0) return 0.0;
  const double wf = gar_massflowlinkflowrates(f);
  const bool enters = (wf > 0.0 && link_second(f) == U) || (wf <= 0.0 && link_first(f) == U);
  return enters ? wf : 0.0;
}

}  // namespace
}  // namespace kalvir::fluidloop

namespace kalvir::fluidloop {

EndFlows q_end_flows(std::int32_t L) {
  const double w = gar_massflowlinkflowrates(L);
  const bool forward = w >= 0.0;
  const std::int32_t u = forward ? link_first(L) : link_second(L), d = forward ? link_second(L) : link_first(L);
  const char su = fluid_status(u), sd = fluid_status(d);
  std::optional<double> gu, gd;
  if (su == 'Q') {
    if (sd == 'S') {
      gu = 0.0;
    } else if (sd == 'Q') {
      gu = positive_source(u) + SGFLIN(L, u);
      gd = positive_source(d) + w;
    } else {
      gu = positive_source(u) + inflow_through_next_link(L, u);
    }
  } else if (sd == 'Q') {
    gd = su == 'S' ? 0.0 : positive_source(d) + w;
  }
  return forward ? EndFlows{gu, gd} : EndFlows{gd, gu};
}

NetworkScales two_phase_scales(std::span<const double> density) {
  return network_scales(ScaledNetwork{density, model_gravity(), true});
}

}  // namespace kalvir::fluidloop

double LDHSDP(std::int32_t SLOT, std::int32_t NODE, double P, double X) {
  const double tsat = XTEMPS(P, SLOT, NODE);
  const double cps = XCPS(P, tsat, X, SLOT, NODE), jts = XJTS(P, tsat, X, SLOT, NODE);
  const double hl = XENTHS(P, tsat, 0.0, SLOT, NODE), hv = XENTHS(P, tsat, 1.0, SLOT, NODE);
  const double rl = XRHOS(P, tsat, 0.0, SLOT, NODE), rv = XRHOS(P, tsat, 1.0, SLOT, NODE);
  return cps * ((tsat + GLOR.TABS) * (rl - rv) / (rv * rl * (hv - hl)) - jts);
}

double SGFLIN(std::int32_t L, std::int32_t N) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const bool positive = gar_massflowlinkflowrates(L) > 0.0;
  double sum = 0.0;
  LoopGuard guard("SGFLIN");
  walk_fluid_list(N, [&](std::int32_t kind, std::int32_t e, std::int32_t) {
    if (kind != 1) return false;
    guard.tick();
    const char s = gar_massflowlinkstatuses(e)[0];
    if (s != 'A' && s != 'P') return true;
    if (positive && link_second(e) == N) sum += gar_massflowlinkflowrates(e);
    if (!positive && link_first(e) == N) sum -= gar_massflowlinkflowrates(e);
    return true;
  });
  return sum;
}

namespace kalvir::fluidloop {
namespace {

void end_fluxes(std::int32_t L, double RHO1, double RHO2, std::optional<double>& M1, std::optional<double>& M2) {
  const EndFlows g = q_end_flows(L);
  const auto flux = [](std::optional<double> gi, double rho, std::int32_t n) -> std::optional<double> {
    if (!gi) return std::nullopt;
    const double a = gar_fluidnodeflowareas(n);
    return *gi / (rho * a * a);
  };
  M1 = flux(g.first, RHO1, link_first(L));
  M2 = flux(g.second, RHO2, link_second(L));
}

}  // namespace
}  // namespace kalvir::fluidloop

void SMFLX1(std::int32_t L, double RHO1, double RHO2, std::optional<double>& M1, std::optional<double>& M2) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  end_fluxes(L, RHO1, RHO2, M1, M2);
}
void SMFLX2(std::int32_t L, double RHO1, double RHO2, std::optional<double>& M1, std::optional<double>& M2) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  end_fluxes(L, RHO1, RHO2, M1, M2);
}

namespace kalvir::fluidloop {
namespace {

void clear(const LinkCoefficients& K, std::size_t k) {
  K.g[k] = K.b2[k] = K.b1[k] = K.c0[k] = 0.0;
  if (!K.resolved_flow.empty()) K.resolved_flow[k] = 0.0;
  if (!K.tangent.empty()) K.tangent[k] = 1.0;
}

void evaporative(std::int32_t l, const LinkCoefficients& K) {
  const std::size_t k = ix(l);
  const double q = gar_massflowlinkevapheatfluxes(l);
  clear(K, k);
  if (std::abs(q) < kTiny) return;
  const std::int32_t n1 = link_first(l), n2 = link_second(l), slot = fluid_slot(n2), node = internal_index(n2);
  const double p2 = gar_fluidnodepressures(n2);
  const double hv = XENTHS(p2, XTEMPS(p2, slot, node), 1.0, slot, node);
  const double rise = hv - gar_fluidnodespecenthalpies(n1);
  if (!(rise > 0.0)) {
    // Fluid already at or above saturated vapour upstream has nothing to
    // evaporate: the rate q / rise would be infinite or negative.
    // At every iteration while the link is so fed: written once per link,
    // counted after.
    warn_counted("FCMOMK", 2, l, 2, [&] {
      return "FCMOMK: Evaporative link fed by fluid at or above saturated vapour@No evaporation through link " +
             std::to_string(l);
    });
    return;
  }
  K.b2[k] = q / rise;
  K.g[k] = LDHSDP(slot, node, p2, 1.0) * K.b2[k] * K.b2[k] / q;
  K.c0[k] = p2 * K.g[k] + gar_massflowlinkflowrates(l);
}

// The pressure drop that the pressures of nodes N1 and N2 and the
// network's largest drive DRIVE resolve: their rounding, or MINDP where it
// is larger.
double resolved_drop(std::int32_t n1, std::int32_t n2, double drive) {
  const double p = std::max(std::abs(gar_fluidnodepressures(n1)), std::abs(gar_fluidnodepressures(n2)));
  return std::max(GLOR.MINDP, kPressureRoundOff * (p + drive));
}

// The geometry of one end of a momentum link.
struct End {
  std::int32_t n;
  double rho, mu, len, area, dia, vol, dvdt, dadt, dldt, hold, saved_rho;
};

End end_of(std::int32_t l, std::int32_t n, std::int32_t end, bool upstream, const MomentumState& s) {
  End e{};
  e.n = n;
  const double p = gar_fluidnodepressures(n), t = gar_fluidnodetemps(n), x = gar_fluidnodevapourqualities(n);
  const std::int32_t slot = fluid_slot(n), node = internal_index(n);
  e.rho = s.density[ix(n)];
  double xv = x;
  const double xl = gar_massflowlinkvapquals(l);
  if (upstream && separation_end(l, end) && std::abs(xl - x) >= kTiny) {
    e.rho = XRHO(p, t, xl, slot, node);
    xv = xl;
  }
  e.mu = XVISC(p, t, xv, slot, node);
  e.len = gar_fluidnodelengths(n);
  e.area = gar_fluidnodeflowareas(n);
  e.dia = gar_fluidnodehydraulicdiameters(n);
  e.vol = gar_fluidnodevolumes(n);
  e.dvdt = gar_fluidnodevolumechangerates(n);
  const char flag = gar_fluidnodevolumecontrolflags(n)[0];
  e.dadt = flag == 'A' && std::abs(e.len) >= kTiny ? e.dvdt / e.len : 0.0;
  e.dldt = flag == 'L' ? e.dvdt / e.area : 0.0;
  e.hold = gar_fluidnodestatuses(n)[0] == 'H' ? 0.0 : 1.0;
  e.saved_rho = s.saved_density[ix(n)];
  return e;
}

// The law's slope in the flow of momentum link L at flow W and the
// iterate's pressures and densities, d (D w - heads) / dw: its secant D,
// what D's own growth with the flow adds (the walls with their factor's
// change, the fitting, the momentum flux and the area change, each of which
// grows as the flow), less the heads' growth with the flow (the momentum
// flux and density storage they carry through u, the pump's slope).
double law_slope(std::int32_t l, double w, double d, const End& e1, const End& e2, double f1, double f2, double rho_k,
                 double rho_u, double c1, double c2, double q0, double dt) {
  const double a1sq = e1.area * e1.area, a2sq = e2.area * e2.area, u = w / rho_k;
  const double wall1 = f1 * e1.len / (e1.dia * e1.rho * a1sq), wall2 = f2 * e2.len / (e2.dia * e2.rho * a2sq);
  const double walls =
      std::abs(w) * (wall1 * (1.0 + friction_slope(e1.area, e1.dia, w, gar_fluidnodewallroughnesses(e1.n), e1.mu)) +
                     wall2 * (1.0 + friction_slope(e2.area, e2.dia, w, gar_fluidnodewallroughnesses(e2.n), e2.mu)));
  const double fitting = 0.5 * std::abs(w) / (gar_massflowlinkfittinglosses(l) * rho_u * (w < 0.0 ? a2sq : a1sq));
  const double growth =
      walls + w * (c2 / a2sq - c1 / a1sq) * 2.0 / rho_k - (1.0 / a2sq - 1.0 / a1sq) * u / 2.0 + fitting;
  const double heads =
      (e2.rho / a2sq * (e2.area * (1.0 - c2) * e2.dldt + e2.hold * q0 * e2.vol * c2 / dt + 2.0 * u) +
       e1.rho / a1sq * ((1.0 - c1) * e1.area * e1.dldt + q0 * e1.hold * e1.vol * c1 / dt - 2.0 * u) +
       e1.rho * c1 * e1.len * e1.dadt / a1sq + e2.rho * c2 * e2.len * e2.dadt / a2sq -
       q0 / dt * (e2.hold * c2 * e2.len * e2.saved_rho / e2.area + e1.hold * c1 * e1.len * e1.saved_rho / e1.area)) /
          rho_k -
      gar_massflowlinkpsourcederivs(l) / rho_u;
  return d + growth - heads;
}

// A momentum link's law linearised at the current state: its loss slope D
// (the pressure drop per unit flow), the terms of its flow per unit
// conductance (B2 and B1 per density of its ends, C0: gravity, momentum
// flux, storage, inertia and the pump), and what the size of its drop
// makes of it: the conductance G with the chord's flow, the mode, and the
// flow within which a change is no change. A closed link (GP 0) has mode 0
// and nothing else. TANGENT, asked for with WANT_TANGENT, is the share of
// the secant's conductance that the law's tangent keeps (1: the secant).
struct MomentumLaw {
  double d = 0.0, b2 = 0.0, b1 = 0.0, c0 = 0.0;
  double g = 0.0, chord = 0.0, resolved_flow = 0.0, tangent = 1.0;
  std::int32_t mode = 0;
};

MomentumLaw momentum_law(std::int32_t l, double dt, const MomentumState& s, bool want_tangent = false) {
  MomentumLaw law;
  const double w = gar_massflowlinkflowrates(l);
  const End e1 = end_of(l, link_first(l), 1, w >= 0.0, s), e2 = end_of(l, link_second(l), 2, w < 0.0, s);
  const double rho_u = w < 0.0 ? e2.rho : e1.rho, area_u = w < 0.0 ? e2.area : e1.area;
  double rho_k = e1.rho;
  if (std::abs(e1.len + e2.len) >= kTiny) rho_k = (e2.rho * e1.len + e1.rho * e2.len) / (e1.len + e2.len);
  // Each end's fluid weighs between its centre and the link's junction,
  // along the whole gravity vector, as the single-phase head law weighs it.
  const JunctionOffsets junction = junction_offsets(l);
  const std::array<double, 3> gravity = model_gravity();
  const double potential1 = gravity_potential(gravity, junction.first),
               potential2 = gravity_potential(gravity, junction.second);
  double f1 = 0.0, f2 = 0.0;
  FLFRLS(e1.area, e1.dia, w, gar_fluidnodewallroughnesses(e1.n), e1.mu, f1);
  FLFRLS(e2.area, e2.dia, w, gar_fluidnodewallroughnesses(e2.n), e2.mu, f2);
  const double gp = gar_massflowlinkfittinglosses(l);
  if (std::abs(gp) < kTiny) return law;
  const double fitting = 0.5 * std::abs(w) / (gp * rho_u * area_u * area_u);
  const double a1sq = e1.area * e1.area, a2sq = e2.area * e2.area;
  double m1 = w / a1sq, m2 = w / a2sq, c1 = 1.0, c2 = 1.0;
  if (gar_fluidnodestatuses(e1.n)[0] == 'Q' || gar_fluidnodestatuses(e2.n)[0] == 'Q') {
    std::optional<double> q1, q2;
    (w >= 0.0 ? SMFLX1 : SMFLX2)(l, e1.rho, e2.rho, q1, q2);
    // Each routine gives G / (rho A^2): the flux is G / A^2.
    if (q1) m1 = *q1 * e1.rho, c1 = 0.0;
    if (q2) m2 = *q2 * e2.rho, c2 = 0.0;
  }
  const double q0 = s.quasi_steady ? 0.0 : 1.0;
  const double inertia = q0 * 0.5 * (e1.hold * e1.len / e1.area + e2.hold * e2.len / e2.area);
  const double u = w / rho_k;
  const double psrc = gar_massflowlinkpressuresources(l), psd = gar_massflowlinkpsourcederivs(l);
  const double d = std::abs(w) * (f2 * e2.len / (e2.dia * e2.rho * a2sq) + f1 * e1.len / (e1.dia * e1.rho * a1sq)) +
                   (m2 - m1) * 2.0 / rho_k + inertia / dt - (1.0 / a2sq - 1.0 / a1sq) * u / 2.0 + fitting -
                   psd / rho_u;
  law.d = d;
  law.g = 1.0;
  const double resolved = resolved_drop(e1.n, e2.n, s.drive);
  if (std::abs(d * w) < GLOR.MINDP) {
    law.mode = -1;
  } else if (!(std::abs(d * w) > resolved)) {
    // A drop the pressures do not resolve: the link at rest, or a flow that
    // a dead end's storage draws. Its secant D, which vanishes with the flow
    // where only the walls and the fitting hold it, would make its flow the
    // rounding of its end pressures, and its conductance would swamp the
    // network's in the pressure rows. It takes the chord of its law through
    // its present flow with the slope of its rest loss instead (D where
    // that is steeper): the flow moves by (P1 - P2 + heads - D w) / S, and
    // once it settles its law holds as the secant's would. Without a
    // slope (no drive, loss, inertia or pump slope) it takes its flow from
    // the mass balances of its ends.
    const End& up = w < 0.0 ? e2 : e1;
    const double rest =
        rest_loss(l, {e1.n, e1.rho, e1.mu}, {e2.n, e2.rho, e2.mu}, {up.n, up.rho, up.mu}, s.drive).resistance;
    const double slope = std::max(d, rest + (m2 - m1) * 2.0 / rho_k + inertia / dt -
                                         (1.0 / a2sq - 1.0 / a1sq) * u / 2.0 - psd / rho_u);
    if (slope > kTiny) {
      law.g = 1.0 / slope;
      law.chord = w * (1.0 - d * law.g);
      law.mode = 1;
      law.resolved_flow = law.g * resolved;
    } else {
      law.mode = -1;
    }
  } else {
    law.g = 1.0 / d;
    law.mode = 1;
    if (want_tangent) {
      // Newton's step of the law where it steepens with the flow: a secant
      // would take a loss k w|w| from w to c/w and back, and flows that the
      // fittings and walls hold would settle only as fast as the inertia
      // damps that swing. Where the law does not steepen (a momentum-flux
      // gain outweighing the losses) the secant stays.
      const double tangent = law_slope(l, w, d, e1, e2, f1, f2, rho_k, rho_u, c1, c2, q0, dt);
      if (d > 0.0 && tangent > d) law.tangent = d / tangent;
    }
  }
  law.b2 = u / a2sq * (e2.area * (1.0 - c2) * e2.dldt + e2.hold * q0 * e2.vol * c2 / dt + u) - potential2;
  law.b1 = u / a1sq * ((1.0 - c1) * e1.area * e1.dldt + q0 * e1.hold * e1.vol * c1 / dt - u) + potential1;
  law.c0 = u * (e1.rho * c1 * e1.len * e1.dadt / a1sq + e2.rho * c2 * e2.len * e2.dadt / a2sq) +
           inertia * s.saved_flow[ix(l)] / dt -
           q0 * (u / dt) *
               (e2.hold * c2 * e2.len * e2.saved_rho / e2.area + e1.hold * c1 * e1.len * e1.saved_rho / e1.area) +
           psrc - w * psd / rho_u;
  return law;
}

void momentum(std::int32_t l, double dt, const MomentumState& s, const LinkCoefficients& K) {
  const std::size_t k = ix(l);
  const MomentumLaw law = momentum_law(l, dt, s, !K.tangent.empty());
  if (!K.resolved_flow.empty()) K.resolved_flow[k] = law.resolved_flow;
  if (!K.tangent.empty()) K.tangent[k] = law.tangent;
  K.mode[k] = law.mode;
  if (law.mode == 0) {
    clear(K, k);
    return;
  }
  K.g[k] = law.g;
  K.b2[k] = law.g * law.b2;
  K.b1[k] = law.g * law.b1;
  K.c0[k] = law.g * law.c0 + law.chord;
}

}  // namespace
}  // namespace kalvir::fluidloop

namespace kalvir::fluidloop {

HeldLinks two_phase_held_links(const MomentumState& S, std::span<const std::int32_t> MODE) {
  // The steady balance: without the step's storage and inertia the step's
  // length does not enter the law.
  MomentumState steady = S;
  steady.quasi_steady = true;
  return held_links(FLAGS(flagw::NM), [&](std::int32_t l) {
    if (!link_active(l) || gar_massflowlinktypes(l) != kMomentumLink) return LinkBalance{};
    const MomentumLaw law = momentum_law(l, 1.0, steady);
    if (law.mode == 0) return LinkBalance{};
    const std::int32_t n1 = link_first(l), n2 = link_second(l);
    const double p1 = gar_fluidnodepressures(n1), p2 = gar_fluidnodepressures(n2);
    const double heads = law.b2 * S.density[ix(n2)] + law.b1 * S.density[ix(n1)] + law.c0;
    const double loss = law.d * gar_massflowlinkflowrates(l);
    return LinkBalance{MODE[ix(l)] == -1 || std::abs(loss) < GLOR.MINDP, p1 - p2 + heads - loss, loss,
                       std::abs(p1) + std::abs(p2) + std::abs(heads)};
  });
}

}  // namespace kalvir::fluidloop

void FCMOMK(double DT, const kalvir::fluidloop::MomentumState& S, const kalvir::fluidloop::LinkCoefficients& K) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nm = FLAGS(flagw::NM);
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (!link_active(l)) {
      clear(K, ix(l));
      continue;
    }
    switch (gar_massflowlinktypes(l)) {
      case kMomentumLink:
        momentum(l, DT, S, K);
        break;
      case kEvaporativeLink:
        evaporative(l, K);
        break;
      default:
        unknown_link_type("FCMOMK");
    }
  }
}
