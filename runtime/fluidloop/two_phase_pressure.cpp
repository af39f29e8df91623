#include "runtime/fluidloop/two_phase_pressure.h"

#include <algorithm>
#include <cmath>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/phase_separation.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluidloop/twice_precision.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/fixed_string.h"

namespace kalvir::fluidloop {
namespace {

// The density at the new enthalpy less its pressure-proportional part, at
// pressure slope DRHO_DP (the node's own, or 0 where the rows hold no
// pressure storage).
double rho_star(const PressureStep& s, std::int32_t n, double drho_dp) {
  const std::size_t k = ix(n);
  return s.props.rho[k] + s.props.drho_dh[k] * (s.enthalpy[k] - gar_fluidnodespecenthalpies(n)) -
         gar_fluidnodepressures(n) * drho_dp;
}
double rho_star(const PressureStep& s, std::int32_t n) { return rho_star(s, n, s.props.drho_dp[ix(n)]); }

// The density at the solved pressure and enthalpy.
double rho_new(const PressureStep& s, std::int32_t n) {
  const std::size_t k = ix(n);
  return s.props.rho[k] + s.props.drho_dp[k] * (s.pressure[k] - gar_fluidnodepressures(n)) +
         s.props.drho_dh[k] * (s.enthalpy[k] - gar_fluidnodespecenthalpies(n));
}

// The nodal balances' Newton coupling of a node's energy and mass through
// its inflows. The energy rows take the links' flows of the iteration
// before; the node's enthalpy then moves with an inflow w from node j by
// dh/dw = (hj - h) / D, D the energy row's diagonal (the start mass per step
// plus the inflows), and its density with it. For a boiling node that
// feedback is strong and positive: more of the colder inflow collapses
// vapour and makes room for still more, and a node that warms sheds its
// mass upstream as well as down, which starves it further. Lagged, the
// iteration contracts by that gain, some 0.9 per iteration whatever the
// step's length, so halving the step does not help and the step crawls
// down to DTMIN. The node's mass row therefore charges its density with the
// change of each inflow at the energy row's slope:
// V drho/dh dh/dw (w' - w) / dt = c (w' - w) for the inflow w' it solves, so
// the link counts by 1 - c and the flow the energy rows took by c. Once the
// flows settle, w' = w and the row is the node's own mass balance again.
// Only the feedback that slows the iteration (c > 0) is taken, and c stays
// short of 1, where the node would lose its inflow's pressure coupling.
// Rows solved with the enthalpies in one Newton system (PressureStep::joint)
// hold the whole coupling and take none of this.
class InflowCoupling {
 public:
  InflowCoupling(std::int32_t I, const PressureStep& S) {
    // A held pressure keeps no mass balance; a node without storage has none
    // to charge.
    if (S.quasi_steady || S.joint || fixed_pressure(I) || gar_fluidnodestatuses(I)[0] == 'H' || S.enthalpy.empty())
      return;
    const std::size_t k = ix(I);
    double diag = S.start.properties.rho[k] * S.start.volume[k] / S.dt + std::max(gar_fluidnodemassflowsources(I), 0.0);
    walk_fluid_list(I, [&](std::int32_t kind, std::int32_t l, std::int32_t) {
      if (kind != 1) return false;
      if (link_active(l) && gar_massflowlinktypes(l) == kMomentumLink && enters(l, I))
        diag += std::abs(gar_massflowlinkflowrates(l));
      return true;
    });
    if (!(diag > 0.0)) return;
    slope_ = gar_fluidnodevolumes(I) * S.props.drho_dh[k] / (S.dt * diag);
    h_ = S.enthalpy[k];
    node_ = I;
  }

  // The share c of link l from node j; 0 for a link that does not bring
  // fluid into the node or has no pressure-flow relation.
  double share(std::int32_t l, std::int32_t j, const PressureStep& S) const {
    if (slope_ == 0.0 || gar_massflowlinktypes(l) != kMomentumLink || S.links.mode[ix(l)] != 1 || !enters(l, node_))
      return 0.0;
    return std::clamp(slope_ * (gar_fluidnodespecenthalpies(j) - h_), 0.0, 0.9);
  }

 private:
  static bool enters(std::int32_t l, std::int32_t n) {
    const double w = gar_massflowlinkflowrates(l);
    return link_second(l) == n ? w > 0.0 : w < 0.0;
  }
  double slope_ = 0.0, h_ = 0.0;
  std::int32_t node_ = 0;
};

// The share c of link l at the node it brings fluid into. Both ends' mass
// rows count the link's flow alike, by 1 - c and the flow the energy rows
// took by c, so that the rows' sum keeps the loop's mass in every iteration
// and not only once the flows settle.
double link_coupling(std::int32_t l, const PressureStep& S) {
  const bool forward = gar_massflowlinkflowrates(l) > 0.0;
  const std::int32_t into = forward ? link_second(l) : link_first(l), from = forward ? link_first(l) : link_second(l);
  return InflowCoupling(into, S).share(l, from, S);
}

// Node n's volume at the step's start (its volume now where the step keeps
// none).
double step_volume(const PressureStep& s, std::int32_t n) {
  return s.step_volume.empty() ? gar_fluidnodevolumes(n) : s.step_volume[ix(n)];
}

// The mass node n gains per second over the step at the solved pressure P'
// is diag P' - base (its sources not counted): its storage in its mass row.
// The nodal balances take its density at the solved enthalpy and pressure
// and its compliant volume, linearised about the iterate: the volume follows
// the pressure through the compliance, by compliance x V per pascal at the
// iterate's volume V (CVOLSP), so the balance holds exactly once the
// iteration settles; charging the compliance from the start pressure instead
// loses a little mass in every step, and a sealed loop bleeds away. Without
// compliance the two volumes agree and this is V (rho' - rho_s).
//
// The loops' mass rows (QTRSOL "YES") hold no pressure storage: the
// fluid's compressibility is left out, and the density is that of the
// solved enthalpy at the iterate's pressure (exact once the iteration
// settles). They keep the mass a node sheds or gains with its enthalpy, so
// that the links' flows, which the momentum equations give from the solved
// pressures, carry it. Moved by flows of its own beside the links' (a
// displacement that no momentum equation sees), the mass a boiling
// evaporator sheds would pay no friction, and the ring's circulation would
// come out too large while it boils.
// A node of status H keeps its compliance alone.
struct Storage {
  double diag, base;
};

Storage node_storage(const PressureStep& s, std::int32_t n) {
  const std::size_t k = ix(n);
  const double rho = s.props.rho[k], vol = gar_fluidnodevolumes(n), comp = gar_fluidnodecompliances(n);
  const double dvdt = s.rates.empty() ? gar_fluidnodevolumechangerates(n) : s.rates[k];
  if (gar_fluidnodestatuses(n)[0] == 'H') {
    const double diag = vol / s.dt * comp * rho;
    return {diag, diag * s.start.pressure[k] - rho * dvdt};
  }
  const double drho_dp = s.quasi_steady ? 0.0 : s.props.drho_dp[k];
  return {(drho_dp + comp * rho) * vol / s.dt,
          (step_volume(s, n) * s.start.properties.rho[k] - vol * rho_star(s, n, drho_dp) +
           comp * rho * vol * gar_fluidnodepressures(n)) /
                  s.dt -
              rho * dvdt};
}

}  // namespace
}  // namespace kalvir::fluidloop

bool kalvir::fluidloop::quasi_steady_setting() { return same_trimmed(GLOC.QTRSOL.view(), "YES"); }

bool kalvir::fluidloop::BalanceChoice::retry_nodal() {
  if (!quasi_steady()) return false;
  nodal_ = true;
  ++failures_;
  skip_ = failures_ <= 1 ? 0 : 1 << std::min(failures_ - 2, 6);
  return true;
}

namespace kalvir::fluidloop {
namespace {

// Whether a node of a two-phase fluid is in its two-phase region (the
// gases' qualities are no phase: humid air's holds its humidity ratio).
bool boiling() {
  const std::int32_t nf = FLAGS(flagw::NF);
  for (std::int32_t n = 1; n <= nf; ++n) {
    const std::int32_t slot = fluid_slot(n);
    const double x = gar_fluidnodevapourqualities(n);
    if (slot != fluids::kAir && slot != fluids::kHumidAir && x > 0.0 && x < 1.0) return true;
  }
  return false;
}

}  // namespace
}  // namespace kalvir::fluidloop

void kalvir::fluidloop::BalanceChoice::taken(bool solved) {
  if (solved && kalvir::fluidloop::quasi_steady_setting()) ++steps_;
  if (!nodal_) {
    failures_ = 0;
  } else if (solved) {
    ++nodal_steps_;
    boiled_ = boiled_ || boiling();
  }
  if (skip_ > 0)
    --skip_;
  else
    nodal_ = false;
}

void kalvir::fluidloop::BalanceChoice::report(bool held_named) const {
  // A step goes to the nodal balances when the loops' mass rows did not
  // converge in it, or straight after such steps (their tries spared).
  // What a surge or dry-out means, and what to do about it, is said only
  // of a loop that boiled in those steps.
  if (held_named && !boiled_) return;
  note_run_warning_in_steps(
      "FGENFI",
      boiled_ ? "Steps solved with the nodal balances@QTRSOL is \"YES\", but the loops' mass rows did not converge in "
                "these steps, or just@before them, while the loop boiled (a boiling loop that surges or dries out): "
                "they were@solved as under QTRSOL \"NO\", and the transient may then depart from the one \"NO\" "
                "gives@(on a surging ring by a tenth of its heat). For a loop that surges, take QTRSOL \"NO\" with "
                "steps@of about 0.1 s (DTMAX). See QTRSOL in docs/fluid_loops.md"
              : "Steps solved with the nodal balances@QTRSOL is \"YES\", but the loops' mass rows did not converge in "
                "these steps, or just@before them, in which no node boiled: they were solved as under QTRSOL \"NO\", "
                "with the fluid's@compressibility and the links' inertia. See QTRSOL in docs/fluid_loops.md",
      nodal_steps_, steps_);
}

void FSUMGP(std::int32_t I, const kalvir::fluidloop::PressureStep& S, const kalvir::fluidloop::ProfileSystem& SYSTEM) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t p = SYSTEM.position(I);
  const std::size_t k = ix(I);
  const Storage storage = node_storage(S, I);
  double& diag = SYSTEM.at(p, p);
  double& rhs = SYSTEM.b(p);
  diag = storage.diag;
  rhs = storage.base + gar_fluidnodemassflowsources(I);
  LoopGuard guard("FSUMGP");
  walk_fluid_list(I, [&](std::int32_t kind, std::int32_t l, std::int32_t j) {
    if (kind != 1) return false;
    guard.tick();
    if (!link_active(l)) return true;
    const std::size_t m = ix(l);
    const double w = gar_massflowlinkflowrates(l);
    const bool second = link_second(l) == I;
    // The link counts by 1 - c, and the flow the energy rows took by c
    // (InflowCoupling).
    const double c = link_coupling(l, S);
    if (c != 0.0) rhs += c * (second ? w : -w);
    const double keep = 1.0 - c;
    const double g = keep * S.links.g[m], b2 = keep * S.links.b2[m], b1 = keep * S.links.b1[m],
                 c0 = keep * S.links.c0[m];
    switch (gar_massflowlinktypes(l)) {
      case kMomentumLink: {
        // A link in mode -1 has no usable pressure-flow relation: it carries
        // its current flow w, and its pressure imbalance (g = 1) is the
        // correction the solve may add to it, so that the solved pressures
        // balance the link once its flow settles. Counted against the flow,
        // the imbalance of a flowing link would settle at twice its flow and
        // never let the step converge.
        const double dj = S.props.drho_dp[ix(j)];
        // The flow into I at the far pressure's coefficient, and out of it.
        const double far = second ? g + b1 * dj : g - b2 * dj;
        if (second) {
          diag += g - b2 * S.props.drho_dp[k];
          rhs += c0 + b2 * rho_star(S, I) + b1 * rho_star(S, j);
          if (S.links.mode[m] == -1) rhs += w;
        } else {
          diag += g + b1 * S.props.drho_dp[k];
          rhs -= c0 + b2 * rho_star(S, j) + b1 * rho_star(S, I);
          if (S.links.mode[m] == -1) rhs -= w;
        }
        if (fixed_pressure(j))
          rhs += gar_fluidnodepressures(j) * far;
        else
          SYSTEM.at(p, SYSTEM.position(j)) -= far;
        break;
      }
      case kEvaporativeLink:
        if (second) {
          diag += g;
          rhs += c0;
        } else {
          SYSTEM.at(p, SYSTEM.position(link_second(l))) -= g;
          rhs -= c0;
        }
        break;
      default:
        unknown_link_type("FSUMGP");
    }
    return true;
  });
}

void FGFIPS(const kalvir::fluidloop::PressureStep& S, const kalvir::fluidloop::ProfileSystem& SYSTEM) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nf = FLAGS(flagw::NF);
  for (std::int32_t i = 1; i <= nf; ++i) {
    if (fixed_pressure(i)) {
      const std::int32_t p = SYSTEM.position(i);
      SYSTEM.at(p, p) = 1.0;
      SYSTEM.b(p) = gar_fluidnodepressures(i);
    } else {
      FSUMGP(i, S, SYSTEM);
    }
  }
  if (!S.quasi_steady) return;
  const TwoPhaseLayout& t = *SYSTEM.layout;
  LoopGuard guard("FGFIPS");
  for (std::int32_t c = 1; c <= S.ncomp; ++c) {
    const LoopRange range = loop_range(t, c);
    bool closed = true;
    for (std::int32_t r = range.first; r <= range.last; ++r) {
      guard.tick();
      closed = closed && !fixed_pressure(ProfileIndex::at(t.order, r));
    }
    if (!closed) continue;
    // The loop's total mass replaces its last row, which spans the loop. A
    // compliant node holds mass in its volume as well as its density: its
    // volume grows by compliance x volume per pascal, so without that
    // term the row holds the density alone and the pressure correction of a
    // stiff liquid loop with one soft node comes out far too large.
    const std::int32_t last = range.last;
    for_each_stored_column(t, last, [&](std::int32_t col) { SYSTEM.at(last, col) = 0.0; });
    TwiceSum mass;
    for (std::int32_t r = range.first; r <= range.last; ++r) {
      const std::int32_t n = ProfileIndex::at(t.order, r);
      const std::size_t k = ix(n);
      const double vol = gar_fluidnodevolumes(n);
      const double dvdp = gar_fluidnodecompliances(n) * vol;
      const double rho = S.props.rho[k];
      mass.add(vol * rho_star(S, n) - rho * dvdp * gar_fluidnodepressures(n));
      SYSTEM.at(last, r) = -(vol * S.props.drho_dp[k] + rho * dvdp);
    }
    mass.add(-S.loop_mass[ix(c)]);
    SYSTEM.b(last) = mass.value();
  }
}

double MFCONT(std::int32_t N, std::int32_t EXCLUDE, const kalvir::fluidloop::PressureStep& S) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::size_t k = ix(N);
  return MFCONS(N, EXCLUDE) - gar_fluidnodevolumes(N) *
                                  (S.props.drho_dp[k] * (S.pressure[k] - S.start.pressure[k]) +
                                   S.props.drho_dh[k] * (S.enthalpy[k] - S.start.enthalpy[k])) /
                                  S.dt;
}

namespace kalvir::fluidloop {
namespace {

// A link's flow below this share of the flow through its busier node is a
// side flow, whose change counts against that node's flow.
inline constexpr double kSideFlow = 0.01;

// The flow through fluid node n: half the sum of its active links' flows and
// its mass source, what enters it and what leaves it alike in a steady node;
// 0 for a node on fewer than three active links, which has no side flow
// (the flows of a ring's nodes pass through zero together as it surges).
double junction_throughput(std::int32_t n) {
  double sum = std::abs(gar_fluidnodemassflowsources(n));
  int links = 0;
  walk_fluid_list(n, [&](std::int32_t kind, std::int32_t l, std::int32_t) {
    if (kind != 1) return false;
    if (link_active(l)) {
      sum += std::abs(gar_massflowlinkflowrates(l));
      ++links;
    }
    return true;
  });
  return links >= 3 ? 0.5 * sum : 0.0;
}

// MFCHK of link l's change from OLD to NEXT, unless the link carries a side
// flow (both flows below kSideFlow of the flow through the busier of its
// two nodes, a junction of three links or more) and the change is within
// RELXMA of that node's flow. A link
// whose flow passes through zero beside the flows of its nodes (a branch's
// orifice while the branch's boiling pushes its liquid back into the
// header) changes by much of its own flow at every iteration while its
// nodes' balances, and every other flow, have long settled; measured
// against its own flow it held the steps at NLOOP iterations and halved
// them to DTMIN. A link that carries its nodes' flow, and every link of a
// ring, is measured against its own flow.
void count_flow_change(std::int32_t l, double floor, double next, double old) {
  const double change = std::abs(next - old);
  // The nodes' flows are walked only for a change that would count.
  if (change > GLOR.RELXMA * std::abs(old)) {
    const double through = std::max(junction_throughput(link_first(l)), junction_throughput(link_second(l)));
    if (std::max(std::abs(old), std::abs(next)) < kSideFlow * through && change <= GLOR.RELXMA * through) return;
  }
  MFCHK(l, floor, next, old);
}

}  // namespace
}  // namespace kalvir::fluidloop

void FMCALC(const kalvir::fluidloop::PressureStep& S) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  GLOR.RELXMC = 0.0;
  GLOI.NRLXMC = 0;
  const std::int32_t nm = FLAGS(flagw::NM);
  const double damp = GLOR.DAMPM, minflo = GLOR.MINFLO, mindp = GLOR.MINDP;
  const double floor = std::max(minflo, S.floor);
  bool continuity = false;
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (!link_active(l)) continue;
    const std::size_t m = ix(l);
    double& w = gar_massflowlinkflowrates(l);
    switch (gar_massflowlinktypes(l)) {
      case kMomentumLink:
        if (S.links.mode[m] == 1) {
          const std::int32_t n1 = link_first(l), n2 = link_second(l);
          const double next = S.links.c0[m] + S.links.g[m] * (S.pressure[ix(n1)] - S.pressure[ix(n2)]) +
                              S.links.b2[m] * rho_new(S, n2) + S.links.b1[m] * rho_new(S, n1);
          // A change within the flow the pressures resolve through the link
          // is the rounding of its end pressures.
          if (S.links.resolved_flow.empty() || std::abs(next - w) > S.links.resolved_flow[m])
            count_flow_change(l, floor, next, w);
          w += damp * damp * (next - w);
        } else if (S.links.mode[m] == 0) {
          MFCHK(l, floor, 0.0, w);
          w = 0.0;
        } else {
          continuity = true;
        }
        break;
      case kEvaporativeLink:
        count_flow_change(l, floor, S.links.b2[m], w);
        w += damp * damp * (S.links.b2[m] - w);
        break;
      default:
        unknown_link_type("FMCALC");
    }
  }
  if (!continuity) return;
  const auto balance_link = [&](std::int32_t l) {
    return link_active(l) && gar_massflowlinktypes(l) == kMomentumLink && S.links.mode[ix(l)] == -1;
  };
  // The pressure imbalance of a link from continuity, at the solved state.
  const auto imbalance = [&](std::int32_t l) {
    const std::size_t m = ix(l);
    const std::int32_t n1 = link_first(l), n2 = link_second(l);
    return S.links.c0[m] + (S.pressure[ix(n1)] - S.pressure[ix(n2)]) + S.links.b2[m] * rho_new(S, n2) +
           S.links.b1[m] * rho_new(S, n1);
  };
  // What node n's other links leave of its balance: under the loops' mass
  // rows the storage its row holds (a node of status H none), so that a link
  // from continuity carries the mass its free end sheds, as the other links'
  // flows do.
  const auto node_imbalance = [&](std::int32_t n, std::int32_t l) {
    if (!S.quasi_steady) return MFCONT(n, l, S);
    if (gar_fluidnodestatuses(n)[0] == 'H') return MFCONS(n, l);
    const Storage storage = node_storage(S, n);
    return MFCONS(n, l) - (storage.diag * S.pressure[ix(n)] - storage.base);
  };
  for (int sweep = 1; sweep <= 10; ++sweep) {
    for (std::int32_t l = 1; l <= nm; ++l) {
      if (!balance_link(l)) continue;
      const std::int32_t n1 = link_first(l), n2 = link_second(l);
      const bool free1 = !fixed_pressure(n1), free2 = !fixed_pressure(n2);
      double& w = gar_massflowlinkflowrates(l);
      const double old = w;
      if (free1 && free2) {
        w = (node_imbalance(n1, l) - node_imbalance(n2, l)) / 2.0;
      } else if (free1) {
        w = node_imbalance(n1, l);
      } else if (free2) {
        w = -node_imbalance(n2, l);
      } else {
        const double s = imbalance(l);
        if (std::abs(s) >= mindp) w = std::copysign(1.0e10, s);
      }
      if (sweep == 10) count_flow_change(l, floor, w, old);
    }
  }
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (!balance_link(l)) continue;
    const double s = imbalance(l);
    if (std::abs(s) < mindp) continue;
    double& w = gar_massflowlinkflowrates(l);
    const double next = std::abs(w) < minflo ? std::copysign(100.0 * minflo, w) : w * ((std::abs(s) - mindp) / 1000.0 + 1.0);
    count_flow_change(l, floor, next, w);
    w += damp * (next - w);
  }
}
