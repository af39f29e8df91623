// The Gear transient solution routines SLGEAR (Newton iterations with the
// full Jacobian of the diffusion nodes) and SLGRDJ (with its diagonal only),
// and what both share: a variable-order (1 to 6), variable-step
// backward-differentiation formula whose history is held as modified divided
// differences in a ring of eight node vectors, the predictor S5PRED, the
// error test S5CHCK, the rejected step S5TSET and the bookkeeping of an
// accepted step S5STUP (history update S5STAK, outputs S5OUTP, order and step
// selection S5ORDR).
//
// Gear steps are not cut at output times: an output time inside an accepted
// step is served from the temperatures the step solved, interpolated to it
// (S5OUTP), and the step's own state is restored afterwards.
// The model blocks see TIMEM at the end of the step (or at the output
// time), where the formula stands.
//
// What a block writes into a temperature takes effect, whether it writes
// once or at every call: each write is told against the temperatures the
// solver left before the block ran. A node outside the diffusion nodes
// written by the variables 1 block holds the value from the step's start
// (a refused step starts again with it); a diffusion node written there
// starts the step from it, and the history starts again from every node's
// temperature at the step's start, as at the run's start: no history of
// differences extrapolates a jump. A write of the variables 2 block comes at
// the step's end: the step's history and its outputs inside the step keep
// the temperatures it solved, and the written ones stand from its end on
// (a diffusion node's again with a new history).
//
// A converged step is accepted when its local truncation estimate (the move
// from the prediction times the order's error constant, largest over the
// nodes with capacitance) is within 10 x RELXCA; otherwise it is retried
// with the step that brings the estimate to RELXCA, and the order selection
// aims each step at RELXCA. The estimate is in kelvin, as the corrector's
// convergence test against the same RELXCA is. Taken relative to each
// node's absolute temperature instead, RELXCA 1.0E-4 to 1.0E-6 let a step
// of a plate near 300 K carry tens of millikelvin: its steps stayed at DTMAX
// whatever the tolerance, and a tighter tolerance could end with a larger
// error.
//
// The real work space is laid out in units of NNODE words from its first
// word: unit 1 holds the predicted temperatures of the step, units 2 to 9
// are the history slots 1 to 8, unit 10 the base vector Y of the corrector
// formula, unit 11 the residual and then the Newton correction, unit 12 the
// accepted temperatures while outputs inside the step are served, and the
// solver's Jacobian storage starts at unit 13, above the words the routine
// carves.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/global_arrays.h"
#include "runtime/thermal/block_changes.h"
#include "runtime/thermal/conductor_view.h"
#include "runtime/thermal/sparse_lu.h"
#include "runtime/thermal/network_sums.h"
#include "runtime/thermal/solution_frame.h"

namespace kalvir::thermal {

inline constexpr int kGearRing = 8;      // history slots
inline constexpr int kGearMaxOrder = 6;  // highest order of the formula
// Largest step growth allowed at orders 1 to 6.
inline constexpr std::array<double, kGearMaxOrder> kGearOrderCaps{10.0, 2.6, 1.9, 1.5, 1.2, 1.05};

// The state of one Gear run: the work space, the history's bookkeeping and
// the corrector's results.
struct GearWork {
  SolutionFrame* frame = nullptr;
  std::string_view name;      // "SLGEAR" or "SLGRDJ", the prefix of the solvers' texts
  std::int32_t nnode = 0;
  std::span<double> units;    // units 1 to 12, NNODE words each, from the first word of the work space
  std::span<double> above;    // from unit 13 to DYSTOR: the solver's Jacobian storage
  std::int64_t available = 0; // words from the first word of the work space to DYSTOR
  std::span<double> T;        // gar_thermalnodetemps

  std::array<double, kGearRing> t{};          // t(s): time at which slot s was stored
  std::array<double, kGearMaxOrder + 1> x{};  // product factors x_0 .. x_6
  std::int32_t k = 1;  // order
  std::int32_t r = 1;  // current slot
  std::int32_t d = 0;  // steps accepted since the last order evaluation
  bool started = false;    // the predictor has a history to extrapolate
  bool done = false;       // the step loop must stop
  bool converged = false;  // set by the corrector
  bool error = false;      // the corrector ended the run
  // The correction in unit 11 is indexed by node (diagonal solver) or by the
  // rank of the diffusion node (full solver).
  bool correction_by_node = false;
  double beta = 0.0;

  // The diffusion nodes (status D) in index order, refreshed by the solvers;
  // sized once per run.
  std::vector<std::int32_t> diffusion;
  SparseJacobian jacobian;      // SLGEAR's Jacobian and its factors
  std::vector<double> start_rate;  // dT/dt of each node at the start, for the first step's error test
  // Every node's temperature as the solver left it before the last model
  // block that may write temperatures ran (for an accepted step: what the
  // step solved, before the variables 2 block); sized once per run.
  std::vector<double> left;
  // The nodes a block wrote against left; those of the variables 2 block of
  // the step being accepted, from S5CHCK to S5STUP, which takes them up
  // after the step's history update and its outputs.
  WrittenNodes writes;
  std::span<const std::int32_t> variables2_written;
  // Iterations in a row, up to the corrector's last, after whose variables 1
  // block the network's conductors had changed (letters or values).
  std::int32_t switching = 0;
  // The network's conductors, followed after every call of the variables 1
  // block.
  LetterView network;

  std::int64_t accepted = 0;  // accepted steps of the run
  std::int64_t attempts = 0;  // corrector runs of the run
  std::int64_t rejected = 0;  // steps whose error estimate was too large

  // Unit u (1..13) as a node vector.
  std::span<double> unit(int u) const noexcept {
    return units.subspan(static_cast<std::size_t>(u - 1) * static_cast<std::size_t>(nnode),
                         static_cast<std::size_t>(nnode));
  }
  // History slot s (1..8), counted cyclically.
  static int wrap(int s) noexcept { return ((s - 1) % kGearRing + kGearRing) % kGearRing + 1; }
  std::span<double> slot(int s) const noexcept { return unit(wrap(s) + 1); }
  double time(int s) const noexcept { return t[static_cast<std::size_t>(wrap(s) - 1)]; }
  // The last Newton correction of the diffusion node NODE of rank RANK
  // (0-based) in the diffusion list.
  double correction_of(std::size_t rank, std::int32_t node) const noexcept {
    return units[static_cast<std::size_t>(10) * static_cast<std::size_t>(nnode) +
                 (correction_by_node ? static_cast<std::size_t>(node - 1) : rank)];
  }
  std::span<double> prediction() const noexcept { return unit(1); }
  std::span<double> base() const noexcept { return unit(10); }
  std::span<double> correction() const noexcept { return unit(11); }
  std::span<double> accepted_temperatures() const noexcept { return unit(12); }

  // Fills diffusion with the nodes of status D. A node among them that was
  // not before (made D during the run) goes into joined, and once the
  // history has begun its slots are made its own (adopt_joined_nodes).
  void find_diffusion_nodes();
  // The diffusion nodes before the last find_diffusion_nodes, and those
  // that joined then; sized once.
  std::vector<std::int32_t> previous_diffusion, joined;
};

// Gives each node of w.joined a history of its own: its value as it stands,
// differences of zero, and the step's prediction along its rate.
void adopt_joined_nodes(GearWork& w);

// The variables 1 block, called by the corrector in each iteration (LOOPCT
// set), and the network followed after it, with what it writes into a
// temperature taken up: a node outside the diffusion nodes holds the
// written value from the step's start; a written diffusion node starts the
// step from it, and the history starts again from the step's start.
void call_variables1_following_writes(GearWork& w);

// The corrector of one step: sets converged (or error, when it ended the run).
using GearCorrector = void (*)(GearWork&);

// The shared driver of SLGEAR and SLGRDJ: frame, work space, start, the step
// loop, exit.
void run_gear(std::string_view name, void (*step_loop)(GearWork&));

// The step loop both routines share, with the routine's corrector and the
// name of the routine that reports an exhausted step count.
void gear_step_loop(GearWork& work, GearCorrector corrector, std::string_view routine);

// The error test's estimate of a converged step, in kelvin: the largest
// move of a diffusion node from its prediction, divided by
// (TIMEN - t(r - k)) x beta, the order's error constant on uneven steps
// (1 / ((k + 1)(1 + 1/2 + ... + 1/k)) on even ones): the measure that the
// order selection holds to RELXCA.
double gear_error_estimate(const GearWork& work);

// Corrector coefficient beta and base vector Y (unit 10) of the current step
// for the diffusion nodes; the other entries of unit 10 are 0.
void gear_corrector_formula(GearWork& work);

// Outcome of a corrector iteration's update.
enum class GearConvergence { Converged, Iterate };

// The corrector's update: every diffusion node moves by its correction in
// unit 11; RELXCC and NRLXCC take the largest; converged when RELXCC is at
// most RELXCA, else the run ends (severity 4, ROUTINE) once LOOPCT reached
// NLOOP, naming the node, the step and a network that the variables 1
// block changed at every iteration. A correction that is not a finite
// number never converges: a value of the equations that is none ends the
// run naming it (stop_at_non_finite_input).
GearConvergence gear_convergence(GearWork& work, std::string_view routine);

// Calls, for each active conductor of thermal node I whose other node is in
// the network (from the view, in the order of the packed list),
// CONDUCTIVE(j, g, yj) for a linear or positive fluidic one, yj the
// neighbour's absolute temperature (a fluid node's for j above NNODE), and
// RADIATIVE(j, STEFAN x GR, yj^3, yj^4) for a radiative one, the powers of a
// thermal neighbour those the view keeps (see gear_take_powers).
template <class Conductive, class Radiative>
void for_each_gear_conductor(const GearWork& work, std::int32_t I, Conductive conductive, Radiative radiative) {
  const ConductorView& v = work.network.view();
  const double tabs = GLOR.TABS, sigma = GLOR.STEFAN;
  for_each_view_entry(v, I, [&](int kind, std::int32_t j, double value) {
    if (kind != 2) {
      conductive(j, value, view_temperature(work.T, j - 1, v.nnode) + tabs);
    } else if (j <= v.nnode) {
      radiative(j, sigma * value, v.cube[ix(j)], v.fourth[ix(j)]);
    } else {
      const double yj = gar_fluidnodetemps(j - v.nnode) + tabs;
      const double yj2 = yj * yj;
      radiative(j, sigma * value, yj2 * yj, yj2 * yj2);
    }
  });
}

// The view's kept cube and fourth power of every node's absolute
// temperature, taken once per Jacobian: T does not move while it is built.
void gear_take_powers(GearWork& work);

// The diagonal of node I's row, DIAGONAL as summed, or, when that vanishes,
// the sum of the secant slopes of its conductors: an arithmetic node at
// absolute zero (YI = 0) that only radiates has the tangent slope
// 4 x STEFAN x GR x YI^3 = 0, which no corrector can divide by, while the
// secant slope STEFAN x GR x (YI^2 + YJ^2)(YI + YJ) (the conductance the
// Crank-Nicolson sweeps use) is positive and takes the first correction to
// the node's balance; from there on the tangent is positive too.
double gear_nonvanishing_diagonal(const GearWork& work, std::int32_t I, double diagonal, double yi);

// Ends the run naming the first value of the step's equations that is not
// a finite number (a heat load, the capacitance or a conductor of a
// diffusion node) and where it came from; returns when there is none.
// Called where a correction or a pivot came out as no finite number.
void stop_at_non_finite_input(const GearWork& work, std::string_view routine);

// A zero or non-finite pivot of the Jacobian ends the run (severity 4),
// naming first a value of the equations that is not a finite number.
void require_pivot(const GearWork& work, double pivot, std::int32_t node, std::string_view routine);

}  // namespace kalvir::thermal

// Gear solution with the full Jacobian from TIMEO to TIMEND.
void SLGEAR();
// Gear solution with the diagonal of the Jacobian from TIMEO to TIMEND.
void SLGRDJ();

// Predictor at the start of every step attempt: x_0 .. x_k (and x_(k+1) when
// the step ends with an order evaluation) and T moved along the history.
void S5PRED(kalvir::thermal::GearWork& WORK);
// Error test after the corrector: accepts the step (V20001, S5STUP) when
// its error estimate is within 10 x RELXCA, or rejects it (S5TSET) with the
// step that brings the estimate to RELXCA.
void S5CHCK(kalvir::thermal::GearWork& WORK);
// Rejected step: the attempt is repeated from the last accepted state with
// step H (at least DTMIN, at most up to TIMEND); below DTMIN the run ends.
void S5TSET(kalvir::thermal::GearWork& WORK, double H);
// Accepted step: history, outputs, order and step, next step.
void S5STUP(kalvir::thermal::GearWork& WORK);
// History update with the temperatures the step solved at TIMEN (before the
// variables 2 block).
void S5STAK(kalvir::thermal::GearWork& WORK);
// Output at TOUT inside the accepted step: the diffusion nodes interpolated
// along the history of what the steps solved; every other node at the value
// the step was solved with, or, when a block moved it over the step before
// too (a boundary that follows a function of time), on the straight line
// between its values at the step's start and end; at the step's end every
// node as it stands after the variables 2 block. The step's temperatures
// afterwards.
void S5OUTP(kalvir::thermal::GearWork& WORK, double TOUT);
// Order and step-size selection.
void S5ORDR(kalvir::thermal::GearWork& WORK);
