#include "runtime/fluidloop/two_phase_displacement.h"

#include <algorithm>
#include <cmath>

#include "runtime/control/flags.h"
#include "runtime/fluidloop/phase_separation.h"
#include "runtime/fluidloop/profile_solver.h"
#include "runtime/fluidloop/support.h"
#include "runtime/modeldata/search_sort.h"

namespace kalvir::fluidloop {
namespace {

// A weight below which a link carries no displaced mass, kg/s per pascal.
inline constexpr double kNoFlow = 1.0e-20;

// The weight with which link l carries displaced mass: its conductance,
// the change of its flow per pascal of its pressure difference, so that the
// mass divides between the paths as a pressure rise at the node would
// divide it. A link that takes its flow from continuity has no loss: it
// gets the largest weight; a closed or evaporative link none, and so does
// a link that next to the others, or at all, carries nothing (one to a node
// without flow area): its weight would only make the rows singular.
double displacement_weight(const PressureStep& S, std::int32_t l, double largest) {
  if (!link_active(l) || gar_massflowlinktypes(l) != kMomentumLink) return 0.0;
  const std::size_t m = ix(l);
  double c = 0.0;
  if (S.links.mode[m] == 1)
    c = std::max(std::abs(S.links.g[m]), 1.0e-6 * largest);
  else if (S.links.mode[m] == -1)
    c = 1.0e3 * largest;
  return c >= 1.0e-9 * largest && c >= kNoFlow ? c : 0.0;
}

double largest_conductance(const PressureStep& S) {
  double largest = 0.0;
  for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l)
    if (link_active(l) && gar_massflowlinktypes(l) == kMomentumLink && S.links.mode[ix(l)] == 1)
      largest = std::max(largest, std::abs(S.links.g[ix(l)]));
  return largest > 0.0 ? largest : 1.0;
}

std::int32_t root(std::vector<std::int32_t>& group, std::int32_t n) {
  while (group[ix(n)] != n) {
    group[ix(n)] = group[ix(group[ix(n)])];
    n = group[ix(n)];
  }
  return n;
}

// The groups of free nodes that the carrying links join: CARRIED(root) is
// 1 for a group that a carrying link joins to a held node (its reservoir
// takes the displaced mass); 2 for the group of a closed loop's last node,
// whose row the loop's mass replaces: the displacement there moves the
// mass within the group, that node keeping potential 0; else 0.
void find_groups(const PressureStep& S, double largest, DisplacementSystem& C) {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  for (std::int32_t n = 1; n <= nf; ++n) {
    C.group[ix(n)] = n;
    C.carried[ix(n)] = 0;
    C.anchor[ix(n)] = 0;
  }
  for (std::int32_t l = 1; l <= nm; ++l) {
    const std::int32_t a = link_first(l), b = link_second(l);
    if (displacement_weight(S, l, largest) <= 0.0 || fixed_pressure(a) || fixed_pressure(b)) continue;
    const std::int32_t ra = root(C.group, a), rb = root(C.group, b);
    if (ra != rb) C.group[ix(ra)] = rb;
  }
  for (std::int32_t l = 1; l <= nm; ++l) {
    const std::int32_t a = link_first(l), b = link_second(l);
    if (displacement_weight(S, l, largest) <= 0.0 || fixed_pressure(a) == fixed_pressure(b)) continue;
    C.carried[ix(root(C.group, fixed_pressure(a) ? b : a))] = 1;
  }
  const TwoPhaseLayout& t = *C.layout;
  for (std::int32_t c = 1; c <= S.ncomp; ++c) {
    const LoopRange range = loop_range(t, c);
    bool closed = true;
    for (std::int32_t r = range.first; r <= range.last; ++r)
      closed = closed && !fixed_pressure(ProfileIndex::at(t.order, r));
    if (!closed || !S.quasi_steady) continue;
    const std::int32_t last = ProfileIndex::at(t.order, range.last);
    C.carried[ix(root(C.group, last))] = 2;
    C.anchor[ix(last)] = 1;
  }
}

// True when node n's potential is free: not held, in a group that a held
// node's reservoir closes or in a closed loop's group, not its anchor.
bool free_potential(DisplacementSystem& C, std::int32_t n) {
  return !fixed_pressure(n) && C.anchor[ix(n)] == 0 && C.carried[ix(root(C.group, n))] != 0;
}

}  // namespace
}  // namespace kalvir::fluidloop

namespace kalvir::fluidloop {

DisplacementSystem displacement_system(const TwoPhaseLayout& LAYOUT, std::int32_t NF) {
  DisplacementSystem c;
  c.layout = &LAYOUT;
  const std::int32_t nf = std::max(NF, 0);
  c.rows = 2 * nf;
  const auto rows = static_cast<std::size_t>(c.rows);
  c.first.resize(rows);
  c.diag.resize(rows);
  c.column.resize(rows);
  c.rhs.resize(rows);
  c.group.resize(static_cast<std::size_t>(nf));
  c.carried.resize(static_cast<std::size_t>(nf));
  c.anchor.resize(static_cast<std::size_t>(nf));
  // Row 2r - 1 (energy) and row 2r (mass) of position r span the blocks of
  // the columns that row r of the network's profile spans, and so do their
  // columns.
  for (std::int32_t r = 1; r <= nf; ++r)
    for (const std::int32_t row : {2 * r - 1, 2 * r}) {
      c.first[ix(row)] = 2 * ProfileIndex::at(LAYOUT.first, r) - 1;
      c.column[ix(row)] = 2 * ProfileIndex::at(LAYOUT.first_narrow, r) - 1;
    }
  c.length = profile_diagonals(c.first, c.column, c.diag);
  c.matrix.assign(static_cast<std::size_t>(c.length), 0.0);
  return c;
}

void take_rows(const ProfileSystem& FROM, DisplacementSystem& C, CoupledRows WHICH) {
  const TwoPhaseLayout& t = *C.layout;
  const std::int32_t nf = FLAGS(flagw::NF), shift = WHICH == CoupledRows::Energy ? 1 : 0;
  // Every stored element lies in the part of its row up to the diagonal
  // or in the part of its column above it.
  const auto take = [&](std::int32_t row, std::int32_t col) {
    C.at(2 * row - shift, 2 * col - shift) = FROM.at(row, col);
    FROM.at(row, col) = 0.0;
  };
  for (std::int32_t r = 1; r <= nf; ++r) {
    for (std::int32_t col = ProfileIndex::at(t.first, r); col <= r; ++col) take(r, col);
    for (std::int32_t row = ProfileIndex::at(t.first_narrow, r); row < r; ++row) take(row, r);
    C.rhs[ix(2 * r - shift)] = FROM.b(r);
  }
}

void displacement_rows(const PressureStep& S, const ProfileSystem& ENERGY, DisplacementSystem& C) {
  const TwoPhaseLayout& t = *C.layout;
  const std::int32_t nf = FLAGS(flagw::NF);
  std::fill(C.matrix.begin(), C.matrix.end(), 0.0);
  take_rows(ENERGY, C, CoupledRows::Energy);
  C.largest = largest_conductance(S);
  const double largest = C.largest;
  find_groups(S, largest, C);
  const auto phi = [&](std::int32_t n) { return 2 * ENERGY.position(n); };
  LoopGuard guard("FGFITR");
  for (std::int32_t r = 1; r <= nf; ++r) {
    const std::int32_t n = ProfileIndex::at(t.order, r);
    const std::size_t k = ix(n);
    const char status = gar_fluidnodestatuses(n)[0];
    const double h = gar_fluidnodespecenthalpies(n);
    // The energy row at the flows w + d: an inflowing link brings
    // (h_up - h) per kilogram, so a change of its displacement flow by
    // delta changes the row by delta (h - h_up).
    // Held enthalpies and the identity row of a node without storage and
    // inflow (FCNGTK) take no such terms.
    const bool energy = status != 'K' && status != 'R' &&
                        !(status == 'H' && C.at(2 * r - 1, 2 * r - 1) == 1.0 && C.rhs[ix(2 * r - 1)] == h);
    double sum = 0.0, pushback = 0.0;
    walk_fluid_list(n, [&](std::int32_t kind, std::int32_t l, std::int32_t) {
      if (kind != 1) return false;
      guard.tick();
      if (!link_active(l)) return true;
      const std::int32_t n1 = link_first(l), n2 = link_second(l);
      const double into = n2 == n ? 1.0 : -1.0;
      const double c = displacement_weight(S, l, largest);
      if (c <= 0.0) return true;
      sum += c;
      if (!energy || leaves(l, n)) return true;
      const double slope = into * (h - gar_massflowlinkenthalpies(l));
      pushback += c * (h - gar_massflowlinkenthalpies(l));
      C.at(2 * r - 1, phi(n1)) += slope * c;
      C.at(2 * r - 1, phi(n2)) -= slope * c;
      return true;
    });
    const std::int32_t row = 2 * r;
    if (!free_potential(C, n) || sum <= 0.0) {
      C.at(row, row) = 1.0;
      C.rhs[ix(row)] = 0.0;
      continue;
    }
    C.at(row, row) = sum;
    walk_fluid_list(n, [&](std::int32_t kind, std::int32_t l, std::int32_t j) {
      if (kind != 1) return false;
      const double c = displacement_weight(S, l, largest);
      if (c > 0.0) C.at(row, phi(j)) -= c;
      return true;
    });
    // The links' flows bring MFCONS; the node gains its density's change at
    // the new enthalpy.
    double rhs = MFCONS(n, 0);
    if (status != 'H') {
      // The density's slope in the Jacobian is limited so that the liquid
      // its change pushes back through the inflowing links, which then no
      // longer cool the node, undoes at most nine tenths of the node's own
      // storage. A barely boiling node fed with subcooled liquid, one near
      // dry-out or a condensing one that draws the liquid in has a larger
      // feedback: the quasi-steady balances turn there, and with the full
      // slope every iterate jumps across the phase boundary and back. The
      // right-hand side keeps the density at the iterate, so a converged
      // step is the same.
      const double vol = gar_fluidnodevolumes(n), rho = S.props.rho[k];
      double slope = S.props.drho_dh[k] * vol / S.dt;
      const double feedback = -S.props.drho_dh[k] * pushback / sum;
      if (feedback > kFeedbackShare * rho) slope *= kFeedbackShare * rho / feedback;
      rhs -= (rho * vol - S.start.properties.rho[k] * S.start.volume[k]) / S.dt - slope * h;
      C.at(row, row - 1) = slope;
    }
    C.rhs[ix(row)] = rhs;
  }
}

CoupledSolve solve_displacement(DisplacementSystem& C, std::span<double> ENTHALPY, std::span<double> SECOND) {
  CoupledSolve out;
  const TwoPhaseLayout& t = *C.layout;
  const std::int32_t ifail = solve_to_rounding(C.diag, C.first, C.column, C.rows, C.length, C.matrix, C.rhs, out.stage);
  std::fill(C.matrix.begin(), C.matrix.end(), 0.0);
  if (ifail != 0) {
    out.node = ProfileIndex::at(t.order, (ifail + 1) / 2);
    out.energy_row = ifail % 2 == 1;
    return out;
  }
  // The largest changes in node order, as the numbering leaves them.
  const std::int32_t nf = C.rows / 2;
  for (std::int32_t n = 1; n <= nf; ++n) {
    const std::size_t k = ix(n);
    const std::int32_t r = ProfileIndex::at(t.position, n);
    const double h = C.rhs[ix(2 * r - 1)], second = C.rhs[ix(2 * r)];
    if (std::abs(h - ENTHALPY[k]) > std::abs(out.change)) out.change = h - ENTHALPY[k];
    if (std::abs(second - SECOND[k]) > std::abs(out.second_change)) out.second_change = second - SECOND[k];
    ENTHALPY[k] = h;
    SECOND[k] = second;
  }
  return out;
}

}  // namespace kalvir::fluidloop
