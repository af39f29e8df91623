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

// What keeps each routine's cycle from repeating exactly, and the
// tolerances that set its level.
constexpr std::string_view kRelxcaIterations = "its iterations, which stop within RELXCA";
constexpr std::string_view kStepControl =
    "its step control, which chooses steps that hold each one's error near RELXCA";
constexpr std::string_view kSmallerRelxca = "a smaller RELXCA";
constexpr std::string_view kLoopIterations = "its iterations, which stop within RELXCA, FRLXCA and RELXMA";
constexpr std::string_view kSmallerLoopTolerances = "smaller RELXCA, FRLXCA and RELXMA";

constexpr std::array<CyclicRoutine, 10> kRoutines{{
    {"SLFRWD", "CYTH", &SLFRWD, "its steps (DTMAX) and the round-off of its sums", ""},
    {"SLFWBK", "CYTH", &SLFWBK, kRelxcaIterations, kSmallerRelxca},
    {"SLCRNC", "CYTH", &SLCRNC, kRelxcaIterations, kSmallerRelxca},
    {"SLGEAR", "CYTH", &SLGEAR, kStepControl, kSmallerRelxca},
    {"SLGRDJ", "CYTH", &SLGRDJ, kStepControl, kSmallerRelxca},
    {"SLMODE", "CYTH", &SLMODE, kRelxcaIterations, kSmallerRelxca},
    {"FLTNTS", "CYFL1P", [] { filled_hook(fluid_loops.FLTNTS, "CyclicFluidLoops::FLTNTS")(); }, kLoopIterations,
     kSmallerLoopTolerances},
    {"FLTMTS", "CYFL1P", [] { filled_hook(fluid_loops.FLTMTS, "CyclicFluidLoops::FLTMTS")(); }, kLoopIterations,
     kSmallerLoopTolerances},
    {"FLTNTF", "CYFL1P", [] { filled_hook(fluid_loops.FLTNTF, "CyclicFluidLoops::FLTNTF")(); }, kLoopIterations,
     kSmallerLoopTolerances},
    {"FGENFI", "CYFL2P", [] { filled_hook(fluid_loops.FGENFI, "CyclicFluidLoops::FGENFI")(); }, kLoopIterations,
     kSmallerLoopTolerances},
}};

constexpr double kRateOff = 1.0e10;
constexpr double kNone = -1.0e10;
constexpr std::int64_t kCyclePassLimit = 2000000000;
// Cycles running, past the first within the tolerances, after which changes
// that go up and down, or change their pattern, and tell no distance, end
// the analysis.
constexpr std::int32_t kWanderCycles = 10;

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

// The largest changes of the last cycles (up to kHeld of them), of
// temperatures or of rates, with the node of the last one: what the end of
// the analysis says of how the cycles went.
struct ChangeHistory {
  static constexpr std::size_t kHeld = 20;

  std::vector<double> changes;
  std::int32_t added = 0;  // changes added in all, one a cycle
  std::int32_t last_node = 0;

  void add(const Largest& l) {
    if (l.node == 0) return;
    if (changes.size() == kHeld) changes.erase(changes.begin());
    changes.push_back(l.value);
    ++added;
    last_node = l.node;
  }
  double last() const { return changes.back(); }
  // Cycles whose changes may rise without telling of a wander: heat still
  // spreading from the start, and faster modes still dying away, can raise
  // the largest change in the first few.
  static constexpr std::int32_t kSettling = 5;

  // Whether a change of the last N held did not fall below the one before.
  // The changes of cycles that approach a periodic state fall, each cycle;
  // one held up by a switch that moves from cycle to cycle, or by a
  // routine's own noise, goes up now and then, or stays where it is.
  bool went_up(std::size_t n) const {
    const std::size_t held = changes.size();
    const std::int32_t first_cycle = added - static_cast<std::int32_t>(held) + 1;
    for (std::size_t k = held - std::min(n, held) + 1; k < held; ++k)
      if (first_cycle + static_cast<std::int32_t>(k) > kSettling && !(changes[k] < changes[k - 1])) return true;
    return false;
  }
  // The largest change held past the first few cycles (the last one when
  // none is).
  double highest() const {
    double h = 0.0;
    const std::int32_t first_cycle = added - static_cast<std::int32_t>(changes.size()) + 1;
    for (std::size_t k = 0; k < changes.size(); ++k)
      if (first_cycle + static_cast<std::int32_t>(k) > kSettling || k + 1 == changes.size())
        h = std::max(h, changes[k]);
    return h;
  }
};

// How the cycles approach their periodic state, from the signed changes of
// the tested temperatures over the last three cycles.
//
// Near its periodic state a cycle takes the state's offset from it to a
// fixed multiple of itself (the cycle's matrix), so each change is that
// matrix times the change before, and the changes still to come add up to
// the distance left. Where one mode leads, each change is rho times the one
// before and the distance rho / (1 - rho) times the last change; where two
// remain, each change is p times the one before plus q times the one before
// that, and the changes to come add up to (p D + q (D + D')) / (1 - p - q),
// D and D' the last two changes. Each fit takes every tested temperature at
// once, so that no ratio sets one node's change against another's.
//
// A fit measures the distance when it matches this cycle's changes (what
// it leaves of them is within a quarter of them) and the periodic state it
// gives stays where the same fit put it a cycle before, within a quarter of
// the distance (or of TOLT, when that is larger). A ratio still moving
// while faster modes die away, one taken from changes at the level of the
// routine's own noise, or from the first cycle or two, does not. Where
// both fits measure it and differ, two modes remain and the two-mode fit
// decides.
class Approach {
 public:
  enum class Verdict {
    unknown,  // the changes do not tell the distance
    near,     // the state lies within TOLT of the periodic one
    far,      // further than TOLT
  };

  Approach(std::size_t nodes, double TOLT)
      : changes_{std::vector<double>(nodes), std::vector<double>(nodes), std::vector<double>(nodes)}, tolt_(TOLT) {
    for (ModeFit* f : {&one_, &two_}) {
      f->remaining.assign(nodes, 0.0);
      f->previous.assign(nodes, 0.0);
    }
  }

  // The place of this cycle's changes, tested temperatures in order.
  std::span<double> next_changes() {
    std::rotate(changes_.rbegin(), changes_.rbegin() + 1, changes_.rend());
    return changes_[0];
  }

  // The fits, once this cycle's changes are in, with LARGEST the largest
  // of them in magnitude (no node when none is a number: taken as 0).
  void fit(const Largest& largest) {
    ++cycles_;
    before_largest_ = largest_;
    largest_ = largest.node != 0 ? largest.value : 0.0;
    const std::vector<double>&d0 = changes_[0], &d1 = changes_[1], &d2 = changes_[2];
    const double n0 = dot(d0, d0), a = dot(d1, d1), e = dot(d0, d1);
    const bool one = cycles_ >= 2 && a > 0.0;
    one_.p = one ? e / a : 0.0;
    one_.q = 0.0;
    one_.misfit = one ? misfit(n0, n0 - one_.p * e) : 1.0;
    finish(one_, one && std::abs(one_.p) < 1.0);
    bool two = false;
    if (cycles_ >= 3) {
      const double b = dot(d1, d2), d = dot(d2, d2), f = dot(d0, d2);
      const double det = a * d - b * b;
      // Changes that keep their direction leave p and q undetermined (one
      // mode leads): the one-mode fit serves.
      if (det > kDegenerate * a * d) {
        two_.p = (e * d - b * f) / det;
        two_.q = (a * f - b * e) / det;
        two_.misfit = misfit(n0, n0 - two_.p * e - two_.q * f);
        // Both modes die away: the roots of z^2 - p z - q lie inside the unit circle.
        two = std::abs(two_.q) < 1.0 && std::abs(two_.p) < 1.0 - two_.q;
      }
    }
    finish(two_, two);
    // A distance measured, or what is left of the last one measured after
    // the changes made since: the state cannot have come nearer than that.
    if (const ModeFit* m = measured()) {
      known_ = m->distance;
      known_ratio_ = ratio();
      ++measured_run_;
    } else {
      known_ -= largest_;
      measured_run_ = 0;
    }
  }

  Verdict verdict() const {
    if (cycles_ >= 1 && largest_ == 0.0) return Verdict::near;  // an exact repeat
    if (cycles_ >= 2 && std::max(largest_, before_largest_) <= kNegligible * tolt_) return Verdict::near;
    if (const ModeFit* m = measured()) {
      if (m->distance > tolt_) return Verdict::far;
      // Nearness rests on two cycles running measured alike: one measure
      // that happens to agree with the cycle before is not taken for it.
      if (measured_run_ >= 2) return Verdict::near;
    }
    return known_ > tolt_ ? Verdict::far : Verdict::unknown;
  }

  // Whether the slowest mode's ratio has been measured this cycle and the
  // one before, steadily enough to count cycles by it.
  bool steady() const { return measured_run_ >= 2; }

  // Whether this cycle's changes do not keep the direction of the cycle's
  // before, as changes at the level of a routine's noise do not.
  bool unsteady() const { return !(one_.misfit <= kMisfit); }

  // The distance to the periodic state as last measured (less the changes
  // since), and the factor a cycle of its slowest mode (0 before any).
  double distance() const { return known_; }
  double ratio() const {
    const ModeFit* m = measured();
    return m != nullptr ? modes(*m).big_ratio : known_ratio_;
  }

  // How many more cycles bring the largest change of a temperature within
  // LIMIT (DISTANCE false), or the state within LIMIT of its periodic one
  // (DISTANCE true), as the measured modes die away; -1 when that cannot be
  // told.
  std::int64_t cycles_until(double limit, bool distance) const {
    const ModeFit* f = measured();
    if (f == nullptr) return distance ? cycles_to_fall(known_, limit) : -1;
    Modes m = modes(*f);
    if (distance) {
      if (m.small == 0.0) {
        m.big = f->distance;
      } else {
        m.big *= std::abs(m.big_ratio / (1.0 - m.big_ratio));
        m.small *= std::abs(m.small_ratio / (1.0 - m.small_ratio));
      }
    }
    return cycles_to(m, limit);
  }
  // How many more cycles bring an amount now at NOW, falling as the
  // slowest mode, within LIMIT; -1 when that cannot be told.
  std::int64_t cycles_to_fall(double now, double limit) const {
    const double r = ratio();
    return r == 0.0 ? -1 : cycles_to({now, r, 0.0, 0.0}, limit);
  }

 private:
  // Changes a thousandth of TOLT or less, two cycles running, are taken for
  // a repeat: a mode that leaves the state TOLT away behind changes that
  // small would take a thousand cycles and more to die away.
  static constexpr double kNegligible = 1.0e-3;
  // The two-mode fit needs the last two changes to differ in direction by
  // more than this (the sine of their angle, squared).
  static constexpr double kDegenerate = 1.0e-10;
  // How well a fit must match this cycle's changes, and how far the
  // periodic state it gives may have moved since the cycle before, as
  // shares of the changes and of the distance (or TOLT).
  static constexpr double kMisfit = 0.25;
  static constexpr double kAgreement = 0.25;
  // More cycles than this are not counted.
  static constexpr std::int64_t kMostCycles = 1000000000;

  struct ModeFit {
    double p = 0.0, q = 0.0;  // change = p x the change before + q x the one before that
    double misfit = 1.0;      // what the fit leaves of this cycle's changes, as a share of them
    std::vector<double> remaining, previous;  // the changes still to come, this cycle and the one before
    bool valid = false, had_previous = false;
    double distance = 0.0, spread = 0.0;
  };
  // Largest components of the change now, each with its factor a cycle.
  struct Modes {
    double big = 0.0, big_ratio = 0.0, small = 0.0, small_ratio = 0.0;
  };

  // What a fit leaves of this cycle's changes, as a share of them, from
  // their squared norm N0 and the part of it the fit leaves (LEFT).
  static double misfit(double n0, double left) { return n0 > 0.0 ? std::sqrt(std::max(left, 0.0) / n0) : 1.0; }

  static double dot(const std::vector<double>& x, const std::vector<double>& y) {
    double s = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) s += x[i] * y[i];
    return s;
  }

  // The changes still to come by fit F, and how far the periodic state
  // they give moved since the cycle before.
  void finish(ModeFit& f, bool valid) {
    std::swap(f.remaining, f.previous);
    f.had_previous = f.valid;
    f.valid = valid;
    f.distance = f.spread = 0.0;
    if (!valid) return;
    const std::vector<double>&d0 = changes_[0], &d1 = changes_[1];
    const double sum = 1.0 - f.p - f.q;
    for (std::size_t i = 0; i < d0.size(); ++i) {
      const double r = (f.p * d0[i] + f.q * (d0[i] + d1[i])) / sum;
      f.remaining[i] = r;
      f.distance = std::max(f.distance, std::abs(r));
      if (f.had_previous) f.spread = std::max(f.spread, std::abs(d0[i] + r - f.previous[i]));
    }
  }

  bool agrees(const ModeFit& f) const {
    return f.valid && f.had_previous && f.misfit <= kMisfit &&
           f.spread <= kAgreement * std::max(f.distance, tolt_);
  }
  const ModeFit* measured() const {
    const bool one = agrees(one_), two = agrees(two_);
    if (one && !(two && std::abs(two_.distance - one_.distance) > kAgreement * std::max(one_.distance, tolt_)))
      return &one_;
    return two ? &two_ : nullptr;
  }

  // The last change split into the two modes' parts (their largest
  // magnitudes over the nodes), or taken whole with the slower factor where
  // the two cannot be told apart.
  Modes modes(const ModeFit& f) const {
    if (&f == &one_) return {largest_, f.p, 0.0, 0.0};
    const double disc = f.p * f.p + 4.0 * f.q;
    if (!(disc > 0.0)) return {largest_, std::sqrt(std::max(-f.q, f.p * f.p / 4.0)), 0.0, 0.0};
    double r1 = 0.5 * (f.p + std::sqrt(disc)), r2 = 0.5 * (f.p - std::sqrt(disc));
    if (std::abs(r2) > std::abs(r1)) std::swap(r1, r2);
    if (!(std::abs(r1 - r2) > 1.0e-6)) return {largest_, r1, 0.0, 0.0};
    const std::vector<double>&d0 = changes_[0], &d1 = changes_[1];
    Modes m{0.0, r1, 0.0, r2};
    for (std::size_t i = 0; i < d0.size(); ++i) {
      const double u = (d0[i] - r2 * d1[i]) * r1 / (r1 - r2);
      m.big = std::max(m.big, std::abs(u));
      m.small = std::max(m.small, std::abs(d0[i] - u));
    }
    return m;
  }

  // The fewest cycles k after which big |big_ratio|^k + small
  // |small_ratio|^k is within LIMIT; -1 beyond kMostCycles.
  static std::int64_t cycles_to(const Modes& m, double limit) {
    const auto bound = [&](std::int64_t k) {
      const auto kk = static_cast<double>(k);
      return m.big * std::pow(std::abs(m.big_ratio), kk) + m.small * std::pow(std::abs(m.small_ratio), kk);
    };
    if (bound(0) <= limit) return 0;
    if (!(limit > 0.0) || !(std::abs(m.big_ratio) < 1.0)) return -1;
    std::int64_t hi = 1;
    while (bound(hi) > limit) {
      if (hi > kMostCycles) return -1;
      hi *= 2;
    }
    std::int64_t lo = hi / 2;  // bound(lo) > limit
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      (bound(mid) > limit ? lo : hi) = mid;
    }
    return hi;
  }

  std::array<std::vector<double>, 3> changes_;  // this cycle's, the one before, the one before that
  ModeFit one_, two_;
  std::int64_t cycles_ = 0;
  const double tolt_;
  double largest_ = 0.0, before_largest_ = 0.0;  // the largest change in magnitude, this cycle and the one before
  double known_ = 0.0, known_ratio_ = 0.0;
  std::int32_t measured_run_ = 0;  // cycles running whose distance a fit measured
};

// The level at which a routine's own noise holds the state, from the last
// N changes H: each cycle's end moves off the trend of the slowest mode
// measured by up to the largest such move seen, and each move dies away
// over the cycles as any offset does, by that mode's ratio, so the state
// hovers up to about move / (1 - ratio) from its periodic one. Without a
// ratio measured, the largest move itself.
double noise_level(const ChangeHistory& h, std::size_t n, const Approach& approach) {
  const double rho = approach.ratio();
  const double trend = rho > 0.0 && rho < 1.0 ? rho : 0.0;
  double move = 0.0;
  for (std::size_t k = h.changes.size() - std::min(n, h.changes.size()) + 1; k < h.changes.size(); ++k)
    move = std::max(move, std::abs(h.changes[k] - trend * h.changes[k - 1]));
  return move / (1.0 - trend);
}

// Why the changes H no longer fall below the tolerance NAME, and what to
// do: an on/off thermostat when one has switched, else the level at which
// ROUTINE itself repeats a cycle, which a TOLT must allow.
std::string wander_cause(const ChangeHistory& h, const char* name, const Approach& approach,
                         const CyclicRoutine& routine) {
  const std::int32_t thermostats =
      case_data.switching_thermostats != nullptr ? case_data.switching_thermostats() : 0;
  if (thermostats > 0)
    return "The change no longer falls. An on/off thermostat whose switch moves by a step from cycle to cycle "
           "holds it at about one step's switching effect: take " +
           std::string(name) + " above the change, a shorter step (DTMAX) or a proportional thermostat band "
           "(transient mode 2)";
  std::string text = "The changes no longer fall steadily from cycle to cycle (the largest of the last " +
                     std::to_string(h.changes.size()) + " cycles: " + change_text(h.highest()) +
                     "), and no on/off thermostat switched. That is the level at which " + std::string(routine.name) +
                     " repeats a cycle, set by " + std::string(routine.noise) + ": take " + name + " above " +
                     change_text(noise_level(h, h.changes.size(), approach));
  if (!routine.tolerances.empty()) text += ", or " + std::string(routine.tolerances) + " to lower that level";
  return text;
}

// The MAXCYC failure, when no cycle's changes came within the tolerances:
// the last change against its tolerance, and how the changes went, with
// what to do about it.
void report_not_converged(const ChangeHistory& t, const ChangeHistory& r, const Approach& approach, double TOLT,
                          double TOLR, const CyclicRoutine& routine) {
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
  if (h.changes.size() < 2) {
    text += "One cycle shows no trend: raise MAXCYC";
  } else if (h.went_up(ChangeHistory::kHeld)) {
    text += wander_cause(h, name, approach, routine);
  } else if (!approach.steady()) {
    text += "The change still falls, but not yet by a steady ratio, so the cycles it needs cannot be told: raise "
            "MAXCYC";
  } else {
    const std::string falls = "The change falls to " + ratio_text(approach.ratio()) + " of itself a cycle";
    const std::int64_t more = by_rates ? approach.cycles_to_fall(h.last(), tol) : approach.cycles_until(tol, false);
    if (!(tol > 0.0))
      text += falls + ", but " + name + " = 0 asks for an exact repeat: give " + name + " a value above 0";
    else if (more < 0)
      text += falls + ", too slowly to tell when it comes within " + name + ": take " + name + " above the change";
    else
      text += falls + ": about " + std::to_string(std::max<std::int64_t>(more, 1)) + " more cycles bring it within " +
              name + "; raise MAXCYC";
  }
  SETERX(text, 3, 4, "SOLCYC");
}

// A warning said once, on the print and among the run's warnings on
// standard error.
void warn(const std::string& text, std::int32_t code) {
  SETERX(text, 2, code, "SOLCYC");
  note_run_warning("SOLCYC", text);
}

// The opening of a warning that the state lies further than TOLT from the
// periodic one, AFTER saying when the cycles stopped.
std::string far_text(const ChangeHistory& t, const Approach& approach, double TOLT, const std::string& after) {
  return "SOLCYC: Converged, but the state may still be far from the periodic one@The analysis ends with the last "
         "cycle's state" + after + "@The last change, " + change_text(t.last()) + " at " + node_words(t.last_node) +
         ", falls to " + ratio_text(approach.ratio()) + " of itself a cycle: the periodic state lies about " +
         change_text(approach.distance()) + " further (the changes still to come), more than TOLT = " +
         change_text(TOLT) + "@";
}

// The first cycle within the tolerances, when its state is known to lie
// further than TOLT from the periodic one: the cycles stop there, and the
// warning says how far, and why a smaller TOLT would not help. Where each
// cycle takes the state a share 1 - rho of its way, the cycles stop at the
// first change within TOLT, about rho / (1 - rho) times that change from
// the periodic state: a smaller TOLT stops them nearer, but as many times
// its own TOLT away. A second analysis from this state starts with a change
// within TOLT whose distance is not known, and so runs on until the state
// lies within TOLT of the periodic one.
void warn_far(const ChangeHistory& t, const Approach& approach, double TOLT) {
  const double rho = approach.ratio();
  const std::int64_t more = approach.cycles_until(TOLT, true);
  std::string text = far_text(t, approach, TOLT, "") +
                     "The cycles stop at the first change within TOLT, which with changes that fall so slowly leaves "
                     "the state about " + ratio_text(std::abs(rho / (1.0 - rho))) +
                     " times that change from the periodic one, whatever TOLT is. SOLCYC called again with the same "
                     "arguments goes on from this state until it lies within TOLT";
  if (more > 0) text += ": about " + std::to_string(more) + " more cycles";
  warn(text, 8);
}

// The end of cycles that ran on past the first within the tolerances to
// find how far the periodic state lies, stopped by MAXCYC, or early when
// their changes wander and can never tell it.
void warn_unsettled(const ChangeHistory& t, const Approach& approach, double TOLT, std::int32_t cycles,
                    std::int32_t first, bool at_maxcyc, const CyclicRoutine& routine) {
  const std::string after = ", after " + std::to_string(cycles) + (cycles == 1 ? " cycle" : " cycles") +
                            (at_maxcyc ? " (MAXCYC)" : "");
  if (approach.verdict() == Approach::Verdict::far) {
    const std::int64_t more = approach.cycles_until(TOLT, true);
    std::string text = far_text(t, approach, TOLT, after);
    text += more > 0 ? "About " + std::to_string(more) + " more cycles bring it within TOLT: raise MAXCYC to " +
                           std::to_string(static_cast<std::int64_t>(cycles) + more)
                     : std::string("More cycles bring it within TOLT: raise MAXCYC");
    warn(text, 8);
    return;
  }
  std::string text = "SOLCYC: Converged, but the distance to the periodic state could not be estimated@The analysis "
                     "ends with the last cycle's state" + after + "@The change came within TOLT = " + change_text(TOLT) +
                     " at cycle " + std::to_string(first) + ", but ";
  if (t.added < 3)
    text += "it takes the changes of three cycles, falling by a steady ratio, to tell how far the periodic state "
            "lies: raise MAXCYC";
  else if (!at_maxcyc || t.went_up(static_cast<std::size_t>(cycles - first + 1)))
    text +=
        "the changes since do not tell how far the periodic state lies. " + wander_cause(t, "TOLT", approach, routine);
  else
    text += "the changes since do not fall by a steady ratio yet, which would tell how far the periodic state lies: "
            "raise MAXCYC";
  warn(text, 9);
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

void SCNDHF(std::int32_t I, double& QF, double& QL, double& QRAD) {
  using namespace kalvir;
  using namespace kalvir::thermal;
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
  using namespace kalvir;
  using namespace kalvir::thermal;
  RATE = 0.0;
  const double c = gar_thermalnodecapacitances(I);
  if (gar_thermalnodestatuses(I)[0] != 'D' || !(std::abs(c) >= kTinySingle)) return;
  double qf = 0.0, ql = 0.0, qrad = 0.0;
  SCNDHF(I, qf, ql, qrad);
  RATE = (node_heat_load(I) + qf + ql + qrad) / c;
}

void LFDTTM(std::int32_t I, std::int32_t SLOT, std::span<const double, 5> FLOWS, double& RATE) {
  using namespace kalvir;
  using namespace kalvir::thermal;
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
  using namespace kalvir;
  using namespace kalvir::thermal;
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
  Approach approach(static_cast<std::size_t>(ntested), TOLT);
  // The cycle whose changes first came within the tolerances (0: none yet),
  // and how many cycles running have had changes that do not tell a distance
  // and go up or change their pattern.
  std::int32_t first_within = 0, unsteady = 0;
  const CyclicRoutine* routine = nullptr;
  std::int64_t passes = 0;
  for (std::int32_t cycle = 1;;) {
    if (++passes > kCyclePassLimit) {
      SETERX("SOLCYC: Failed to converge within the maximum number of iterations", 3, 3, "SOLCYC");
      report_not_converged(t_changes, r_changes, approach, TOLT, TOLR, *routine);
      break;
    }
    assign_padded(GLOC.OUTIME.span(), OUTOPT);
    GLOR.TIMEO = start;
    GLOR.TIMEND = start + PERIOD;
    routine = find_routine(ROUTINE);
    if (routine == nullptr) {
      SETERX(unknown_routine_text(ROUTINE), 4, 2, "SOLCYC");
      return;
    }
    assign_padded(GLOC.SOLVER.span(), routine->tag);
    routine->run();

    Largest dt, dr;
    const std::span<double> changes = approach.next_changes();
    std::size_t k = 0;
    for (std::int32_t i = 1; i <= nnode; ++i) {
      const auto ii = static_cast<std::size_t>(i - 1);
      if (!tested[ii]) continue;
      const double t = gar_thermalnodetemps(i);
      changes[k++] = t - stored_t[ii];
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
      changes[k++] = t - stored_ft[ii];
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
    approach.fit(dt);
    // Changes within the tolerances end the cycles as they stand when the
    // state is known to lie within TOLT of the periodic one, or, at the
    // first such cycle, known to lie further (said once). Where the changes
    // do not yet tell the distance, the cycles go on until they tell it
    // within TOLT: to at most MAXCYC, and no further than changes that
    // wander, cycle after cycle, let them.
    const bool within = !(dt.value > TOLT || dr.value > TOLR);
    const Approach::Verdict verdict = approach.verdict();
    if (within && first_within == 0) {
      first_within = cycle;
      unsteady = 0;
      if (verdict == Approach::Verdict::far) {
        warn_far(t_changes, approach, TOLT);
        break;
      }
    }
    if (within && verdict == Approach::Verdict::near) break;
    unsteady =
        verdict == Approach::Verdict::unknown && (approach.unsteady() || t_changes.went_up(2)) ? unsteady + 1 : 0;
    if (first_within > 0 && unsteady >= kWanderCycles) {
      // Changes at the routine's own noise tell no distance; with the
      // slowest mode's ratio measured, the level they hold the state at
      // bounds it.
      const double rho = approach.ratio();
      const bool within_noise =
          rho > 0.0 && rho < 1.0 &&
          noise_level(t_changes, static_cast<std::size_t>(cycle - first_within + 1), approach) <= TOLT;
      if (!within_noise) warn_unsettled(t_changes, approach, TOLT, cycle, first_within, false, *routine);
      break;
    }
    if (++cycle > MAXCYC) {
      if (first_within > 0)
        warn_unsettled(t_changes, approach, TOLT, MAXCYC, first_within, true, *routine);
      else
        report_not_converged(t_changes, r_changes, approach, TOLT, TOLR, *routine);
      break;
    }
  }

  GLOR.TIMEND = end;
  GLOR.TIMEO = start;
  assign_padded(GLOC.SOLVER.span(), "");
  GLOC.OUTIME = saved_outime;
}
