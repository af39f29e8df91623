#include "runtime/platform/format.h"
#include "runtime/thermal/start_checks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/control/status.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/target_clones.h"
#include "runtime/thermal/network_sums.h"
#include "runtime/thermal/solution_frame.h"

namespace kalvir::thermal {
namespace {

constexpr std::int32_t kRefusedCode = 11;
constexpr std::int32_t kFloatingCode = 12;
constexpr std::int32_t kLoadWarningCode = 13;
constexpr std::int32_t kSettingsCode = 14;
// Refused values named one by one; the final message counts them all.
constexpr std::int64_t kMostNamed = 20;
// Nodes of a floating group listed by name.
constexpr std::size_t kMostListed = 10;

// v in 6 significant digits with a capital E.
std::string capital_number_text(double v) { return platform::number_text(v, 6, true); }

bool in_network(char status) noexcept { return status == 'D' || status == 'B'; }

// The lowest value of V (infinity for none; a NaN is passed over), in four
// lanes without a branch, which the compiler keeps in vector registers.
double lowest(std::span<const double> v) noexcept {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  double lane[4] = {kNone, kNone, kNone, kNone};
  std::size_t k = 0;
  for (; k + 4 <= v.size(); k += 4)
    for (std::size_t q = 0; q < 4; ++q) lane[q] = v[k + q] < lane[q] ? v[k + q] : lane[q];
  for (; k < v.size(); ++k) lane[0] = v[k] < lane[0] ? v[k] : lane[0];
  return std::min(std::min(lane[0], lane[1]), std::min(lane[2], lane[3]));
}

// True when every value of V is a finite number: x - x is 0 for a finite x
// and NaN otherwise, summed in four lanes without a branch.
bool all_finite(std::span<const double> v) noexcept {
  double lane[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t k = 0;
  for (; k + 4 <= v.size(); k += 4)
    for (std::size_t q = 0; q < 4; ++q) lane[q] += v[k + q] - v[k + q];
  for (; k < v.size(); ++k) lane[0] += v[k] - v[k];
  return (lane[0] + lane[1]) + (lane[2] + lane[3]) == 0.0;
}

// Values below any a model holds: the lower bound of a value that may take
// either sign.
constexpr double kAnySign = -std::numeric_limits<double>::max();

// Whether X is plain by itself: a finite number of at least LOW that does
// not hold the undefined marker (its low word 2147483647, as SDUNDF tests
// it).
bool plain_value(double x, double low) noexcept {
  return x >= low && x <= std::numeric_limits<double>::max() &&
         static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x)) != 2147483647U;
}

}  // namespace

// True when every value of V is plain by itself (plain_value). The watch
// makes this pass over an array at every call of a block that names the
// array, and looks further only when it fails: four values at a time
// without a branch (a word of a value that is 2147483647 is its low word,
// or a high word whose exponent makes the value no finite number, which the
// range test catches anyway).
KALVIR_CLONES("avx2", "default") bool all_plain_values(std::span<const double> v, double low) noexcept {
  using Quad = double __attribute__((vector_size(32)));
  using Mask = std::int64_t __attribute__((vector_size(32)));
  using Words = std::int32_t __attribute__((vector_size(32)));
  constexpr double kHigh = std::numeric_limits<double>::max();
  constexpr std::int32_t kMarker = 2147483647;
  const Quad lo{low, low, low, low}, hi{kHigh, kHigh, kHigh, kHigh};
  const Words marker{kMarker, kMarker, kMarker, kMarker, kMarker, kMarker, kMarker, kMarker};
  Mask outside{};
  Words marked{};
  std::size_t k = 0;
  for (; k + 4 <= v.size(); k += 4) {
    Quad q;
    Words w;
    __builtin_memcpy(&q, v.data() + k, sizeof q);
    __builtin_memcpy(&w, v.data() + k, sizeof w);
    // A NaN fails both comparisons.
    outside |= ~((q >= lo) & (q <= hi));
    marked |= w == marker;
  }
  bool plain = true;
  for (int q = 0; q < 4; ++q) plain = plain && outside[q] == 0;
  for (int q = 0; q < 8; ++q) plain = plain && marked[q] == 0;
  for (; k < v.size(); ++k) plain = plain && plain_value(v[k], low);
  return plain;
}

namespace {

// Calls fn(i) for each i = 1 .. size of V, in ascending order, whose value
// V[i - 1] is not plain by itself: a block of values that all are costs
// one quick pass, so an array whose few values are not plain (the
// undefined capacitances of boundary nodes, say) is looked at closer only
// there.
template <class Fn>
void for_each_unplain_value(std::span<const double> v, double low, Fn fn) {
  constexpr std::size_t kBlock = 64;
  for (std::size_t b = 0; b < v.size(); b += kBlock) {
    const std::span<const double> block = v.subspan(b, std::min(kBlock, v.size() - b));
    if (all_plain_values(block, low)) continue;
    for (std::size_t k = 0; k < block.size(); ++k)
      if (!plain_value(block[k], low)) fn(static_cast<std::int32_t>(b + k + 1));
  }
}

// TEXT with the identity of node NODE (thermal, or NNODE + k for fluid
// node k) appended, as the messages of nodes end.
std::string with_node(std::string_view text, std::int32_t node) {
  // Room behind the text for the node's number and its submodel's path.
  std::string buffer(text.size() + 320, ' ');
  text.copy(buffer.data(), text.size());
  MESBLD(node, buffer);
  return std::string(trim_right(buffer));
}

// One condition a node's start value must not meet.
struct NodeCondition {
  std::string_view what;  // the message's first part, after the routine's name
  bool diffusion_only;    // only status D (else D or B) takes part
  bool (*fails)(double t, double c, double tabs);
  // The second part, before the node's name; T and TABS are passed.
  std::string (*why)(double t, double tabs);
};

constexpr std::string_view kBelowAbsoluteZero = "Temperature below absolute zero";

const std::array kThermalConditions{
    NodeCondition{"Temperature not set", false, [](double t, double, double) { return SDUNDF(t); },
                  [](double, double) {
                    return std::string("The node holds the undefined value; give it a temperature in the model or "
                                       "before the solution, at");
                  }},
    NodeCondition{"Temperature not a finite number", false,
                  [](double t, double, double) { return !SDUNDF(t) && !std::isfinite(t); },
                  [](double t, double) { return "T = " + capital_number_text(t) + " at"; }},
    NodeCondition{kBelowAbsoluteZero, false,
                  [](double t, double, double tabs) { return !SDUNDF(t) && std::isfinite(t) && t + tabs < 0.0; },
                  [](double t, double tabs) {
                    return "T = " + capital_number_text(t) + " with TABS = " + capital_number_text(tabs) +
                           ": T + TABS must not be negative (a model in degrees C needs TABS 273.15), at";
                  }},
    NodeCondition{"Capacitance not set", true, [](double, double c, double) { return SDUNDF(c); },
                  [](double, double) {
                    return std::string("A diffusion node needs a capacitance (0 for an arithmetic node), at");
                  }},
};

// The fluid nodes' temperatures (the fluid-loop start checks the rest of
// their state): one never set would be read as 0 K, or as 0 deg C with TABS.
const std::array kFluidConditions{kThermalConditions[0], kThermalConditions[1], kThermalConditions[2]};
// A diffusion node's capacitance alone.
const std::array kCapacitanceConditions{kThermalConditions[3]};

// One kind of conductor whose active members need a value.
struct ConductorKind {
  int run;  // its run in the record-form list: 1 linear, 2 radiative, 3 fluidic
  std::string_view name;
  std::string_view what;  // what a message calls it before its name
  const gar::R64& values;
  const gar::C1& letters;
};

std::array<ConductorKind, 3> conductor_kinds() {
  return {{{1, "GL", "linear conductance", gar_linearconds, gar_linearcondacts},
           {2, "GR", "radiative conductance", gar_radiativeconds, gar_radiativecondacts},
           {3, "GF", "fluidic conductance", gar_fluidicconds, gar_fluidiccondacts}}};
}

// The heat loads warned of in this run, one bit per load and node.
struct WarnedLoads {
  std::uint64_t run = 0;
  std::vector<std::uint8_t> done;
};

// The heading of the refusals of values written by a block (ORIGIN), or
// of the start's.
std::string written_heading(std::string_view origin) {
  if (origin.empty()) return "The solution cannot start from the values of this model";
  return "The solution cannot take the values " + std::string(origin) + " in the step from TIMEO = " +
         capital_number_text(GLOR.TIMEO) + " to TIMEN = " + capital_number_text(GLOR.TIMEN);
}

class Refusals {
 public:
  // HEADING(ORIGIN) opens the final message: why the solution cannot go
  // on. It is made only when a value is refused: the watch holds a
  // Refusals at every look that finds a value to look at closer.
  Refusals(std::string_view routine, std::string_view origin, std::string (*heading)(std::string_view) = written_heading)
      : routine_(routine), origin_(origin), heading_(heading) {}

  void refuse(std::string_view what, const std::string& detail) {
    if (++count_ > kMostNamed) return;
    std::string text(routine_);
    text += ": ";
    text += what;
    text += "@";
    text += detail;
    SETERX(text, 3, kRefusedCode, routine_);
  }

  void end_run_if_any() const {
    if (count_ == 0) return;
    std::string text(routine_);
    text += ": ";
    text += heading_(origin_);
    text += "@";
    text += std::to_string(count_);
    text += count_ == 1 ? " value is" : " values are";
    text += " not set or out of range";
    if (count_ > kMostNamed) text += " (the first " + std::to_string(kMostNamed) + " are named above)";
    SETERX(text, 4, kRefusedCode, routine_);
  }

 private:
  std::string_view routine_, origin_;
  std::string (*heading_)(std::string_view);
  std::int64_t count_ = 0;
};

// The CONDITIONS of node N (fluid node N with FLUID, which always takes
// part), each that fails refused.
void check_node(Refusals& refusals, std::span<const NodeCondition> conditions, std::int32_t n, bool fluid) {
  const char status = fluid ? 'B' : status_of(n);
  if (!in_network(status)) return;
  const double tabs = GLOR.TABS;
  const double t = fluid ? gar_fluidnodetemps(n) : gar_thermalnodetemps(n);
  const double c = fluid ? 0.0 : gar_thermalnodecapacitances(n);
  for (const NodeCondition& condition : conditions) {
    if (condition.diffusion_only && status != 'D') continue;
    if (!condition.fails(t, c, tabs)) continue;
    refusals.refuse(condition.what, with_node(condition.why(t, tabs), fluid ? FLAGS(flagw::NNODE) + n : n));
  }
}

void check_nodes(Refusals& refusals, std::span<const NodeCondition> conditions, std::int32_t count, bool fluid) {
  for (std::int32_t n = 1; n <= count; ++n) check_node(refusals, conditions, n, fluid);
}

// The values of elements 1 .. N of A (none for N below 1).
std::span<const double> first_values(const gar::R64& a, std::int32_t n) {
  return a.span().first(static_cast<std::size_t>(std::max(n, 0)));
}

// A heat load that is not a finite number would carry its NaN or infinity
// into the node and from there into every neighbour: refused, naming the
// load and the node.
void refuse_unfinite_heat_load(Refusals& refusals, const HeatLoad& load, std::int32_t i) {
  const double q = load.values(i);
  if (std::isfinite(q) || status_of(i) != 'D') return;
  refusals.refuse("Heat load not a finite number",
                  with_node(std::string(load.name) + " = " + capital_number_text(q) + " at", i));
}

// The same for every load and node: one pass over each load when none is.
void refuse_unfinite_heat_loads(Refusals& refusals) {
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  for (const HeatLoad& load : heat_loads()) {
    if (all_finite(first_values(load.values, nnode))) continue;
    for (std::int32_t i = 1; i <= nnode; ++i) refuse_unfinite_heat_load(refusals, load, i);
  }
}

// The first node of each conductor of a record-form run (the first whose
// list holds it) and its other end, 0 for one no list holds, and the
// conductors in the order a walk over the nodes' lists meets them (by first
// node, then place in its list), the order in which the start names them.
// Made once per model, when a check needs them.
struct ConductorEnds {
  std::uint64_t made_for = 0;
  std::vector<std::int32_t> first, other, order;
};

const ConductorEnds& conductor_ends(int run, std::int32_t ncond) {
  static std::array<ConductorEnds, 3> all;
  ConductorEnds& e = all[static_cast<std::size_t>(run - 1)];
  if (e.made_for == gar_allocation_count() && e.first.size() == static_cast<std::size_t>(ncond) + 1) return e;
  allocate_or_stop([&] {
    e.first.assign(static_cast<std::size_t>(ncond) + 1, 0);
    e.other.assign(static_cast<std::size_t>(ncond) + 1, 0);
    e.order.clear();
    e.order.reserve(static_cast<std::size_t>(ncond));
  });
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  for (std::int32_t i = 1; i <= nnode; ++i) {
    const std::int32_t start = gar_pcsptrsthermal(2 * run - 1, i);
    const std::int32_t entries = gar_pcsptrsthermal(2 * run, i);
    for (std::int32_t c = 0; c < entries; ++c) {
      const std::int32_t k = gar_pcsthermal(start + 2 * c + 1);
      if (k < 1 || k > ncond || e.first[static_cast<std::size_t>(k)] != 0) continue;
      e.first[static_cast<std::size_t>(k)] = i;
      e.other[static_cast<std::size_t>(k)] = gar_pcsthermal(start + 2 * c);
      e.order.push_back(k);
    }
  }
  e.made_for = gar_allocation_count();
  return e;
}

// A conductor's value that no solution can take: not set (the undefined
// marker, in effect zero) or not a finite number.
bool unsound_conductor_value(double v) { return SDUNDF(v) || !std::isfinite(v); }

// Conductor K of KIND between its first node I and the other end J: refused
// when it is active, joins two nodes of the network and its value is not set
// or not a finite number. True when it was refused.
bool refuse_conductor(Refusals& refusals, const ConductorKind& kind, std::int32_t k, std::int32_t i, std::int32_t j) {
  const double v = kind.values(k);
  if (!unsound_conductor_value(v) || kind.letters(k)[0] != 'A') return false;
  if (!in_network(status_of(i)) || (j <= FLAGS(flagw::NNODE) && !in_network(status_of(j)))) return false;
  std::string detail(kind.name);
  detail += "(" + std::to_string(NODNUM(i)) + "," + std::to_string(NODNUM(j)) + ")";
  if (SDUNDF(v)) {
    detail += " is active and holds the undefined value; give it a value in the model or before the solution. "
              "First node:";
    refusals.refuse("Conductor value not set", with_node(detail, i));
  } else {
    detail += " = " + capital_number_text(v) + " is active. First node:";
    refusals.refuse("Conductor value not a finite number", with_node(detail, i));
  }
  return true;
}

// Active conductors whose value is not set or not a finite number, each
// named once from the first node whose record-form list holds it; only those
// that join two nodes of the network take part in a solution.
void check_conductors(Refusals& refusals) {
  const std::array<std::int32_t, 3> counts{FLAGS(flagw::NGL), FLAGS(flagw::NGR), FLAGS(flagw::NGF)};
  for (const ConductorKind& kind : conductor_kinds()) {
    const std::int32_t ncond = std::max(counts[static_cast<std::size_t>(kind.run - 1)], 0);
    // Most models set every value: one look at the values spares the walk.
    bool any = false;
    for (std::int32_t k = 1; k <= ncond && !any; ++k)
      any = unsound_conductor_value(kind.values(k)) && kind.letters(k)[0] == 'A';
    if (!any) continue;
    const ConductorEnds& ends = conductor_ends(kind.run, ncond);
    for (const std::int32_t k : ends.order) {
      const auto c = static_cast<std::size_t>(k);
      refuse_conductor(refusals, kind, k, ends.first[c], ends.other[c]);
    }
  }
}

// The conductors warned of in this run, by kind (linear, radiative).
struct WarnedConductors {
  std::uint64_t run = 0;
  std::vector<bool> linear, radiative;
};

WarnedConductors& warned_conductors() {
  static WarnedConductors warned;
  if (warned.run != gar_allocation_count()) {
    warned.run = gar_allocation_count();
    warned.linear.assign(static_cast<std::size_t>(std::max(FLAGS(flagw::NGL), 0)), false);
    warned.radiative.assign(static_cast<std::size_t>(std::max(FLAGS(flagw::NGR), 0)), false);
  }
  return warned;
}

// A negative conductance may be meant (a correction term), so the run goes
// on with it: one warning (severity 2, code 9) per active linear or
// radiative conductor and run, naming it in the print and in the run's
// warnings on standard error. Conductor K of record-form run RUN (1
// linear, 2 radiative) between its first node I and the other node J.
void warn_negative_conductance(std::string_view routine, int run, std::int32_t k, std::int32_t i, std::int32_t j) {
  if (run != 1 && run != 2) return;
  const ConductorKind kind = conductor_kinds()[static_cast<std::size_t>(run - 1)];
  if (k < 1 || k > kind.values.size() || !(kind.values(k) < 0.0) || kind.letters(k)[0] != 'A') return;
  WarnedConductors& warned = warned_conductors();
  std::vector<bool>& done = run == 1 ? warned.linear : warned.radiative;
  if (static_cast<std::size_t>(k) > done.size() || done[static_cast<std::size_t>(k - 1)]) return;
  done[static_cast<std::size_t>(k - 1)] = true;
  std::array<char, 24> value{};
  std::snprintf(value.data(), value.size(), "%.6G", kind.values(k));
  std::string text(routine);
  text += ": Negative ";
  text += kind.what;
  text += " ";
  text += kind.name;
  text += "(" + std::to_string(NODNUM(i)) + "," + std::to_string(NODNUM(j)) + ") = " + value.data();
  text += "@The run goes on with it@";
  std::array<char, 200> buffer{};
  assign_padded(buffer, text);
  MESBLD(i, buffer);
  const std::string_view written = trim_right(std::string_view(buffer.data(), buffer.size()));
  SETERX(written, 2, 9, routine);
  note_run_warning(routine, written);
}

// The same for every linear and radiative conductor, named from the first
// node whose record-form list holds it, in the order of a walk over the
// nodes' lists (a node's linear conductors before its radiative ones).
void warn_negative_conductances(std::string_view routine) {
  const std::int32_t ngl = std::max(FLAGS(flagw::NGL), 0), ngr = std::max(FLAGS(flagw::NGR), 0);
  // Most models hold no negative conductor: one look at the values spares
  // the walk.
  if (!(lowest(first_values(gar_linearconds, ngl)) < 0.0) && !(lowest(first_values(gar_radiativeconds, ngr)) < 0.0))
    return;
  const ConductorEnds& linear = conductor_ends(1, ngl);
  const ConductorEnds& radiative = conductor_ends(2, ngr);
  std::size_t a = 0, b = 0;
  while (a < linear.order.size() || b < radiative.order.size()) {
    const bool take_linear =
        b == radiative.order.size() ||
        (a < linear.order.size() &&
         linear.first[static_cast<std::size_t>(linear.order[a])] <=
             radiative.first[static_cast<std::size_t>(radiative.order[b])]);
    const ConductorEnds& e = take_linear ? linear : radiative;
    const std::int32_t k = take_linear ? linear.order[a++] : radiative.order[b++];
    const auto c = static_cast<std::size_t>(k);
    warn_negative_conductance(routine, take_linear ? 1 : 2, k, e.first[c], e.other[c]);
  }
}

// An undefined heat load is taken as zero: one warning per load, node and
// run. Heat load Q of heat_loads() at node I.
void warn_unset_heat_load(std::string_view routine, std::size_t q, std::int32_t i) {
  static WarnedLoads warned;
  const HeatLoad load = heat_loads()[q];
  if (status_of(i) != 'D' || !SDUNDF(load.values(i))) return;
  if (warned.run != gar_allocation_count()) {
    warned.run = gar_allocation_count();
    allocate_or_stop([&] { warned.done.assign(static_cast<std::size_t>(FLAGS(flagw::NNODE)), 0); });
  }
  std::uint8_t& done = warned.done[static_cast<std::size_t>(i - 1)];
  if ((done & (1U << q)) != 0) return;
  done = static_cast<std::uint8_t>(done | (1U << q));
  std::string text(routine);
  text += ": Heat load ";
  text += load.name;
  text += " not set@It is taken as zero at";
  text = with_node(text, i);
  SETERX(text, 2, kLoadWarningCode, routine);
  note_run_warning(routine, text);
}

// The same for every load and node.
void warn_unset_heat_loads(std::string_view routine) {
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  for (std::int32_t i = 1; i <= nnode; ++i)
    for (std::size_t q = 0; q < heat_loads().size(); ++q) warn_unset_heat_load(routine, q, i);
}

// The name of node I in a list: its number and its submodel's path.
std::string listed_node(std::int32_t i) {
  return "node " + std::to_string(NODNUM(i)) + " of " + submodel_path(NDSSMD(i));
}

// The floating-group check over the network LINKS gives: links(i, fn) calls
// fn(j) for each neighbour j (a fluid node above NNODE) of diffusion node i
// that takes part in its sums through a conductor whose value is not zero.
// A node's own balance fixes its temperature from its neighbours', so an
// arithmetic node is determined when one of its neighbours is fixed (a
// boundary node, a node with capacitance, a fluid node) or determined.
template <class Links>
void require_anchored(std::string_view routine, Links links) {
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const auto arithmetic = [](std::int32_t i) {
    return status_of(i) == 'D' && !(std::abs(gar_thermalnodecapacitances(i)) >= kTiny);
  };
  std::int32_t first = 0;
  for (std::int32_t i = 1; i <= nnode && first == 0; ++i)
    if (arithmetic(i)) first = i;
  if (first == 0) return;

  // 0: not arithmetic; 1: arithmetic, not (yet) determined; 2: determined.
  std::vector<std::uint8_t> state;
  std::vector<std::int32_t> depend_begin, depend, queue;
  allocate_or_stop([&] {
    state.assign(static_cast<std::size_t>(nnode) + 1, 0);
    depend_begin.assign(static_cast<std::size_t>(nnode) + 2, 0);
  });
  for (std::int32_t i = first; i <= nnode; ++i)
    if (arithmetic(i)) state[static_cast<std::size_t>(i)] = 1;
  const auto fixed = [&](std::int32_t j) {
    return j > nnode || (j >= 1 && state[static_cast<std::size_t>(j)] == 0 && in_network(status_of(j)));
  };
  // The arithmetic nodes that each arithmetic node's balance reads (its
  // dependants), and the nodes a fixed neighbour determines at once.
  for (std::int32_t i = first; i <= nnode; ++i) {
    if (state[static_cast<std::size_t>(i)] == 0) continue;
    links(i, [&](std::int32_t j) {
      if (fixed(j))
        state[static_cast<std::size_t>(i)] = 2;
      else if (j <= nnode && state[static_cast<std::size_t>(j)] != 0)
        ++depend_begin[static_cast<std::size_t>(j) + 1];
    });
  }
  for (std::size_t j = 1; j < depend_begin.size(); ++j) depend_begin[j] += depend_begin[j - 1];
  allocate_or_stop([&] {
    depend.resize(static_cast<std::size_t>(depend_begin.back()));
    queue.reserve(static_cast<std::size_t>(nnode));
  });
  std::vector<std::int32_t> fill(depend_begin.begin(), depend_begin.end() - 1);
  for (std::int32_t i = first; i <= nnode; ++i) {
    if (state[static_cast<std::size_t>(i)] == 0) continue;
    links(i, [&](std::int32_t j) {
      if (j <= nnode && !fixed(j) && state[static_cast<std::size_t>(j)] != 0)
        depend[static_cast<std::size_t>(fill[static_cast<std::size_t>(j)]++)] = i;
    });
    if (state[static_cast<std::size_t>(i)] == 2) queue.push_back(i);
  }
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const auto j = static_cast<std::size_t>(queue[q]);
    for (auto d = static_cast<std::size_t>(depend_begin[j]); d < static_cast<std::size_t>(depend_begin[j + 1]); ++d) {
      const auto i = static_cast<std::size_t>(depend[d]);
      if (state[i] != 1) continue;
      state[i] = 2;
      queue.push_back(static_cast<std::int32_t>(i));
    }
  }
  std::int32_t lost = 0;
  for (std::int32_t i = first; i <= nnode && lost == 0; ++i)
    if (state[static_cast<std::size_t>(i)] == 1) lost = i;
  if (lost == 0) return;

  // The group of the first undetermined node: the undetermined nodes joined
  // to it either way.
  std::vector<std::int32_t> group{lost};
  state[static_cast<std::size_t>(lost)] = 3;
  for (std::size_t q = 0; q < group.size(); ++q) {
    const std::int32_t i = group[q];
    const auto take = [&](std::int32_t j) {
      if (j < 1 || j > nnode || state[static_cast<std::size_t>(j)] != 1) return;
      state[static_cast<std::size_t>(j)] = 3;
      group.push_back(j);
    };
    links(i, take);
    for (auto d = static_cast<std::size_t>(depend_begin[static_cast<std::size_t>(i)]);
         d < static_cast<std::size_t>(depend_begin[static_cast<std::size_t>(i) + 1]); ++d)
      take(depend[d]);
  }
  std::sort(group.begin(), group.end());
  std::string text(routine);
  text += ": Floating arithmetic nodes@No conductor path leads from ";
  text += group.size() == 1 ? "this node" : "these " + std::to_string(group.size()) + " nodes";
  text += " without capacitance to a node with capacitance, a boundary node or a fluid node, so nothing "
          "determines ";
  text += group.size() == 1 ? "its temperature: " : "their temperatures: ";
  for (std::size_t q = 0; q < group.size() && q < kMostListed; ++q) {
    if (q != 0) text += ", ";
    text += listed_node(group[q]);
  }
  if (group.size() > kMostListed) text += " and " + std::to_string(group.size() - kMostListed) + " more";
  SETERX(text, 4, kFloatingCode, routine);
}

// What the start and a status change both check, refused under the heading
// REFUSALS gives: the thermal nodes' values (and the fluid nodes' with
// NODES), the conductors, the capacitances; then the warnings of unset heat
// loads and negative conductors (each told once in the run).
void require_sound_network_values(Refusals& refusals, std::string_view routine, StartNodes nodes) {
  check_nodes(refusals, kThermalConditions, FLAGS(flagw::NNODE), false);
  if (nodes == StartNodes::ThermalAndFluid) check_nodes(refusals, kFluidConditions, FLAGS(flagw::NF), true);
  refuse_unfinite_heat_loads(refusals);
  check_conductors(refusals);
  refusals.end_run_if_any();
  require_sound_capacitances(routine);
  warn_unset_heat_loads(routine);
  warn_negative_conductances(routine);
}

// The rows below look closer, as the start looks, only at the values that
// are not plain by themselves (for_each_unplain_value): a plain value meets
// none of the start's conditions.

void check_written_capacitances(std::string_view routine, std::string_view origin) {
  const std::span<const double> v = first_values(gar_thermalnodecapacitances, FLAGS(flagw::NNODE));
  if (all_plain_values(v, 0.0)) return;
  Refusals refusals(routine, origin);
  for_each_unplain_value(v, 0.0, [&](std::int32_t i) { check_node(refusals, kCapacitanceConditions, i, false); });
  refusals.end_run_if_any();
  for_each_unplain_value(v, 0.0, [&](std::int32_t i) { require_sound_capacitance(routine, i, origin); });
}

// Heat load LOAD of heat_loads(), refused and warned of as the start does.
template <std::size_t Load>
void check_written_heat_loads(std::string_view routine, std::string_view origin) {
  const HeatLoad load = heat_loads()[Load];
  const std::span<const double> v = first_values(load.values, FLAGS(flagw::NNODE));
  if (all_plain_values(v, kAnySign)) return;
  Refusals refusals(routine, origin);
  for_each_unplain_value(v, kAnySign, [&](std::int32_t i) { refuse_unfinite_heat_load(refusals, load, i); });
  refusals.end_run_if_any();
  for_each_unplain_value(v, kAnySign, [&](std::int32_t i) { warn_unset_heat_load(routine, Load, i); });
}

// The conductors of record-form run RUN (not set, not a finite number, a
// negative linear or radiative one), with the conductor's ends.
template <int Run>
void check_written_conductors(std::string_view routine, std::string_view origin) {
  const ConductorKind kind = conductor_kinds()[Run - 1];
  const std::int32_t ncond = std::max(FLAGS(Run == 1 ? flagw::NGL : Run == 2 ? flagw::NGR : flagw::NGF), 0);
  const std::span<const double> v = first_values(kind.values, ncond);
  // A negative fluidic conductor is not warned of.
  const double low = Run == 3 ? kAnySign : 0.0;
  if (all_plain_values(v, low)) return;
  const ConductorEnds& ends = conductor_ends(Run, ncond);
  Refusals refusals(routine, origin);
  for_each_unplain_value(v, low, [&](std::int32_t k) {
    const auto c = static_cast<std::size_t>(k);
    if (unsound_conductor_value(v[c - 1]) && ends.first[c] != 0)
      refuse_conductor(refusals, kind, k, ends.first[c], ends.other[c]);
  });
  refusals.end_run_if_any();
  if (Run == 3) return;
  for_each_unplain_value(v, low, [&](std::int32_t k) {
    const auto c = static_cast<std::size_t>(k);
    if (v[c - 1] < 0.0 && ends.first[c] != 0) warn_negative_conductance(routine, Run, k, ends.first[c], ends.other[c]);
  });
}

void check_written_fluid_temperatures(std::string_view routine, std::string_view origin) {
  const std::span<const double> v = first_values(gar_fluidnodetemps, FLAGS(flagw::NF));
  if (all_plain_values(v, -GLOR.TABS)) return;
  Refusals refusals(routine, origin);
  for_each_unplain_value(v, -GLOR.TABS, [&](std::int32_t n) { check_node(refusals, kFluidConditions, n, true); });
  refusals.end_run_if_any();
}

constexpr std::array kThermalWrittenValues{
    WrittenValues{block_array::kCapacitances, check_written_capacitances},
    WrittenValues{block_array::kAlbedoLoads, check_written_heat_loads<0>},
    WrittenValues{block_array::kPlanetLoads, check_written_heat_loads<1>},
    WrittenValues{block_array::kInternalLoads, check_written_heat_loads<2>},
    WrittenValues{block_array::kOtherLoads, check_written_heat_loads<3>},
    WrittenValues{block_array::kSolarLoads, check_written_heat_loads<4>},
    WrittenValues{block_array::kLinearConductors, check_written_conductors<1>},
    WrittenValues{block_array::kRadiativeConductors, check_written_conductors<2>},
    WrittenValues{block_array::kFluidicConductors, check_written_conductors<3>},
};

}  // namespace

std::array<HeatLoad, 5> heat_loads() {
  return {{{"QA", gar_thermalnodeheatsourcesalbedo},
           {"QE", gar_thermalnodeheatsourcesplanet},
           {"QI", gar_thermalnodeheatsourcesinternal},
           {"QR", gar_thermalnodeheatsourcesother},
           {"QS", gar_thermalnodeheatsourcessolar}}};
}

std::string_view write_origin(WatchedBlock block) {
  switch (block) {
    case WatchedBlock::Variables1:
      return kVariables1Write;
    case WatchedBlock::Variables2:
      return kVariables2Write;
    case WatchedBlock::Outputs:
      break;
  }
  return kOutputsWrite;
}

std::span<const WrittenValues> thermal_written_values() { return kThermalWrittenValues; }

WrittenValues fluid_temperature_written_values() {
  return {block_array::kFluidTemperatures, check_written_fluid_temperatures};
}

void require_sound_start_values(std::string_view routine, StartNodes nodes) {
  Refusals refusals(routine, {});
  require_sound_network_values(refusals, routine, nodes);
}

void require_sound_values_after_change(std::string_view routine) {
  Refusals refusals(routine, {}, [](std::string_view) {
    return "A status change in the step from TIMEO = " + capital_number_text(GLOR.TIMEO) + " to TIMEN = " +
           capital_number_text(GLOR.TIMEN) + " brought into the network values the solution cannot take";
  });
  // A node made D brings its capacitance and its heat load in, which the
  // start looked at only for the nodes that were D then.
  require_sound_network_values(refusals, routine, StartNodes::Thermal);
}

void require_solved_above_absolute_zero(std::string_view routine, StartNodes nodes) {
  const double tabs = GLOR.TABS;
  const std::int32_t nnode = std::max(FLAGS(flagw::NNODE), 0);
  const std::int32_t nf = nodes == StartNodes::ThermalAndFluid ? std::max(FLAGS(flagw::NF), 0) : 0;
  const std::span<const double> thermal = gar_thermalnodetemps.span().first(static_cast<std::size_t>(nnode));
  const std::span<const double> fluid = gar_fluidnodetemps.span().first(static_cast<std::size_t>(nf));
  // The common case costs one pass over each array: T + TABS rises with T, so
  // the lowest value tells whether any lies below absolute zero.
  if (!(lowest(thermal) + tabs < 0.0) && !(lowest(fluid) + tabs < 0.0)) return;
  std::int32_t node = 0;
  double t = 0.0;
  for (std::int32_t i = 1; i <= nnode && node == 0; ++i)
    if (in_network(status_of(i)) && thermal[static_cast<std::size_t>(i - 1)] + tabs < 0.0) {
      node = i;
      t = thermal[static_cast<std::size_t>(i - 1)];
    }
  for (std::int32_t n = 1; n <= nf && node == 0; ++n)
    if (fluid[static_cast<std::size_t>(n - 1)] + tabs < 0.0) {
      node = nnode + n;
      t = fluid[static_cast<std::size_t>(n - 1)];
    }
  // Below absolute zero only outside the network (a node of status X): no
  // sum reads it.
  if (node == 0) return;
  std::string text(routine);
  text += ": ";
  text += kBelowAbsoluteZero;
  text += "@T = " + capital_number_text(t) + " with TABS = " + capital_number_text(tabs) + " (T + TABS = " + capital_number_text(t + tabs) +
          ") at TIMEN = " + capital_number_text(GLOR.TIMEN) +
          ": the step that ends there took the node below absolute zero (most often a heat load that draws more "
          "than the node's conductors can bring in), at";
  SETERX(with_node(text, node), 4, kRefusedCode, routine);
}

void stop_naming_origin(std::string text, std::string_view origin, std::int32_t node, std::string_view routine,
                        std::int32_t code) {
  text += " at TIMEN = " + platform::number_text(GLOR.TIMEN) + ": ";
  text += origin;
  text += ", at";
  fatal_node_message(text, node, routine, code);
}

void require_finite_written_temperature(std::string_view routine, std::int32_t node, double t,
                                        std::string_view origin) {
  if (std::isfinite(t) || status_of(node) == 'X') return;
  std::string text(routine);
  text += ": Temperature not a finite number@T = " + platform::number_text(t);
  stop_naming_origin(std::move(text), origin, node, routine);
}

void require_finite_block_temperatures(std::string_view routine, std::span<const double> T,
                                       std::string_view origin) {
  if (all_finite(T)) return;
  for (std::size_t i = 0; i < T.size(); ++i)
    require_finite_written_temperature(routine, static_cast<std::int32_t>(i + 1), T[i], origin);
}

void require_consistent_settings(std::string_view routine) {
  // Each row: the constant, whether the model's value contradicts what the
  // solution makes of it, and its value with why.
  struct Contradiction {
    std::string_view name;
    bool (*holds)();
    std::string (*why)();
  };
  static const std::array<Contradiction, 4> kContradictions{{
      {"DTMAX", [] { return !(GLOR.DTMAX > 0.0); },
       [] { return capital_number_text(GLOR.DTMAX) + " is not greater than zero@No step could be taken"; }},
      {"DTMIN", [] { return GLOR.DTMIN > GLOR.DTMAX; },
       [] {
         return capital_number_text(GLOR.DTMIN) + " is greater than DTMAX = " + capital_number_text(GLOR.DTMAX) +
                "@The smallest step allowed must not exceed the largest";
       }},
      {"NLOOP", [] { return !SUNDCK(GLOI.NLOOP) && GLOI.NLOOP < 0; },
       [] { return std::to_string(GLOI.NLOOP) + " is negative@It is the most iterations a step may take"; }},
      {"RELXCA", [] { return !SDUNDF(GLOR.RELXCA) && !(GLOR.RELXCA > 0.0); },
       [] {
         if (GLOR.RELXCA == 0.0)
           return capital_number_text(GLOR.RELXCA) + " is zero@Only iterations that change nothing would meet it: steps "
                                             "would not converge, and the Gear routines' steps, sized to meet it, "
                                             "would vanish";
         return capital_number_text(GLOR.RELXCA) + (std::isnan(GLOR.RELXCA) ? " is not a number" : " is negative") +
                "@No change between iterations could meet it, so no step would converge";
       }},
  }};
  for (const Contradiction& c : kContradictions) {
    if (!c.holds()) continue;
    std::string text(routine);
    text += ": Control constant ";
    text += c.name;
    text += " = ";
    text += c.why();
    text += ". See the table of control constants in docs/model_program.md";
    SETERX(text, 4, kSettingsCode, routine);
    return;
  }
}

void require_anchored_arithmetic_nodes(std::string_view routine) {
  struct Kind {
    int run;
    const gar::R64& values;
    const gar::C1& letters;
  };
  const std::array<Kind, 3> kinds{{{1, gar_linearconds, gar_linearcondacts},
                                   {2, gar_radiativeconds, gar_radiativecondacts},
                                   {3, gar_fluidicconds, gar_fluidiccondacts}}};
  const std::array<std::int32_t, 3> counts{FLAGS(flagw::NGL), FLAGS(flagw::NGR), FLAGS(flagw::NGF)};
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  require_anchored(routine, [&](std::int32_t i, auto&& fn) {
    for (std::size_t q = 0; q < kinds.size(); ++q) {
      const Kind& kind = kinds[q];
      const std::int32_t start = gar_pcsptrsthermal(2 * kind.run - 1, i);
      const std::int32_t entries = gar_pcsptrsthermal(2 * kind.run, i);
      for (std::int32_t e = 0; e < entries; ++e) {
        const std::int32_t j = gar_pcsthermal(start + 2 * e);
        const std::int32_t k = gar_pcsthermal(start + 2 * e + 1);
        if (k < 1 || k > counts[q] || kind.letters(k)[0] != 'A' || kind.values(k) == 0.0) continue;
        if (j <= nnode && !in_network(status_of(j))) continue;
        fn(j);
      }
    }
  });
}

void require_anchored_arithmetic_nodes(std::string_view routine, const ConductorView& view) {
  require_anchored(routine, [&](std::int32_t i, auto&& fn) {
    for_each_view_entry(view, i, [&](int, std::int32_t j, double value) {
      if (value != 0.0) fn(j);
    });
  });
}

}  // namespace kalvir::thermal
