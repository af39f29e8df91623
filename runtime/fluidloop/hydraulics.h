// Single-phase hydraulics: the fluid node pressures and the mass-flow link
// flows of a single-phase fluid network. Each link carries its momentum
// equation (friction, fitting loss, change of flow area, momentum flux,
// gravity head, pressure source) linearised along its tangent at the current
// flow, so that each iteration is a Newton step, and each free node a mass
// balance; the pressures are solved on the profile matrix, the flows follow
// from them, and the whole repeats with new fluid properties until the
// relative flow change falls below RELXMA or NLOOPH iterations have run.
//
// FLHYSL is the entry (steady mode for the conductance sums, transient mode
// for the time loops), FLHYAS runs the iterations, FLHYCF with FAMATY and
// SFMOFL assembles the matrix, FLMSFL computes the flows and FLFRLS gives the
// Fanning friction factor. Nodes of status J or R hold their pressure.
//
// An iteration has converged when its momentum equations hold as far as the
// pressures resolve them: every flow's change is below RELXMA of the flow,
// a flow within the flow floor (round-off beside the network's flows, a
// dead-end branch's) counts as none, and so does a change within what the
// last digits of the link's two pressures give through its conductance.
// Each iteration solves for the pressures' correction, so that the
// elimination's rounding, which grows with the network, falls on the
// correction: the iterations stay Newton's on a network of 10,000 nodes.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "runtime/fluidloop/profile_solver.h"

namespace kalvir::fluidloop {

// NM words each, or empty: the flow and the pressure source of every link
// at the last iteration of a solution, and the slope of the source in the
// flow last measured between two of its iterations. A caller that keeps
// them has a pump whose head a block gives without its derivative checked
// for a head that rises with its flow; without them only a derivative given
// is.
struct PumpTrace {
  std::span<double> flow, source, slope;
};

// The work vectors of one hydraulic solution, in the real and integer
// dynamic cores of the calling routine; node vectors are indexed from 0 for
// fluid node 1, link vectors from 0 for link 1.
struct HydraulicWork {
  std::span<double> viscosity;    // NF
  std::span<double> density;      // NF
  std::span<double> volume_rate;  // NF: X, the volume change rate of the step (0 in steady mode)
  std::span<double> matrix;       // profile length
  std::span<double> pressure;     // NF: the new pressures
  std::span<double> head;         // NM: T
  std::span<double> conductance;  // NM: G
  std::span<double> rhs;          // NF
  std::span<std::int32_t> codes;  // NM: 1 linearised, -1 flow from the mass balance, 0 closed
  ProfileIndex table;
  PumpTrace pumps;
};

// The largest relative flow change of an iteration: its link, its size and
// whether the flow rose.
struct FlowChange {
  std::int32_t link = 0;
  double change = 0.0;
  bool rising = false;
};

// What the hydraulic solutions resolve. Taken whole, a network's pressures
// resolve a difference down to kPressureRoundOff of the pressures and heads
// that make it, and its flows down to as much of its largest flow (the flow
// floor of network_scales, which both paths share): FGENFI solves its
// absolute pressures whole, and the single-phase checks of a link held by
// MINDP or left at rest read the absolute pressures likewise. The
// single-phase iterations solve each correction relative to the reference
// pressure, exact to its last digits (solve_correction), and their flows'
// convergence test (FLMSFL) takes those instead: a flow change within
// kPressureDigits of the link's two pressures through its conductance, and
// of its head, is no change. The two paths need their own. With the last
// digits FGENFI's links at rest and the trickles into its dead ends carry
// the rounding of their whole end pressures as flow and never settle (the
// runs of two_phase_dead_end_test.cpp then halve their steps and fail);
// with the billionth the single-phase flows stop where a billionth of their
// pressures moves them (on the segmented plate of 1,005 nodes 1e-11 of
// their size from converged, whatever RELXMA asks below that).
inline constexpr double kPressureRoundOff = 1.0e-9;
inline constexpr double kPressureDigits = 16.0 * std::numeric_limits<double>::epsilon();

// The pressure the iterations solve the network's pressures relative to:
// that of its first node that holds its pressure, 0 without one. Absolute
// pressures (1e5 to 1e7 Pa) keep the pressure differences across a wide,
// short pipe in their last digits; relative to the loop's own pressure the
// solution resolves them as a gauge pressure does.
double reference_pressure();

// What an iteration measures the network against, from its state at the
// iteration's start.
struct NetworkScales {
  double reference = 0.0;  // reference_pressure()
  // The largest drive: a link's pump and gravity head, the spread of the
  // held pressures.
  double drive = 0.0;
  // The flow below which a link counts as without flow: MINFLO, or a
  // billionth of the network's flow (its largest, or at rest the flow the
  // drive would push through all its fittings in a row), whichever is
  // larger.
  double floor = 0.0;
};
NetworkScales network_scales(const HydraulicWork& W);

// The links that MINDP holds away from their momentum balance at the end of
// a solution. A link whose loss at its flow is below MINDP has no
// conductance: it carries the flow the mass balances of its nodes give it
// and holds its two ends' pressures at its head, as if it lost nothing.
// Where links of a loop all lose less than MINDP nothing is left to move
// their flow, which stays where it was; between parallel branches the
// split is the mass balances', not the pressures'. A held link misses its
// momentum balance (its pressure difference and head against its loss at
// its flow) by more than its flow's tolerance (RELXMA) takes up.
struct HeldLinks {
  static constexpr std::size_t kListed = 12;
  std::int32_t count = 0;
  std::array<std::int32_t, kListed> listed{};  // the first links held
  double worst = 0.0;                          // the largest miss, Pa
  std::int32_t worst_link = 0;
};
// One link's momentum balance at its flow as a routine's law gives it:
// HELD when MINDP holds the link (it took its flow from the mass balances
// in the solution's last iteration, or would in the next), MISS its
// pressure difference and heads less its loss (Pa, 0 in balance), LOSS
// that loss and SCALE the size of the pressures and heads that make the
// miss, whose rounding it carries.
struct LinkBalance {
  bool held = false;
  double miss = 0.0, loss = 0.0, scale = 0.0;
};
// The links BALANCE_OF(l) finds held and away from their balance, for
// links 1 to NM: none while MINDP is at its neutral 0. Every fluid-loop
// routine measures its held links so, each with its own law.
template <class BalanceOf>
HeldLinks held_links(std::int32_t nm, BalanceOf&& balance_of);
// The single-phase law's, right after FLHYSL, while the head terms are the
// solution's.
HeldLinks links_held_by_mindp(const HydraulicWork& W);
// Tells, once in the run (a counted warning of LAW, the routine whose link
// law holds them; standard error lists it at the end), that the solution
// ROUTINE ended with links HELD, naming MINDP and the links, when there are
// any.
void warn_links_held_by_mindp(std::string_view routine, const HeldLinks& held, std::string_view law = "FLHYAS");

// Where a link's two nodes meet: the junction on the line between their
// centres (FX, FY, FZ) that divides it in the ratio of their lengths (FL),
// where two straight pipes of those lengths, centred on the nodes, meet end
// to end. Each end's offset from the junction along the three axes, from
// which the head law of every fluid-loop routine weighs each node's fluid
// between its centre and the junction.
struct JunctionOffsets {
  std::array<double, 3> first, second;
};
JunctionOffsets junction_offsets(std::int32_t L);
// The model's gravity, GRAVX, GRAVY and GRAVZ (a positive one pulls towards
// lower coordinates).
std::array<double, 3> model_gravity();
// The potential of GRAVITY per unit mass at OFFSET from a junction, J/kg:
// the head a node's fluid of density rho makes between its centre and the
// junction is rho times it.
double gravity_potential(const std::array<double, 3>& gravity, const std::array<double, 3>& offset);

// The network the scales are taken of: its nodes' densities (by node, from
// 0 for fluid node 1), the gravity its links' heads take and whether only
// the momentum links count (the two-phase evaporative links carry what
// their heat evaporates, through no loss).
struct ScaledNetwork {
  std::span<const double> density;
  std::array<double, 3> gravity = {0.0, 0.0, 0.0};
  bool momentum_links_only = false;
};
NetworkScales network_scales(const ScaledNetwork& N);

// How FLHYCF takes the slope of a pump that a block gives with its
// derivative (gar_massflowlinkpsourcederivs). A head that rises with the
// flow more steeply than half its link's loss tangent makes the link's
// tangent fall with its flow: where the loop's loss rises more steeply
// still (about a stable balance) Newton's step converges, but where it does
// not (a table curve past its lowest point, short of the balance) the
// step sends the flow away from the balance, back across the curve's kink
// and out again without end. With HOLD such a pump's slope is taken at half
// its link's loss tangent, so that the line meets the head and the loss at
// the current flow and moves the flow the way the head's excess over the
// loss drives it; STEEP tells whether any pump rose so in any assembly of
// this solution (FLHYCF sets it and never clears it).
struct PumpSlopes {
  bool hold = false;
  bool steep = false;
};

// The loss laws of a link, which the single-phase hydraulics and the
// two-phase momentum equations share. One end of a link as they read it:
// its fluid node with the density and viscosity the equations take there.
struct LossEnd {
  std::int32_t node;
  double density, viscosity;
};

// The fitting loss of link L per square of its flow, 1 / (2 K rho A^2) at
// its upstream end UP.
double fitting_law(std::int32_t L, const LossEnd& UP);

// The wall friction of end E per square of a link's flow, f L / (rho D A^2)
// for the Fanning factor F.
double wall_law(const LossEnd& E, double F);

// A link at rest has no tangent, a loss k m|m| being flat there, and its
// secant through a flow of zero has no slope either. It takes the loss's
// secant through the trial flow at which its fitting alone would take the
// network's largest drive DRIVE: the walls' friction at the trial flow and
// the fitting, per unit flow (RESISTANCE, R in dp = R m). The first flows
// it gives are of the loop's order, and the line passes through zero flow,
// so that a link nothing drives stays at rest. Without a drive both are 0.
struct RestLoss {
  double trial = 0.0, resistance = 0.0;
};
RestLoss rest_loss(std::int32_t L, const LossEnd& FIRST, const LossEnd& SECOND, const LossEnd& UP, double DRIVE);

// A held link counts where its miss exceeds what a flow within RELXMA of
// its own would take up of its loss (twice the share, for a loss that grows
// as the flow squared) and the rounding of the pressures and heads.
bool misses_balance(const LinkBalance& b);
void count_held(HeldLinks& held, std::int32_t l, const LinkBalance& b);
// MINDP above its neutral 0: links may be held.
bool mindp_in_force();

template <class BalanceOf>
HeldLinks held_links(std::int32_t nm, BalanceOf&& balance_of) {
  HeldLinks held;
  if (!mindp_in_force()) return held;
  for (std::int32_t l = 1; l <= nm; ++l) {
    const LinkBalance b = balance_of(l);
    if (b.held && misses_balance(b)) count_held(held, l, b);
  }
  return held;
}

}  // namespace kalvir::fluidloop

// Solves the hydraulics: new pressures from the current ones, properties at
// the current states, then FLHYAS. CONVERGED 1 when RELXMC < RELXMA after the
// last iteration, ITERATIONS their number, STATUS 1 after a zero pivot. A
// node left at an absolute pressure not above zero ends the run, naming the
// node and the time (FLSTCK's check at the start); a pump whose head rises
// with its flow where it runs (its derivative, or the slope measured between
// iterations, positive) is told once, naming the link.
void FLHYSL(const kalvir::fluidloop::HydraulicWork& W, std::int32_t TRANSIENT, std::int32_t& CONVERGED,
            std::int32_t& ITERATIONS, std::int32_t& STATUS);

// The iterations behind FLHYSL. A zero pivot ends the run with a message
// that names the node whose equation failed.
void FLHYAS(const kalvir::fluidloop::HydraulicWork& W, std::int32_t TRANSIENT, std::int32_t& ITERATIONS,
            std::int32_t& STATUS);

// Assembles G, T, the link codes, the matrix (in its structure's layout,
// sparse_pressures.h) and the right-hand side for the
// current pressures and flows, the pressures relative to the reference
// pressure of SCALES. The right-hand side is what the linearised equations
// miss at the iterate's pressures (W.pressure; a held pressure as the model
// gives it), so that the solution is the iterate's correction. The
// off-diagonal words must be zero on entry. A link without
// flow (within the flow floor) has no tangent: a loss k m|m| is flat at
// rest. It takes instead its loss's secant through the flow at which its
// fitting alone would take the network's largest drive (a pump's rise, a
// gravity head, the spread of the held pressures), so that a loop at rest
// starts; with nothing to drive it, or no loss there, it takes its flow from
// the mass balance.
void FLHYCF(const kalvir::fluidloop::HydraulicWork& W, std::int32_t TRANSIENT,
            const kalvir::fluidloop::NetworkScales& SCALES, kalvir::fluidloop::PumpSlopes& SLOPES);

// Adds link L to the matrix and the right-hand side: its linearised flow at
// the iterate's pressures, from their difference, leaves its first node's
// balance and enters its second's; PREF the reference pressure. The matrix
// is laid out as FLHYCF took it (pressure_layout_in_use).
void FAMATY(const kalvir::fluidloop::HydraulicWork& W, std::int32_t L, double PREF);

// Stops the run before the first step when links carry no flow while their
// pressures and heads drive one, and no linearisation can start them (they
// take their flow from the mass balance, which has none to give): the
// message names the links and says what to give (a first flow or MINFLO).
// Called after the first hydraulic solution of a single-phase routine.
void require_links_started(const kalvir::fluidloop::HydraulicWork& W);

// Momentum-flux coefficients of link L (c1, c3 implicit at the first and
// second end, c2, c4 explicit), from the node densities of W.
void SFMOFL(const kalvir::fluidloop::HydraulicWork& W, std::int32_t L, double& C1, double& C2, double& C3,
            double& C4);

// New link flows from the solved pressures (W.pressure, relative to the
// reference pressure), each change scaled by DAMP (DAMPM, or less while the
// flows swing); RELXMC and NRLXMC take the largest relative change, which is
// returned with its direction. A change of a flow that stays within the flow
// floor FLOOR is no change.
kalvir::fluidloop::FlowChange FLMSFL(const kalvir::fluidloop::HydraulicWork& W, double DAMP, double FLOOR);

// Fanning friction factor F of flow M through area A of hydraulic diameter D,
// wall roughness E and viscosity MU: laminar below Re 2000, turbulent from
// 4000, blended between; 0 for a smooth wall; unchanged without flow.
void FLFRLS(double A, double D, double M, double E, double MU, double& F);

namespace kalvir::fluidloop {
// The slope d ln f / d ln |m| of FLFRLS's factor at flow M (-1 in laminar
// flow, where the wall loss f m|m| is linear in m; 0 without flow).
double friction_slope(double A, double D, double M, double E, double MU);
}  // namespace kalvir::fluidloop
