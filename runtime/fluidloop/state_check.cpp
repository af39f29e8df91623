#include "runtime/fluidloop/state_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/control/status.h"
#include "runtime/fluidloop/step_kernels.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluids/interface/compressed_liquid.h"
#include "runtime/fluids/interface/fluid_names.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/fluids/interface/property_messages.h"
#include "runtime/fluids/library/table_engine.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"

namespace kalvir::fluidloop {
namespace {

constexpr std::size_t kTextWidth = 255;
constexpr std::int32_t kMixedFluids = 1, kPressure = 2, kNoReference = 3, kNoWayBack = 4, kPastTables = 5,
                       kPastLiquid = 6;

[[noreturn]] void stop_on_state(std::string text, std::int32_t code, std::size_t width = kTextWidth,
                       std::string_view reporter = "FLSTCK") {
  SETERX(padded(text, width), 4, code, reporter);
  internal_stop(std::string(reporter) + " " + std::to_string(code));
}

// "Node 20 in main model" (or "... in model LOOP (...)") for fluid node n.
std::string fluid_node_words(std::int32_t n) { return kalvir::node_words(internal_index(n)); }

std::string node_fluid_name(std::int32_t n) {
  const auto row = gar_fluidnodefluidtypes.row(n);
  return std::string(trim_right(std::string_view(row.data(), row.size())));
}

void check_links_carry_one_fluid(std::string_view routine) {
  const std::int32_t nm = FLAGS(flagw::NM);
  for (std::int32_t l = 1; l <= nm; ++l) {
    const std::int32_t a = link_first(l), b = link_second(l);
    if (fluid_slot(a) == fluid_slot(b)) continue;
    std::string text(routine);
    text += ": Fluids differ across mass-flow link ";
    text += std::to_string(l);
    text += "@It joins ";
    text += fluid_node_words(a) + " (" + node_fluid_name(a) + ") to " + fluid_node_words(b) + " (" +
            node_fluid_name(b) + ")";
    text += "; a link carries the fluid of both its nodes";
    stop_on_state(text, kMixedFluids);
  }
}

// WHEN(), when not empty, says where in the run the pressure was solved; it
// is asked only of a failing node.
template <class When>
void check_absolute_pressures(std::string_view routine, std::string_view reporter, When when_words) {
  const std::int32_t nf = FLAGS(flagw::NF);
  for (std::int32_t n = 1; n <= nf; ++n) {
    const double p = gar_fluidnodepressures(n), absolute = p + GLOR.PABS;
    if (std::isfinite(absolute) && absolute > 0.0) continue;
    const std::string when = when_words();
    std::string text(routine);
    text += ": Fluid node absolute pressure not greater than zero@Pressure P ";
    text += value_text(p);
    text += " with PABS ";
    text += value_text(GLOR.PABS);
    text += " (P + PABS is the absolute pressure in Pa) at ";
    text += fluid_node_words(n);
    text += when;
    stop_on_state(text, kPressure, kTextWidth + when.size(), reporter);
  }
}

// Links the pressure matrix assembles: active, with a fitting factor.
bool link_open(std::int32_t l) { return link_active(l) && !SMINDL(gar_massflowlinkfittinglosses(l)); }

// Groups of nodes joined by links the pressure matrix assembles: each needs
// a node that holds its pressure, or its rows sum to zero.
void check_pressure_references(std::string_view routine) {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  std::vector<std::int32_t> root(static_cast<std::size_t>(nf) + 1);
  std::iota(root.begin(), root.end(), 0);
  const auto at = [](std::int32_t n) { return static_cast<std::size_t>(n); };
  // Each group's root is its lowest node: the larger root joins the smaller.
  const auto find = [&](std::int32_t n) {
    while (root[at(n)] != n) {
      root[at(n)] = root[at(root[at(n)])];
      n = root[at(n)];
    }
    return n;
  };
  std::vector<char> linked(static_cast<std::size_t>(nf) + 1, 0), held(static_cast<std::size_t>(nf) + 1, 0);
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (!link_open(l)) continue;
    const std::int32_t a = find(link_first(l)), b = find(link_second(l));
    root[at(std::max(a, b))] = std::min(a, b);
    linked[at(link_first(l))] = linked[at(link_second(l))] = 1;
  }
  for (std::int32_t n = 1; n <= nf; ++n)
    if (fixed_pressure(n)) held[at(find(n))] = 1;
  for (std::int32_t n = 1; n <= nf; ++n) {
    if (!linked[at(n)] || find(n) != n || held[at(n)]) continue;
    std::string text(routine);
    text += ": No pressure reference in a group of linked fluid nodes@Give one node of each group of fluid nodes "
            "joined by links status J or R, which holds its pressure; none does in the group of ";
    text += fluid_node_words(n);
    stop_on_state(text, kNoReference);
  }
}

bool set(double v) { return !SDUNDF(v) && std::abs(v) >= 1.0e-37; }

// A node through which mass may enter or leave its group, or which may take
// or give some: one that holds its pressure, or with a mass source, a
// compliance or an imposed volume change.
bool mass_terminal(std::int32_t n) {
  return fixed_pressure(n) || set(gar_fluidnodemassflowsources(n)) || set(gar_fluidnodecompliances(n)) ||
         set(gar_fluidnodevolumechangerates(n));
}

// A node that takes or gives heat: a heat source, or a conductor to a
// thermal node.
bool exchanges_heat(std::int32_t n) {
  bool heat = set(gar_fluidnodeheatsources(n));
  walk_fluid_list(n, [&](std::int32_t kind, std::int32_t, std::int32_t) {
    heat = heat || kind >= 2;
    return !heat;
  });
  return heat;
}

// Nodes joined to the rest of their group by one link alone (a bridge of the
// links the pressure matrix assembles), none of which lets mass in or out
// (mass_terminal): no flow can pass through them, since what comes in by
// that link has no way back. A single-phase solution finds their pressures
// from links without flow and carries their heat nowhere; heated, their
// temperature climbs without end (the return link of a pumped loop left
// out). Found by one depth-first walk from a pressure reference of each
// group (bridges by the lowest pre-order number a subtree reaches without
// its parent link); the part named is the one nearest the reference.
void check_ways_back(std::string_view routine) {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  const auto at = [](std::int32_t n) { return static_cast<std::size_t>(n); };
  // The links of each node, as (neighbour, link) in CSR form.
  std::vector<std::int32_t> start(at(nf) + 2, 0);
  for (std::int32_t l = 1; l <= nm; ++l)
    if (link_open(l)) ++start[at(link_first(l)) + 1], ++start[at(link_second(l)) + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<std::pair<std::int32_t, std::int32_t>> edges(at(start.back()));
  std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
  for (std::int32_t l = 1; l <= nm; ++l) {
    if (!link_open(l)) continue;
    const std::int32_t a = link_first(l), b = link_second(l);
    edges[at(fill[at(a)]++)] = {b, l};
    edges[at(fill[at(b)]++)] = {a, l};
  }
  std::vector<std::int32_t> order(at(nf) + 1, 0), low(at(nf) + 1, 0), last(at(nf) + 1, 0), by_order(at(nf) + 1, 0);
  std::vector<char> terminal(at(nf) + 1, 0);  // the subtree holds a mass terminal
  struct Frame {
    std::int32_t node, parent_link, next;
  };
  struct DeadPart {
    std::int32_t child = 0, link = 0, reference = 0;
  } dead;
  std::int32_t counter = 0;
  std::vector<Frame> stack;
  for (std::int32_t root = 1; root <= nf; ++root) {
    if (order[at(root)] != 0 || !fixed_pressure(root)) continue;
    stack.push_back({root, 0, start[at(root)]});
    order[at(root)] = low[at(root)] = ++counter;
    by_order[at(counter)] = root;
    terminal[at(root)] = 1;
    // Each link is looked at twice from its two ends: the walk is bounded.
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < start[at(f.node) + 1]) {
        const auto [m, l] = edges[at(f.next++)];
        if (l == f.parent_link) continue;
        if (order[at(m)] != 0) {
          low[at(f.node)] = std::min(low[at(f.node)], order[at(m)]);
          continue;
        }
        order[at(m)] = low[at(m)] = ++counter;
        by_order[at(counter)] = m;
        terminal[at(m)] = mass_terminal(m) ? 1 : 0;
        stack.push_back({m, l, start[at(m)]});
        continue;
      }
      const Frame done = f;
      stack.pop_back();
      last[at(done.node)] = counter;
      if (stack.empty()) break;
      const std::int32_t parent = stack.back().node;
      low[at(parent)] = std::min(low[at(parent)], low[at(done.node)]);
      terminal[at(parent)] = terminal[at(parent)] || terminal[at(done.node)];
      const bool bridge = low[at(done.node)] > order[at(parent)];
      if (!bridge || terminal[at(done.node)]) continue;
      // The part nearest the reference is the one met first in pre-order.
      if (dead.child != 0 && order[at(dead.child)] < order[at(done.node)]) continue;
      bool heated = false;
      for (std::int32_t k = order[at(done.node)]; k <= last[at(done.node)] && !heated; ++k)
        heated = exchanges_heat(by_order[at(k)]);
      if (heated) dead = {done.node, done.parent_link, root};
    }
  }
  if (dead.child == 0) return;
  const std::int32_t first = order[at(dead.child)], count = last[at(dead.child)] - first + 1;
  constexpr std::int32_t kListed = 24;
  std::vector<std::int32_t> numbers;
  for (std::int32_t k = first; k <= last[at(dead.child)]; ++k) numbers.push_back(gar_fluidnodenums(by_order[at(k)]));
  std::sort(numbers.begin(), numbers.end());
  std::string text(routine);
  text += ": Fluid nodes whose flow cannot leave@Link " + std::to_string(dead.link) + " alone joins " +
          (count == 1 ? std::string("fluid node") : "the " + std::to_string(count) + " fluid nodes");
  for (std::int32_t k = 0; k < std::min(count, kListed); ++k) text += " " + std::to_string(numbers[at(k)]);
  if (count > kListed) text += " and " + std::to_string(count - kListed) + " more";
  text += " (" + fluid_node_words(dead.child) + ", the link's end) to the rest of their group, whose pressure " +
          fluid_node_words(dead.reference) +
          " holds. None of them holds its pressure (status J or R) or has a mass source, compliance or volume "
          "change: what the link brings in has no way back, and the heat they take or give no flow can carry. "
          "Give the loop its link back, or the branch a node of status J or R at its end.";
  stop_on_state(text, kNoWayBack, 1000);
}

// The highest absolute temperature at which each fluid node's state (by
// position) has been found within its fluid's tables in the run, so that
// a node is looked up again only when it is heated beyond it.
std::vector<double>& known_within() {
  static std::vector<double> k;
  return k;
}

// Whether fluid node n's state at temperature t, at its pressure and
// quality, lies within its fluid's tables: the property routines are asked
// for its density and specific heat, and what they say of it (a warning, a
// stop) is dropped, since it is no state of the run.
bool within_tables(std::int32_t n, double t) {
  const fluids::PropertyTrial unheard(true);
  const fluids::FailureGuard failures;
  const std::uint64_t before = fluids::out_of_table_count();
  try {
    const double p = gar_fluidnodepressures(n), x = gar_fluidnodevapourqualities(n);
    XRHO(p, t, x, fluid_slot(n), internal_index(n));
    XCP(p, t, x, fluid_slot(n), internal_index(n));
  } catch (const fluids::PropertyFailure&) {
    return false;
  }
  return fluids::out_of_table_count() == before;
}

// A node heated within its tables is looked up this far (a share of its
// absolute temperature) ahead, so that a node warming step by step is
// looked up once every few kelvin, not at every step.
constexpr double kLookAhead = 0.01;

}  // namespace
}  // namespace kalvir::fluidloop

void FLSTCK(std::string_view ROUTINE, bool SINGLE_PHASE) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  known_within().clear();
  check_links_carry_one_fluid(ROUTINE);
  check_absolute_pressures(ROUTINE, "FLSTCK", [] { return std::string(); });
  if (!SINGLE_PHASE) return;
  check_pressure_references(ROUTINE);
  check_ways_back(ROUTINE);
}

namespace kalvir::fluidloop {
namespace {

// What flows through fluid node n: half its links' flows and its mass
// source, and the heat its inflows carry per kelvin (the links' m cp)
// against its conductors' (the rest of its conductance sum): "with
// practically no flow" when the inflows carry no more than the conductors.
std::string flow_words(std::int32_t n) {
  double inflow = 0.0, through = 0.0;
  walk_fluid_list(n, [&](std::int32_t kind, std::int32_t l, std::int32_t) {
    if (kind != 1) return false;
    if (link_active(l)) {
      through += 0.5 * std::abs(gar_massflowlinkflowrates(l));
      if (flows_into(l, n)) inflow += gar_massflowlinkconds(l);
    }
    return true;
  });
  through += 0.5 * std::abs(gar_fluidnodemassflowsources(n));
  double sum = 0.0, sum_t = 0.0;
  FSFGSM(n, gar_fluidnodetemps.span(), gar_thermalnodetemps.span(), sum, sum_t);
  const double conductors = sum - inflow;
  using platform::number_text;
  std::string text = inflow <= conductors ? "with practically no flow: " : "with too little flow to carry its heat away: ";
  text += number_text(through) + " kg/s pass through it, whose inflows carry " + number_text(inflow) +
          " W/K against the " + number_text(conductors) + " W/K of its conductors";
  return text;
}

// The absolute temperature past which a liquid fluid node (one a
// single-phase solution keeps liquid, its vapour quality 0) is no liquid its
// properties describe; 0 for a node of another phase or fluid.
double liquid_end(std::int32_t n) {
  if (std::abs(gar_fluidnodevapourqualities(n)) >= 1.0e-37) return 0.0;
  return fluids::liquid_limit(fluid_slot(n));
}

bool past_liquid_range(std::int32_t n, double t) {
  const double end = liquid_end(n);
  return end > 0.0 && t + GLOR.TABS > end;
}

// "its WATER went past its tables, which end for the liquid at 350.3 (no
// liquid exists above its critical temperature, 373.95)", in model units;
// or past the critical temperature itself where the tables go further.
std::string liquid_end_words(std::int32_t n) {
  using platform::number_text;
  const double end = liquid_end(n), critical = fluids::kCriticalPoints[static_cast<std::size_t>(fluid_slot(n) - 1)];
  const std::string its = "its " + node_fluid_name(n) + " went past ";
  if (end >= critical)
    return its + "its critical temperature, " + number_text(critical - GLOR.TABS) + ", above which no liquid exists";
  return its + "its tables, which end for the liquid at " + number_text(end - GLOR.TABS) +
         " (no liquid exists above its critical temperature, " + number_text(critical - GLOR.TABS) + ")";
}

// What to check of a heated liquid that no flow carries away.
constexpr std::string_view kStillAdvice =
    "A heated node needs a flow to carry its heat: check the pump's head (a rise written in bar, 0.03 for 3000 Pa, "
    "leaves the loop still) and the loop's drive (a loop whose gravity heads balance has none), and the diameters "
    "that share the flow out (headers as narrow as the branches they feed leave the middle branches with no "
    "pressure across them), or take the heat off";

// Fluid node n, a liquid that the step to TIMEN took from T0 to T, past the
// end of its liquid range: the run ends, naming the node, its temperature,
// its flow and what to check.
[[noreturn]] void stop_past_liquid_range(std::string_view routine, std::int32_t n, double t0, double t) {
  note_liquid_state(n, GLOR.TIMEN);
  report_saturation_peak(routine);
  using platform::number_text;
  std::string text(routine);
  text += ": Liquid fluid node past the end of its liquid range@" + fluid_node_words(n) + ": " + liquid_end_words(n) +
          ": the step to TIMEN = " + number_text(GLOR.TIMEN) + " took it from T = " + number_text(t0) + " to T = " +
          number_text(t) + " (TABS " + number_text(GLOR.TABS) + ") at P = " +
          number_text(gar_fluidnodepressures(n)) + " (PABS " + number_text(GLOR.PABS) +
          "). A single-phase solution keeps it liquid, and no liquid's properties describe it there: the run cannot "
          "go on from it. It is heated " +
          flow_words(n) + "@" + std::string(kStillAdvice);
  stop_on_state(text, kPastLiquid, 1500, routine);
}

}  // namespace
}  // namespace kalvir::fluidloop

void require_positive_pressures(std::string_view ROUTINE, std::string_view REPORTER, double TIME) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  check_absolute_pressures(ROUTINE, REPORTER, [TIME] {
    std::string text = ", solved for time " + platform::number_text(TIME) + ". ";
    // Water heated still past its tables has densities no liquid has: the
    // pressures solved from them are no pump's or head's doing.
    const std::int32_t nf = FLAGS(flagw::NF);
    for (std::int32_t n = 1; n <= nf; ++n) {
      if (!past_liquid_range(n, gar_fluidnodetemps(n))) continue;
      return text + "Still liquid heated past its tables is the cause: at " + kalvir::node_words(internal_index(n)) +
             ", T = " + platform::number_text(gar_fluidnodetemps(n)) + " (TABS " + platform::number_text(GLOR.TABS) +
             "), " + liquid_end_words(n) + ", heated " + flow_words(n) +
             "; the pressures solved from the densities there leave the fluid's tables, and the run cannot go on "
             "from them. " + std::string(kStillAdvice);
    }
    return text + "A pressure a pump or a gravity head drives below zero (a pump curve rising with its flow, "
                  "a head too large for the loop's pressure) leaves the fluid's tables; the run cannot go on from it";
  });
}

std::string past_tables_words(std::int32_t N, double T) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const double p = gar_fluidnodepressures(N), x = gar_fluidnodevapourqualities(N);
  const std::int32_t slot = fluid_slot(N), node = internal_index(N);
  const std::uint64_t before = fluids::out_of_table_count();
  const double rho_cp = XRHO(p, T, x, slot, node) * XCP(p, T, x, slot, node);
  if (fluids::out_of_table_count() == before) return {};
  using platform::number_text;
  return "its " + node_fluid_name(N) + " went past its tables (T = " + number_text(T) + " with TABS " +
         number_text(GLOR.TABS) + ", P = " + number_text(p) + " with PABS " + number_text(GLOR.PABS) +
         "), where they give no physical heat capacity (density x specific heat " + number_text(rho_cp) +
         " J/(m3 K)), " + flow_words(N);
}

namespace kalvir::fluidloop {
namespace {

// Fluid node n past its fluid's tables (WORDS, past_tables_words), where
// the step to TIMEN took it (from T0, when given, to T): the run ends.
[[noreturn]] void stop_past_tables(std::string_view routine, std::string_view reporter, std::int32_t n,
                                   const std::string& words, std::optional<double> t0, double t) {
  using platform::number_text;
  std::string text(routine);
  text += ": Fluid node past the tables of its fluid@" + kalvir::node_words(internal_index(n)) + ": " + words +
          ". The step to TIMEN = " + number_text(GLOR.TIMEN) + " took it " +
          (t0 ? "from T = " + number_text(*t0) + " " : std::string()) + "to T = " + number_text(t) + "@" +
          std::string(kStillAdvice);
  stop_on_state(text, kPastTables, 1000, reporter);
}

}  // namespace
}  // namespace kalvir::fluidloop

void stop_if_past_tables(std::string_view ROUTINE, std::string_view REPORTER, std::int32_t N, double T0, double T) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::string words = past_tables_words(N, T0);
  if (!words.empty()) kalvir::fluidloop::stop_past_tables(ROUTINE, REPORTER, N, words, std::nullopt, T);
}

std::string_view still_fluid_advice() { return kalvir::fluidloop::kStillAdvice; }

bool steps_reach_end(double FROM, double STEP, double MOST) {
  return STEP > 0.0 && !((GLOR.TIMEND - FROM) / STEP > MOST) && FROM + STEP > FROM;
}

void require_fluid_within_tables(std::string_view ROUTINE, std::span<const double> START, bool SINGLE_PHASE) {
  using namespace kalvir;
  using namespace kalvir::fluidloop;
  const std::int32_t nf = std::min(FLAGS(flagw::NF), static_cast<std::int32_t>(START.size()));
  for (std::int32_t n = 1; n <= nf; ++n) {
    const double t = gar_fluidnodetemps(n), t0 = START[static_cast<std::size_t>(n - 1)];
    if (!std::isfinite(t) || t + GLOR.TABS < 0.0) stop_if_past_tables(ROUTINE, ROUTINE, n, t0, t);
    if (SINGLE_PHASE && past_liquid_range(n, t) && !past_liquid_range(n, t0)) stop_past_liquid_range(ROUTINE, n, t0, t);
  }
  // A node heated from within its fluid's tables past them.
  std::vector<double>& known = known_within();
  if (known.size() != static_cast<std::size_t>(std::max(nf, 0))) known.assign(static_cast<std::size_t>(std::max(nf, 0)), -std::numeric_limits<double>::infinity());
  for (std::int32_t n = 1; n <= nf; ++n) {
    const double t = gar_fluidnodetemps(n), t0 = START[static_cast<std::size_t>(n - 1)];
    double& within = known[static_cast<std::size_t>(n - 1)];
    if (!(t > t0) || t + GLOR.TABS <= within) continue;
    const double ahead = t + kLookAhead * std::abs(t + GLOR.TABS);
    if (within_tables(n, ahead)) {
      within = ahead + GLOR.TABS;
    } else if (within_tables(n, t)) {
      within = t + GLOR.TABS;
    } else if (t0 + GLOR.TABS <= within || within_tables(n, t0)) {
      stop_past_tables(ROUTINE, ROUTINE, n, past_tables_words(n, t), t0, t);
    }
  }
}
