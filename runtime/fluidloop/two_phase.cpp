#include "runtime/fluidloop/two_phase.h"

#include <algorithm>
#include <array>
#include <cmath>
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
#include "runtime/control/status.h"
#include "runtime/fluidloop/fluid_frame.h"
#include "runtime/fluidloop/fluid_state.h"
#include "runtime/fluidloop/geometry_check.h"
#include "runtime/fluidloop/state_check.h"
#include "runtime/fluidloop/step_kernels.h"
#include "runtime/fluidloop/phase_separation.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluidloop/two_phase_displacement.h"
#include "runtime/fluidloop/two_phase_energy.h"
#include "runtime/fluidloop/two_phase_newton.h"
#include "runtime/fluidloop/two_phase_pressure.h"
#include "runtime/fluidloop/twice_precision.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"
#include "runtime/platform/magnitudes.h"
#include "runtime/thermal/block_changes.h"
#include "runtime/thermal/network_sums.h"
#include "runtime/thermal/solution_frame.h"
#include "runtime/thermal/start_checks.h"

namespace kalvir::fluidloop {
namespace {

inline constexpr std::string_view kName = "FGENFI";
// A step that is not positive: a code FGENFI's other stops leave free.
inline constexpr std::int32_t kStepCode = 10;

// Consecutive slices of one work area.
class AreaCarver {
 public:
  explicit AreaCarver(std::span<double> area) : area_(area) {}
  std::span<double> take(std::int64_t words) {
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(words, 0));
    if (n > area_.size()) internal_stop("FGENFI: work area smaller than its parts");
    const std::span<double> s = area_.first(n);
    area_ = area_.subspan(n);
    return s;
  }

 private:
  std::span<double> area_;
};

// A required constant left undefined ends the run.
void check_required(bool undefined, std::string_view name, std::int32_t code) {
  if (!undefined) return;
  SETERX(required_constant_text(kName, name), 4, code, kName);
  internal_stop("FGENFI " + std::to_string(code));
}

void shortage(std::int64_t extra, std::int32_t code, std::string_view tail) {
  SETERX(thermal::shortage_text(kName, tail, extra), 4, code, kName);
  internal_stop("FGENFI " + std::to_string(code));
}

std::span<double> model_span(gar::R64& a, std::int32_t n) {
  return {a.data(), static_cast<std::size_t>(std::max(n, 0))};
}

// One model array and its start-of-step copy; RESTORED says whether a
// rejected step puts it back.
struct Saved {
  std::span<double> model, copy;
  bool restored;
};

// The start-of-step state. The geometry goes back with the volumes: the
// step's volume changes moved lengths and hydraulic diameters as well as
// flow areas. The flow areas follow from them, and the saved mass sources
// stay the start-of-step values that the equations read.
std::array<Saved, 15> saved_state(const TwoPhaseRun& r) {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM), nnode = FLAGS(flagw::NNODE);
  return {{{model_span(gar_fluidnodepressures, nf), r.start.pressure, true},
           {model_span(gar_fluidnodespecenthalpies, nf), r.start.enthalpy, true},
           {model_span(gar_fluidnodetemps, nf), r.start.temperature, true},
           {model_span(gar_fluidnodevapourqualities, nf), r.start.quality, true},
           {model_span(gar_fluidnodevolumes, nf), r.start.volume, true},
           {model_span(gar_fluidnodelengths, nf), r.start.length, true},
           {model_span(gar_fluidnodehydraulicdiameters, nf), r.start.diameter, true},
           {model_span(gar_fluidnodeflowareas, nf), r.start.area, false},
           {model_span(gar_fluidnodemassflowsources, nf), r.start.source, false},
           {model_span(gar_massflowlinkflowrates, nm), r.start.flow, true},
           {model_span(gar_massflowlinkenthalpies, nm), r.start.link_enthalpy, true},
           {model_span(gar_thermalnodetemps, nnode), r.start.thermal, true},
           {r.props.rho, r.start.properties.rho, true},
           {r.props.drho_dp, r.start.properties.drho_dp, true},
           {r.props.drho_dh, r.start.properties.drho_dh, true}}};
}

void save_state(const TwoPhaseRun& r) {
  for (const Saved& s : saved_state(r)) std::copy(s.model.begin(), s.model.end(), s.copy.begin());
}

void restore_state(const TwoPhaseRun& r) {
  const std::int32_t nf = FLAGS(flagw::NF);
  for (const Saved& s : saved_state(r))
    if (s.restored) std::copy(s.copy.begin(), s.copy.begin() + static_cast<std::ptrdiff_t>(s.model.size()), s.model.begin());
  for (std::int32_t n = 1; n <= nf; ++n) {
    const char flag = gar_fluidnodevolumecontrolflags(n)[0];
    const double v = gar_fluidnodevolumes(n);
    if (flag == 'A' && std::abs(gar_fluidnodelengths(n)) >= kTiny) gar_fluidnodeflowareas(n) = v / gar_fluidnodelengths(n);
    if (flag == 'L') gar_fluidnodelengths(n) = v / gar_fluidnodeflowareas(n);
  }
}

// What a block wrote into the fluid temperatures since they held BEFORE_T
// (the qualities BEFORE_X), taken up. FGENFI carries enthalpy and makes every
// temperature afresh from pressure and enthalpy (FGUPDT), so a written
// temperature is kept by the enthalpy that gives it at the node's pressure:
// with the quality written beside it where the block wrote one, else the
// one its pressure and temperature give, as the start-up makes a node given
// by P&T. The node's density and its derivatives follow. The written state
// stands from the step's start: the model, the iterates and the
// start-of-step state take it, so that the step's storage terms start from
// it, a held node (status R or K) holds it, and a step refused and tried
// again keeps it. True when there was a write.
bool take_fluid_state_writes(TwoPhaseRun& R, std::span<const double> before_t, std::span<const double> before_x) {
  const std::int32_t nf = FLAGS(flagw::NF);
  static thermal::WrittenNodes writes;
  bool any = false;
  for (const std::int32_t n : writes.changed(before_t, model_span(gar_fluidnodetemps, nf))) {
    const std::size_t k = ix(n);
    const std::int32_t slot = fluid_slot(n), node = internal_index(n);
    const double p = gar_fluidnodepressures(n), t = gar_fluidnodetemps(n);
    double x = gar_fluidnodevapourqualities(n);
    const bool quality_given = x != before_x[k] && !(std::isnan(x) && std::isnan(before_x[k]));
    if (!quality_given) x = XGXPT(p, t, slot, node);
    const double h = XENTH(p, t, x, slot, node);
    // A block that sets a held node at every call writes again the state
    // the node holds, whose temperature the last iteration made afresh from
    // its enthalpy (to the rounding of the tables' inverse): no write.
    if (h == gar_fluidnodespecenthalpies(n) && x == gar_fluidnodevapourqualities(n)) continue;
    any = true;
    gar_fluidnodevapourqualities(n) = x;
    gar_fluidnodespecenthalpies(n) = h;
    R.enthalpy[k] = h;
    XDRHO(h, slot, node, GLOR.PABS, p, x, GLOR.TABS, t, R.props.drho_dh[k], R.props.drho_dp[k], R.props.rho[k]);
    R.start.temperature[k] = t;
    R.start.quality[k] = x;
    R.start.enthalpy[k] = h;
    R.start.properties.rho[k] = R.props.rho[k];
    R.start.properties.drho_dp[k] = R.props.drho_dp[k];
    R.start.properties.drho_dh[k] = R.props.drho_dh[k];
  }
  return any;
}

// The fluid state before each block call inside a step, and the writes
// taken up after it.
class StepFluidWrites final : public FluidWrites {
 public:
  explicit StepFluidWrites(TwoPhaseRun& r)
      : r_(r), t_(static_cast<std::size_t>(std::max(FLAGS(flagw::NF), 0))), x_(t_.size()) {}
  void before_block() override {
    std::copy_n(gar_fluidnodetemps.data(), t_.size(), t_.begin());
    std::copy_n(gar_fluidnodevapourqualities.data(), x_.size(), x_.begin());
  }
  bool after_block() override { return take_fluid_state_writes(r_, t_, x_); }

 private:
  TwoPhaseRun& r_;
  std::vector<double> t_, x_;
};

void refresh_all_radiation_powers(const ThermalWork& w) {
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  for (std::int32_t i = 1; i <= nnode; ++i) {
    const double n = gar_thermalnodetemps(i) + GLOR.TABS;
    w.t3[ix(i)] = n * n * n;
    w.t4[ix(i)] = n * n * n * n;
  }
}

}  // namespace
}  // namespace kalvir::fluidloop

void FGFIIN(const kalvir::fluidloop::NodeProperties& PROPS) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nf = FLAGS(flagw::NF);
  for (std::int32_t n = 1; n <= nf; ++n)
    XDRHO(gar_fluidnodespecenthalpies(n), fluid_slot(n), internal_index(n), GLOR.PABS, gar_fluidnodepressures(n),
          gar_fluidnodevapourqualities(n), GLOR.TABS, gar_fluidnodetemps(n), PROPS.drho_dh[ix(n)],
          PROPS.drho_dp[ix(n)], PROPS.rho[ix(n)]);
}

void SCKCSG() {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  GLOR.CSGMIN = SRLMAX();
  const std::span<const double> t(gar_thermalnodetemps.data(), static_cast<std::size_t>(nnode));
  LoopGuard guard("SCKCSG");
  for (std::int32_t i = 1; i <= nnode; ++i) {
    guard.tick();
    const double c = gar_thermalnodecapacitances(i);
    if (gar_thermalnodestatuses(i)[0] != 'D' || std::abs(c) < kTiny) continue;
    double g = 0.0, gt = 0.0;
    SRGSUM(i, GLOR.STEFAN, t, GLOR.TABS, g, gt);
    if (std::abs(g) >= kTiny && c / g < GLOR.CSGMIN) {
      GLOR.CSGMIN = c / g;
      GLOI.NCSGMN = i;
    }
  }
}

void SFICOU() {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  GLOR.DTCOUR = 1.0e38;
  const std::int32_t nm = FLAGS(flagw::NM);
  const auto rho = [](std::int32_t n) {
    return XRHO(gar_fluidnodepressures(n), gar_fluidnodetemps(n), gar_fluidnodevapourqualities(n), fluid_slot(n),
                internal_index(n));
  };
  for (std::int32_t l = 1; l <= nm; ++l) {
    const double w = gar_massflowlinkflowrates(l);
    const std::int32_t i = link_first(l), j = link_second(l);
    const double ri = rho(i), rj = rho(j);
    if (std::abs(w) < kTiny) continue;
    const double c = 0.5 * (gar_fluidnodelengths(i) + gar_fluidnodelengths(j)) * 0.5 * (ri + rj) * 0.5 *
                     (gar_fluidnodeflowareas(i) + gar_fluidnodeflowareas(j)) / std::abs(w);
    if (!std::isnan(c)) GLOR.DTCOUR = std::min(GLOR.DTCOUR, c);
  }
}

namespace kalvir::fluidloop {
namespace {

// FGUPDT for fluid node N.
void update_node_state(TwoPhaseRun& R, std::int32_t n) {
  const std::size_t k = ix(n);
  const std::int32_t slot = fluid_slot(n), node = internal_index(n);
  const double h = R.enthalpy[k], p = R.pressure[k];
  const double x = XGXPH(p, h, slot, node);
  gar_fluidnodevapourqualities(n) = x;
  double t = 0.0;
  const char* regime = "HEM";
  if (std::abs(x) < kTiny || std::abs(1.0 - x) < kTiny) {
    t = XTEMP(p, h, x, slot, node);
    regime = std::abs(x) < kTiny ? "LIQ" : "VAP";
  } else {
    t = XTEMPS(p, slot, node);
  }
  gar_fluidnodetemps(n) = t;
  // A temperature that has run away (beyond 1.0E10 in magnitude or not a
  // number, as the enthalpy of a node without storage for its heat gives)
  // fails the iteration, before the property calls and the pressure and
  // thermal solves carry it into every other state.
  if (thermal::runaway(t)) {
    R.failed_node = n;
    R.failure = "temperature running away";
    R.failed_in = "FGUPDT";
    return;
  }
  gar_fluidnodeflowregimes.set(n, regime);
  XDRHO(h, slot, node, GLOR.PABS, p, x, GLOR.TABS, t, R.props.drho_dh[k], R.props.drho_dp[k], R.props.rho[k]);
  const double change = std::abs(h - gar_fluidnodespecenthalpies(n)) / (GLOR.DAMPM * XCP(p, t, x, slot, node));
  if (change > GLOR.FRLXCC) {
    GLOR.FRLXCC = change;
    GLOI.NFRLXC = n;
  }
}

}  // namespace
}  // namespace kalvir::fluidloop

void FGUPDT(kalvir::fluidloop::TwoPhaseRun& R) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nf = FLAGS(flagw::NF);
  // An iterate that has wandered where its fluid's equations give no state
  // (a vapour density the equation of state cannot find) fails the
  // iteration, as one outside the physical domain does: the step is done
  // again shorter, and at DTMIN the run ends naming the node.
  const fluids::FailureGuard failures;
  for (std::int32_t n = 1; n <= nf; ++n) {
    try {
      update_node_state(R, n);
    } catch (const fluids::PropertyFailure& f) {
      // The text outlives the iteration: the run's end may name it.
      static std::string what;
      what = "a state its fluid's properties do not give (" + f.routine + ": " + f.text.substr(0, f.text.find('@')) + ")";
      R.failed_node = n;
      R.failure = what;
      R.failed_in = "FGUPDT";
    }
    if (R.failed_node != 0) return;
  }
}

namespace kalvir::fluidloop {
namespace {

[[noreturn]] void stop_on_fgenfi_pivot(std::int32_t code, std::string_view what, std::int32_t node,
                                       const std::string& stage) {
  std::string text(what);
  text += stage;
  text += ". Check boundary node definitions: Model = ";
  text += padded(gar_submodelnames(SMODND(node)), 24);
  char number[16];
  std::snprintf(number, sizeof number, "%9d", gar_fluidnodenums(node));
  text += ", node =";
  text += number;
  fluids::write_held_warnings();
  SETERX(padded(text, 250), 4, code, "Fgfitr");
  internal_stop("Fgfitr " + std::to_string(code));
}

inline constexpr std::string_view kEnthalpyPivot =
    "FGENFI: Zero divide in matrix solution for enthalpy@Error ocurred in routine ";
inline constexpr std::string_view kPressurePivot =
    "FGENFI : Zero divide in matrix solution for pressure@Error ocurred in routine ";

// A zero pivot of a coupled solve: in an energy row the enthalpy's message
// (code 1), in a row of the second unknowns SECOND's (code CODE).
void coupled_pivot(const CoupledSolve& s, std::int32_t code, std::string_view second) {
  if (s.node != 0) stop_on_fgenfi_pivot(s.energy_row ? 1 : code, s.energy_row ? kEnthalpyPivot : second, s.node, s.stage);
}

// Solves SYSTEM into X (by node); the signed largest change is returned.
double solve(TwoPhaseRun& r, std::span<double> x, std::int32_t code, std::string_view what) {
  double dmax = 0.0;
  std::int32_t node = 0;
  std::string stage;
  const std::int32_t nf = FLAGS(flagw::NF);
  FHSKS1(r.matrix, r.layout.diag, r.layout.first, nf, r.layout.order, r.layout.first_narrow, r.nprof, r.rhs, x, dmax,
         node, stage);
  if (node != 0) stop_on_fgenfi_pivot(code, what, node, stage);
  return dmax;
}

// One relaxation factor after an iteration with change measure M, the
// previous one Q, growing toward CAP.
void adapt(double& f, double m, double q, double cap) {
  if (std::abs(m) < kTiny) return;
  const double r = m * q < 0.0 ? 0.8 * std::abs(q / m) : q / m;
  f += 0.5 * (std::min(r * f, cap) - f);
}

// The first node whose relaxed iterate lies outside the physical domain:
// an absolute pressure or an enthalpy that is not a positive or finite
// number, or a compliant node whose pressure moved out of its law's range.
// Such an iterate is a failed iteration, not a model fault: the step that
// gave it was too long for the loop's state.
std::int32_t outside_domain(TwoPhaseRun& r) {
  const std::int32_t nf = FLAGS(flagw::NF);
  for (std::int32_t n = 1; n <= nf; ++n) {
    const std::size_t k = ix(n);
    const double p = r.pressure[k], h = r.enthalpy[k];
    // The compliant volume follows the pressure exponentially (CVOLSP), so
    // it stays positive however far the pressure moves; but an iterate whose
    // pressure moved by more than 1 / compliance within the step, where the
    // compliance's linear law would leave no volume or double it, has left
    // the law's domain (the exponential would take the volume to zero or
    // past any bound a few such steps further).
    const double strain = gar_fluidnodecompliances(n) * (p - r.start.pressure[k]);
    std::string_view what;
    if (!(p + GLOR.PABS > 0.0) || !std::isfinite(p))
      what = "pressure not positive";
    else if (!std::isfinite(h))
      what = "enthalpy not finite";
    else if (!(std::abs(strain) < 1.0) || !(r.step_volume[k] > 0.0))
      what = "compliant volume out of range";
    else
      continue;
    r.failed_node = n;
    r.failure = what;
    r.failed_in = "FGFITR";
    return n;
  }
  return 0;
}

// FGENFI carries no humid-air transport: no vapour moves with its flows and
// none condenses. A humid node would keep its humidity ratio from the
// start, and the latent heat of vapour that never arrives would come out as
// sensible heat. Such a model is refused, naming its humid nodes and the
// routines that carry humid air.
void refuse_humid_air() {
  constexpr std::int32_t kHumidAirCode = 12, kNamed = 12;
  const std::int32_t nf = FLAGS(flagw::NF);
  std::string nodes;
  std::int32_t count = 0;
  for (std::int32_t n = 1; n <= nf; ++n) {
    if (fluid_slot(n) != fluids::kHumidAir) continue;
    if (count++ < kNamed) nodes += (nodes.empty() ? "" : ", ") + node_words(internal_index(n));
  }
  if (count == 0) return;
  if (count > kNamed) nodes += " and " + std::to_string(count - kNamed) + " more";
  SETERX("FGENFI: Humid air not carried@Fluid nodes of humid air (AIRW): " + nodes +
             ". FGENFI moves no vapour with its flows and condenses none: each node would keep its humidity ratio "
             "from the start, and the latent heat of vapour that never arrives would come out as sensible heat"
             "@FLTNTS, FLTMTS and FLTNTF carry humid air: see Humid air in docs/fluid_loops.md",
         4, kHumidAirCode, kName);
  internal_stop("FGENFI " + std::to_string(kHumidAirCode));
}

// The end of a run whose step failed at DTMIN.
[[noreturn]] void coupled_failure(const TwoPhaseRun& r) {
  char head[96];
  std::snprintf(head, sizeof head, "FGENFI: Coupled iteration failed to converge at TIMEN = %.6G@", GLOR.TIMEN);
  std::string text(head);
  text += "DTMIN reached; iterate with ";
  text += r.failure;
  text += " at";
  thermal::fatal_node_message(text, internal_index(r.failed_node), r.failed_in, 11);
}

// A coupled step that fails to converge at DTMIN takes NLOOP iterations of
// the whole network: a run that would need more than this many of them to
// reach TIMEND (at a millisecond each, some three hours) has no step to
// take.
constexpr double kMostFailingSteps = 1.0e7;

// Of the last StepPace::kSteps steps taken, as many as this taken
// unconverged at DTMIN: each leaves the state where its last iteration
// stood, and a run whose steps fail so often makes no progress it can stand
// by. The boiling rings of the tests, which surge, take at most 6 of any
// 100 steps so, the guide's ring table 83 of 15,373 in all.
constexpr std::size_t kMostUnconverged = StepPace::kSteps / 4;

// What keeps the iteration of a step that failed from converging: the
// fluid node whose enthalpy moved most in its last iteration, the link
// whose flow did, or the thermal nodes; with why, and what to check.
FailingIteration failing_iteration() {
  using platform::number_text;
  const std::int32_t n = GLOI.NFRLXC, l = GLOI.NRLXMC;
  FailingIteration f;
  f.advice =
      "A step that does not converge is halved, down to DTMIN, where it is taken as its last iteration left it: a "
      "smaller DTMIN only crawls. Look at that state and what drives it, and at NLOOP and the tolerances the "
      "iteration is held to";
  if (n >= 1 && n <= FLAGS(flagw::NF) && !(GLOR.FRLXCC < GLOR.FRLXCA)) {
    const double t = gar_fluidnodetemps(n);
    f.where = kalvir::node_words(internal_index(n)) + ": ";
    std::string past;
    {
      // A failed attempt may leave the node where its fluid's equations
      // give no state: no sign of its tables' end, and the step is halved
      // all the same.
      const fluids::FailureGuard failures;
      try {
        past = past_tables_words(n, t);
      } catch (const fluids::PropertyFailure&) {
      }
    }
    if (!past.empty()) {
      f.where += past;
      f.advice = still_fluid_advice();
      return f;
    }
    f.where += "its enthalpy still moves by " + number_text(GLOR.FRLXCC) + " K of its specific heat an iteration (FRLXCA " +
               number_text(GLOR.FRLXCA) + ") at T = " + number_text(t) + " (TABS " + number_text(GLOR.TABS) +
               "), P = " + number_text(gar_fluidnodepressures(n)) + " (PABS " + number_text(GLOR.PABS) +
               "), vapour quality " + number_text(gar_fluidnodevapourqualities(n));
    return f;
  }
  if (l >= 1 && l <= FLAGS(flagw::NM) && !(GLOR.RELXMC < GLOR.RELXMA)) {
    f.where = "mass-flow link " + std::to_string(l) + " (fluid nodes " + std::to_string(gar_fluidnodenums(link_first(l))) +
              " to " + std::to_string(gar_fluidnodenums(link_second(l))) + "): its flow, " +
              number_text(gar_massflowlinkflowrates(l)) + " kg/s, still changes by " + number_text(GLOR.RELXMC) +
              " of itself an iteration (RELXMA " + number_text(GLOR.RELXMA) + ")";
    return f;
  }
  f.where = "the thermal nodes: their iteration does not settle within NLOOPT (RELXCA " + number_text(GLOR.RELXCA) + ")";
  return f;
}

// The end of a run that can no longer advance (severity 4, code 13):
// TITLE, then WHY, then where the last failed attempt's iteration fails and
// what to check.
[[noreturn]] void stop_advancing(const TwoPhaseRun& r, std::string_view title, const std::string& why) {
  std::string text = "FGENFI: " + std::string(title) + "@" + why + "; its iteration fails at " + r.failing.where + "@";
  text += r.failing.advice;
  fluids::write_held_warnings();
  SETERX(padded(text, 1500), 4, 13, kName);
  internal_stop("FGENFI 13");
}

// The step's first iterate, extrapolated from the last two steps' ends:
// a loop whose branches boil steadily on moves its enthalpies, pressures and
// flows by much the same in each step, and the iteration then starts from
// the step's change less the change of that change. Held enthalpies and
// pressures stay as they are, and so does the iterate where the
// extrapolation would leave the physical domain.
void extrapolate_iterate(TwoPhaseRun& R) {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  const double r = std::min(GLOR.DTIMEU / R.before_dt, 1.5);
  for (std::int32_t n = 1; n <= nf; ++n) {
    const std::size_t k = ix(n);
    const char status = gar_fluidnodestatuses(n)[0];
    const double h = gar_fluidnodespecenthalpies(n), p = gar_fluidnodepressures(n);
    R.enthalpy[k] = status == 'K' || status == 'R' ? h : h + r * (h - R.before_enthalpy[k]);
    R.pressure[k] = fixed_pressure(n) ? p : p + r * (p - R.before_pressure[k]);
  }
  for (std::int32_t n = 1; n <= nf; ++n) {
    const std::size_t k = ix(n);
    if (!(R.pressure[k] + GLOR.PABS > 0.0) ||
        !(std::abs(gar_fluidnodecompliances(n) * (R.pressure[k] - R.start.pressure[k])) < 1.0)) {
      std::copy_n(gar_fluidnodespecenthalpies.data(), nf, R.enthalpy.begin());
      std::copy_n(gar_fluidnodepressures.data(), nf, R.pressure.begin());
      return;
    }
  }
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (!link_active(l)) continue;
    double& w = gar_massflowlinkflowrates(l);
    w += r * (w - R.before_flow[ix(l)]);
  }
  CVOLSP(nf, R.pressure, R.start.pressure, R.step_volume, model_span(gar_fluidnodevolumechangerates, nf), false,
         GLOR.DTIMEU);
  FGUPDT(R);
  if (R.failed_node != 0) {
    // A state the fluid does not give: the step starts where it stands.
    R.failed_node = 0;
    std::copy_n(gar_fluidnodespecenthalpies.data(), nf, R.enthalpy.begin());
    std::copy_n(gar_fluidnodepressures.data(), nf, R.pressure.begin());
    std::copy(R.start.flow.begin(), R.start.flow.end(), gar_massflowlinkflowrates.data());
    CVOLSP(nf, R.pressure, R.start.pressure, R.step_volume, model_span(gar_fluidnodevolumechangerates, nf), false,
           GLOR.DTIMEU);
    FGUPDT(R);
    return;
  }
  std::copy_n(R.enthalpy.begin(), nf, gar_fluidnodespecenthalpies.data());
  std::copy_n(R.pressure.begin(), nf, gar_fluidnodepressures.data());
}

// Whether an iteration's largest enthalpy change and largest flow change
// (FRLXCC, RELXMC) have both stopped halving over two iterations. Either
// alone can stay put while the iteration settles: a flow that falls by the
// same factor at every iteration (a dead end's flow settling to none)
// keeps its relative change.
class Settling {
 public:
  bool stopped(std::int32_t it, double enthalpy, double flow) {
    const std::size_t before = static_cast<std::size_t>((it - 2) % 3), now = static_cast<std::size_t>(it % 3);
    const bool stalled = it >= 3 && !(enthalpy < 0.5 * enthalpy_[before]) && !(flow < 0.5 * flow_[before]);
    enthalpy_[now] = enthalpy;
    flow_[now] = flow;
    return stalled;
  }

 private:
  std::array<double, 3> enthalpy_{}, flow_{};
};

// A network whose flows divide: a fluid node joined to three links or more.
bool branching_network() {
  const std::int32_t nf = FLAGS(flagw::NF);
  for (std::int32_t n = 1; n <= nf; ++n) {
    int links = 0;
    walk_fluid_list(n, [&](std::int32_t kind, std::int32_t, std::int32_t) {
      if (kind != 1) return false;
      ++links;
      return true;
    });
    if (links >= 3) return true;
  }
  return false;
}

// After a step taken that its iteration cut short (an attempt at it failed,
// or it was taken unconverged at DTMIN), the steps of the run so far
// (StepPace): when at their pace the run would need more than
// kMostFailingSteps to reach TIMEND, or when kMostUnconverged of them were
// taken unconverged at DTMIN, it ends, naming the pace or the count, what
// is left and the node whose iteration fails.
void require_progress(const TwoPhaseRun& r) {
  const double pace = r.pace.step(GLOR.TIMEN);
  const bool too_slow = pace != 0.0 && !steps_reach_end(GLOR.TIMEN, pace, kMostFailingSteps);
  if (!too_slow && r.pace.failing < kMostUnconverged) return;
  using platform::number_text;
  const double left = GLOR.TIMEND - GLOR.TIMEN;
  const std::string nloop = "NLOOP = " + std::to_string(GLOI.NLOOP) + " iterations";
  const std::string last = r.converged ? "Longer steps from TIMEO = " + number_text(GLOR.TIMEO) + " did not converge within " + nloop
                                       : "The step to TIMEN = " + number_text(GLOR.TIMEN) + " did not converge within " +
                                             nloop + " even at DTMIN";
  if (too_slow)
    stop_advancing(r, "Steps too short to reach TIMEND",
                   "The last " + std::to_string(StepPace::kSteps) + " steps took " + number_text(pace) +
                       " s each on average (DTMIN " + number_text(GLOR.DTMIN) + "), against " + number_text(left) +
                       " s left to TIMEND = " + number_text(GLOR.TIMEND) + ": at that pace some " +
                       number_text(left / pace, 2) + " steps more. " + last);
  stop_advancing(r, "Steps unconverged at DTMIN one after another",
                 std::to_string(r.pace.failing) + " of the " + std::to_string(std::min(r.pace.taken, StepPace::kSteps)) +
                     " steps taken from TIMEO = " + number_text(r.pace.window_start()) + " to TIMEN = " +
                     number_text(GLOR.TIMEN) + " ended unconverged at DTMIN = " + number_text(GLOR.DTMIN) +
                     ": each leaves the state where its last iteration stood, and a run whose steps fail so often "
                     "makes no progress it can stand by, with " + number_text(left) + " s left to TIMEND = " +
                     number_text(GLOR.TIMEND) + ". " + last);
}

// A step to be tried that no longer moves the clock: halved without
// converging (DTMIN below the clock's resolution), it would be taken with
// no length, and the next one tried at full length again, without end.
void require_step_to_try(const TwoPhaseRun& r, double tried) {
  if (GLOR.TIMEO >= GLOR.TIMEND || steps_reach_end(GLOR.TIMEO, GLOR.DTIMEU, std::numeric_limits<double>::infinity()))
    return;
  using platform::number_text;
  stop_advancing(r, "Steps too short to reach TIMEND",
                 "The step from TIMEO = " + number_text(GLOR.TIMEO) + " did not converge within NLOOP = " +
                     std::to_string(GLOI.NLOOP) + " iterations at any length down to " +
                     number_text(tried) + " s (DTMIN " + number_text(GLOR.DTMIN) +
                     "), and a shorter step no longer moves the clock, with " +
                     number_text(GLOR.TIMEND - GLOR.TIMEO) + " s left to TIMEND = " + number_text(GLOR.TIMEND));
}

void guard_factor(double& f, bool at_minimum) {
  // A factor that is not a number would spread through every state.
  if (std::isnan(f) || (!at_minimum && f < 0.1)) f = 0.1;
}

}  // namespace
}  // namespace kalvir::fluidloop

void FGFITR(kalvir::fluidloop::TwoPhaseRun& R) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  R.converged = false;
  R.failed_node = 0;
  GLOR.FRLXCC = 0.0;
  GLOI.NFRLXC = 0;
  GLOI.NRLXMC = 0;
  GLOR.RELXMC = 0.0;
  GLOI.SUMFLL = 0;
  GLOI.SUMTHL = 0;
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM), nnode = FLAGS(flagw::NNODE);
  const double dt = GLOR.DTIMEU;
  std::copy_n(gar_fluidnodevolumes.data(), nf, R.step_volume.begin());
  // The loops' mass rows, unless the step is tried again with the nodal
  // balances.
  const bool quasi_steady = R.balances.quasi_steady();
  if (quasi_steady) {
    for (std::int32_t c = 1; c <= R.ncomp; ++c) {
      const LoopRange range = loop_range(R.layout, c);
      TwiceSum mass;
      for (std::int32_t p = range.first; p <= range.last; ++p) {
        const std::int32_t n = ProfileIndex::at(R.layout.order, p);
        mass.add(R.start.properties.rho[ix(n)] * gar_fluidnodevolumes(n));
      }
      R.loop_mass[ix(c)] = mass.value();
    }
  }
  const ProfileSystem system{&R.layout, R.matrix, R.rhs};
  // The loops' mass rows hold no pressure storage: the enthalpies are
  // solved with the mass each node sheds or gains (two_phase_displacement).
  const bool displace = nm > 0 && quasi_steady;
  // The step is a trial: where its balances have no solution (or not at
  // its length) the iterates wander, and the states they reach outside the
  // fluid's tables (or below absolute zero) are no state of the run. The
  // property warnings of the last iteration are written when FFITST
  // accepts the step.
  R.trial.emplace(true);
  double prev_h = 0.0, prev_p = 0.0;
  Settling settling;
  if (R.newton) {
    // The Newton rows are linearised about the iterate, which starts from
    // the step's start: after a step done again it would hold the last
    // iterate of the try before.
    std::copy_n(gar_fluidnodespecenthalpies.data(), nf, R.enthalpy.begin());
    std::copy_n(gar_fluidnodepressures.data(), nf, R.pressure.begin());
    // Newton's steps are taken whole unless the iteration swings (adapt),
    // from the extrapolation of the steps before.
    R.relax_h = R.relax_p = 1.0;
    if (R.extrapolate && nf > 0) extrapolate_iterate(R);
  }
  for (std::int32_t it = 1;; ++it) {
    GLOI.LOOPCT = it;
    R.trial->restart();
    STSOLT("");
    // An iteration in which a block's write started the thermal nodes
    // again from the predictor is no sign that the step has converged.
    bool restarted = variables1_in_step(dt, R.thermal);
    GLOR.FRLXCC = 0.0;
    GLOI.NFRLXC = 0;
    GLOR.RELXMC = 0.0;
    GLOI.NRLXMC = 0;
    bool fluid_converged = true;
    double dh = 0.0, dp = 0.0;
    if (nf > 0) {
      ++GLOI.SUMFLL;
      ++GLOI.SUMTHL;
      STSOLT("THERMAL");
      restarted |= variables1_in_step(dt, R.thermal);
      FCNGTK(dt, R.props, R.start, system, R.displaced);
      // The flows and densities the iteration starts from set its flow
      // floor and its drive.
      const NetworkScales scales = two_phase_scales(R.props.rho);
      // In a branching network the nodal balances are solved with the
      // enthalpies in one Newton system (two_phase_newton).
      const bool joint = R.newton && nm > 0 && !quasi_steady;
      const PressureStep step{dt,          R.props, R.start,       R.enthalpy, R.pressure,   R.links,
                              R.loop_mass, R.ncomp, R.step_volume, R.rates,    quasi_steady, scales.floor,
                              joint};
      if (joint) {
        // Solved below, with the pressures.
      } else if (displace) {
        displacement_rows(step, system, R.coupled);
        const CoupledSolve solved = solve_displacement(R.coupled, R.enthalpy, R.potential);
        coupled_pivot(solved, 3, "FGENFI: Zero divide in matrix solution for displacement flows@Error ocurred in routine ");
        dh = solved.change;
      } else {
        dh = solve(R, R.enthalpy, 1, kEnthalpyPivot);
      }
      STSOLT("FLUID");
      restarted |= variables1_in_step(dt, R.thermal);
      const MomentumState momentum{R.props.rho, R.start.properties.rho, R.start.flow, quasi_steady, scales.drive};
      if (nm > 0) {
        FCMOMK(dt, momentum, R.links);
        if (R.newton) newton_links(R.links, scales.drive);
      }
      if (joint) {
        nodal_newton_rows(step, system, R.coupled);
        const CoupledSolve solved = solve_displacement(R.coupled, R.enthalpy, R.pressure);
        coupled_pivot(solved, 2, kPressurePivot);
        dh = solved.change;
        dp = solved.second_change;
      } else {
        FGFIPS(step, system);
        dp = solve(R, R.pressure, 2, kPressurePivot);
      }
      if (it > 1) {
        // Newton's steps need no relaxation once the iteration settles;
        // the lagged iteration keeps a tenth of every change back.
        const double cap = R.newton ? 1.0 : 0.9;
        adapt(R.relax_p, dp, prev_p, cap);
        adapt(R.relax_h, dh, prev_h, cap);
      }
      guard_factor(R.relax_p, R.at_minimum);
      guard_factor(R.relax_h, R.at_minimum);
      GLOR.DAMPM = std::min(R.relax_h, R.relax_p);
      if (nm > 0) FMCALC(step);
      for (std::int32_t n = 1; n <= nf; ++n) {
        const std::size_t k = ix(n);
        R.enthalpy[k] = gar_fluidnodespecenthalpies(n) + (R.enthalpy[k] - gar_fluidnodespecenthalpies(n)) * GLOR.DAMPM;
        R.pressure[k] = gar_fluidnodepressures(n) + (R.pressure[k] - gar_fluidnodepressures(n)) * GLOR.DAMPM;
      }
      if (outside_domain(R) != 0) break;
      CVOLSP(nf, R.pressure, R.start.pressure, R.step_volume, model_span(gar_fluidnodevolumechangerates, nf), false,
             dt);
      FGUPDT(R);
      if (R.failed_node != 0) break;
      std::copy_n(R.enthalpy.begin(), nf, gar_fluidnodespecenthalpies.data());
      std::copy_n(R.pressure.begin(), nf, gar_fluidnodepressures.data());
      fluid_converged = GLOR.FRLXCC < GLOR.FRLXCA && GLOR.RELXMA > GLOR.RELXMC;
    }
    bool thermal_converged = true;
    std::int32_t inner = 0;
    if (nnode > 0) {
      FWBKT3(dt, R.thermal, it >= 2 && fluid_converged ? 1 : 0, thermal_converged, inner);
      GLOI.SUMTHL += inner;
    }
    if (fluid_converged && inner <= 1 && thermal_converged && !restarted) R.converged = true;
    if (it >= GLOI.NLOOP || R.converged) break;
    // Under Newton's steps a try of the loops' mass rows that has stopped
    // settling (its change measures not halved over two iterations) has
    // no solution near: a barely boiling branch fed with subcooled liquid,
    // a surge. It goes to the nodal balances at once (BalanceChoice) rather
    // than after NLOOP iterations.
    if (R.newton && quasi_steady && settling.stopped(it, GLOR.FRLXCC, GLOR.RELXMC))
      break;
    prev_h = dh;
    prev_p = dp;
  }
  STSOLT("");
}

void FFITST(kalvir::fluidloop::TwoPhaseRun& R) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const double dt = GLOR.DTIMEU;
  const std::int32_t nm = FLAGS(flagw::NM);
  R.at_minimum = dt <= 1.000001 * GLOR.DTMIN;
  // A step the loops' mass rows did not converge is tried again at its
  // length with the nodal balances (BalanceChoice), at DTMIN too.
  const bool nodal_retry = !R.converged && dt > 0.0 && FLAGS(flagw::NF) > 0 && R.balances.retry_nodal();
  const bool taken = (R.converged || R.at_minimum) && !nodal_retry;
  // The property warnings of a step are written when it is taken (or ends
  // the run); a step done again drops them.
  if (taken && R.trial) R.trial->keep();
  R.trial.reset();
  if (R.failed_node != 0 && R.at_minimum && !nodal_retry) coupled_failure(R);
  // What keeps a failed attempt's iteration from converging, should the
  // run end for it. Its state is no state of the run unless the step is
  // taken: what the property routines say of it is dropped.
  if (!R.converged && dt > 0.0 && FLAGS(flagw::NF) > 0) {
    const fluids::PropertyTrial unheard(true);
    R.failing = failing_iteration();
  }
  double s = 0.0;
  if (taken) {
    // Once DTMIN is reached it can come at every step: written once,
    // counted after.
    if (!R.converged)
      warn_counted("FFITST", 1, 0, 2, [] {
        return "Non-convergence in FGENFI@Timestep at minimum, solution cannot converge within NLOOP iterations";
      });
    if (dt > 0.0) {
      require_fluid_within_tables(kName, R.start.temperature, false);
      R.pace.add(GLOR.TIMEO, !R.converged);
      if (!R.converged || R.cut) require_progress(R);
    }
    R.cut = false;
    R.balances.taken(dt > 0.0);
    R.extrapolate = R.converged && dt > 0.0;
    if (R.extrapolate) {
      std::copy(R.start.enthalpy.begin(), R.start.enthalpy.end(), R.before_enthalpy.begin());
      std::copy(R.start.pressure.begin(), R.start.pressure.end(), R.before_pressure.begin());
      std::copy(R.start.flow.begin(), R.start.flow.end(), R.before_flow.begin());
      R.before_dt = dt;
    }
    save_state(R);
    if (nm > 0) {
      SFICOU();
    } else {
      GLOR.DTCOUR = 0.0;
    }
    thermal::require_solved_above_absolute_zero(kName, thermal::StartNodes::ThermalAndFluid);
    if (dt > 0.0) {
      call_variables2_block();
      // What the block wrote into a thermal temperature stands from the
      // step's end, which is the next step's start.
      const std::span<const double> t = gar_thermalnodetemps.span().first(R.start.thermal.size());
      thermal::require_finite_block_temperatures(kName, t, thermal::kVariables2Write);
      std::copy(t.begin(), t.end(), R.start.thermal.begin());
    } else
      GLOR.DTIMEU = 1.0e38;
    if (SDUNDF(GLOR.DTIMEI))
      s = nm > 0 ? std::min(GLOR.DTMAX, GLOR.RLCOUR * GLOR.DTCOUR) : GLOR.DTMAX;
    else
      s = std::min(GLOR.DTIMEI, GLOR.DTMAX);
    s = std::max(s, GLOR.DTMIN);
    if (R.growth_limit) {
      if (s > 1.5 * GLOR.DTIMEU)
        s = 1.5 * GLOR.DTIMEU;
      else
        R.growth_limit = false;
    }
    if (GLOR.TIMEN >= R.next_output) {
      call_outputs_block();
      if (GLOR.TIMEN >= R.output_grid) R.output_grid += GLOR.OUTINT;
      R.next_output = std::min(R.output_grid, GLOR.TIMEND);
      LEVTIM(R.events, "OUTPUT", static_cast<std::int32_t>(R.events.size()), GLOR.TIMEN, R.next_output);
    }
    GLOR.TIMEO = GLOR.TIMEN;
  } else {
    if (nodal_retry) {
      s = dt;
    } else {
      s = std::max(dt / 2.0, GLOR.DTMIN);
      R.growth_limit = true;
      R.cut = true;
    }
    restore_state(R);
  }
  double tn = std::min(R.next_output, GLOR.TIMEO + 2.0 * s);
  LEVTIM(R.events, "TIMESTEP", static_cast<std::int32_t>(R.events.size()), GLOR.TIMEO, tn);
  if (tn > GLOR.TIMEO + s) tn = (GLOR.TIMEO + tn) / 2.0;
  GLOR.TIMEN = tn;
  GLOR.TIMEM = (GLOR.TIMEO + tn) / 2.0;
  GLOR.DTIMEU = tn - GLOR.TIMEO;
  if (!taken) {
    require_step_to_try(R, dt);
  } else if (GLOR.TIMEO < GLOR.TIMEND) {
    // A step of no length (DTIMEI or the Courant limit 0 with DTMIN 0, or
    // one too short to move the clock) would be taken again and again,
    // without end: the run ends on it as under the single-phase routines
    // (FluidFrame::place_step).
    thermal::require_positive_step_of(kName, GLOR.DTIMEU, kStepCode);
  }
}

void FGFIIT(kalvir::fluidloop::TwoPhaseRun& R) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nf = FLAGS(flagw::NF), nnode = FLAGS(flagw::NNODE);
  const auto count = [](int f) { return static_cast<std::size_t>(std::max(FLAGS(f), 0)); };
  // Per-solution temporaries: the flags of the thermal step and the powers
  // of the thermal temperatures.
  std::vector<std::int32_t> gf(count(flagw::NGF)), gl(count(flagw::NGL)), gr(count(flagw::NGR)),
      net(count(flagw::NNODE));
  std::vector<double> t3(count(flagw::NNODE)), t4(count(flagw::NNODE)), before(count(flagw::NNODE));
  R.thermal.gf_active = gf;
  R.thermal.gl_active = gl;
  R.thermal.gr_active = gr;
  R.thermal.in_network = net;
  R.thermal.t3 = t3;
  R.thermal.t4 = t4;
  R.thermal.before = before;
  R.thermal.fluid_start = R.start.temperature.first(static_cast<std::size_t>(std::max(nf, 0)));
  StepFluidWrites fluid_writes(R);
  R.thermal.fluid_writes = &fluid_writes;
  R.converged = true;
  R.growth_limit = false;
  GLOI.LOOPCT = 0;
  R.relax_h = R.relax_p = 0.5;
  std::copy_n(gar_fluidnodespecenthalpies.data(), nf, R.enthalpy.begin());
  std::copy_n(gar_fluidnodepressures.data(), nf, R.pressure.begin());
  std::fill(R.matrix.begin(), R.matrix.end(), 0.0);
  if (!((nf <= 0 && nnode <= 0) || R.nprof <= 0)) {
    LoopGuard guard("FGFIIT");
    for (;;) {
      guard.tick();
      FFITST(R);
      if (GLOR.DTIMEU > 0.0) {
        if (nnode > 0) {
          STSOLT("THERMAL");
          call_variables1_block();
          // The thermal temperatures hold the step's start here: what the
          // block wrote stands from it, a diffusion node's predictor starts
          // from the written value.
          take_thermal_writes(R.start.thermal);
        }
        // So do the fluid temperatures, also those the variables 2 and
        // outputs blocks wrote once the last step was taken.
        take_fluid_state_writes(R, R.start.temperature, R.start.quality);
        if (nnode > 0) {
          SLOGST(R.thermal);
          refresh_all_radiation_powers(R.thermal);
          TSTAB2(GLOR.DTIMEU, R.thermal, R.thermal.fluid_start);
        }
        // Volumes follow their rates only in a network with links: without
        // links nothing carries the mass a volume change asks for.
        if (FLAGS(flagw::NM) > 0) CVOLST(nf, GLOR.DTIMEU, R.rates);
        FGFITR(R);
      }
      if (GLOR.TIMEO + 0.1 * GLOR.DTIMEU >= GLOR.TIMEND) break;
    }
    if (R.trial) R.trial->keep();
    R.trial.reset();
    const MomentumState state{R.props.rho, R.start.properties.rho, R.start.flow, true,
                              two_phase_scales(R.props.rho).drive};
    const HeldLinks held = two_phase_held_links(state, R.links.mode);
    R.balances.report(held.count > 0);
    warn_links_held_by_mindp(kName, held, "FCMOMK");
  }
  R.thermal.t3 = R.thermal.t4 = R.thermal.before = {};
  R.thermal.fluid_writes = nullptr;
  STSOLT("");
}

void FGENFI() { kalvir::fluidloop::fgenfi_numbered(kalvir::fluidloop::Numbering::SmallestProfile); }

void kalvir::fluidloop::fgenfi_numbered(Numbering how) {
  assign_padded(GLOC.MODULE.span(), kName);
  if (!solver_is_cyclic()) assign_padded(GLOC.SOLVER.span(), "TRFL2P");
  struct SolverBlank {
    ~SolverBlank() {
      if (!solver_is_cyclic()) assign_padded(GLOC.SOLVER.span(), "");
    }
  } blank_on_exit;
  DynamicCoreMark mark;
  GLOR.DTIMEU = 0.0;
  GLOI.LOOPCT = 0;
  GLOI.SUMTHL = 0;
  GLOI.SUMFLL = 0;
  settle_optional_constants();
  const std::int32_t nnode = FLAGS(flagw::NNODE), nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  check_required(SUNDCK(GLOI.NLOOP), "NLOOP", 1);
  check_required(nnode > 0 && SDUNDF(GLOR.RELXCA), "RELXCA", 2);
  check_required(SDUNDF(GLOR.FRLXCA), "FRLXCA", 3);
  check_required(SDUNDF(GLOR.RELXMA), "RELXMA", 4);
  thermal::require_consistent_settings(kName);
  const bool skipped = !kalvir::thermal::end_time_valid(
      kName, "FGENFI: timend is not greater than TIMEO", 3, 5);
  if (SDUNDF(GLOR.OUTINT)) {
    // A skipped solution keeps OUTINT undefined for the next solution call.
    if (!skipped) GLOR.OUTINT = GLOR.TIMEND - GLOR.TIMEO;
    SETERX(outint_default_text(kName), 2, 6, kName);
  }
  if (GLOI.NLOOPH == 0) GLOI.NLOOPH = GLOI.NLOOP;
  if (GLOI.NLOOPT == 0) GLOI.NLOOPT = GLOI.NLOOP;
  FGEOCK(kName);
  refuse_humid_air();
  start_fluid_states();
  // A closed two-phase loop may do without a fixed pressure (its compliance
  // or vapour space takes the expansion).
  FLSTCK(kName, false);

  TwoPhaseRun run;
  run.events = thermal::take_event_list(mark, kName);
  const std::int64_t dystor = FLAGS(flagw::DYSTOR);
  const std::int64_t ints = 7LL * nf + nm;
  if (FLAGS(flagw::NEXTINT) + ints > dystor) shortage(FLAGS(flagw::NEXTINT) + ints - dystor, 7, thermal::kShortageTail);
  const std::int32_t int_first = mark.take_int(static_cast<std::int32_t>(ints));
  const std::span<std::int32_t> int_area(gar_dynamiccoreint.data() + (int_first - 1), static_cast<std::size_t>(ints));
  run.layout = two_phase_layout(int_area.first(7 * static_cast<std::size_t>(nf)), nf);
  run.links.mode = int_area.subspan(7 * static_cast<std::size_t>(nf));
  std::fill(run.links.mode.begin(), run.links.mode.end(), 0);
  FPNTER(nf, run.layout, run.ncomp, run.nprof, how);
  const std::int64_t reals = 5LL * nnode + 17LL * nf + run.ncomp + run.nprof + 6LL * nm;
  if (FLAGS(flagw::NEXTREAL) + reals > dystor)
    shortage(FLAGS(flagw::NEXTREAL) + reals - dystor, 8, thermal::kShortageTail);
  if (skipped) return;
  if (nf <= 0) {
    // Without fluid nodes there is no loop to solve: the time loop would
    // jump to TIMEND and leave the thermal network where it was.
    SETERX("FGENFI: No fluid nodes in the model@Use a thermal solution routine for a model without fluid loops", 3, 9,
           kName);
    return;
  }
  GLOR.TIMEN = GLOR.TIMEM = GLOR.TIMEO;
  const std::int32_t real_first = mark.take_real(static_cast<std::int32_t>(reals));
  AreaCarver c({gar_dynamiccorereal.data() + (real_first - 1), static_cast<std::size_t>(reals)});
  std::fill_n(gar_dynamiccorereal.data() + (real_first - 1), reals, 0.0);
  run.start.thermal = c.take(nnode);
  run.thermal.saved = run.start.thermal;
  run.thermal.start_flow = c.take(nnode);
  run.thermal.prev_s1 = c.take(nnode);
  run.thermal.prev_s2 = c.take(nnode);
  run.thermal.prev_t = c.take(nnode);
  for (std::span<double>* s : {&run.start.pressure, &run.start.enthalpy, &run.start.temperature, &run.start.quality,
                               &run.start.volume, &run.start.properties.drho_dp, &run.start.properties.drho_dh,
                               &run.start.properties.rho, &run.start.area, &run.start.source, &run.props.drho_dp,
                               &run.props.drho_dh, &run.props.rho, &run.enthalpy, &run.pressure, &run.rates,
                               &run.rhs})
    *s = c.take(nf);
  // The lengths and hydraulic diameters that a rejected step puts back, the
  // volumes each iteration's compliance is measured from, the energy
  // equation's displaced masses, the displacement potentials and the links'
  // resolved flows lie outside the counted work space.
  std::vector<double> lengths(static_cast<std::size_t>(nf)), diameters(static_cast<std::size_t>(nf)),
      step_volumes(static_cast<std::size_t>(nf)), displaced(static_cast<std::size_t>(nf)),
      potentials(static_cast<std::size_t>(nf));
  std::vector<double> before_h(static_cast<std::size_t>(nf)), before_p(static_cast<std::size_t>(nf)),
      before_w(static_cast<std::size_t>(std::max(nm, 0)));
  run.before_enthalpy = before_h;
  run.before_pressure = before_p;
  run.before_flow = before_w;
  run.start.length = lengths;
  run.start.diameter = diameters;
  run.step_volume = step_volumes;
  run.displaced = displaced;
  run.potential = potentials;
  run.coupled = displacement_system(run.layout, nf);
  run.loop_mass = c.take(run.ncomp);
  run.matrix = c.take(run.nprof);
  run.start.flow = c.take(nm);
  run.start.link_enthalpy = c.take(nm);
  run.links.g = c.take(nm);
  run.links.b2 = c.take(nm);
  run.links.b1 = c.take(nm);
  run.links.c0 = c.take(nm);
  std::vector<double> resolved_flows(static_cast<std::size_t>(std::max(nm, 0)));
  run.links.resolved_flow = resolved_flows;
  run.newton = branching_network();
  // The links' tangents serve Newton's steps only.
  std::vector<double> tangents(run.newton ? static_cast<std::size_t>(std::max(nm, 0)) : 0);
  run.links.tangent = tangents;
  FGFIIN(run.props);
  if (nm > 0) MHXINI(nf);
  // The fluid state the blocks see at the start; the start-of-step copies
  // take it at the first step anyway.
  std::copy_n(gar_fluidnodetemps.data(), nf, run.start.temperature.begin());
  std::copy_n(gar_fluidnodevapourqualities.data(), nf, run.start.quality.begin());
  STSOLT("");
  call_variables1_block();
  STSOLT("THERMAL");
  call_variables1_block();
  take_fluid_state_writes(run, run.start.temperature, run.start.quality);
  thermal::require_sound_start_values(kName, thermal::StartNodes::ThermalAndFluid);
  SSNCNT(FLAGS(24), FLAGS(flagw::NTIELEN), 0, gar_pcsthermalold.span(), gar_thermalnodetemps.span());
  if (nnode > 0) SCKCSG();
  // What a status change brings into the network from here on is checked
  // right after the block that made it.
  const thermal::StatusWatch watch(kName, fluid_loop_written_values());
  run.next_output = run.output_grid = GLOR.TIMEO;
  FGFIIT(run);
  GLOR.TIMEM = GLOR.TIMEN = GLOR.TIMEO = GLOR.TIMEND;
}
