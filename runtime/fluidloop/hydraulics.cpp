#include "runtime/fluidloop/hydraulics.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/counted_warnings.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/model_blocks.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/fluid_frame.h"
#include "runtime/fluidloop/phase_separation.h"
#include "runtime/fluidloop/sparse_pressures.h"
#include "runtime/fluidloop/state_check.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/modeldata/fpcs.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"
#include "runtime/platform/magnitudes.h"

namespace kalvir::fluidloop {
namespace {

constexpr double kSentinelFlow = 1.0e10;
constexpr int kMassBalancePasses = 10;

// The hydraulics halve their flow damping down to this fraction of DAMPM.
constexpr double kDampingFloor = 1.0 / 16.0;

// A pump's head measured between two iterations whose flows differ by less
// than this part of the flow gives no slope: its change would be the
// rounding of the block's curve.
constexpr double kSlopeResolution = 1.0e-7;

// A head that rises with the flow by less than this part of itself over the
// whole flow is flat: a pump whose head a block computes from the pumped
// fluid's density at its pressure changes that much between iterations.
constexpr double kRisingShare = 1.0e-3;

// The share of its link's loss tangent that a steeply rising pump's slope
// is held to once the flows swing (PumpSlopes).
constexpr double kHeldPumpShare = 0.5;

// The message codes of FLHYAS beside the zero pivot (1) and the links that
// cannot start (2).
constexpr std::int32_t kHeldCode = 3, kRisingCode = 4;

// A Fanning friction factor with its slope d ln f / d ln |m| at the flow it
// was found for: -1 in laminar flow, where the wall loss f m|m| is linear.
struct Friction {
  double factor = 0.0;
  double slope = 0.0;
};
Friction friction(double A, double D, double M, double E, double MU, Friction previous);

// Element (i, j) of the pressure system, equations counted from 1, where
// its layout puts it (the profile, or the sparse LU's own words).
inline double& element(const HydraulicWork& w, const PressureLayout& layout, std::int32_t i, std::int32_t j) {
  return w.matrix[layout.word(i, j)];
}
inline std::int32_t equation(const HydraulicWork& w, std::int32_t n) { return ProfileIndex::at(w.table.eq_of_node, n); }

// The pressure of node n as the iterations solve it: relative to the
// reference of the network.
inline double solved(const HydraulicWork& w, std::int32_t n) { return w.pressure[ix(n)]; }

// The pressure the assembly takes for node n, relative to PREF: the one it
// holds (status J or R) as the model gives it, else the iterate.
inline double held(const HydraulicWork& w, std::int32_t n, double pref) {
  return fixed_pressure(n) ? gar_fluidnodepressures(n) - pref : solved(w, n);
}

// Viscosity and density of every node at its current state.
void node_properties(const HydraulicWork& w, std::int32_t nf) {
  for (std::int32_t n = 1; n <= nf; ++n) {
    const double p = gar_fluidnodepressures(n), t = gar_fluidnodetemps(n), x = gar_fluidnodevapourqualities(n);
    const std::int32_t slot = fluid_slot(n), node = internal_index(n);
    w.viscosity[ix(n)] = XVISC(p, t, x, slot, node);
    w.density[ix(n)] = XRHO(p, t, x, slot, node);
  }
}

// Sign transfer with a zero counted positive.
inline double with_sign(double magnitude, double of) { return of >= 0.0 ? magnitude : -magnitude; }

[[noreturn]] void stop_on_pressure_pivot(std::int32_t node, const std::string& stage) {
  std::string text(GLOC.MODULE.view());
  text += ": Zero divide in matrix solution for pressure@Error ocurred in routine ";
  text += stage;
  text += " : Check boundary node definitions : Model=";
  text += padded(gar_submodelnames(SMODND(node)), 24);
  char number[16];
  std::snprintf(number, sizeof number, "%9d", gar_fluidnodenums(node));
  text += ",Node=";
  text += number;
  SETERX(padded(text, 170), 4, 1, "FLHYAS");
  internal_stop("FLHYAS 1");
}

// The warning for a link between two fixed-pressure nodes whose flow the
// mass balance cannot give: it is set to the sentinel flow.
void ill_posed_link(std::int32_t l) {
  std::string text = "FLMSFL: Ill-posed mass-flow link@Both nodes of link ";
  text += std::to_string(l);
  text += " hold their pressure and the link's own pressure drop is below MINDP; its flow is set to 1.0E10";
  SETERX(text, 2, 1, "FLMSFL");
}

// The gravity head of link l from its first node to its second: each
// node's weight between its centre and the link's junction, axis by axis.
double gravity_head(std::span<const double> density, const std::array<double, 3>& gravity, std::int32_t l) {
  const double ra = density[ix(link_first(l))], rb = density[ix(link_second(l))];
  const JunctionOffsets j = junction_offsets(l);
  double head = 0.0;
  for (std::size_t k = 0; k < 3; ++k) head += gravity[k] * (ra * j.first[k] - rb * j.second[k]);
  return head;
}

// The single-phase network as its scales read it: every link, its head
// from all three components of gravity.
ScaledNetwork single_phase_network(const HydraulicWork& w) { return {w.density, model_gravity(), false}; }

// End n of a single-phase link.
LossEnd loss_end(const HydraulicWork& w, std::int32_t n) { return {n, w.density[ix(n)], w.viscosity[ix(n)]}; }

// The fitting loss of link l for flow M, its upstream end the second node
// unless M is positive.
double fitting_law(const HydraulicWork& w, std::int32_t l, double m) {
  return fitting_law(l, loss_end(w, m > 0.0 ? link_first(l) : link_second(l)));
}

// Link l's momentum balance at flow M, with friction factors found at M:
// MISS, its pressure difference and head (gravity, momentum flux, pump)
// less its loss (the walls' friction at both ends, the fitting at the
// upstream end, less the gain of kinetic pressure and momentum flux between
// the ends), in Pa, 0 when the link is in balance; SCALE the size of the
// pressures and heads that make it, whose rounding it carries; RESOLVED the
// loss along the pump's derivative, m R, which FLHYCF holds against MINDP.
// The terms of link L's momentum balance besides its losses, at the density
// RU of its upstream end: the momentum flux per squared flow (the kinetic
// pressure gained between the ends and SFMOFL's flux terms), and the head
// that drives it (gravity, SFMOFL's pressure terms and the pump's source).
struct LinkDrive {
  double flux;
  double head;
};
LinkDrive link_drive(const HydraulicWork& w, const ScaledNetwork& network, std::int32_t l, double ru) {
  double c1 = 0.0, c2 = 0.0, c3 = 0.0, c4 = 0.0;
  SFMOFL(w, l, c1, c2, c3, c4);
  const double aa = gar_fluidnodeflowareas(link_first(l)), ab = gar_fluidnodeflowareas(link_second(l));
  return {(aa * aa - ab * ab) / (2.0 * ru * aa * aa * ab * ab) + c1 - c3,
          gravity_head(w.density, network.gravity, l) + (c2 - c4) + gar_massflowlinkpressuresources(l)};
}

struct Balance {
  double miss = 0.0, loss = 0.0, scale = 0.0, resolved = 0.0;
};
Balance momentum_balance(const HydraulicWork& w, const ScaledNetwork& network, std::int32_t l, double m) {
  const std::int32_t a = link_first(l), b = link_second(l);
  const auto wall = [&](std::int32_t n) {
    const Friction f = friction(gar_fluidnodeflowareas(n), gar_fluidnodehydraulicdiameters(n), m,
                                gar_fluidnodewallroughnesses(n), w.viscosity[ix(n)], {});
    return wall_law(loss_end(w, n), f.factor);
  };
  const double ru = w.density[ix(m > 0.0 ? a : b)];
  const LinkDrive drive = link_drive(w, network, l, ru);
  const double flux = drive.flux;
  Balance r;
  r.loss = (wall(a) + wall(b) + fitting_law(w, l, m)) * m * std::abs(m) - flux * m * m;
  const double pa = gar_fluidnodepressures(a), pb = gar_fluidnodepressures(b);
  const double h = drive.head;
  r.miss = pa - pb + h - r.loss;
  r.scale = std::abs(pa) + std::abs(pb) + std::abs(h);
  r.resolved = std::abs(r.loss - gar_massflowlinkpsourcederivs(l) * m / ru);
  return r;
}

// "link 3 (fluid nodes 30 to 41)".
std::string link_words(std::int32_t l) {
  return "link " + std::to_string(l) + " (fluid nodes " + std::to_string(gar_fluidnodenums(link_first(l))) + " to " +
         std::to_string(gar_fluidnodenums(link_second(l))) + ")";
}

// The flow and pressure source of every link as the variables 1 block left
// them for an iteration, and the slope of the source in the flow between
// this iteration and the one before, where their flows differ enough.
void trace_pumps(const HydraulicWork& w) {
  const std::int32_t nm = static_cast<std::int32_t>(w.pumps.flow.size());
  for (std::int32_t l = 1; l <= nm; ++l) {
    const double m = gar_massflowlinkflowrates(l), ps = gar_massflowlinkpressuresources(l);
    double& m0 = w.pumps.flow[ix(l)];
    double& ps0 = w.pumps.source[ix(l)];
    const double dm = m - m0;
    if (std::abs(dm) > kSlopeResolution * std::max(std::abs(m), std::abs(m0)))
      w.pumps.slope[ix(l)] = (ps - ps0) / dm;
    m0 = m;
    ps0 = ps;
  }
}

// Tells, once for each link, of a pump whose head rises with its flow where
// the solution leaves it: its derivative, given, or the slope measured
// between the solution's iterations. A pump's head falls as its flow grows;
// one that rises (a curve written with its sign turned) drives the loop to
// whatever flow its losses catch up with, and its pressures with it.
void warn_rising_pumps(const HydraulicWork& w) {
  const std::int32_t nm = FLAGS(flagw::NM);
  for (std::int32_t l = 1; l <= nm; ++l) {
    const double ps = gar_massflowlinkpressuresources(l), dps = gar_massflowlinkpsourcederivs(l);
    if (!link_active(l) || (ps == 0.0 && dps == 0.0)) continue;
    const double m = gar_massflowlinkflowrates(l);
    const bool given = dps != 0.0;
    const double slope = given ? dps / w.density[ix(m > 0.0 ? link_first(l) : link_second(l))]
                         : w.pumps.slope.empty() ? std::numeric_limits<double>::quiet_NaN()
                                                : w.pumps.slope[ix(l)];
    if (!(slope > 0.0) || !(slope * std::abs(m) > kRisingShare * std::abs(ps))) continue;
    warn_counted("FLHYAS", kRisingCode, l, 2, [&] {
      using platform::number_text;
      std::string text(trim_right(GLOC.MODULE.view()));
      text += ": Pump head rising with its flow@The pressure source of " + link_words(l) + " rises with its flow " +
              "where the loop runs: " + number_text(ps) + " Pa at " + number_text(m) + " kg/s, rising by " +
              number_text(slope) + " Pa per kg/s (" +
              (given ? "its derivative gar_massflowlinkpsourcederivs, per volume flow, is " + number_text(dps)
                     : std::string("measured between two iterations; no derivative given")) +
              ") at TIMEN = " + number_text(GLOR.TIMEN) +
              ". A pump's head falls as its flow grows; one that rises, a curve written with its sign turned, "
              "drives the loop to whatever flow its losses catch up with, and its pressures with it" +
              "@Write the head as the shut-off head less the curve's term in the flow, and its derivative "
              "negative: see \"A pump\" in docs/fluid_loops.md";
      return text;
    });
  }
}

// Linearises link l at rest (its flow within the flow floor), of head H, for
// the network's drive: the secant of rest_loss, the pump's slope DPS (the
// one H was taken along) counted. Without a drive or a loss at the trial
// flow the link takes its flow from the mass balance.
void start_at_rest(const HydraulicWork& W, std::int32_t l, double h, double dps, double drive) {
  const std::int32_t a = link_first(l), b = link_second(l);
  const double m = gar_massflowlinkflowrates(l);
  const LossEnd up = loss_end(W, m > 0.0 ? a : b);
  const RestLoss rest = rest_loss(l, loss_end(W, a), loss_end(W, b), up, drive);
  const double r = rest.resistance - dps / up.density;
  double& g = W.conductance[ix(l)];
  std::int32_t& code = W.codes[ix(l)];
  if (drive > 0.0 && r > 0.0 && r * rest.trial >= GLOR.MINDP && !SMINDL(r)) {
    g = 1.0 / r;
    code = 1;
  } else {
    g = -1.0;
    code = -1;
  }
  W.head[ix(l)] = h * g;
}

}  // namespace
}  // namespace kalvir::fluidloop

double kalvir::fluidloop::reference_pressure() {
  const std::int32_t nf = FLAGS(flagw::NF);
  for (std::int32_t n = 1; n <= nf; ++n)
    if (fixed_pressure(n)) return gar_fluidnodepressures(n);
  return 0.0;
}

double kalvir::fluidloop::fitting_law(std::int32_t L, const LossEnd& UP) {
  const double area = gar_fluidnodeflowareas(UP.node);
  return 1.0 / (2.0 * gar_massflowlinkfittinglosses(L) * UP.density * area * area);
}

double kalvir::fluidloop::wall_law(const LossEnd& E, double F) {
  const double area = gar_fluidnodeflowareas(E.node);
  return F * gar_fluidnodelengths(E.node) / (E.density * gar_fluidnodehydraulicdiameters(E.node) * area * area);
}

kalvir::fluidloop::RestLoss kalvir::fluidloop::rest_loss(std::int32_t L, const LossEnd& FIRST, const LossEnd& SECOND,
                                                         const LossEnd& UP, double DRIVE) {
  const double fitting = fitting_law(L, UP);
  RestLoss rest;
  rest.trial = std::sqrt(DRIVE / fitting);
  const auto wall = [&](const LossEnd& e) {
    const std::int32_t n = e.node;
    const Friction f = friction(gar_fluidnodeflowareas(n), gar_fluidnodehydraulicdiameters(n), rest.trial,
                                gar_fluidnodewallroughnesses(n), e.viscosity, {});
    return wall_law(e, f.factor);
  };
  rest.resistance = (wall(FIRST) + wall(SECOND) + fitting) * rest.trial;
  return rest;
}

kalvir::fluidloop::NetworkScales kalvir::fluidloop::network_scales(const HydraulicWork& W) {
  return network_scales(single_phase_network(W));
}

kalvir::fluidloop::NetworkScales kalvir::fluidloop::network_scales(const ScaledNetwork& N) {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  NetworkScales scales;
  scales.reference = reference_pressure();
  double largest = 0.0, fittings = 0.0;
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (!link_active(l) || SMINDL(gar_massflowlinkfittinglosses(l))) continue;
    if (N.momentum_links_only && gar_massflowlinktypes(l) != kMomentumLink) continue;
    const double m = gar_massflowlinkflowrates(l);
    largest = std::max(largest, std::abs(m));
    const std::int32_t up = m > 0.0 ? link_first(l) : link_second(l);
    fittings += fitting_law(l, {up, N.density[ix(up)], 0.0});
    scales.drive =
        std::max(scales.drive, std::abs(gravity_head(N.density, N.gravity, l) + gar_massflowlinkpressuresources(l)));
  }
  for (std::int32_t n = 1; n <= nf; ++n)
    if (fixed_pressure(n)) scales.drive = std::max(scales.drive, std::abs(gar_fluidnodepressures(n) - scales.reference));
  // At rest the flow the drive would push through all the fittings in a row.
  if (fittings > 0.0) largest = std::max(largest, std::sqrt(scales.drive / fittings));
  // A flow this far below the network's largest is none the pressures
  // resolve: far below any flow a result prints.
  scales.floor = std::max(GLOR.MINFLO, kPressureRoundOff * largest);
  return scales;
}

kalvir::fluidloop::JunctionOffsets kalvir::fluidloop::junction_offsets(std::int32_t L) {
  const std::int32_t a = link_first(L), b = link_second(L);
  const double la = gar_fluidnodelengths(a), lb = gar_fluidnodelengths(b);
  // Two nodes without length meet at the first one's centre.
  const double share = std::abs(la + lb) < kTiny ? 0.0 : la / (la + lb);
  JunctionOffsets j{};
  const gar::R64* const axes[3] = {&gar_fluidnodecoordsx, &gar_fluidnodecoordsy, &gar_fluidnodecoordsz};
  for (std::size_t k = 0; k < 3; ++k) {
    const gar::R64& c = *axes[k];
    const double cm = c(a) + (c(b) - c(a)) * share;
    j.first[k] = c(a) - cm;
    j.second[k] = c(b) - cm;
  }
  return j;
}

std::array<double, 3> kalvir::fluidloop::model_gravity() { return {GLOR.GRAVX, GLOR.GRAVY, GLOR.GRAVZ}; }

double kalvir::fluidloop::gravity_potential(const std::array<double, 3>& gravity, const std::array<double, 3>& offset) {
  double potential = 0.0;
  for (std::size_t k = 0; k < 3; ++k) potential += gravity[k] * offset[k];
  return potential;
}

bool kalvir::fluidloop::mindp_in_force() { return GLOR.MINDP > 0.0; }

bool kalvir::fluidloop::misses_balance(const LinkBalance& b) {
  const double tolerance = 2.0 * GLOR.RELXMA * std::abs(b.loss) + kPressureRoundOff * b.scale;
  return std::abs(b.miss) > tolerance;
}

void kalvir::fluidloop::count_held(HeldLinks& held, std::int32_t l, const LinkBalance& b) {
  if (static_cast<std::size_t>(held.count) < HeldLinks::kListed) held.listed[static_cast<std::size_t>(held.count)] = l;
  ++held.count;
  if (std::abs(b.miss) > held.worst) {
    held.worst = std::abs(b.miss);
    held.worst_link = l;
  }
}

kalvir::fluidloop::HeldLinks kalvir::fluidloop::links_held_by_mindp(const HydraulicWork& W) {
  const ScaledNetwork network = single_phase_network(W);
  return held_links(FLAGS(flagw::NM), [&](std::int32_t l) {
    if (!link_active(l) || W.codes[ix(l)] == 0) return LinkBalance{};
    const Balance b = momentum_balance(W, network, l, gar_massflowlinkflowrates(l));
    // Held when it took its flow from the mass balances in the last
    // iteration, or would in the next: a link whose loss hovers at MINDP
    // goes back and forth between the two, and the flows with it.
    return LinkBalance{W.codes[ix(l)] == -1 || b.resolved < GLOR.MINDP, b.miss, b.loss, b.scale};
  });
}

void kalvir::fluidloop::warn_links_held_by_mindp(std::string_view routine, const HeldLinks& held,
                                                 std::string_view law) {
  if (held.count == 0) return;
  warn_counted(law, kHeldCode, 0, 2, [&] {
    using platform::number_text;
    std::string text(routine);
    text += held.count == 1 ? ": MINDP holds a mass-flow link away from its momentum balance@"
                            : ": MINDP holds mass-flow links away from their momentum balance@";
    const std::size_t shown = std::min<std::size_t>(static_cast<std::size_t>(held.count), HeldLinks::kListed);
    for (std::size_t k = 0; k < shown; ++k) text += (k == 0 ? "" : ", ") + link_words(held.listed[k]);
    if (static_cast<std::size_t>(held.count) > shown)
      text += " and " + std::to_string(static_cast<std::size_t>(held.count) - shown) + " more";
    text += held.count == 1 ? " loses" : " lose";
    text += " less than MINDP = " + number_text(GLOR.MINDP) +
            " Pa and so carr" + (held.count == 1 ? "ies" : "y") +
            " the flow the mass balances of the nodes give, not the flow the pressures drive: at the end of the "
            "solution the momentum balance misses by up to " +
            number_text(held.worst) + " Pa, on link " + std::to_string(held.worst_link) +
            ". A loop whose links all lose less than MINDP keeps the flow it had; parallel branches keep a split "
            "the pressures do not give@Set MINDP to 0, its neutral value: see MINDP in docs/fluid_loops.md";
    return text;
  });
}

void FLHYSL(const kalvir::fluidloop::HydraulicWork& W, std::int32_t TRANSIENT, std::int32_t& CONVERGED,
            std::int32_t& ITERATIONS, std::int32_t& STATUS) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nf = FLAGS(flagw::NF);
  const double pref = reference_pressure();
  for (std::int32_t n = 1; n <= nf; ++n) W.pressure[ix(n)] = gar_fluidnodepressures(n) - pref;
  node_properties(W, nf);
  std::fill(W.pumps.flow.begin(), W.pumps.flow.end(), std::numeric_limits<double>::quiet_NaN());
  std::fill(W.pumps.slope.begin(), W.pumps.slope.end(), std::numeric_limits<double>::quiet_NaN());
  FLHYAS(W, TRANSIENT, ITERATIONS, STATUS);
  CONVERGED = GLOR.RELXMC < GLOR.RELXMA ? 1 : 0;
  require_positive_pressures(trim_right(GLOC.MODULE.view()), "FLHYSL", GLOR.TIMEN);
  warn_rising_pumps(W);
}

void FLHYAS(const kalvir::fluidloop::HydraulicWork& W, std::int32_t TRANSIENT, std::int32_t& ITERATIONS,
            std::int32_t& STATUS) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nf = FLAGS(flagw::NF);
  ITERATIONS = 0;
  STATUS = 0;
  STSOLT("FLUID");
  LoopGuard guard("FLHYAS");
  // The links' tangents make each iteration a Newton step of the links'
  // losses, but a pressure source that a block sets from the flow without
  // its derivative (a pump curve written as a head alone) is taken as it
  // stood at the iteration's start. A curve steeper than the loop's loss
  // then sends the flows back and forth with a growing or barely shrinking
  // swing, whatever the links do. The damping is halved whenever the
  // largest relative change turns back against the one before and has not
  // fallen by half; Newton's own steps fall far faster and keep DAMPM. The
  // floor keeps the flows moving where a swing is not the pump's (a change
  // that turns back whatever the damping): halved without end, the damping
  // would leave them where they stood.
  double damp = GLOR.DAMPM;
  // A pump that a block gives with its derivative and whose head rises more
  // steeply than half its link's loss tangent (a table curve past its
  // lowest point) is taken at its own slope, Newton's step, until the flows
  // swing; from then on in this solution at the slope FLHYCF holds it to.
  PumpSlopes slopes;
  FlowChange previous;
  // The reference the iterate (W.pressure) is relative to: FLHYSL's.
  double reference = reference_pressure();
  for (std::int32_t k = 1;; ++k) {
    guard.tick();
    ++ITERATIONS;
    call_variables1_block();
    trace_pumps(W);
    const NetworkScales scales = network_scales(W);
    // The iterate follows a reference that a block moved.
    if (scales.reference != reference)
      for (std::int32_t n = 1; n <= nf; ++n) W.pressure[ix(n)] += reference - scales.reference;
    reference = scales.reference;
    FLHYCF(W, TRANSIENT, scales, slopes);
    double dmax = 0.0;
    std::int32_t failed = 0;
    std::string stage;
    solve_correction(W.matrix, nf, W.table.length(), W.rhs, W.table, W.pressure, dmax, failed, stage);
    if (failed != 0) {
      STATUS = 1;
      stop_on_pressure_pivot(failed, stage);
    }
    // The solved pressures stay relative to the reference for the flows;
    // the nodes (and their compliant volumes) take them absolute, through
    // the right-hand side, which the next assembly refills. A pressure the
    // solution holds (status J or R, a node without links) stays as it is
    // to the last digit, which the way there and back would not keep.
    const double pref = scales.reference;
    for (std::int32_t n = 1; n <= nf; ++n) {
      const double p = gar_fluidnodepressures(n);
      if (fixed_pressure(n)) W.pressure[ix(n)] = p - pref;
      W.rhs[ix(n)] = solved(W, n) == p - pref ? p : solved(W, n) + pref;
    }
    CVOLSP(nf, W.rhs, W.volume_rate, TRANSIENT != 0, GLOR.DTIMEU);
    for (std::int32_t n = 1; n <= nf; ++n) gar_fluidnodepressures(n) = W.rhs[ix(n)];
    const FlowChange change = FLMSFL(W, damp, scales.floor);
    const bool last = TRANSIENT != 0 && k == 1 ? GLOI.NLOOPH <= 1
                                               : k >= GLOI.NLOOPH || GLOR.RELXMC < GLOR.RELXMA;
    if (last) break;
    const bool swing = k >= 2 && change.link != 0 && previous.link != 0 && change.rising != previous.rising &&
                       change.change > 0.5 * previous.change;
    if (swing && slopes.steep && !slopes.hold)
      slopes.hold = true;
    else if (swing && damp > kDampingFloor * GLOR.DAMPM)
      damp *= 0.5;
    previous = change;
    node_properties(W, nf);
  }
  STSOLT("");
}

void FLHYCF(const kalvir::fluidloop::HydraulicWork& W, std::int32_t TRANSIENT,
            const kalvir::fluidloop::NetworkScales& SCALES, kalvir::fluidloop::PumpSlopes& SLOPES) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  const PressureLayout& layout = pressure_layout(W.table, nf);
  for (std::int32_t i = 1; i <= nf; ++i) element(W, layout, i, i) = 0.0;
  std::fill(W.rhs.begin(), W.rhs.end(), 0.0);
  const double pref = SCALES.reference;
  const ScaledNetwork network = single_phase_network(W);

  // Like the friction factors of the links before it, a link without flow
  // keeps the last factors found.
  Friction fa, fb;
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (!link_active(l)) continue;
    const std::int32_t a = link_first(l), b = link_second(l);
    const double m = gar_massflowlinkflowrates(l);
    const double ra = W.density[ix(a)], rb = W.density[ix(b)];
    const double aa = gar_fluidnodeflowareas(a), ab = gar_fluidnodeflowareas(b);
    const double da = gar_fluidnodehydraulicdiameters(a), db = gar_fluidnodehydraulicdiameters(b);
    fa = friction(aa, da, m, gar_fluidnodewallroughnesses(a), W.viscosity[ix(a)], fa);
    fb = friction(ab, db, m, gar_fluidnodewallroughnesses(b), W.viscosity[ix(b)], fb);
    const double ru = m > 0.0 ? ra : rb;
    const double k = gar_massflowlinkfittinglosses(l);
    double& g = W.conductance[ix(l)];
    double& t = W.head[ix(l)];
    std::int32_t& code = W.codes[ix(l)];
    if (SMINDL(k)) {
      g = 0.0;
      t = 0.0;
      code = 0;
      FAMATY(W, l, pref);
      continue;
    }
    const LinkDrive drive = link_drive(W, network, l, ru);
    // The loss m R: the walls' friction at both ends, the fitting at the
    // upstream end, less the gain of kinetic pressure and momentum flux
    // between the ends; the pump's rise along its tangent.
    const double wall_a = wall_law(loss_end(W, a), fa.factor), wall_b = wall_law(loss_end(W, b), fb.factor);
    const double fitting = fitting_law(W, l, m);
    const double flux = drive.flux;
    const double secant = (wall_a + wall_b + fitting) * std::abs(m) - flux * m;
    const double steepening =
        (wall_a * (1.0 + fa.slope) + wall_b * (1.0 + fb.slope) + fitting) * std::abs(m) - flux * m;
    // The loss's tangent at m (see below), and the pump's slope the step
    // takes (PumpSlopes): its derivative, or, once the flows have swung,
    // for a pump whose head rises more steeply than half the tangent, half
    // the tangent (kHeldPumpShare). The line then still meets the loss and
    // the head at m, its slope is half the loss's, and the flow moves
    // towards the balance, the way the head's excess over the loss drives
    // it; where the loss outgrows the pump the step is Newton's again. A
    // residual of the momentum balances would be no guide instead: it has a
    // local minimum at the kink of a table curve, where a line search on it
    // would stop.
    const double tangent = secant + (steepening > 0.0 ? steepening : 0.0);
    const bool steep = gar_massflowlinkpsourcederivs(l) / ru > kHeldPumpShare * tangent && tangent > 0.0;
    SLOPES.steep = SLOPES.steep || steep;
    const bool held_slope = steep && SLOPES.hold;
    const double dps = held_slope ? kHeldPumpShare * tangent * ru : gar_massflowlinkpsourcederivs(l);
    const double r = secant - dps / ru;
    const double h = drive.head - dps * m / ru;
    if (std::abs(m) <= SCALES.floor) {
      start_at_rest(W, l, h, dps, SCALES.drive);
    } else if (const double slope = held_slope ? (1.0 - kHeldPumpShare) * tangent : r;
               std::abs(m * slope) >= GLOR.MINDP && !SMINDL(slope)) {
      // R is the loss's secant through zero flow. Against a loss that
      // grows as m|m|, whose slope is 2R, the secant's flow overshoots,
      // from m to c/m and back. The link takes the loss's tangent at m
      // instead: the slope R + S, S what the loss steepens beyond the
      // secant (the wall friction with its factor's change), and S m added
      // to the head so that the line still meets the loss at m. Each
      // iteration is then a Newton step. A loss that does not steepen (the
      // momentum flux outweighing it) keeps its secant.
      const double s = held_slope || (r > 0.0 && steepening > 0.0) ? std::max(steepening, 0.0) : 0.0;
      g = 1.0 / (r + s);
      t = (h + s * m) * g;
      code = 1;
    } else {
      // A loss below MINDP has no conductance: such a link takes its flow
      // from the mass balance.
      g = -1.0;
      t = h * g;
      code = -1;
    }
    FAMATY(W, l, pref);
  }

  for (std::int32_t i = 1; i <= nf; ++i) {
    const std::int32_t n = ProfileIndex::at(W.table.node_of_eq, i);
    if (SMINDL(element(W, layout, i, i))) {
      element(W, layout, i, i) = 1.0;
      W.rhs[ix(i)] = gar_fluidnodepressures(n) - pref - solved(W, n);
    } else if (!fixed_pressure(n)) {
      W.rhs[ix(i)] -= gar_fluidnodemassflowsources(n);
      if (TRANSIENT != 0) W.rhs[ix(i)] += W.density[ix(n)] * W.volume_rate[ix(n)];
    }
  }
}

void FAMATY(const kalvir::fluidloop::HydraulicWork& W, std::int32_t L, double PREF) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const PressureLayout& layout = pressure_layout_in_use();
  const std::int32_t a = link_first(L), b = link_second(L);
  const std::int32_t ia = equation(W, a), ib = equation(W, b);
  const double g = W.conductance[ix(L)], t = W.head[ix(L)];
  const double extra = W.codes[ix(L)] == -1 ? gar_massflowlinkflowrates(L) : 0.0;
  const double pa = held(W, a, PREF), pb = held(W, b, PREF);
  // The link's linearised flow at the current pressures, from their
  // difference.
  const double q = g * (pa - pb) + t + extra;
  double& ra = W.rhs[ix(ia)];
  double& rb = W.rhs[ix(ib)];
  if (fixed_pressure(a)) {
    element(W, layout, ia, ia) = 1.0;
    ra = pa - solved(W, a);
    if (fixed_pressure(b)) {
      element(W, layout, ib, ib) = 1.0;
      rb = pb - solved(W, b);
    } else {
      element(W, layout, ib, ib) -= g;
      rb -= q;
    }
  } else if (!fixed_pressure(b)) {
    element(W, layout, ia, ia) -= g;
    element(W, layout, ib, ib) -= g;
    element(W, layout, ia, ib) += g;
    element(W, layout, ib, ia) += g;
    ra += q;
    rb -= q;
  } else {
    element(W, layout, ia, ia) -= g;
    element(W, layout, ib, ib) = 1.0;
    ra += q;
    rb = pb - solved(W, b);
  }
}

void SFMOFL(const kalvir::fluidloop::HydraulicWork& W, std::int32_t L, double& C1, double& C2, double& C3, double& C4) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t a = link_first(L), b = link_second(L);
  const double ka = W.density[ix(a)] * gar_fluidnodeflowareas(a) * gar_fluidnodeflowareas(a);
  const double kb = W.density[ix(b)] * gar_fluidnodeflowareas(b) * gar_fluidnodeflowareas(b);
  C1 = 1.0 / ka;
  C2 = 0.0;
  C3 = 1.0 / kb;
  C4 = 0.0;
  const bool forward = gar_massflowlinkflowrates(L) > 0.0;
  const std::int32_t u = forward ? a : b, w = forward ? b : a;
  const char su = gar_fluidnodestatuses(u)[0], sw = gar_fluidnodestatuses(w)[0];
  double& coefficient_u = u == a ? C1 : C3;
  double& explicit_u = u == a ? C2 : C4;
  if (su == 'Q' && sw != 'S') {
    coefficient_u = 0.0;
    // The feeding link of u: its first other link, or the next one when the
    // first comes from a node of status S.
    std::int32_t e = 0;
    std::int32_t kind = 0, pos = 0, link = 0, other = 0;
    for (;;) {
      SFUNPK(0, u, gar_thermalnodestatuses, gar_pcsfluid.span(), gar_pcsptrsfluid.span(), kind, pos, link, other);
      if (kind != 1) break;
      if (link == L) continue;
      e = link;
      if (gar_fluidnodestatuses(other)[0] != 'S') break;
      // The next other link, whatever its far end.
      for (;;) {
        SFUNPK(0, u, gar_thermalnodestatuses, gar_pcsfluid.span(), gar_pcsptrsfluid.span(), kind, pos, link, other);
        if (kind != 1) {
          e = 0;
          break;
        }
        if (link != L) {
          e = link;
          break;
        }
      }
      break;
    }
    if (e != 0) {
      const double me = gar_massflowlinkflowrates(e);
      const bool into = (me > 0.0 && link_second(e) == u) || (me <= 0.0 && link_second(e) != u);
      if (into) explicit_u = me * me / (u == a ? ka : kb);
    }
  } else if (su == 'Q' && sw == 'S') {
    coefficient_u = 0.0;
  } else if (su == 'S' && sw == 'Q') {
    (w == a ? C1 : C3) = 0.0;
  }
}

kalvir::fluidloop::FlowChange FLMSFL(const kalvir::fluidloop::HydraulicWork& W, double DAMP, double FLOOR) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nm = FLAGS(flagw::NM);
  const double mindp = GLOR.MINDP, minflo = GLOR.MINFLO;
  GLOR.RELXMC = 0.0;
  GLOI.NRLXMC = 0;
  FlowChange largest;
  // MFCHK raises RELXMC only for a change larger than all before it. Flows
  // within the floor are none: a dead-end branch's round-off, which no
  // iteration can settle, is no change.
  const auto check = [&](std::int32_t l, double next, double m) {
    const double before = GLOR.RELXMC;
    MFCHK(l, FLOOR, next, m);
    if (GLOR.RELXMC > before) largest = {l, GLOR.RELXMC, next > m};
  };
  bool balance = false;
  const auto p = [&W](std::int32_t n) { return solved(W, n); };
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (gar_massflowlinkstatuses(l)[0] == 'I') continue;
    double& m = gar_massflowlinkflowrates(l);
    const std::int32_t code = W.codes[ix(l)];
    if (code == 1) {
      const double pa = p(link_first(l)), pb = p(link_second(l)), g = W.conductance[ix(l)], t = W.head[ix(l)];
      const double next = (pa - pb) * g + t;
      // The last digits of the two pressures, through the link's
      // conductance, and of its head: a change within them is no change
      // (a nearly stagnant channel between two manifolds whose pressures
      // differ by a ten-millionth of their size moves by its rounding at
      // every iteration).
      const double resolved = kPressureDigits * (std::abs(g) * (std::abs(pa) + std::abs(pb)) + std::abs(t));
      if (std::abs(next - m) > resolved) check(l, next, m);
      m += (next - m) * DAMP;
    } else if (code == 0) {
      check(l, 0.0, m);
      m = 0.0;
    } else {
      balance = true;
    }
  }
  if (!balance) return largest;

  const auto from_balance = [&](std::int32_t l) {
    return gar_massflowlinkstatuses(l)[0] != 'I' && W.codes[ix(l)] == -1;
  };
  for (int pass = 1; pass <= kMassBalancePasses; ++pass) {
    for (std::int32_t l = 1; l <= nm; ++l) {
      if (!from_balance(l)) continue;
      const std::int32_t a = link_first(l), b = link_second(l);
      double& m = gar_massflowlinkflowrates(l);
      double next = 0.0;
      bool sentinel = false;
      if (fixed_pressure(a) && fixed_pressure(b)) {
        const double delta = p(a) - p(b) - W.head[ix(l)];
        sentinel = std::abs(delta) >= mindp;
        next = sentinel ? with_sign(kSentinelFlow, delta) : m;
      } else if (fixed_pressure(a)) {
        next = -MFCONS(b, l);
      } else if (fixed_pressure(b)) {
        next = MFCONS(a, l);
      } else {
        next = (MFCONS(a, l) - MFCONS(b, l)) / 2.0;
      }
      if (pass == kMassBalancePasses) {
        check(l, next, m);
        if (sentinel) ill_posed_link(l);
      }
      m = next;
    }
  }
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (!from_balance(l)) continue;
    double& m = gar_massflowlinkflowrates(l);
    const double d = std::abs(p(link_first(l)) - p(link_second(l)) - W.head[ix(l)]);
    if (d < mindp) continue;
    const double next = std::abs(m) < minflo ? with_sign(100.0 * minflo, m) : m * ((d - mindp) / 1000.0 + 1.0);
    check(l, next, m);
    m += (next - m) * DAMP;
  }
  return largest;
}

void require_links_started(const kalvir::fluidloop::HydraulicWork& W) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nm = FLAGS(flagw::NM);
  const double floor = network_scales(W).floor;
  std::vector<std::int32_t> stuck;
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (!link_active(l) || W.codes[ix(l)] != -1) continue;
    if (std::abs(gar_massflowlinkflowrates(l)) > floor) continue;
    // The momentum equation at rest: the pressure difference and the head
    // (-T of a link from the mass balance) have nothing to balance them.
    const double pa = solved(W, link_first(l)), pb = solved(W, link_second(l)), h = -W.head[ix(l)];
    const double d = std::abs(pa - pb + h);
    if (d > GLOR.MINDP && d > kPressureRoundOff * (std::abs(pa) + std::abs(pb) + std::abs(h))) stuck.push_back(l);
  }
  if (stuck.empty()) return;
  constexpr std::size_t kListed = 12;
  std::string text(GLOC.MODULE.view());
  text += stuck.size() == 1 ? ": Mass-flow link that cannot start@Link" : ": Mass-flow links that cannot start@Links";
  for (std::size_t k = 0; k < std::min(stuck.size(), kListed); ++k) {
    const std::int32_t l = stuck[k];
    text += " " + std::to_string(l) + " (fluid nodes " + std::to_string(gar_fluidnodenums(link_first(l))) + " to " +
            std::to_string(gar_fluidnodenums(link_second(l))) + ")";
  }
  if (stuck.size() > kListed) text += " and " + std::to_string(stuck.size() - kListed) + " more";
  text += " carry no flow while their pressures and heads drive one, and have no loss to linearise at rest "
          "(a pressure source that rises with their flow faster than their loss): they take their flow from "
          "the mass balance, which has none to give. Give them a first flow (the "
          "link's FLOW), or set MINFLO, the flow below which a link counts as without flow, from 100 times "
          "which they start (1.0E-6 kg/s for a water loop of some 0.05 kg/s).";
  SETERX(text, 4, 2, "FLHYAS");
  internal_stop("FLHYAS 2");
}

void FLFRLS(double A, double D, double M, double E, double MU, double& F) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  F = friction(A, D, M, E, MU, {F, 0.0}).factor;
}

double kalvir::fluidloop::friction_slope(double A, double D, double M, double E, double MU) {
  return friction(A, D, M, E, MU, {}).slope;
}

namespace kalvir::fluidloop {
namespace {

Friction friction(double A, double D, double M, double E, double MU, Friction previous) {
  if (std::abs(E) < 1.0e-37) return {};
  if (std::abs(M) < 1.0e-37) return previous;
  const double re = (std::abs(M) / A) * D / MU;
  if (re < 2000.0) return {16.0 / re, -1.0};
  const bool turbulent = re >= 4000.0;
  const double re_star = turbulent ? re : 4000.0;
  const double lambda = turbulent ? std::log10(re / 5.02) : 2.9013562741829433;
  const double beta = E * re_star / (18.57 * D) + lambda;
  static constexpr std::array<std::pair<double, double>, 6> kSteps{
      {{2.0, 0.057}, {10.0, 0.044}, {20.0, 0.029}, {40.0, 0.018}, {100.0, 0.0087}, {1000.0, 0.0013}}};
  double c = 8.0e-5;
  for (const auto& [limit, value] : kSteps) {
    if (beta <= limit) {
      c = value;
      break;
    }
  }
  const double s = c + std::log10(re_star / (5.02 * beta));
  const double ft = 1.0 / (16.0 * s * s);
  if (turbulent) {
    // d s / d ln Re, the steps of c aside: (1 - d ln beta / d ln Re) / ln 10.
    const double dbeta = E * re / (18.57 * D) + 1.0 / std::numbers::ln10;
    const double ds = (1.0 - dbeta / beta) / std::numbers::ln10;
    return {ft, -2.0 * ds / s};
  }
  // The blend from 0.008 at Re 2000 to the turbulent value at 4000.
  const double f = 0.008 + (re / 2000.0 - 1.0) * (ft - 0.008);
  return {f, re / 2000.0 * (ft - 0.008) / f};
}

}  // namespace
}  // namespace kalvir::fluidloop
