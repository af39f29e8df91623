#include "runtime/fluidloop/two_phase_newton.h"

#include <algorithm>
#include <cmath>

#include "runtime/control/flags.h"
#include "runtime/fluidloop/hydraulics.h"
#include "runtime/fluidloop/phase_separation.h"
#include "runtime/fluidloop/support.h"
#include "runtime/modeldata/search_sort.h"

namespace kalvir::fluidloop {
namespace {

// A Newton term COEF x (u' - u) of row ROW in unknown column COL at the
// iterate's value U: the matrix takes COEF, the right-hand side COEF x U, so
// that the row at the iterate is unchanged.
void newton_term(DisplacementSystem& C, std::int32_t row, std::int32_t col, double coef, double u) {
  C.at(row, col) += coef;
  C.rhs[ix(row)] += coef * u;
}

}  // namespace

void newton_links(const LinkCoefficients& K, double DRIVE) {
  const std::int32_t nm = FLAGS(flagw::NM);
  for (std::int32_t l = 1; l <= nm; ++l) {
    const std::size_t k = ix(l);
    if (!link_active(l) || gar_massflowlinktypes(l) != kMomentumLink || K.mode[k] != 1) continue;
    const double r = K.tangent.empty() ? 1.0 : K.tangent[k];
    if (r != 1.0) {
      K.g[k] *= r;
      K.b2[k] *= r;
      K.b1[k] *= r;
      K.c0[k] = K.c0[k] * r + (1.0 - r) * gar_massflowlinkflowrates(l);
    }
    if (!K.resolved_flow.empty() && K.resolved_flow[k] == 0.0) {
      const double p = std::max(std::abs(gar_fluidnodepressures(link_first(l))),
                                std::abs(gar_fluidnodepressures(link_second(l))));
      K.resolved_flow[k] = std::abs(K.g[k]) * kPressureRoundOff * (p + DRIVE);
    }
  }
}

void nodal_newton_rows(const PressureStep& S, const ProfileSystem& ENERGY, DisplacementSystem& C) {
  const std::int32_t nf = FLAGS(flagw::NF);
  std::fill(C.matrix.begin(), C.matrix.end(), 0.0);
  take_rows(ENERGY, C, CoupledRows::Energy);
  FGFIPS(S, ENERGY);
  take_rows(ENERGY, C, CoupledRows::Mass);
  const auto hcol = [&](std::int32_t n) { return 2 * ENERGY.position(n) - 1; };
  const auto pcol = [&](std::int32_t n) { return 2 * ENERGY.position(n); };
  const auto h_of = [](std::int32_t n) { return gar_fluidnodespecenthalpies(n); };
  const auto p_of = [](std::int32_t n) { return gar_fluidnodepressures(n); };
  LoopGuard guard("FGFITR");
  for (std::int32_t n = 1; n <= nf; ++n) {
    const std::int32_t e = hcol(n), m = pcol(n);
    const std::size_t k = ix(n);
    const char status = gar_fluidnodestatuses(n)[0];
    const double h = h_of(n);
    // Held enthalpies and the identity row of a node without storage and
    // inflow (FCNGTK) take no Newton terms.
    const bool energy = status != 'K' && status != 'R' && !(C.at(e, e) == 1.0 && C.rhs[ix(e)] == h);
    const bool mass = !fixed_pressure(n);
    if (mass && status != 'H') newton_term(C, m, e, gar_fluidnodevolumes(n) * S.props.drho_dh[k] / S.dt, h);
    walk_fluid_list(n, [&](std::int32_t kind, std::int32_t l, std::int32_t) {
      if (kind != 1) return false;
      guard.tick();
      if (!link_active(l) || gar_massflowlinktypes(l) != kMomentumLink) return true;
      const std::size_t q = ix(l);
      const std::int32_t n1 = link_first(l), n2 = link_second(l);
      const double g = S.links.g[q], b1 = S.links.b1[q], b2 = S.links.b2[q];
      const double rh1 = S.props.drho_dh[ix(n1)], rh2 = S.props.drho_dh[ix(n2)];
      // The mass row's densities at the solved enthalpies (FSUMGP's rho*).
      if (mass) {
        const double sign = n2 == n ? -1.0 : 1.0;
        newton_term(C, m, hcol(n2), sign * b2 * rh2, h_of(n2));
        newton_term(C, m, hcol(n1), sign * b1 * rh1, h_of(n1));
      }
      // An inflow's change with the solved state brings (h - h_up) per
      // kilogram into the energy row.
      const double w = gar_massflowlinkflowrates(l);
      if (!energy || S.links.mode[q] != 1 || w == 0.0 || leaves(l, n)) return true;
      const double s = (n2 == n ? 1.0 : -1.0) * (h - gar_massflowlinkenthalpies(l));
      const double rp1 = S.props.drho_dp[ix(n1)], rp2 = S.props.drho_dp[ix(n2)];
      newton_term(C, e, pcol(n1), s * (g + b1 * rp1), p_of(n1));
      newton_term(C, e, pcol(n2), s * (b2 * rp2 - g), p_of(n2));
      newton_term(C, e, hcol(n1), s * b1 * rh1, h_of(n1));
      newton_term(C, e, hcol(n2), s * b2 * rh2, h_of(n2));
      // The linearised flow at the iterate less the flow the row took.
      const double at = S.links.c0[q] + g * (p_of(n1) - p_of(n2)) + b2 * S.props.rho[ix(n2)] + b1 * S.props.rho[ix(n1)];
      C.rhs[ix(e)] -= s * (at - w);
      return true;
    });
    // The pivot the node's mass row keeps once its energy row is
    // eliminated: where the density's feedback would take more than
    // kFeedbackShare of it, its slope in the Jacobian is limited.
    if (energy && mass) {
      const double a = C.at(e, e), ep = C.at(e, m), mh = C.at(m, e), mp = C.at(m, m);
      const double feedback = a != 0.0 ? mh * ep / a : 0.0;
      if (mp > 0.0 && feedback > kFeedbackShare * mp) {
        const double f = kFeedbackShare * mp / feedback;
        C.rhs[ix(m)] -= (1.0 - f) * mh * h;
        C.at(m, e) = f * mh;
      }
    }
  }
}

}  // namespace kalvir::fluidloop
