#include "runtime/thermal/gear.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/messages.h"
#include "runtime/control/model_blocks.h"
#include "runtime/control/run_end.h"
#include "runtime/control/status.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/platform/format.h"
#include "runtime/thermal/network_sums.h"
#include "runtime/thermal/start_checks.h"

namespace kalvir::thermal {
namespace {

using platform::number_text;

// The step loop ends the run after this many steps.
constexpr std::int64_t kMaxSteps = 2000000001;
// An output time this close beyond the end of a step (relative to the step)
// is served in the step.
constexpr double kOutputReach = 1.0e-4;

// Largest of a and b; a NaN wins for good.
inline double max_or_nan(double a, double b) noexcept { return std::isnan(a) || b <= a ? a : b; }

// Whether diffusion node I carries a truncation error of its own: one
// without capacitance does not. The corrector sets it to its balance with its
// neighbours at the step's end, whose errors bound its own, and a jump of
// that balance when a conductor is switched (or from a start value off it)
// is no error a shorter step could mend.
bool truncates(std::int32_t i) { return std::abs(gar_thermalnodecapacitances(i)) >= kTiny; }

// The accepted temperatures back from slot r, for every node that takes
// part: a node of status X keeps what it holds (its way through the slots,
// in absolute temperature, would turn the undefined marker into a number).
void restore_accepted(GearWork& w) {
  const std::span<const double> y = w.slot(w.r);
  const double tabs = GLOR.TABS;
  for (std::int32_t i = 1; i <= w.nnode; ++i)
    if (gar_thermalnodestatuses(i)[0] != 'X') w.T[ix(i)] = y[ix(i)] - tabs;
}

// The predicted temperatures, absolute, into unit 1 for every node: the
// error test measures the corrector's move away from them. The first step
// has no history to predict from; its prediction for the test is the start
// along the start's rates, so that the test sees backward Euler's error and
// not the step's whole change.
void keep_prediction(GearWork& w) {
  const std::span<double> p = w.prediction();
  const double tabs = GLOR.TABS;
  for (std::int32_t i = 1; i <= w.nnode; ++i) p[ix(i)] = w.T[ix(i)] + tabs;
  if (w.started) return;
  const double h = GLOR.TIMEN - GLOR.TIMEO;
  for (std::int32_t i = 1; i <= w.nnode; ++i) p[ix(i)] += h * w.start_rate[ix(i)];
}

// dT/dt of diffusion node I from its net heat flow at the temperatures the
// network's powers were last taken at; 0 for a node without capacitance.
double node_rate(const GearWork& w, std::int32_t i) {
  const double c = gar_thermalnodecapacitances(i);
  if (!(std::abs(c) >= kTiny)) return 0.0;
  const double yi = w.T[ix(i)] + GLOR.TABS, yi4 = (yi * yi) * (yi * yi);
  double flow = node_heat_load(i);
  for_each_gear_conductor(
      w, i, [&](std::int32_t, double g, double yj) { flow += g * (yj - yi); },
      [&](std::int32_t, double sg, double, double yj4) { flow += sg * (yj4 - yi4); });
  return flow / c;
}

// dT/dt of every diffusion node with capacitance at the start of the run,
// from the net heat flow into it; 0 for every other node.
void take_start_rates(GearWork& w) {
  w.network.follow();
  gear_take_powers(w);
  w.find_diffusion_nodes();
  std::fill(w.start_rate.begin(), w.start_rate.end(), 0.0);
  for (std::int32_t i : w.diffusion) w.start_rate[ix(i)] = node_rate(w, i);
}

// What the corrector's last iteration left unsettled, for the message of a
// step that could not be solved (ending at the node with the largest change,
// which the caller names): the change, the step, and a network that a block
// changed at every iteration.
std::string unsettled_text(const GearWork& w) {
  std::string text = "The last iteration changed a temperature by RELXCC = " + number_text(GLOR.RELXCC) +
                     " K (RELXCA = " + number_text(GLOR.RELXCA) + ") in the step from TIMEO = " +
                     number_text(GLOR.TIMEO) + " to TIMEN = " + number_text(GLOR.TIMEN);
  if (w.switching > 1)
    text += "@The variables 1 block changed conductors in each of the last " + std::to_string(w.switching) +
            " iterations: a conductor switched on a temperature without hysteresis switches at every iteration "
            "where the node would hold at the set point (see Switches on temperature in docs/model_program.md)";
  return text + "@Largest change at";
}

// A block's write of a diffusion node is a jump that no history of
// differences extrapolates: the formula starts again from every node's
// temperature as it stands, taken as the state at slot r's time, as it
// starts the run: order 1, no differences, the first step predicted along
// the rates there. A node outside the diffusion nodes keeps its past values
// in the other slots (the outputs inside a step read them).
void restart_history(GearWork& w) {
  const double tabs = GLOR.TABS;
  const std::span<double> y = w.slot(w.r);
  for (std::int32_t i = 1; i <= w.nnode; ++i) y[ix(i)] = w.T[ix(i)] + tabs;
  w.x.fill(0.0);
  w.x[0] = 1.0;
  w.k = 1;
  w.d = 0;
  w.started = false;
  take_start_rates(w);
  for (int m = 1; m < kGearRing; ++m) {
    const std::span<double> phi = w.slot(w.r - m);
    for (std::int32_t i : w.diffusion) phi[ix(i)] = 0.0;
  }
}

// The nodes a block wrote (WRITTEN), held in slot r: each stands from the
// time the slot holds, the step's start after the variables 1 block (a
// refused step starts again with it), the step's end after the variables 2
// block, where slot r holds what the step solved. A node left out of the
// network (status X) is held only with HOLD_LEFT_OUT. True when a diffusion
// node is among them: no history of differences extrapolates its jump.
bool hold_written(GearWork& w, std::span<const std::int32_t> written, bool hold_left_out) {
  const double tabs = GLOR.TABS;
  const std::span<double> y = w.slot(w.r);
  bool diffusion = false;
  for (const std::int32_t i : written) {
    const char status = gar_thermalnodestatuses(i)[0];
    if (status != 'X' || hold_left_out) y[ix(i)] = w.T[ix(i)] + tabs;
    diffusion = diffusion || status == 'D';
  }
  return diffusion;
}

// What the variables 2 block wrote after the step was solved stands from the
// step's end on, and a written diffusion node starts the history again. True
// when it did.
bool follow_variables2_writes(GearWork& w) {
  if (!hold_written(w, w.variables2_written, true)) return false;
  restart_history(w);
  return true;
}

}  // namespace

void call_variables1_following_writes(GearWork& w) {
  const auto n = static_cast<std::size_t>(w.nnode);
  std::copy_n(w.T.begin(), n, w.left.begin());
  call_variables1_block();
  const bool changed = w.network.follow();
  w.switching = changed ? (GLOI.LOOPCT > 1 ? w.switching + 1 : 1) : 0;
  const std::span<const std::int32_t> written = w.writes.find(w.left, w.T, w.name, kVariables1Write);
  if (!hold_written(w, written, false)) return;
  // The step starts again from its start, with the written temperatures:
  // every other diffusion node goes back from its predicted or iterated
  // value to the accepted one.
  const double tabs = GLOR.TABS;
  const std::span<const double> y = w.slot(w.r);
  for_each_unwritten(w.nnode, written, [&](std::int32_t i) {
    if (gar_thermalnodestatuses(i)[0] == 'D') w.T[ix(i)] = y[ix(i)] - tabs;
  });
  restart_history(w);
  keep_prediction(w);
}

// A node made D during the run (from B or X) has no history as a diffusion
// node: its slots hold its past values, not differences, and would put the
// corrector's base and the prediction off by its whole temperature. It
// starts from the value it holds now (what the block that made it D left),
// with a history that stands still, and the step's error test predicts it
// along its rate, as the first step of the run predicts every node.
void adopt_joined_nodes(GearWork& w) {
  const double tabs = GLOR.TABS;
  gear_take_powers(w);
  const std::span<double> prediction = w.prediction();
  const double h = GLOR.TIMEN - GLOR.TIMEO;
  for (std::int32_t i : w.joined) {
    w.slot(w.r)[ix(i)] = w.T[ix(i)] + tabs;
    for (int m = 1; m < kGearRing; ++m) w.slot(w.r - m)[ix(i)] = 0.0;
    prediction[ix(i)] = w.T[ix(i)] + tabs + h * node_rate(w, i);
  }
}

double gear_error_estimate(const GearWork& w) {
  // The corrected value less the predicted one is the next difference of the
  // history; scaled as the order selection scales it, it is the order's
  // local truncation error, in kelvin.
  const std::span<const double> p = w.prediction();
  const double tabs = GLOR.TABS;
  double err = 0.0;
  for (std::int32_t i : w.diffusion) {
    if (!truncates(i)) continue;
    err = max_or_nan(err, std::abs(w.T[ix(i)] + tabs - p[ix(i)]));
  }
  // The first step is backward Euler against a linear prediction, whose
  // error constant is 1/2.
  if (!w.started) return 0.5 * err;
  return err / ((GLOR.TIMEN - w.time(w.r - w.k)) * w.beta);
}

void GearWork::find_diffusion_nodes() {
  previous_diffusion.swap(diffusion);
  diffusion.clear();
  joined.clear();
  std::size_t p = 0;  // the next node of the previous list, in index order
  for (std::int32_t i = 1; i <= nnode; ++i) {
    while (p < previous_diffusion.size() && previous_diffusion[p] < i) ++p;
    const bool was_diffusion = p < previous_diffusion.size() && previous_diffusion[p] == i;
    if (gar_thermalnodestatuses(i)[0] != 'D') {
      // A node that leaves holds its value: its slots take past values again
      // in place of differences (the outputs inside a step read them).
      if (was_diffusion && started)
        for (int m = 1; m < kGearRing; ++m) slot(r - m)[ix(i)] = slot(r)[ix(i)];
      continue;
    }
    diffusion.push_back(i);
    if (!was_diffusion) joined.push_back(i);
  }
  // The run's first list has no history to repair.
  if (started && !joined.empty()) adopt_joined_nodes(*this);
}

void run_gear(std::string_view name, void (*step_loop)(GearWork&)) {
  SolutionFrame frame(method_row(name));
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const std::int64_t dystor = FLAGS(flagw::DYSTOR);
  const std::int64_t start = FLAGS(flagw::NEXTREAL);
  frame.check_space(start + 13LL * nnode - dystor, 0);

  GearWork work;
  work.frame = &frame;
  work.name = frame.row().name;
  work.nnode = nnode;
  const std::span<double> carved = frame.take_real(12 * nnode + 1);
  if (frame.skipped()) return;
  // The Jacobian storage lies above the carved words, up to DYSTOR.
  work.available = std::min<std::int64_t>(dystor, gar_dynamiccorereal.size()) - start + 1;
  const std::size_t twelve = 12 * static_cast<std::size_t>(nnode);
  work.units = std::span<double>(carved.data(), static_cast<std::size_t>(work.available));
  work.above = work.units.subspan(twelve);
  work.units = work.units.first(twelve);
  work.T = gar_thermalnodetemps.span();
  allocate_or_stop([&] {
    work.diffusion.reserve(static_cast<std::size_t>(nnode));
    work.previous_diffusion.reserve(static_cast<std::size_t>(nnode));
    work.joined.reserve(static_cast<std::size_t>(nnode));
    work.start_rate.assign(static_cast<std::size_t>(nnode), 0.0);
    work.left.assign(static_cast<std::size_t>(nnode), 0.0);
  });

  GLOR.TIMEN = GLOR.TIMEM = GLOR.TIMEO;
  frame.start_callbacks();
  GLOR.DTIMEU = GLOR.CSGMIN;
  frame.output_at_start();
  frame.first_step();
  // The formula stands at the step's end: the model's time-dependent data
  // are taken there too.
  GLOR.TIMEM = GLOR.TIMEN;
  step_loop(work);
  frame.finish();
}

void gear_step_loop(GearWork& w, GearCorrector corrector, std::string_view routine) {
  // Start of the history: slot 1 holds y at TIMEO, the differences are 0.
  const double tabs = GLOR.TABS;
  std::fill(w.units.begin(), w.units.end(), 0.0);
  const std::span<double> y0 = w.slot(1);
  for (std::int32_t i = 1; i <= w.nnode; ++i) y0[ix(i)] = w.T[ix(i)] + tabs;
  w.t.fill(0.0);
  w.t[0] = GLOR.TIMEO;
  w.x.fill(0.0);
  w.k = 1;
  w.r = 1;
  w.d = 0;
  w.started = w.done = w.error = false;
  take_start_rates(w);

  for (std::int64_t step = 1;; ++step) {
    S5PRED(w);
    ++w.attempts;
    corrector(w);
    if (w.error) return;
    S5CHCK(w);
    if (step >= kMaxSteps) {
      std::string text(w.name);
      text += ": Maximum number of timesteps exceeded";
      SETERX(text, 4, 1, routine);
      return;
    }
    // The last step ends exactly at TIMEND: placement takes TIMEND itself.
    if (w.done || GLOR.TIMEO >= GLOR.TIMEND) return;
  }
}

void gear_corrector_formula(GearWork& w) {
  const double tn = GLOR.TIMEN;
  const int k = w.k, r = w.r;
  // beta_j = sum over m = j .. k of 1 / (TIMEN - t(r - m + 1)).
  std::array<double, kGearMaxOrder + 2> b{};
  for (int j = k; j >= 1; --j) b[static_cast<std::size_t>(j)] = b[static_cast<std::size_t>(j) + 1] + 1.0 / (tn - w.time(r - j + 1));
  w.beta = b[1];
  const std::span<double> y = w.base();
  std::fill(y.begin(), y.end(), 0.0);
  for (std::int32_t i : w.diffusion) {
    double s = 0.0;
    for (int j = 1; j <= k; ++j)
      s += w.x[static_cast<std::size_t>(j - 1)] * b[static_cast<std::size_t>(j)] * w.slot(r - j + 1)[ix(i)];
    y[ix(i)] = s / w.beta;
  }
}

void gear_take_powers(GearWork& w) {
  ConductorView& v = w.network.view();
  const double tabs = GLOR.TABS;
  for (std::int32_t i = 1; i <= v.nnode; ++i) v.set_powers(i, w.T[ix(i)], tabs);
}

double gear_nonvanishing_diagonal(const GearWork& work, std::int32_t I, double diagonal, double yi) {
  if (std::abs(diagonal) >= kTiny) return diagonal;
  double secant = 0.0;
  for_each_gear_conductor(
      work, I, [&](std::int32_t, double g, double) { secant += g; },
      [&](std::int32_t, double sg, double yj3, double) {
        const double yj = std::cbrt(yj3);
        secant += sg * (yi * yi + yj * yj) * (yi + yj);
      });
  return secant + diagonal;
}

void stop_at_non_finite_input(const GearWork& w, std::string_view routine) {
  constexpr std::string_view kOrigin = "set in the model, by a model block or by the data it reads";
  constexpr std::array<std::string_view, 4> kConductors{"", "GL", "GR", "GF"};
  const std::string name(w.name);
  const ConductorView& view = w.network.view();
  for (std::int32_t i : w.diffusion) {
    for (const HeatLoad& load : heat_loads())
      if (!std::isfinite(load.values(i)))
        stop_naming_origin(name + ": Heat load not a finite number@" + std::string(load.name) + " = " +
                               number_text(load.values(i)),
                           kOrigin, i, routine);
    if (const double c = gar_thermalnodecapacitances(i); !std::isfinite(c))
      stop_naming_origin(name + ": Capacitance not a finite number@C = " + number_text(c), kOrigin, i, routine);
    for_each_view_entry(view, i, [&](int kind, std::int32_t j, double value) {
      if (std::isfinite(value)) return;
      const std::string other = j <= w.nnode ? "node " + std::to_string(NODNUM(j)) : "fluid node";
      stop_naming_origin(name + ": Conductance not a finite number@" +
                             std::string(kConductors[static_cast<std::size_t>(kind)]) + " = " + number_text(value) +
                             " to " + other,
                         kOrigin, i, routine);
    });
  }
}

void require_pivot(const GearWork& w, double pivot, std::int32_t node, std::string_view routine) {
  if (std::abs(pivot) >= kTiny && std::isfinite(pivot)) return;
  if (!std::isfinite(pivot)) stop_at_non_finite_input(w, routine);
  std::string text(w.name);
  text += ": Zero or non-finite pivot in the Jacobian@";
  fatal_node_message(text, node, routine);
}

GearConvergence gear_convergence(GearWork& w, std::string_view routine) {
  double relxcc = 0.0;
  for (std::size_t p = 0; p < w.diffusion.size(); ++p) {
    const std::int32_t i = w.diffusion[p];
    const double d = w.correction_of(p, i);
    w.T[ix(i)] += d;
    // A correction that is not a number is never converged.
    if (std::isnan(d) ? !std::isnan(relxcc) : std::abs(d) > relxcc) {
      relxcc = std::isnan(d) ? d : std::abs(d);
      GLOI.NRLXCC = i;
    }
  }
  GLOR.RELXCC = relxcc;
  if (!std::isfinite(relxcc)) stop_at_non_finite_input(w, routine);
  if (relxcc <= GLOR.RELXCA) return GearConvergence::Converged;
  if (GLOI.LOOPCT >= GLOI.NLOOP) {
    std::string text(w.name);
    text += ": Failed to converge within NLOOP iterations@";
    fatal_node_message(text + unsettled_text(w), GLOI.NRLXCC, routine);
  }
  return GearConvergence::Iterate;
}

}  // namespace kalvir::thermal

void S5PRED(kalvir::thermal::GearWork& WORK) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  WORK.x.fill(0.0);
  WORK.x[0] = 1.0;
  // Until a step has been accepted there is no difference to extrapolate:
  // the first step (and any retry of it) starts from the start temperatures;
  // the error test predicts it along the start's rates.
  if (!WORK.started) {
    keep_prediction(WORK);
    return;
  }
  const double tn = GLOR.TIMEN, to = GLOR.TIMEO;
  const int k = WORK.k, r = WORK.r;
  for (int m = 1; m <= k; ++m)
    WORK.x[static_cast<std::size_t>(m)] =
        WORK.x[static_cast<std::size_t>(m - 1)] * (tn - WORK.time(r - m + 1)) / (to - WORK.time(r - m));
  if (WORK.d > k && k < kGearMaxOrder)
    WORK.x[static_cast<std::size_t>(k + 1)] =
        WORK.x[static_cast<std::size_t>(k)] * (tn - WORK.time(r - k)) / (to - WORK.time(r - k - 1));
  WORK.find_diffusion_nodes();
  for (int m = 1; m <= k; ++m) {
    const double xm = WORK.x[static_cast<std::size_t>(m)];
    const std::span<const double> phi = WORK.slot(r - m);
    for (std::int32_t i : WORK.diffusion) WORK.T[ix(i)] += xm * phi[ix(i)];
  }
  keep_prediction(WORK);
}

void S5CHCK(kalvir::thermal::GearWork& WORK) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  double h;
  if (WORK.converged) {
    const double err = gear_error_estimate(WORK);
    if (err <= 10.0 * GLOR.RELXCA) {
      require_solved_above_absolute_zero(WORK.frame->row().name, StartNodes::Thermal);
      std::copy_n(WORK.T.begin(), WORK.left.size(), WORK.left.begin());
      call_variables2_block();
      WORK.variables2_written = WORK.writes.find(WORK.left, WORK.T, WORK.name, kVariables2Write);
      // A change of the network made by the block is checked now, in the
      // step in which it came, and not in the outputs inside the step.
      WORK.network.follow();
      S5STUP(WORK);
      WORK.done = false;
      return;
    }
    // The step that brings this order's estimate down to RELXCA, as the
    // order selection would choose it.
    h = GLOR.DTIMEU * std::pow(GLOR.RELXCA / err, 1.0 / (WORK.k + 1));
    ++WORK.rejected;
  } else {
    h = 0.9 * GLOR.DTIMEU * GLOR.RELXCA / GLOR.RELXCC;
  }
  S5TSET(WORK, h);
}

void S5TSET(kalvir::thermal::GearWork& WORK, double H) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  if (!(GLOR.DTIMEU > 1.0001 * GLOR.DTMIN)) {
    std::string text(WORK.name);
    text += ": Required timestep is less than DTMIN@A step of DTMIN = " + number_text(GLOR.DTMIN) + " s ";
    // A converged step failed the error test; an unconverged one (the
    // diagonal corrector's growing corrections) names where it grew.
    if (!WORK.converged) fatal_node_message(text + "did not converge. " + unsettled_text(WORK), GLOI.NRLXCC, "S5TSET");
    text += "failed the error test (estimate above 10 x RELXCA = " + number_text(GLOR.RELXCA) +
            ") in the step from TIMEO = " + number_text(GLOR.TIMEO) + " to TIMEN = " + number_text(GLOR.TIMEN);
    SETERX(text, 4, 1, "S5TSET");
    WORK.done = true;
    return;
  }
  // A retry is always shorter than the rejected step, so it cannot repeat
  // for ever, even when the proposal is not a number.
  GLOR.TIMEN = std::min(GLOR.TIMEO + retry_step(H, GLOR.DTIMEU), GLOR.TIMEND);
  GLOR.DTIMEU = GLOR.TIMEN - GLOR.TIMEO;
  WORK.frame->require_positive_step(GLOR.DTIMEU);
  GLOR.TIMEM = GLOR.TIMEN;
  restore_accepted(WORK);
  WORK.done = false;
}

void S5STUP(kalvir::thermal::GearWork& WORK) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  SolutionFrame& frame = *WORK.frame;
  S5STAK(WORK);
  ++WORK.accepted;
  const double h = GLOR.DTIMEU;
  // Output times up to the end of the step (within a small part of it).
  while (frame.next_output_time() <= GLOR.TIMEN + kOutputReach * h) {
    const double tout = frame.next_output_time();
    S5OUTP(WORK, tout);
    // An output interval too small to move the time on would serve the same
    // output for ever.
    if (frame.next_output_time() <= tout) frame.require_positive_step(frame.next_output_time() - tout);
  }
  // A history started again has no differences to select an order from.
  if (!follow_variables2_writes(WORK)) {
    if (WORK.d > WORK.k) {
      S5ORDR(WORK);
      WORK.d = 0;
    } else {
      ++WORK.d;
    }
  }
  GLOR.TIMEO = GLOR.TIMEN;
  if (GLOR.TIMEO < GLOR.TIMEND) {
    frame.place_step_past_outputs(GLOR.DTIMEU);
    GLOR.TIMEM = GLOR.TIMEN;
  } else {
    GLOR.DTIMEU = h;  // the last step used
  }
}

void S5STAK(kalvir::thermal::GearWork& WORK) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  WORK.r = WORK.r % kGearRing + 1;
  const int r = WORK.r, k = WORK.k;
  WORK.t[static_cast<std::size_t>(r - 1)] = GLOR.TIMEN;
  const std::span<double> y = WORK.slot(r);
  const double tabs = GLOR.TABS;
  for (std::int32_t i = 1; i <= WORK.nnode; ++i) y[ix(i)] = WORK.left[ix(i)] + tabs;
  // Slot r - m still holds the old difference of order m - 1 (the old value
  // for m = 1) when it is replaced by the new difference of order m.
  const int j = WORK.d > k ? std::min(k + 2, kGearRing - 1) : k + 1;
  for (int m = 1; m <= j; ++m) {
    const double xm = WORK.x[static_cast<std::size_t>(m - 1)];
    const std::span<const double> next = WORK.slot(r - m + 1);
    const std::span<double> old = WORK.slot(r - m);
    for (std::int32_t i : WORK.diffusion) old[ix(i)] = next[ix(i)] - xm * old[ix(i)];
  }
  WORK.started = true;
}

void S5OUTP(kalvir::thermal::GearWork& WORK, double TOUT) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  const double tn = GLOR.TIMEN, tabs = GLOR.TABS;
  const int k = WORK.k, r = WORK.r;
  // The step's own temperatures come back bit for bit after the outputs, so
  // that a run steps alike with outputs inside its steps or without them.
  const std::span<double> accepted = WORK.accepted_temperatures();
  std::copy(WORK.T.begin(), WORK.T.end(), accepted.begin());
  // At the step's end every node shows what it holds, a write of the
  // variables 2 block included; inside the step what the step solved.
  if (TOUT < tn) {
    std::copy_n(WORK.left.begin(), WORK.left.size(), WORK.T.begin());
    double l = 1.0;
    for (int m = 1; m <= k; ++m) {
      l *= (TOUT - WORK.time(r - m + 1)) / (tn - WORK.time(r - m));
      const std::span<const double> phi = WORK.slot(r - m);
      for (std::int32_t i : WORK.diffusion) WORK.T[ix(i)] += l * phi[ix(i)];
    }
    // Every other node was solved with the value it held from the step's
    // start; one that a block moves at every step's end (a boundary
    // following a function of time) moves on the straight line between its
    // values at the step's start and end. Such a node's history holds its
    // past values: slot r - 1 its value at the step's start, slot r - 2 at
    // the start of the step before.
    const std::span<const double> start = WORK.slot(r - 1), before = WORK.slot(r - 2);
    const double back = (tn - TOUT) / (tn - WORK.time(r - 1));
    for_each_unwritten(WORK.nnode, WORK.diffusion, [&](std::int32_t i) {
      const double change = accepted[ix(i)] + tabs - start[ix(i)];
      if (change != 0.0 && WORK.accepted > 1 && before[ix(i)] != start[ix(i)])
        WORK.T[ix(i)] = accepted[ix(i)] - back * change;
    });
  }
  GLOR.TIMEN = GLOR.TIMEM = TOUT;
  call_variables1_block();
  WORK.network.follow();
  // A tied node shows its source's value at the output time, as it does at
  // the step's end.
  SSNCNT(FLAGS(24), FLAGS(flagw::NTIELEN), 0, gar_pcsthermalold.span(), WORK.T);
  view_s5csgm(WORK.network.view(), gar_thermalnodecapacitances.span(), GLOR.CSGMIN, GLOI.NCSGMN, GLOR.STEFAN,
              WORK.T, GLOR.TABS);
  call_outputs_block();
  if (TOUT < GLOR.TIMEND)
    WORK.frame->output_served(TOUT);
  else
    WORK.frame->park_output();
  GLOR.TIMEN = GLOR.TIMEM = tn;
  std::copy(accepted.begin(), accepted.end(), WORK.T.begin());
}

void S5ORDR(kalvir::thermal::GearWork& WORK) {
  using namespace kalvir;
  using namespace kalvir::thermal;
  const double tn = GLOR.TIMEN;
  const int r = WORK.r;
  const int qmax = std::min(WORK.k + 1, kGearMaxOrder);
  int order = 1;
  double g = 0.0;
  double s = 0.0;
  // Growth that takes the step to DTMAX: beyond it every order gives the
  // same step, and the higher order the smaller error.
  const double room = GLOR.DTMAX / GLOR.DTIMEU;
  for (int q = 1; q <= qmax; ++q) {
    s += 1.0 / (tn - WORK.time(r - q));
    const std::span<const double> phi = WORK.slot(r - q - 1);
    double e = 0.0;
    for (std::int32_t i : WORK.diffusion)
      if (truncates(i)) e = max_or_nan(e, std::abs(phi[ix(i)]));
    e /= (tn - WORK.time(r - q - 1)) * s;
    const double cap = kGearOrderCaps[static_cast<std::size_t>(q - 1)];
    double ratio = cap;
    if (std::abs(e) >= kTiny) {
      const double p = std::pow(GLOR.RELXCA / e, 1.0 / (q + 1));
      if (!std::isnan(p)) ratio = std::min(cap, p);
    }
    // A loose tolerance caps every candidate, and the largest cap is order
    // 1's: without the second rule such a run would stay at backward Euler
    // with steps of DTMAX for good.
    if (q == 1 || ratio > g || (ratio >= room && g >= room)) {
      g = ratio;
      order = q;
    }
  }
  WORK.k = order;
  const double cap = kGearOrderCaps[static_cast<std::size_t>(order - 1)];
  if (std::abs(g - 1.0) <= 0.1 && std::abs(g - cap) >= kTiny) return;
  GLOR.DTIMEU *= g;
  if (GLOR.DTIMEU > GLOR.DTMAX)
    GLOR.DTIMEU = GLOR.DTMAX;
  else if (GLOR.DTIMEU < GLOR.DTMIN)
    GLOR.DTIMEU = GLOR.DTMIN;
}
