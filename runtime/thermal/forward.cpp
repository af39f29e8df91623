/*
 * Advances the thermal network in time by explicit forward differences. SLFRWD reserves the work
 * space and places the first step. S7SLVE then repeats, until TIMEO reaches TIMEND, a fixed
 * sequence: the VARIABLES 1 block, forward_step_start (loads, conductance sums and the bound
 * CSGMIN), S7NEWT, then S7TIME. Nodes with capacitance take one explicit update in S7DIFF. Nodes
 * without capacitance are relaxed in S7ARTH until RELXCA or NLOOP is met. The step follows 0.95 x
 * CSGMIN and is cut within a step when the network changes; ForwardCounts, shared by all of them,
 * lets a step that DTMIN forces above the bound be reported once per run.
 */
#include "runtime/thermal/forward.h"

#include <algorithm>
#include <cmath>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/control/model_blocks.h"
#include "runtime/control/status.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/thermal/start_checks.h"

namespace kalvir::thermal {
namespace {

// The step is DTIMEI, the stability bound, except where DTMIN raises it. An
// explicit step above the bound makes the result oscillate or run away, so
// the first such step of a run is reported.
void check_stability(ForwardCounts& counts) {
  // The negated tests also return, with no report, when a time is not a number; beyond_stability
  // limits the warning to the first step that exceeds the bound.
  if (counts.beyond_stability || !(GLOR.DTMIN > GLOR.DTIMEI) || !(GLOR.DTIMEU > GLOR.DTIMEI)) return;
  counts.beyond_stability = true;
  static constexpr std::string_view kText =
      "SLFRWD: Time step exceeds the stability limit@DTMIN is greater than 0.95 x CSGMIN, so the explicit "
      "solution may oscillate. Reduce DTMIN or use an implicit solution routine";
  SETERX(kText, 2, 4, "S7TIME");
  note_run_warning("SLFRWD", kText);
}

// After a change of the network, the step already placed (from the bound
// of the network before it) is cut to the bound of the changed network at
// the step's start temperatures.
void hold_to_changed_bound(SolutionFrame& frame, ForwardCounts& counts) {
  const double bound = 0.95 * GLOR.CSGMIN;
  const double h = clamp_step(bound);
  // The step only shrinks here: when the clamped new bound is not below the step already placed,
  // that step is kept.
  if (!(h < GLOR.DTIMEU)) return;
  GLOR.DTIMEI = bound;
  frame.place_step(h);
  // Placing the step moved TIMEN, so the midpoint is recomputed after it.
  GLOR.TIMEM = 0.5 * (GLOR.TIMEO + GLOR.TIMEN);
  check_stability(counts);
}

}  // namespace
}  // namespace kalvir::thermal

void SLFRWD() {
  using namespace kalvir;
  using namespace kalvir::thermal;
  SolutionFrame frame(method_row("SLFRWD"));
  const FlagSizes sizes = flag_sizes();
  const std::int32_t nnode = sizes.nnode;
  check_flag_space(frame, sizes, nnode + 3LL);
  ForwardWork work;
  work.flags.take(frame, sizes);
  work.t0 = frame.take_real(nnode);
  frame.take_real(1);
  if (frame.skipped()) return;

  if (!SUNDCK(GLOI.NLOOP)) work.nloop = GLOI.NLOOP;
  if (!SDUNDF(GLOR.RELXCA)) work.relxca = GLOR.RELXCA;
  // With TIMEN and TIMEM at TIMEO, the start callbacks and the start output see a step of zero
  // length.
  GLOR.TIMEN = GLOR.TIMEM = GLOR.TIMEO;
  frame.start_callbacks();
  // Example: C = 10 and a conductance sum g = 2 give C/g = 5, so the step is 4.75.
  GLOR.DTIMEI = GLOR.DTIMEU = 0.95 * GLOR.CSGMIN;
  frame.output_at_start();
  frame.first_step();
  GLOR.TIMEM = 0.5 * (GLOR.TIMEO + GLOR.TIMEN);
  ForwardCounts counts;
  check_stability(counts);
  S7SLVE(frame, work, counts);
  frame.finish();
}

void S7SLVE(kalvir::thermal::SolutionFrame& FRAME, kalvir::thermal::ForwardWork& WORK,
            kalvir::thermal::ForwardCounts& COUNTS) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  const auto n = static_cast<std::size_t>(FLAGS(flagw::NNODE));
  WORK.T = gar_thermalnodetemps.span().first(n);
  WORK.C = gar_thermalnodecapacitances.span();
  WORK.flags.diffusion.assign(n, 0);
  WORK.zero_capacity.assign(n, 0);
  WORK.load.assign(n, 0.0);
  WORK.g.assign(n, 0.0);
  WORK.gt.assign(n, 0.0);
  // c_seen holds the capacitances of the last step, so forward_step_start can tell when the
  // VARIABLES 1 block changed one.
  WORK.c_seen.assign(WORK.C.begin(), WORK.C.begin() + static_cast<std::ptrdiff_t>(n));
  if (stat_getstatst() == 0) WORK.flags.rebuild();
  while (GLOR.TIMEO < GLOR.TIMEND) {
    call_variables1_block();
    require_finite_block_temperatures(FRAME.row().name, WORK.T, kVariables1Write);
    ++COUNTS.steps;
    const bool network_changed = WORK.flags.follow_variables1();
    // forward_step_start must stay the left operand so that it runs every step, copying T into t0
    // and refreshing loads and CSGMIN; on the right, a network change would skip it.
    if (forward_step_start(WORK) || network_changed) hold_to_changed_bound(FRAME, COUNTS);
    S7NEWT(WORK);
    // The next step's bound comes from the CSGMIN of this step's start temperatures.
    GLOR.DTIMEI = 0.95 * GLOR.CSGMIN;
    S7TIME(FRAME, WORK, COUNTS);
  }
  FRAME.end_warning(COUNTS.relxca, COUNTS.steps, "RELXCA", 2, 3, "S7SLVE");
}

bool forward_step_start(kalvir::thermal::ForwardWork& WORK) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const ConductorView& network = WORK.flags.network;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  std::copy(WORK.T.begin(), WORK.T.end(), WORK.t0.begin());
  bool capacitance_changed = false;
  // CSGMIN stays kHuge when no capacitive node has a non-negligible conductance sum.
  GLOR.CSGMIN = kHuge;
  for (std::int32_t i = 1; i <= nnode; ++i) {
    const std::size_t ii = ix(i);
    const double c = WORK.C[ii];
    WORK.load[ii] = node_heat_load(i);
    WORK.zero_capacity[ii] = std::abs(c) < kTiny;
    if (WORK.flags.diffusion[ii] == 0) continue;
    if (!(c == WORK.c_seen[ii])) {
      capacitance_changed = true;
      WORK.c_seen[ii] = c;
    }
    if (WORK.zero_capacity[ii] != 0) continue;
    double g = 0.0, gt = 0.0;
    view_s4gsum(network, i, stefan, WORK.t0, tabs, g, gt);
    WORK.g[ii] = g;
    WORK.gt[ii] = gt;
    // Nodes whose conductance sum is below kTiny cannot set the bound, since C/g would be
    // meaningless.
    if (std::abs(g) >= kTiny && c / g < GLOR.CSGMIN) {
      GLOR.CSGMIN = c / g;
      GLOI.NCSGMN = i;
    }
  }
  return capacitance_changed;
}

void S7NEWT(kalvir::thermal::ForwardWork& WORK) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  S7DIFF(WORK);
  LoopGuard guard("S7NEWT");
  for (std::int32_t k = 1;; ++k) {
    guard.tick();
    GLOI.LOOPCT = k;
    S7ARTH(WORK);
    // The loop ends after NLOOP sweeps, or sooner once the largest change of a sweep is within
    // RELXCA.
    if (GLOI.LOOPCT >= WORK.nloop || GLOR.RELXCC <= WORK.relxca) break;
  }
}

void S7DIFF(kalvir::thermal::ForwardWork& WORK) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const double h = GLOR.DTIMEU;
  for (std::int32_t i = 1; i <= nnode; ++i) {
    const std::size_t ii = ix(i);
    if (WORK.flags.diffusion[ii] == 0 || WORK.zero_capacity[ii] != 0) continue;
    const double a = WORK.C[ii] / h;
    // This equals t0 + h(Q + gt - g t0)/C. The weight of t0 is 1 - hg/C, which is 0.05 at h = 0.95
    // C/g and turns negative once h exceeds C/g.
    WORK.T[ii] = ((a - WORK.g[ii]) * WORK.t0[ii] + WORK.load[ii] + WORK.gt[ii]) / a;
    if (runaway(WORK.T[ii])) runaway_stop("SLFRWD: Temperature > 1.0E10 detected@", WORK.T[ii], i, "S7DIFF");
  }
}

void S7ARTH(kalvir::thermal::ForwardWork& WORK) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const ConductorView& network = WORK.flags.network;
  const double tabs = GLOR.TABS;
  GLOR.RELXCC = 0.0;
  for (std::int32_t i = 1; i <= nnode; ++i) {
    const std::size_t ii = ix(i);
    // Only nodes flagged for diffusion but without capacitance are relaxed; T is updated in place,
    // so later nodes of the same sweep already see the new values.
    if (WORK.flags.diffusion[ii] == 0 || WORK.zero_capacity[ii] == 0) continue;
    const thermal::NodeSums s = node_sums(network, i, WORK.T);
    const double q = WORK.load[ii];
    const double t = WORK.T[ii];
    double tn = t;
    switch (const thermal::Balance kind = balance_kind(s)) {
      case thermal::Balance::None:
        // A load that no conductor can balance drives the node up by 1.0e20; with no load it keeps
        // its temperature.
        if (std::abs(q) > kTiny) tn = t + 1.0e20;
        break;
      case thermal::Balance::Both:
        tn = t + newton_correction(q, s, t + tabs);
        break;
      default:
        tn = closed_form_temperature(kind, q, s, tabs);
        break;
    }
    const double change = std::abs(tn - t);
    WORK.T[ii] = tn;
    if (runaway(tn)) runaway_stop("SLFRWD: Temperature > 1.0D10 detected@", tn, i, "S7ARTH");
    if (change > GLOR.RELXCC) {
      GLOR.RELXCC = change;
      GLOI.NRLXCC = i;
    }
  }
}

void S7TIME(kalvir::thermal::SolutionFrame& FRAME, kalvir::thermal::ForwardWork& WORK,
            kalvir::thermal::ForwardCounts& COUNTS) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  // This counts steps that end with the relaxation change still above RELXCA; S7SLVE's end_warning
  // reports the count.
  if (GLOR.RELXCC > WORK.relxca) ++COUNTS.relxca;
  FRAME.accept_tail();
  GLOR.TIMEO = GLOR.TIMEN;
  if (GLOR.TIMEO < GLOR.TIMEND) {
    GLOR.DTIMEU = clamp_step(GLOR.DTIMEI);
    FRAME.place_step(GLOR.DTIMEU);
    check_stability(COUNTS);
  }
  GLOR.TIMEM = 0.5 * (GLOR.TIMEO + GLOR.TIMEN);
}
