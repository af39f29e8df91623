// The pressure equation and the link flows of the two-phase solution, and
// the choice of the balances a step is solved with. Each fluid node's mass
// balance over the step, with the link flows written in terms of the end
// pressures by the linearised momentum equations, gives one pressure row
// (FGFIPS, FSUMGP); after the solve the links take their new flows (FMCALC).
// Links without a usable pressure-flow relation take their flow from the
// mass balances of their ends (MFCONT). With QTRSOL "YES" the nodal balances
// drop the pressure storage, and the last row of every closed loop is
// replaced by the conservation of the loop's total mass; a step those rows
// do not converge is solved with the nodal balances (BalanceChoice).
#pragma once

#include <cstdint>
#include <span>

#include "runtime/fluidloop/two_phase_momentum.h"
#include "runtime/fluidloop/two_phase_state.h"

namespace kalvir::fluidloop {

// What the pressure equation and the flow update read: the step, the
// iteration's properties, the start of the step, the solved (not yet
// relaxed) enthalpy and pressure iterates by node, the link coefficients and
// the loop masses; the volumes at the step's start (after its own volume
// change), from which the compliance volume is measured (empty: the current
// volumes); the volume change rates that the step applied (CVOLST's copy;
// empty: the model's rates).
struct PressureStep {
  double dt;
  NodeProperties props;
  StepStart start;
  std::span<const double> enthalpy, pressure;
  LinkCoefficients links;
  std::span<const double> loop_mass;
  std::int32_t ncomp;
  std::span<const double> step_volume = {};
  std::span<const double> rates = {};
  // The step's rows are the loops' mass rows (QTRSOL "YES"): no pressure
  // storage in the nodal balances (the mass a node sheds or gains with its
  // enthalpy they keep), each closed loop's last row its mass. Otherwise
  // the nodal balances.
  bool quasi_steady = false;
  // The flow within which a link counts as without flow (the network's
  // flow floor, two_phase_scales): a change of a flow that stays within it
  // is no change, as the rounding of a dead end's flow, which no iteration
  // settles, is none. MINFLO where it is larger.
  double floor = 0.0;
  // The rows are solved with the enthalpies in one Newton system
  // (two_phase_newton), which holds the inflows' coupling itself: no
  // InflowCoupling.
  bool joint = false;
};

// Whether QTRSOL asks for the loops' mass rows ("YES").
bool quasi_steady_setting();

// The balances the steps of one two-phase solution are solved with. Under
// QTRSOL "YES" the loops' mass rows. Without pressure storage or the links'
// inertia those rows have no solution at any step length where the liquid
// a node's shed mass pushes back through its inflows undoes the node's own
// storage (boiling onset with subcooled inflow, dry-out, a condensing node
// drawing liquid in) and where a boiling loop surges; halved to DTMIN, such
// steps ended unconverged and lost energy with the reservoirs. A step they
// do not converge is therefore tried again at its length with the nodal
// balances of "NO", and halved only if those do not converge either. The
// next step returns to the loops' mass rows, except that after the second
// such step in a row the next 1, 2, 4 ... 64 steps go straight to the nodal
// balances, sparing tries that would fail. The steps taken with the nodal
// balances are counted, and the run lists the count on standard error with
// the steps taken under "YES": its results are then partly those of "NO",
// and where that share is large (a loop that surges) the transient may
// depart from the one "NO" gives.
class BalanceChoice {
 public:
  // Whether the step now tried has the loops' mass rows (QTRSOL is read at
  // every step, as a block may change it).
  bool quasi_steady() const { return !nodal_ && quasi_steady_setting(); }
  // A step that did not converge: true when it is to be tried again at its
  // length with the nodal balances.
  bool retry_nodal();
  // A step taken (none before the first step: SOLVED false).
  void taken(bool solved);
  // Lists the steps taken with the nodal balances among the run's
  // warnings, as a share of the steps taken under "YES"; a loop that
  // surges or dries out is named as the cause only when a node boiled in
  // them. Where no node boiled in them and the run names links that MINDP
  // held (HELD_NAMED), those links are the cause (a link whose loss hovers
  // at MINDP goes back and forth between its two laws, and the loops' mass
  // rows with it) and the count is left out: a liquid loop's steps differ
  // under the two balances by its compressibility and inertia alone.
  void report(bool held_named) const;

 private:
  bool nodal_ = false;
  std::int32_t failures_ = 0, skip_ = 0;
  std::int64_t nodal_steps_ = 0, steps_ = 0;
  bool boiled_ = false;  // a node boiled in a step taken with the nodal balances
};

}  // namespace kalvir::fluidloop

// Assembles the pressure rows into SYSTEM (matrix zero on entry).
void FGFIPS(const kalvir::fluidloop::PressureStep& S, const kalvir::fluidloop::ProfileSystem& SYSTEM);
// The row of fluid node I: storage and link terms.
void FSUMGP(std::int32_t I, const kalvir::fluidloop::PressureStep& S, const kalvir::fluidloop::ProfileSystem& SYSTEM);
// New flows of the active links after the pressure solve; RELXMC and NRLXMC
// take the largest change.
void FMCALC(const kalvir::fluidloop::PressureStep& S);
// Mass imbalance of fluid node N without link EXCLUDE, less its storage over
// the step.
double MFCONT(std::int32_t N, std::int32_t EXCLUDE, const kalvir::fluidloop::PressureStep& S);
