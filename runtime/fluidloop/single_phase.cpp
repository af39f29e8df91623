#include "runtime/fluidloop/single_phase.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/control/model_blocks.h"
#include "runtime/fluidloop/conductance_sums.h"
#include "runtime/fluidloop/fluid_frame.h"
#include "runtime/fluidloop/humid_air.h"
#include "runtime/fluidloop/sparse_pressures.h"
#include "runtime/fluidloop/state_check.h"
#include "runtime/fluidloop/step_kernels.h"
#include "runtime/fluidloop/step_methods.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/platform/format.h"
#include "runtime/thermal/solution_frame.h"
#include "runtime/thermal/start_checks.h"

namespace kalvir::fluidloop {
namespace {

enum class Method { Mixed, Explicit, Implicit };
enum class Outcome { Rejected, Accepted, Finished };

// Thermal and fluid temperatures at the start and the end of a step.
struct Copies {
  std::span<double> ts, te, fs, fe;
};

double clamp_to_limits(double h) { return std::max(std::min(h, GLOR.DTMAX), GLOR.DTMIN); }

// The run is over once less than a tenth of the last step is left; the test
// is relative to the step, so no time is skipped at a large TIMEND and a run
// in negative time ends as well.
bool run_over(double step) { return GLOR.TIMEO + 0.1 * step >= GLOR.TIMEND; }

// A run that would need more steps than this to reach its end at the
// explicit step has no step to take: at one step a microsecond it would
// run for hours.
constexpr double kMostSteps = 1.0e10;

// The explicit step is the smaller of 0.95 CSGMIN and RLCOUR x DTCOUR. One
// that is not positive, or so short that the run would need more than
// kMostSteps to reach TIMEND (or cannot move the clock), has collapsed:
// DTMIN would only crawl through a state that no step can follow, or step
// far beyond the stable step, and DTIMEI and DTMIN are not its cause. The
// run ends naming the limit that collapsed and its cause: the node whose
// capacity over conductance sum it is (a fluid past its tables, whose
// density or specific heat there is no longer physical, or a negative
// conductor), or the Courant step.
void require_stable_step() {
  const double h = GLOR.DTIMEI, left = GLOR.TIMEND - GLOR.TIMEO;
  if (steps_reach_end(GLOR.TIMEO, h, kMostSteps)) return;
  std::string text = "FLTNTF: Stable step " +
                     std::string(h > 0.0 ? "too short to reach TIMEND" : "not positive") +
                     "@The explicit step, the smaller of 0.95 CSGMIN and RLCOUR x DTCOUR, came out as " +
                     platform::number_text(h) + " s";
  if (h > 0.0) text += ", against " + platform::number_text(left) + " s left to TIMEND = " + platform::number_text(GLOR.TIMEND);
  text += ": ";
  const std::int32_t nnode = FLAGS(flagw::NNODE), node = GLOI.NCSGMN;
  const bool capacity = 0.95 * GLOR.CSGMIN <= GLOR.RLCOUR * GLOR.DTCOUR;
  if (capacity && node > nnode && node <= nnode + FLAGS(flagw::NF)) {
    const std::int32_t n = node - nnode;
    const double p = gar_fluidnodepressures(n), t = gar_fluidnodetemps(n), x = gar_fluidnodevapourqualities(n);
    const double rho_cp = XRHO(p, t, x, fluid_slot(n), node) * XCP(p, t, x, fluid_slot(n), node);
    double sg = 0.0, sgt = 0.0;
    FSFGSM(n, gar_fluidnodetemps.span(), gar_thermalnodetemps.span(), sg, sgt);
    const std::string past = past_tables_words(n, t);
    text += "CSGMIN = " + platform::number_text(GLOR.CSGMIN) + " s, the heat capacity over the conductance sum (" +
            platform::number_text(sg) + " W/K) of a fluid node. ";
    if (!past.empty()) {
      text += "Its temperature is outside its fluid's tables: " + past;
    } else {
      text += "At T = " + platform::number_text(t) + " (TABS " + platform::number_text(GLOR.TABS) + "), P = " + platform::number_text(p) +
              " (PABS " + platform::number_text(GLOR.PABS) + ") its density x specific heat is " + platform::number_text(rho_cp) +
              " J/(m3 K) over a volume of " + platform::number_text(gar_fluidnodevolumes(n)) + " m3: " +
              (sg < 0.0 ? "a conductor to the node is negative"
                        : "its volume holds too little fluid for its conductors and flows");
    }
    text += "@" + node_words(node);
    SETERX(text, 4, 10, "FLTNTF");
    return;
  }
  if (capacity && node >= 1 && node <= nnode) {
    double sg = 0.0, sgt = 0.0;
    SRGSUM(node, GLOR.STEFAN, gar_thermalnodetemps.span(), GLOR.TABS, sg, sgt);
    text += "CSGMIN = " + platform::number_text(GLOR.CSGMIN) +
            " s, the capacitance over the conductance sum of a thermal node: capacitance " +
            platform::number_text(gar_thermalnodecapacitances(node)) + " J/K, conductance sum " + platform::number_text(sg) + " W/K" +
            (sg < 0.0 ? ". A conductor to the node is negative" : "") + "@" + node_words(node);
    SETERX(text, 4, 10, "FLTNTF");
    return;
  }
  text += "RLCOUR = " + platform::number_text(GLOR.RLCOUR) + ", DTCOUR = " + platform::number_text(GLOR.DTCOUR) +
          " (the time the flow takes through a link, from the densities of its nodes): a density not positive is "
          "a fluid outside its tables, a time far below the others a flow far beyond the loop's";
  SETERX(text, 4, 10, "FLTNTF");
}

// Slices of the step vectors.
struct Carver {
  std::span<double> area;
  std::size_t at = 0;
  std::span<double> take(std::int32_t n) {
    const std::span<double> s = area.subspan(at, static_cast<std::size_t>(n));
    at += static_cast<std::size_t>(n);
    return s;
  }
};

// Steps that a node follows with a swing. FLTNTS steps its nodes, and
// FLTMTS its fluid nodes in each sub-step, by the trapezoidal rule, which
// answers a change at a node whose heat capacity over its conductance sum
// (tau, CSGMIN) is short against the step with a swing that turns sign at
// every step and shrinks by (z - 2) / (z + 2) a step, z the step over tau:
// the method's own, whatever the iterations converge to. A small pipe node
// carrying a loop's flow (tau some 0.05 s) at steps of 50 s shrinks its
// swing by 0.4 % a step, and the heat it passes on alternates about its mean
// for thousands of seconds. Steps whose swing would keep half its size over
// ten steps are counted; the run lists them once at its end with the
// quickest node and the steps that avoid the swing.
class SwingingSteps {
 public:
  // An accepted step of STEP seconds against the quickest node's TAU.
  void check(double step, double tau, std::int32_t node) {
    ++steps_;
    if (!(tau > 0.0) || !(std::pow(shrink(step / tau), kSwingSteps) > 0.5)) return;
    ++count_;
    if (tau < quickest_.seconds) quickest_ = {tau, node};
    longest_ = std::max(longest_, step);
  }
  // ROUTINE: the routine's name; REPORTER: its time loop; STEP: what the
  // user gives the step as.
  void report(std::string_view routine, std::string_view reporter, std::string_view step) const {
    if (count_ == 0) return;
    using platform::number_text;
    const double tau = quickest_.seconds;
    const std::string body =
        "Steps of up to " + number_text(longest_, 6) + " s (" + std::string(step) + ") against " +
        node_words(quickest_.node) + ", whose heat capacity over its conductance sum is " + number_text(tau, 3) +
        " s: the trapezoidal step answers each change there with a swing that turns sign at every step and "
        "shrinks by only " + number_text(100.0 * (1.0 - shrink(longest_ / tau)), 3) +
        " % a step, and the node passes it on (the heat it gives or carries alternates about its mean)@Give " +
        std::string(step) + " at most " + number_text(2.0 * tau, 3) + " s to avoid the swing, or at most " +
        number_text(10.0 * tau, 3) + " s where one that falls to a fiftieth within ten steps will do; a fluid "
        "node whose capacity does not matter takes status H, which solves it without one: see \"A swing from "
        "step to step\" in docs/fluid_loops.md";
    const std::string what = "teps longer than a node follows without a swing@" + body;
    note_run_warning_in_steps(routine, "S" + what, count_, steps_);
    SETERX(std::string(routine) + ": " + std::to_string(count_) + " of " + std::to_string(steps_) + " s" + what, 2,
           kSwingCode, reporter);
  }

 private:
  // The size a swing keeps from one step to the next, |r| = (z - 2) / (z + 2).
  static double shrink(double z) { return z > 2.0 ? (z - 2.0) / (z + 2.0) : 0.0; }
  static constexpr double kSwingSteps = 10.0;
  static constexpr std::int32_t kSwingCode = 10;
  std::int64_t steps_ = 0, count_ = 0;
  double longest_ = 0.0;
  CouplingLimit quickest_;
};

// The work arrays and the common parts of the three time loops.
class Loop {
 public:
  Loop(FluidFrame& frame, Method method);

  // Humid air before the first step.
  void humid_start() const;
  // Volume change, hydraulics and properties of the step; ASSIGN_COUNT puts
  // the hydraulic iterations into SUMFLL instead of adding them.
  void fluid_state(bool assign_count);
  // Takes over an accepted step: its temperatures, then the humid-air
  // transport over it (HMDNTF for the explicit method), then the variables 2
  // block and the outputs.
  void accept(const Copies& c);
  // Acceptance of a step of FLTNTF or FLTNTS (FSTIME).
  Outcome fstime(double change, const Copies& c);
  // The step vectors of the explicit or implicit method, carved from the
  // step area, with the copies the acceptance works on.
  StepVectors step_vectors(Copies& copies);
  // A rejected step: step H from TIMEO again, from the start copies and the
  // start volumes.
  void reject(double h, const Copies& c);
  // Puts back the volumes that a rejected step changed.
  void undo_volumes();
  void restore(const Copies& c) const;
  void take_over(const Copies& c) const;
  // The end of the time loop: the relaxation report, and the links MINDP
  // held at the last hydraulic solution.
  void report_end() const {
    frame.relaxation_report();
    warn_links_held_by_mindp(frame.row().name, held);
    report_saturation_peak(frame.row().name);
    swings.report(frame.row().name, frame.row().loop, method == Method::Mixed ? "DTIMEI / FSTEPS" : "DTIMEI");
  }
  // Counts an accepted step for the relaxation report; THERMAL_MISSED when
  // its thermal iteration ended above RELXCA.
  void count(bool at_minimum, bool thermal_missed) {
    frame.count_step(thermal_missed, GLOR.FRLXCC > GLOR.FRLXCA, hydraulics_ran && converged == 0, at_minimum);
  }

  FluidFrame& frame;
  const Method method;
  const std::int32_t nnode, nf, nm;
  const bool links;
  std::span<double> vdot, rho, visc, cp, state, steps;
  HydraulicWork hw;
  // The pumps' flows, heads and slopes between iterations (hw.pumps): kept
  // beside the dynamic core, whose words the routine's work-space
  // requirement counts, for the one check they serve.
  std::vector<double> pump_trace;
  // The links MINDP held after the last hydraulic solution.
  HeldLinks held;
  SwingingSteps swings;
  HistoryRing ring;
  HumidVectors humid;
  std::span<std::int32_t> frozen;
  std::int32_t converged = 1;
  bool hydraulics_ran = false;
  double volume_step = 0.0;
};

Loop::Loop(FluidFrame& f, Method m)
    : frame(f),
      method(m),
      nnode(FLAGS(flagw::NNODE)),
      nf(FLAGS(flagw::NF)),
      nm(FLAGS(flagw::NM)),
      links(nf > 0 && nm > 0) {
  vdot = frame.take_real(nf);
  rho = frame.take_real(nf);
  visc = frame.take_real(nf);
  std::fill(vdot.begin(), vdot.end(), 0.0);
  if (method == Method::Mixed) cp = frame.take_real(nf);
  if (frame.time_levels() == 100) {
    ring.table = frame.take_real(100 * (nf + 1));
    ring.levels = 100;
  }
  // Thermal and fluid step vectors of the method.
  const std::int32_t per_thermal = method == Method::Mixed ? 4 : method == Method::Explicit ? 2 : 3;
  const std::int32_t per_fluid = method == Method::Explicit ? 2 : 3;
  const std::int32_t need = per_thermal * nnode + per_fluid * nf;
  if (links) {
    hw = frame.take_hydraulic_work(visc, rho, vdot);
    clear_pressure_system(hw.matrix, frame.table(), nf);
    pump_trace.assign(3 * static_cast<std::size_t>(nm), 0.0);
    const std::span<double> trace(pump_trace);
    hw.pumps.flow = trace.first(static_cast<std::size_t>(nm));
    hw.pumps.source = trace.subspan(static_cast<std::size_t>(nm), static_cast<std::size_t>(nm));
    hw.pumps.slope = trace.last(static_cast<std::size_t>(nm));
    // The enthalpy states, and the implicit method's specific heats, share
    // the new-pressure block, which the hydraulics refill at every call.
    state = hw.pressure;
    if (method == Method::Implicit) cp = hw.pressure;
  } else {
    state = frame.take_real(nf);
    if (method != Method::Mixed) cp = frame.take_real(nf);
  }
  if (links && method != Method::Mixed) {
    // The step vectors lie over the hydraulic blocks behind the new
    // pressures: the hydraulics rebuild those blocks at each call, and the
    // step refills its vectors after it.
    const std::int32_t room = 2 * nm + nf;
    if (need + 1 > room) frame.take_real(need + 1 - room);
    steps = std::span<double>(hw.head.data(), static_cast<std::size_t>(need));
  } else {
    steps = frame.take_real(need);
  }
  // The vapour fractions of the humid-air transport use the viscosities and
  // the enthalpy states: the transport runs after the step, and the next
  // step's hydraulics and enthalpies fill both afresh.
  humid.w0 = visc;
  humid.w = state;
  if (frame.humid_air() && links) humid.saved_sources = frame.take_real(nf);
  humid.rho = rho;
  humid.vdot = vdot;
  humid.rates = frame.condensation_rates();
  humid.loads = frame.condensation_loads();
  if (frame.humid_air()) {
    humid.slopes = frame.take_real(nf);
    humid.mist = frame.take_real(nf);
    humid.mist_heat = frame.take_real(2 * nf);
    std::fill(humid.slopes.begin(), humid.slopes.end(), 0.0);
    std::fill(humid.mist.begin(), humid.mist.end(), 0.0);
    std::fill(humid.mist_heat.begin(), humid.mist_heat.end(), 0.0);
  }
  std::fill(humid.rates.begin(), humid.rates.end(), 0.0);
  std::fill(humid.loads.begin(), humid.loads.end(), 0.0);
  if (method == Method::Implicit) frozen = frame.take_int(nnode + nf);
  start_saturation_peak();
}

void Loop::humid_start() const {
  if (!frame.humid_air()) return;
  HUMRSP(1);
  SFMCON(1, humid);
  if (nnode > 0) CNDNSE(humid);
}

void Loop::fluid_state(bool assign_count) {
  hydraulics_ran = false;
  converged = 1;
  if (nf < 1) return;
  const bool humid_links = links && frame.humid_air();
  if (humid_links) {
    HUMRSP(1);
    SFMCON(2, humid);
  }
  if (links) {
    // Volumes follow their rates only in a network with links: without
    // links no hydraulics see the change, and a lone node would grow or
    // shrink with no flow to carry its mass.
    CVOLST(nf, GLOR.DTIMEU, vdot);
    volume_step = GLOR.DTIMEU;
    std::int32_t iterations = 0, status = 0;
    FLHYSL(hw, 1, converged, iterations, status);
    held = links_held_by_mindp(hw);
    hydraulics_ran = true;
    GLOI.SUMFLL = assign_count ? iterations : GLOI.SUMFLL + iterations;
    if (humid_links) SFMCON(3, humid);
    // The enthalpies that the next variables 1 call sees follow the new
    // pressures; the implicit method's specific heats then take the array.
    if (method == Method::Implicit) SNFE(state);
  }
  // Density and specific heat of every fluid node, linked or not: the
  // kernels and the humid-air balance read them for all nodes.
  if (method != Method::Explicit || !links) {
    const std::string_view names(gar_fluidnodefluidtypes(1).data(), static_cast<std::size_t>(nf) * 24);
    SCPRHO(nf, nnode, rho, cp, gar_fluidnodepressures.span(), names, 24, gar_fluidnodevapourqualities.span(),
           gar_fluidnodetemps.span());
  }
}

void Loop::accept(const Copies& c) {
  volume_step = 0.0;
  take_over(c);
  // The links carry vapour mass, and the relative humidity follows from it
  // at the temperatures the step ended with: the transport runs once the
  // step is accepted, so that the humidity ratio it leaves is what the next
  // step turns the relative humidity back into, and a rejected step moves
  // no vapour.
  if (frame.humid_air()) {
    if (method == Method::Explicit)
      HMDNTF(humid);
    else
      HMDIPT(humid);
    for (std::int32_t n = 1; n <= nf; ++n)
      if (fluid_slot(n) == fluids::kHumidAir) gar_fluidnodevapourqualities(n) = gar_fluidnodespechumidities(n);
  }
  // A node the step took below absolute zero from past its tables is named
  // with what took it there before the check of every solved temperature
  // blames a heat load.
  require_fluid_within_tables(frame.row().name, c.fs, true);
  // The enthalpies the variables 2 block and the outputs see are those of
  // the temperatures the step ended with, not of its start.
  if (nf > 0) SNFE(state, GLOR.TIMEN);
  frame.accept_tail();
}

StepVectors Loop::step_vectors(Copies& copies) {
  Carver carve{steps};
  const bool implicit = method == Method::Implicit;
  StepVectors v;
  v.t0 = carve.take(nnode);
  if (implicit) v.f0 = carve.take(nnode);
  v.t = carve.take(nnode);
  v.tf0 = carve.take(nf);
  if (implicit) v.f0f = carve.take(nf);
  v.tf = carve.take(nf);
  v.t_end = v.t;
  v.rho = rho;
  v.cp = cp;
  v.vdot = vdot;
  v.condensation = frame.condensation_loads();
  v.mist_heat = humid.mist_heat;
  if (implicit) {
    v.frozen_t = frozen.first(static_cast<std::size_t>(nnode));
    v.frozen_f = frozen.subspan(static_cast<std::size_t>(nnode));
  }
  v.history = &ring;
  copies = {v.t0, v.t, v.tf0, v.tf};
  return v;
}

void Loop::reject(double h, const Copies& c) {
  GLOR.DTIMEU = h;
  GLOR.TIMEN = GLOR.TIMEO + h;
  GLOR.TIMEM = GLOR.TIMEO + h / 2.0;
  restore(c);
  undo_volumes();
}

void Loop::undo_volumes() {
  if (volume_step != 0.0 && nf > 0) CVOLST(nf, -volume_step, vdot);
  volume_step = 0.0;
}

void Loop::restore(const Copies& c) const {
  if (frame.presence()[0] == 'Y') std::copy(c.ts.begin(), c.ts.end(), c.te.begin());
  if (frame.presence()[1] == 'Y') std::copy(c.fs.begin(), c.fs.end(), c.fe.begin());
}

void Loop::take_over(const Copies& c) const {
  if (frame.presence()[0] == 'Y') std::copy(c.te.begin(), c.te.end(), gar_thermalnodetemps.span().begin());
  if (frame.presence()[1] == 'Y') std::copy(c.fe.begin(), c.fe.end(), gar_fluidnodetemps.span().begin());
}

Outcome Loop::fstime(double change, const Copies& c) {
  double proposal = 0.0;
  const double step = GLOR.DTIMEU;
  const DtpmaxVerdict verdict = dtpmax_verdict(change, proposal);
  if (verdict == DtpmaxVerdict::Reject) {
    reject(clamp_to_limits(proposal), c);
    return Outcome::Rejected;
  }
  accept(c);
  GLOR.TIMEO = GLOR.TIMEN;
  count(verdict == DtpmaxVerdict::AcceptAtMinimum, GLOR.RELXCC > GLOR.RELXCA);
  // The explicit step, within 0.95 CSGMIN, never swings.
  swings.check(step, GLOR.CSGMIN, GLOI.NCSGMN);
  if (run_over(step)) return Outcome::Finished;
  if (method == Method::Explicit) require_stable_step();
  frame.place_step(clamp_to_limits(GLOR.DTIMEI));
  return Outcome::Accepted;
}

// --- FLTNTF -------------------------------------------------------------------

void FLTFIT(FluidFrame& frame) {
  Loop loop(frame, Method::Explicit);
  Copies copies;
  const StepVectors v = loop.step_vectors(copies);
  loop.humid_start();
  // Without links nothing has given the Courant limit a value.
  if (!loop.links) GLOR.DTCOUR = 1.0e38;

  GLOR.DTIMEI = std::min(0.95 * GLOR.CSGMIN, GLOR.RLCOUR * GLOR.DTCOUR);
  require_stable_step();
  GLOR.DTIMEU = clamp_to_limits(GLOR.DTIMEI);
  call_outputs_block();
  frame.start_outputs();
  frame.place_step(GLOR.DTIMEU);
  for (;;) {
    GLOI.SUMTHL = 0;
    GLOI.SUMFLL = 0;
    SNFE(loop.state);
    frame.variables1();
    loop.fluid_state(false);
    if (loop.links) {
      SNFE(loop.state);
      frame.variables1();
      SGMCAL(loop.nm);
      // The step's own Courant limit: one carried over from an earlier,
      // faster flow would hold the step down for the rest of the run.
      GLOR.DTCOUR = 1.0e38;
      SGCOUR(loop.nm, GLOR.DTCOUR);
    }
    std::int32_t iterations = 0, flag = 0;
    double change = 0.0;
    FLTNEX(v, GLOR.DTIMEU, iterations, flag, change);
    GLOI.SUMTHL += iterations;
    if (loop.fstime(change, copies) == Outcome::Finished) break;
  }
  loop.report_end();
}

// --- FLTNTS -------------------------------------------------------------------

void FLTSIT(FluidFrame& frame) {
  Loop loop(frame, Method::Implicit);
  Copies copies;
  const StepVectors v = loop.step_vectors(copies);
  loop.humid_start();
  for (;;) {
    GLOI.SUMTHL = 0;
    GLOI.SUMFLL = 0;
    GLOR.DTCOUR = 1.0e38;
    SNFE(loop.state);
    frame.variables1();
    loop.fluid_state(false);
    if (loop.links) {
      frame.variables1();
      SGMCIM(loop.cp);
      SGCOIM(loop.rho);
    }
    std::int32_t iterations = 0;
    double change = 0.0;
    FLTNIM(v, frame.table(), iterations, change);
    GLOI.SUMTHL += iterations;
    if (loop.fstime(change, copies) == Outcome::Finished) break;
  }
  loop.report_end();
}

// --- FLTMTS -------------------------------------------------------------------

// Thermal temperatures of the sub-step: the start copy from the model, the end
// copy interpolated towards the window end for diffusion nodes.
void SETTMP(std::span<const double> WINDOW_END, std::span<double> START, std::span<double> END) {
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const double fraction = (GLOR.TIMEN - GLOR.TIMEO) / (GLOR.TIMENT - GLOR.TIMEO);
  for (std::int32_t i = 1; i <= nnode; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    START[k] = gar_thermalnodetemps(i);
    const bool moves = gar_thermalnodestatuses(i)[0] == 'D' && std::abs(gar_thermalnodecapacitances(i)) >= 1.0e-37;
    END[k] = moves ? START[k] + fraction * (WINDOW_END[k] - START[k]) : START[k];
  }
}

// The step placement rule from T0 with step H within the output limit.
double window_end_from(const FluidFrame& frame, double t0, double h) {
  return thermal::place_step_end(frame.events(), t0, h, frame.output_limit());
}

struct SubStep {
  bool accepted = false, window_end = false, finished = false;
};

// The thermal windows longer than the thermal nodes joined to the fluid can
// follow (fluid_coupling_limit): each such window is counted, and the run
// lists them once at its end, in the print and on standard error, with the
// shortest of their limits and the node that set it. The window stays the
// one DTIMEI gives: it is the user's to shorten.
class LongWindows {
 public:
  void check(double window, const CouplingLimit& limit) {
    // A window the user set to the limit stays unlisted when its end's
    // rounding makes it a little longer.
    if (!(window > limit.seconds * (1.0 + 1.0e-9))) return;
    ++count_;
    if (limit.seconds < shortest_.seconds) shortest_ = limit;
    longest_ = std::max(longest_, window);
  }
  void report(std::int64_t windows) const {
    if (count_ == 0) return;
    // Three digits, rounded down, so that the window the text asks for is
    // within the limit.
    const double digit = std::pow(10.0, std::floor(std::log10(shortest_.seconds)) - 2.0);
    const std::string limit = platform::number_text(std::floor(shortest_.seconds / digit) * digit, 3);
    const std::string body =
        "Windows of up to " + platform::number_text(longest_, 6) +
        " s (DTIMEI, within DTMIN and DTMAX) stepped the thermal nodes against the fluid temperatures of their "
        "start; " + node_words(shortest_.node) +
        ", joined to a fluid node, answers in C / sum of G = " + limit +
        " s, and over a longer window the heat between the thermal and the fluid nodes lags and the transient "
        "strays@Give DTIMEI at most " + limit + " s: see FLTMTS in docs/fluid_loops.md";
    const std::string what = "windows longer than the fluid coupling allows@" + body;
    note_run_warning("FLTMTS", "Thermal " + what, count_);
    SETERX("FLTMTS: " + std::to_string(count_) + " of " + std::to_string(windows) + " thermal " + what, 2, 9,
           "FLSITM");
  }

 private:
  std::int64_t count_ = 0;
  double longest_ = 0.0;
  CouplingLimit shortest_;
};

// Acceptance of one sub-step of FLTMTS; WINDOW_CONVERGED whether the
// thermal iteration of its window ended within RELXCA.
SubStep FMTIME(Loop& loop, double change, const Copies& c, bool window_converged) {
  SubStep r;
  double proposal = 0.0;
  const double step = GLOR.DTIMEU;
  const DtpmaxVerdict verdict = dtpmax_verdict(change, proposal);
  if (verdict == DtpmaxVerdict::Reject) {
    loop.reject(std::min(std::max(proposal, GLOR.DTMIN), GLOR.DTMAX), c);
    return r;
  }
  r.accepted = true;
  // The fluid nodes' sub-step; the thermal nodes' windows are held to
  // their coupling by LongWindows.
  loop.swings.check(step, GLOR.FCSGMN, GLOI.FNCSGM);
  // A thermal temperature that a block wrote in the sub-step after its
  // start values were taken (the calls for the fluid state and the fluid
  // iterations) stands from the sub-step's end on: the end values, which
  // the acceptance takes over, would overwrite it.
  take_thermal_writes(c.ts, c.te);
  loop.accept(c);
  std::copy(gar_thermalnodetemps.span().begin(), gar_thermalnodetemps.span().end(), c.ts.begin());
  std::copy(gar_thermalnodetemps.span().begin(), gar_thermalnodetemps.span().end(), c.te.begin());
  std::copy(gar_fluidnodetemps.span().begin(), gar_fluidnodetemps.span().end(), c.fs.begin());
  std::copy(gar_fluidnodetemps.span().begin(), gar_fluidnodetemps.span().end(), c.fe.begin());
  GLOR.TIMEO = GLOR.TIMEN;
  // Window and run ends are tested relative to the sub-step, so that no time
  // is skipped when the clock reads large values.
  r.finished = run_over(step);
  if (GLOR.TIMENT - GLOR.TIMEN <= 1.0e-4 * step) {
    r.window_end = true;
    GLOR.TIMEOT = GLOR.TIMEN;
    if (!r.finished) {
      GLOR.TIMENT = window_end_from(loop.frame, GLOR.TIMEOT, clamp_to_limits(GLOR.DTIMEI));
      GLOR.DTIMUT = GLOR.TIMENT - GLOR.TIMEOT;
    }
  }
  if (!r.finished) {
    const double p = GLOR.TIMENT - GLOR.TIMEO, dtif = GLOR.DTIMIF;
    if (1.0001 * p > 2.0 * dtif)
      GLOR.TIMEN = GLOR.TIMEO + dtif;
    else if (p > 1.0001 * dtif)
      GLOR.TIMEN = GLOR.TIMEO + p / 2.0;
    else
      GLOR.TIMEN = GLOR.TIMENT;
    GLOR.DTIMEU = GLOR.TIMEN - GLOR.TIMEO;
    GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;
  }
  loop.count(verdict == DtpmaxVerdict::AcceptAtMinimum, !window_converged);
  return r;
}

void FLSITM(FluidFrame& frame) {
  GLOR.FCSGMN = 1.0e38;
  Loop loop(frame, Method::Mixed);
  Carver carve{loop.steps};
  const std::span<double> ts = carve.take(loop.nnode), tk = carve.take(loop.nnode), te = carve.take(loop.nnode),
                          tw = carve.take(loop.nnode);
  const std::span<double> fk = carve.take(loop.nf), fs = carve.take(loop.nf), fe = carve.take(loop.nf);
  const Copies copies{ts, te, fs, fe};
  std::copy(gar_thermalnodetemps.span().begin(), gar_thermalnodetemps.span().end(), ts.begin());
  std::copy(gar_thermalnodetemps.span().begin(), gar_thermalnodetemps.span().end(), te.begin());
  std::copy(gar_fluidnodetemps.span().begin(), gar_fluidnodetemps.span().end(), fs.begin());
  std::copy(gar_fluidnodetemps.span().begin(), gar_fluidnodetemps.span().end(), fe.begin());

  // The thermal window runs from the model's temperatures (a copy, against
  // which a temperature a block writes in the window's iterations is told),
  // the fluid nodes held at theirs. The sub-steps take the copy afresh.
  StepVectors window;
  window.t0 = ts;
  window.t = tw;
  window.f0 = tk;
  window.tf0 = gar_fluidnodetemps.span();
  window.condensation = frame.condensation_loads();
  StepVectors sub;
  sub.t0 = ts;
  sub.t = te;
  sub.t_end = te;
  sub.tf0 = fs;
  sub.tf = fe;
  sub.f0f = fk;
  sub.rho = loop.rho;
  sub.cp = loop.cp;
  sub.vdot = loop.vdot;
  sub.mist_heat = loop.humid.mist_heat;
  sub.history = &loop.ring;

  loop.humid_start();
  LongWindows long_windows;
  std::int64_t windows = 0;
  // The thermal nodes converge in the window's iteration (SFWBKT). A
  // sub-step then moves the nodes without capacitance once, in closed form,
  // against its interpolated temperatures (FSTARH): the RELXCC that step
  // leaves is how far they move over the sub-step, not what an iteration
  // left unsettled. A sub-step counts against RELXCA when its window's
  // iteration ended above it.
  bool window_converged = true;
  const auto solve_window = [&](std::int32_t& iterations) {
    FLTNMT(window, iterations);
    window_converged = !(GLOR.RELXCC > GLOR.RELXCA);
  };
  for (bool finished = false; !finished;) {
    GLOI.SUMFLL = 0;
    GLOI.SUMTHL = 0;
    std::int32_t window_iterations = 0;
    ++windows;
    if (loop.nnode >= 1) {
      frame.variables1();
      std::copy(gar_thermalnodetemps.span().begin(), gar_thermalnodetemps.span().end(), ts.begin());
      if (loop.nf > 0) long_windows.check(GLOR.DTIMUT, fluid_coupling_limit(window.t0, window.tf0));
      solve_window(window_iterations);
    }
    for (;;) {
      GLOI.SUMFLL = 0;
      GLOI.SUMTHL = window_iterations;
      if (loop.nnode > 0) {
        frame.variables1();
        // A thermal temperature the block wrote here, since the window's
        // start or the last sub-step, stands from this sub-step's start:
        // the window is solved again from here to its end, or the window's
        // end values, solved without it, would take the node back.
        if (take_thermal_writes(ts)) {
          GLOR.TIMEOT = GLOR.TIMEO;
          GLOR.DTIMUT = GLOR.TIMENT - GLOR.TIMEOT;
          solve_window(window_iterations);
          GLOI.SUMTHL = window_iterations;
        }
        SETTMP(tw, ts, te);
        FSTARH(te, gar_fluidnodetemps.span(), frame.condensation_loads());
      }
      GLOR.DTCOUR = 1.0e38;
      SNFE(loop.state);
      frame.variables1();
      loop.fluid_state(true);
      if (loop.links) {
        SNFE(loop.state);
        frame.variables1();
        SGMCIM(loop.cp);
        SGCOIM(loop.rho);
      }
      // A fluid temperature a block wrote since the sub-step's start values
      // were taken (in its calls above, or in the window's) stands from the
      // sub-step's start; the sub-step would otherwise start from the value
      // the last one ended with, and a held node keep it.
      take_fluid_writes(fs);
      std::copy(gar_fluidnodetemps.span().begin(), gar_fluidnodetemps.span().end(), fe.begin());
      double change = 0.0;
      if (loop.nf > 0) {
        std::int32_t iterations = 0;
        SNEWTF(sub, iterations, change);
        GLOI.SUMTHL += iterations;
      }
      const SubStep r = FMTIME(loop, change, copies, window_converged);
      if (r.accepted) window_iterations = 0;
      finished = r.finished;
      if (r.finished || (r.accepted && r.window_end)) break;
    }
    GLOR.DTIMIF = clamp_to_limits(GLOR.DTIMEI) / GLOI.FSTEPS;
  }
  loop.report_end();
  long_windows.report(windows);
}

}  // namespace
}  // namespace kalvir::fluidloop

void FLTMTS() {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  FluidFrame frame(fluid_method_row("FLTMTS"));
  if (frame.skipped()) return;
  GLOR.DTIMUT = clamp_to_limits(GLOR.DTIMEI);
  GLOR.DTIMIF = GLOR.DTIMUT / GLOI.FSTEPS;
  frame.start_outputs();
  GLOR.TIMEOT = GLOR.TIMEO;
  GLOR.TIMENT = window_end_from(frame, GLOR.TIMEOT, GLOR.DTIMUT);
  GLOR.DTIMUT = GLOR.TIMENT - GLOR.TIMEOT;
  frame.place_step(GLOR.DTIMIF);
  frame.start_callbacks();
  frame.output_at_start();
  FLSITM(frame);
  frame.finish();
}

void FLTNTF() {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  FluidFrame frame(fluid_method_row("FLTNTF"));
  if (frame.skipped()) return;
  GLOR.TIMEN = GLOR.TIMEM = GLOR.TIMEO;
  frame.start_callbacks();
  FLTFIT(frame);
  frame.finish();
}

void FLTNTS() { kalvir::fluidloop::fltnts_numbered(kalvir::fluidloop::Numbering::SmallestProfile); }

void kalvir::fluidloop::fltnts_numbered(Numbering how) {
  FluidFrame frame(fluid_method_row("FLTNTS"), how);
  if (frame.skipped()) return;
  frame.start_outputs();
  frame.place_step(clamp_to_limits(GLOR.DTIMEI));
  frame.start_callbacks();
  const double timen = GLOR.TIMEN, timem = GLOR.TIMEM;
  GLOR.TIMEN = GLOR.TIMEM = GLOR.TIMEO;
  call_outputs_block();
  GLOR.TIMEN = timen;
  GLOR.TIMEM = timem;
  FLTSIT(frame);
  frame.finish();
}
