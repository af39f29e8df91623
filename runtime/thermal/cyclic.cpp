#include "runtime/thermal/cyclic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/model_blocks.h"
#include "runtime/control/run_end.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/modeldata/node_groups.h"
#include "runtime/output/print/cycle_report.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"
#include "runtime/thermal/crank_nicolson.h"
#include "runtime/thermal/forward.h"
#include "runtime/thermal/forward_backward.h"
#include "runtime/thermal/gear.h"
#include "runtime/thermal/modal.h"
#include "runtime/thermal/network_sums.h"
#include "runtime/thermal/solution_frame.h"

namespace kalvir::thermal {
namespace {

CyclicFluidLoops fluid_loops;
CyclicCaseData case_data;

constexpr std::array<CyclicRoutine, 10> kRoutines{{
    {"SLFRWD", "CYTH", &SLFRWD},
    {"SLFWBK", "CYTH", &SLFWBK},
    {"SLCRNC", "CYTH", &SLCRNC},
    {"SLGEAR", "CYTH", &SLGEAR},
    {"SLGRDJ", "CYTH", &SLGRDJ},
    {"SLMODE", "CYTH", &SLMODE},
    {"FLTNTS", "CYFL1P", [] { filled_hook(fluid_loops.FLTNTS, "CyclicFluidLoops::FLTNTS")(); }},
    {"FLTMTS", "CYFL1P", [] { filled_hook(fluid_loops.FLTMTS, "CyclicFluidLoops::FLTMTS")(); }},
    {"FLTNTF", "CYFL1P", [] { filled_hook(fluid_loops.FLTNTF, "CyclicFluidLoops::FLTNTF")(); }},
    {"FGENFI", "CYFL2P", [] { filled_hook(fluid_loops.FGENFI, "CyclicFluidLoops::FGENFI")(); }},
}};

constexpr double kRateOff = 1.0e10;
constexpr double kNone = -1.0e10;
constexpr std::int64_t kCyclePassLimit = 2000000000;

// The routine named by ROUTINE over 6 characters, trailing blanks ignored.
const CyclicRoutine* find_routine(std::string_view routine) {
  const std::string_view name = trim_right(routine.substr(0, std::min<std::size_t>(routine.size(), 6)));
  for (const CyclicRoutine& r : kRoutines)
    if (r.name == name) return &r;
  return nullptr;
}

// Largest change of one kind and its node.
struct Largest {
  double value = kNone;
  std::int32_t node = 0;
  void offer(double d, std::int32_t n) {
    if (d > value) {
      value = d;
      node = n;
    }
  }
};

// Temperature rate of fluid node i from the heat flows into it.
double fluid_rate(std::int32_t i) {
  const std::int32_t slot = FTYPEI(gar_fluidnodefluidtypes(i));
  std::array<double, 5> flows{};
  filled_hook(fluid_loops.SFCDHF, "CyclicFluidLoops::SFCDHF")(i, slot, flows[0], flows[1], flows[2], flows[3],
                                                              flows[4]);
  double rate = 0.0;
  LFDTTM(i, slot, flows, rate);
  return rate;
}

std::string value_text(double v) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.10G", v);
  return text.data();
}

constexpr std::string_view kNotDone = "; the cyclic analysis is not done";

// The message of a name outside the table: the name as given (its first six
// characters are what is compared) and the names the table takes.
std::string unknown_routine_text(std::string_view routine) {
  std::string text = "SOLCYC: Solver name incorrect@ Only transient solver can be used for cycle analysis with SOLCYC@"
                     "Name given: '" + std::string(trim_right(routine)) + "'; the first six characters name one of ";
  for (const CyclicRoutine& r : kRoutines) {
    text += r.name;
    text += &r == &kRoutines.back() ? "" : ", ";
  }
  return text;
}

// The arguments a cycle cannot honour, each reported as a failure naming it
// (the run goes on and ends with status 1). True when all can be honoured.
bool arguments_usable(double TOLT, double TOLR, double PERIOD, std::int32_t MAXCYC, double start) {
  bool usable = true;
  const auto refuse = [&](const std::string& text, std::int32_t code) {
    SETERX(text, 3, code, "SOLCYC");
    usable = false;
  };
  if (!(PERIOD > 0.0) || !std::isfinite(PERIOD))
    refuse("SOLCYC: PERIOD is not a positive number@PERIOD = " + value_text(PERIOD) + std::string(kNotDone), 6);
  for (const auto& [name, value] : {std::pair<const char*, double>{"TOLT", TOLT}, {"TOLR", TOLR}})
    if (!(value >= 0.0))
      refuse("SOLCYC: " + std::string(name) + " is not a number of 0 or more@" + name + " = " + value_text(value) +
                 std::string(kNotDone),
             6);
  if (MAXCYC < 1)
    refuse("SOLCYC: MAXCYC is below 1@MAXCYC = " + std::to_string(MAXCYC) + std::string(kNotDone), 6);
  if (usable && case_data.periods != nullptr)
    for (const CyclicDataPeriod& p : case_data.periods(start, start + PERIOD))
      if (!whole_multiple(PERIOD, p.length))
        refuse("SOLCYC: PERIOD is not a whole multiple of the period of " + p.what + "@PERIOD = " +
                   value_text(PERIOD) + ", period of the " + p.source + " = " + value_text(p.length) +
                   std::string(kNotDone),
               7);
  return usable;
}

// A change as the messages give it: 1PE11.4 without its leading blanks.
std::string change_text(double v) {
  const std::string field = platform::edit_e(v, 11, 4, 0, 1);
  return field.substr(std::min(field.find_first_not_of(' '), field.size()));
}

// A ratio of two changes, to four decimals.
std::string ratio_text(double v) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.4f", v);
  return text.data();
}

// The largest changes of the last cycles (up to kWindow + 1 of them), of
// temperatures or of rates, with the node of the last one: what the end of
// the analysis says of how the cycles approached their periodic state.
struct ChangeHistory {
  static constexpr std::size_t kWindow = 5;
  // A change that falls by less than this a cycle counts as no longer
  // falling: it would take thousands of cycles to fall by a tenth.
  static constexpr double kFalling = 0.999;

  std::vector<double> changes;
  std::int32_t last_node = 0;

  void add(const Largest& l) {
    if (l.node == 0) return;
    if (changes.size() > kWindow) changes.erase(changes.begin());
    changes.push_back(l.value);
    last_node = l.node;
  }
  double last() const { return changes.back(); }
  // The ratio of the last change to the one before; 0 without two.
  double ratio() const {
    const std::size_t n = changes.size();
    return n >= 2 && changes[n - 2] > 0.0 ? changes[n - 1] / changes[n - 2] : 0.0;
  }
  // Whether each change held fell below the one before, as the change of
  // cycles that approach a periodic state falls, geometrically; PER_CYCLE is
  // then the mean ratio a cycle. A change held up by a switch that moves
  // from cycle to cycle goes up and down, or stays where it is.
  bool falling(double& per_cycle) const {
    const std::size_t n = changes.size();
    if (n < 2) return false;
    for (std::size_t k = 1; k < n; ++k)
      if (!(changes[k] < changes[k - 1])) return false;
    per_cycle = std::pow(changes[n - 1] / changes[0], 1.0 / static_cast<double>(n - 1));
    return per_cycle > 0.0 && per_cycle < kFalling;
  }
};

// What a converged analysis says when its last change, below TOLT, still
// leaves the state far from the periodic one. Each cycle takes the state a
// share rho of its remaining way towards it, so the remaining distance is
// rho / (1 - rho) times the last change: with a heavy node behind a small
// conductor, many times TOLT. Said once, as a warning, on the print and
// among the run's warnings on standard error.
void warn_distance(const ChangeHistory& t, double TOLT) {
  const double rho = t.ratio();
  if (!(rho > 0.0 && rho < 1.0)) return;
  const double distance = rho / (1.0 - rho) * t.last();
  if (!(distance > TOLT)) return;
  const std::string text =
      "SOLCYC: Converged, but the state may still be far from the periodic one@The analysis ends with the last "
      "cycle's state@The last change, " + change_text(t.last()) + " at " + node_words(t.last_node) +
      ", is " + ratio_text(rho) + " of the one before: the periodic state lies about " +
      change_text(distance) + " further (last change x ratio / (1 - ratio)), more than TOLT = " +
      change_text(TOLT) + "@A TOLT of " + change_text(TOLT * (1.0 - rho) / rho) +
      " or less brings this estimate within the present TOLT";
  SETERX(text, 2, 8, "SOLCYC");
  note_run_warning("SOLCYC", text);
}

// The MAXCYC failure: the last change against its tolerance, and the
// likely cause with what to do about it.
void report_not_converged(const ChangeHistory& t, const ChangeHistory& r, double TOLT, double TOLR) {
  // The test that failed decides: temperatures first.
  const bool by_rates = !t.changes.empty() && !(t.last() > TOLT) && !r.changes.empty();
  const ChangeHistory& h = by_rates ? r : t;
  const double tol = by_rates ? TOLR : TOLT;
  const char* name = by_rates ? "TOLR" : "TOLT";
  std::string text = "SOLCYC: Failed to converge within MAXCYC iterations@The analysis ends with the last cycle's "
                     "state@";
  if (h.changes.empty()) {
    SETERX(text, 3, 4, "SOLCYC");
    return;
  }
  text += std::string("Last change") + (by_rates ? " of a rate " : " ") + change_text(h.last()) + " at " +
          node_words(h.last_node) + ", " + name + " = " + change_text(tol) + "@";
  double per_cycle = 0.0;
  const bool falls = h.falling(per_cycle);
  if (h.changes.size() < 2) {
    text += "One cycle shows no trend: raise MAXCYC";
  } else if (falls && !(tol > 0.0)) {
    text += "The change falls to " + ratio_text(per_cycle) + " of itself a cycle, but " + name +
            " = 0 asks for an exact repeat: give " + name + " a value above 0";
  } else if (falls) {
    // At most some 1,400,000 cycles: the ratio is below kFalling and both
    // logarithms are those of positive doubles.
    const double more = std::max(std::ceil((std::log(tol) - std::log(h.last())) / std::log(per_cycle)), 1.0);
    text += "The change falls to " + ratio_text(per_cycle) + " of itself a cycle: about " +
            std::to_string(static_cast<std::int64_t>(more)) + " more cycles bring it within " + name +
            "; raise MAXCYC";
  } else {
    text += "The change no longer falls. An on/off thermostat whose switch moves by a step from cycle to cycle "
            "holds it at about one step's switching effect: take " + std::string(name) +
            " above the change, a shorter step (DTMAX) or a proportional thermostat band (transient mode 2)";
  }
  SETERX(text, 3, 4, "SOLCYC");
}

}  // namespace

std::span<const CyclicRoutine> cyclic_routines() { return kRoutines; }

void set_cyclic_fluid_loops(const CyclicFluidLoops& loops) { fluid_loops = loops; }

void set_cyclic_case_data(const CyclicCaseData& data) { case_data = data; }

bool whole_multiple(double PERIOD, double LENGTH) {
  if (!(LENGTH > 0.0) || !(PERIOD > 0.0)) return false;
  const double k = std::round(PERIOD / LENGTH);
  return k >= 1.0 && std::abs(PERIOD - k * LENGTH) <= 1.0e-6 * PERIOD;
}

}  // namespace kalvir::thermal

using namespace kalvir;
using namespace kalvir::thermal;

void SCNDHF(std::int32_t I, double& QF, double& QL, double& QRAD) {
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const double tabs = GLOR.TABS, stefan = GLOR.STEFAN;
  const double ti = gar_thermalnodetemps(I) + tabs;
  QF = QL = QRAD = 0.0;
  // Calls f(conductor, absolute temperature of the other end) for each
  // counted entry of one kind.
  auto walk = [&](int kind, const gar::C1& acts, auto&& f) {
    const std::int32_t start = gar_pcsptrsthermal(2 * kind - 1, I);
    const std::int32_t count = gar_pcsptrsthermal(2 * kind, I);
    for (std::int32_t e = 0; e < count; ++e) {
      const std::int32_t j = gar_pcsthermal(start + 2LL * e);
      const std::int32_t k = gar_pcsthermal(start + 2LL * e + 1);
      if (kind == 3 && k <= 0) continue;
      if (acts(k)[0] != 'A') continue;
      if (j <= nnode && gar_thermalnodestatuses(j)[0] == 'X') continue;
      f(k, (j <= nnode ? gar_thermalnodetemps(j) : gar_fluidnodetemps(j - nnode)) + tabs);
    }
  };
  walk(2, gar_radiativecondacts, [&](std::int32_t k, double tj) {
    QRAD += stefan * gar_radiativeconds(k) * ((tj * tj) * (tj * tj) - (ti * ti) * (ti * ti));
  });
  walk(1, gar_linearcondacts, [&](std::int32_t k, double tj) { QL += gar_linearconds(k) * (tj - ti); });
  walk(3, gar_fluidiccondacts, [&](std::int32_t k, double tj) { QF += gar_fluidicconds(k) * (tj - ti); });
}

void LPDTTM(std::int32_t I, double& RATE) {
  RATE = 0.0;
  const double c = gar_thermalnodecapacitances(I);
  if (gar_thermalnodestatuses(I)[0] != 'D' || !(std::abs(c) >= kTinySingle)) return;
  double qf = 0.0, ql = 0.0, qrad = 0.0;
  SCNDHF(I, qf, ql, qrad);
  RATE = (node_heat_load(I) + qf + ql + qrad) / c;
}

void LFDTTM(std::int32_t I, std::int32_t SLOT, std::span<const double, 5> FLOWS, double& RATE) {
  const std::int32_t node = FLAGS(flagw::NNODE) + I;
  const double p = gar_fluidnodepressures(I), t = gar_fluidnodetemps(I), x = gar_fluidnodevapourqualities(I);
  const double rho = XRHO(p, t, x, SLOT, node);
  const double cp = XCP(p, t, x, SLOT, node);
  const double capacity = rho * cp * gar_fluidnodevolumes(I);
  if (!(std::abs(capacity) >= kTiny)) {
    RATE = 1.0e20;
    return;
  }
  const char status = gar_fluidnodestatuses(I)[0];
  if (status == 'H' || status == 'K' || status == 'R') {
    RATE = 0.0;
    return;
  }
  RATE = (FLOWS[0] + FLOWS[1] + FLOWS[2] + FLOWS[3] + FLOWS[4] + gar_fluidnodeheatsources(I)) / capacity;
}

void SOLCYC(std::string_view ROUTINE, double TOLT, double TOLR, double PERIOD, std::int32_t MAXCYC,
            std::string_view GROUP, std::string_view OUTOPT) {
  // The cycle reads TIMEO and the radiation constants before any routine.
  settle_optional_constants();
  if (!arguments_usable(TOLT, TOLR, PERIOD, MAXCYC, GLOR.TIMEO)) return;
  DynamicCoreMark mark;
  const std::int32_t nnode = FLAGS(flagw::NNODE), nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  const std::int64_t extra =
      static_cast<std::int64_t>(FLAGS(flagw::NEXTREAL)) + 2LL * nnode + 2LL * nf + 2 - FLAGS(flagw::DYSTOR);
  if (extra > 0)
    SETERX(shortage_text("SOLCYC", kShortageTail, extra),
           4, 1, "SOLCYC");
  const std::int32_t words = 2 * nnode + 2 * nf + 1;
  const std::int32_t first = mark.take_real(words);
  // The next-free word comes with the model: a value outside the core must
  // not place the stored state outside it.
  if (first < 1 || static_cast<std::int64_t>(first) - 1 + words > gar_dynamiccorereal.size())
    internal_stop("SOLCYC: work area outside the real dynamic core");
  double* core = gar_dynamiccorereal.data() + (first - 1);
  const std::span<double> stored_t(core, static_cast<std::size_t>(nnode));
  const std::span<double> stored_r(core + nnode, static_cast<std::size_t>(nnode));
  const std::span<double> stored_ft(core + 2 * nnode, static_cast<std::size_t>(nf));
  const std::span<double> stored_fr(core + 2 * nnode + nf, static_cast<std::size_t>(nf));
  const bool rates = TOLR < kRateOff;

  // The tested nodes, thermal then fluid (internal indices). A bad group is
  // reported once by the group reader; a group without nodes cannot show
  // convergence, so the analysis does not start.
  std::vector<char> tested(static_cast<std::size_t>(nnode + nf), 0);
  std::int32_t ntested = 0;
  for (std::int32_t i = 1; i <= nnode + nf; ++i) {
    std::int32_t ierr = 0;
    const bool on =
        NDOFZL(1, FLAGS(flagw::NSUB), nnode, i, i == 1 ? 1 : 0, "SOLCYC", kalvir::trim_right(GROUP), ierr);
    tested[static_cast<std::size_t>(i - 1)] = on && ierr == 0;
    ntested += on && ierr == 0;
  }
  if (ntested == 0) {
    SETERX("SOLCYC: Node group selects no node@No temperature can be tested for convergence; cyclic analysis not "
           "done",
           3, 5, "SOLCYC");
    return;
  }
  const double start = GLOR.TIMEO, end = GLOR.TIMEND;
  const Chars<18> saved_outime = GLOC.OUTIME;
  GLOR.TIMEND = start + PERIOD;
  GLOR.TIMEM = GLOR.TIMEN = start;
  call_variables1_block();
  for (std::int32_t i = 1; i <= nnode; ++i) {
    stored_t[static_cast<std::size_t>(i - 1)] = gar_thermalnodetemps(i);
    if (rates) LPDTTM(i, stored_r[static_cast<std::size_t>(i - 1)]);
  }
  if (nm > 0) filled_hook(fluid_loops.SGMCAL, "CyclicFluidLoops::SGMCAL")(nm);
  for (std::int32_t i = 1; i <= nf; ++i) {
    stored_ft[static_cast<std::size_t>(i - 1)] = gar_fluidnodetemps(i);
    if (rates) stored_fr[static_cast<std::size_t>(i - 1)] = fluid_rate(i);
  }

  ChangeHistory t_changes, r_changes;
  std::int64_t passes = 0;
  for (std::int32_t cycle = 1;;) {
    if (++passes > kCyclePassLimit) {
      SETERX("SOLCYC: Failed to converge within the maximum number of iterations", 3, 3, "SOLCYC");
      report_not_converged(t_changes, r_changes, TOLT, TOLR);
      break;
    }
    assign_padded(GLOC.OUTIME.span(), OUTOPT);
    GLOR.TIMEO = start;
    GLOR.TIMEND = start + PERIOD;
    const CyclicRoutine* routine = find_routine(ROUTINE);
    if (routine == nullptr) {
      SETERX(unknown_routine_text(ROUTINE), 4, 2, "SOLCYC");
      return;
    }
    assign_padded(GLOC.SOLVER.span(), routine->tag);
    routine->run();

    Largest dt, dr;
    for (std::int32_t i = 1; i <= nnode; ++i) {
      const auto ii = static_cast<std::size_t>(i - 1);
      if (!tested[ii]) continue;
      const double t = gar_thermalnodetemps(i);
      dt.offer(std::abs(t - stored_t[ii]), i);
      stored_t[ii] = t;
      if (rates) {
        double r = 0.0;
        LPDTTM(i, r);
        dr.offer(std::abs(r - stored_r[ii]), i);
        stored_r[ii] = r;
      }
    }
    if (nm > 0) filled_hook(fluid_loops.SGMCAL, "CyclicFluidLoops::SGMCAL")(nm);
    for (std::int32_t i = 1; i <= nf; ++i) {
      const auto ii = static_cast<std::size_t>(i - 1);
      if (!tested[static_cast<std::size_t>(nnode) + ii]) continue;
      const double t = gar_fluidnodetemps(i);
      dt.offer(std::abs(t - stored_ft[ii]), nnode + i);
      stored_ft[ii] = t;
      if (rates) {
        const double r = fluid_rate(i);
        dr.offer(std::abs(r - stored_fr[ii]), nnode + i);
        stored_fr[ii] = r;
      }
    }
    LPRCYC(dr.value, cycle, dr.node, dt.node, dt.value);
    t_changes.add(dt);
    r_changes.add(dr);
    if (!(dt.value > TOLT || dr.value > TOLR)) {
      warn_distance(t_changes, TOLT);
      break;
    }
    if (++cycle > MAXCYC) {
      report_not_converged(t_changes, r_changes, TOLT, TOLR);
      break;
    }
  }

  GLOR.TIMEND = end;
  GLOR.TIMEO = start;
  assign_padded(GLOC.SOLVER.span(), "");
  GLOC.OUTIME = saved_outime;
}
