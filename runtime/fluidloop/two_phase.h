// The two-phase fluid-loop transient FGENFI: the fluid network (nodes joined
// by mass-flow links, possibly boiling or condensing) and the thermal network
// advanced together from TIMEO to TIMEND. Every step is solved by a coupled
// fixed-point iteration over fluid enthalpy, pressure, link flows and
// thermal temperatures (FGFITR); a step that does not converge within NLOOP
// iterations is rejected and retried with half the step, unless it is at
// DTMIN, where it is accepted with a warning. An iterate that leaves the
// physical domain (a pressure not positive, a compliant volume out of range, a
// temperature running away) fails its step at once: the step is retried
// with half its length, and at DTMIN the run ends. So does a run that can
// no longer advance, its iteration failing (its steps too short to reach
// TIMEND at their pace, a quarter of its last steps unconverged at DTMIN,
// or a step halved until it no longer moves the clock), naming the node
// whose iteration fails and why; and, as under every routine, a step that
// heats a node past its fluid's tables (require_fluid_within_tables) or a
// step placed with no length (thermal::require_positive_step_of, code 10).
//
// FGFIIT is the time loop, FFITST the step decision with the output calls,
// SFICOU the fluid Courant limit, FGFIIN the density derivatives at the
// start, SCKCSG the start stability number and FGUPDT the fluid state after
// each iteration.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/fluidloop/two_phase_displacement.h"
#include "runtime/fluidloop/two_phase_momentum.h"
#include "runtime/fluidloop/two_phase_pressure.h"
#include "runtime/fluidloop/two_phase_state.h"
#include "runtime/fluidloop/two_phase_thermal.h"
#include "runtime/fluids/interface/property_messages.h"

namespace kalvir::fluidloop {

// The pace of a run: the starts of its last kSteps steps taken, and which
// of them were taken unconverged at DTMIN.
struct StepPace {
  static constexpr std::size_t kSteps = 100;
  std::array<double, kSteps> starts{};
  std::array<bool, kSteps> unconverged{};
  std::size_t taken = 0;
  // Of the last kSteps steps, those taken unconverged at DTMIN.
  std::size_t failing = 0;
  // A step taken from time START, UNCONVERGED at DTMIN or not.
  void add(double start, bool unconverged_step) {
    const std::size_t k = taken % kSteps;
    if (taken >= kSteps && unconverged[k]) --failing;
    starts[k] = start;
    unconverged[k] = unconverged_step;
    if (unconverged_step) ++failing;
    ++taken;
  }
  // The mean length of the last kSteps steps, the last ending at END; 0
  // before that many were taken.
  double step(double end) const {
    return taken < kSteps ? 0.0 : (end - starts[taken % kSteps]) / static_cast<double>(kSteps);
  }
  // The start of the oldest of the last kSteps steps.
  double window_start() const { return starts[taken % kSteps]; }
};

// What keeps the iteration of a failed attempt from converging: where
// (the node, link or thermal nodes, and why) and what to check.
struct FailingIteration {
  std::string where;
  std::string_view advice;
};

// The whole solution's work: the layout and matrix, the start-of-step copies,
// the iteration's properties and iterates, the link coefficients, the loop
// masses, the thermal step's arrays, the event list and the time-loop state.
struct TwoPhaseRun {
  TwoPhaseLayout layout;
  std::int32_t ncomp = 0, nprof = 0;
  std::span<double> matrix, rhs;
  StepStart start;
  NodeProperties props;
  std::span<double> enthalpy, pressure;  // iterates, by node
  // A network whose flows divide (a node on three links or more) is solved
  // by Newton's steps: the nodal balances with the enthalpies in one system
  // (two_phase_newton), each link's law by its tangent, from the steps'
  // extrapolation, unrelaxed unless the iteration swings. A single loop
  // keeps the lagged iteration.
  bool newton = false;
  // The state at the start of the step before (enthalpies and pressures by
  // node, flows by link) and that step's length, from which a step's first
  // iterate is extrapolated; none after an unconverged step.
  std::span<double> before_enthalpy, before_pressure, before_flow;
  double before_dt = 0.0;
  bool extrapolate = false;
  std::span<double> rates;               // copy of the volume change rates (CVOLST)
  // The volumes after the step's own volume change (CVOLST), from which each
  // iteration measures the compliance volume afresh.
  std::span<double> step_volume;
  // The energy equation's work: each node's mass gain beyond its links (FCNGTK).
  std::span<double> displaced;
  // Under the loops' mass rows the enthalpies are solved with a
  // displacement potential per node (by node) in one system.
  std::span<double> potential;
  DisplacementSystem coupled;
  std::span<double> loop_mass;
  LinkCoefficients links;
  ThermalWork thermal;
  std::span<const std::int32_t> events;
  // An iteration whose iterate left the physical domain fails the step: the
  // node, what left the domain and the routine that found it (none: 0).
  std::int32_t failed_node = 0;
  std::string_view failure, failed_in;
  // Time-loop state.
  bool converged = true, growth_limit = false, at_minimum = true;
  // The balances each step is solved with.
  BalanceChoice balances;
  // The fluid property warnings of the step, held until the step is taken
  // or done again.
  std::optional<fluids::PropertyTrial> trial;
  double next_output = 0.0, output_grid = 0.0;
  double relax_h = 0.5, relax_p = 0.5;
  StepPace pace;
  // The step being solved was cut short: an attempt at it failed.
  bool cut = false;
  // Why the last attempt that failed did.
  FailingIteration failing;
};

}  // namespace kalvir::fluidloop

// The two-phase fluid-loop transient.
void FGENFI();

namespace kalvir::fluidloop {
// FGENFI with the fluid nodes numbered for its matrices by HOW, to compare a
// numbering with the solver's own.
void fgenfi_numbered(Numbering how);
}  // namespace kalvir::fluidloop

// The time loop and the step decision.
void FGFIIT(kalvir::fluidloop::TwoPhaseRun& R);
void FFITST(kalvir::fluidloop::TwoPhaseRun& R);
// DTCOUR from the links.
void SFICOU();
// Density and its derivatives of every fluid node at its state.
void FGFIIN(const kalvir::fluidloop::NodeProperties& PROPS);
// CSGMIN and NCSGMN over the capacitive diffusion nodes at the start.
void SCKCSG();
// One step attempt; sets R.converged.
void FGFITR(kalvir::fluidloop::TwoPhaseRun& R);
// Fluid state from the relaxed iterates; FRLXCC and NFRLXC from the change
// against the enthalpies before the iteration. A temperature that runs away
// fails the iteration (R.failed_node) and leaves the rest as it was.
void FGUPDT(kalvir::fluidloop::TwoPhaseRun& R);
