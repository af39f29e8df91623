// What an ACD file must hold beyond its layout (see acd_rules.h).
#include "runtime/casedata/acd_rules.h"

#include <algorithm>

#include "runtime/casedata/orbit_arcs.h"
#include "runtime/control/global_arrays.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"

namespace kalvir::acds {

// Times are given in full (platform::shortest_text), so that two times a
// check tells apart read apart in its message ("1999.999", "2000").

std::optional<std::string> time_axis_problem(std::span<const double> times) {
  // Each time is compared with the one before, so an axis of zero or one time always passes. For
  // times {0, 10, 10, 10}, k=2 passes because only two are equal. At k=3 indices 1 to 3 are all
  // 10, which is reported as "times 2, 3 and 4".
  for (std::size_t k = 1; k < times.size(); ++k) {
    if (times[k] < times[k - 1])
      return "time " + std::to_string(k + 1) + " (" + platform::shortest_text(times[k]) + ") lies before time " + std::to_string(k) +
             " (" + platform::shortest_text(times[k - 1]) + "): times do not decrease";
    // Only runs of three are refused; a run of four is caught at its third time, so the message
    // names the first three.
    if (k >= 2 && times[k] == times[k - 1] && times[k] == times[k - 2])
      return "times " + std::to_string(k - 1) + ", " + std::to_string(k) + " and " + std::to_string(k + 1) +
             " are all " + platform::shortest_text(times[k]) +
             ": two equal times make a step, the row of a third would never be read";
  }
  return std::nullopt;
}

std::optional<std::string> period_problem(double period, std::span<const double> times, std::string_view axis) {
  // The negated comparison also refuses a NaN period, since NaN > 0 is false.
  if (!(period > 0.0)) return "period " + platform::shortest_text(period) + " is not greater than 0";
  // A period equal to the axis span passes: with times 0 to 5400, a period of 5400 is accepted and
  // 5000 is refused. An empty axis checks only the sign.
  if (!times.empty() && period < times.back() - times.front())
    return "period " + platform::shortest_text(period) + " is shorter than " + std::string(axis) + " (" + platform::shortest_text(times.front()) +
           " to " + platform::shortest_text(times.back()) + ")";
  return std::nullopt;
}

std::optional<std::string> arc_problem(std::string_view label, double start, double startFirst, double endFirst,
                                       double endAll) {
  const std::string arc(label);
  // Each check is negated so that a NaN value fails it. The checks run in the order start, orbit
  // length, end, and the first failure is reported.
  if (!(start <= startFirst))
    return arc + "'s first orbit starts at " + platform::shortest_text(startFirst) + " (startFirst), before the arc starts at " +
           platform::shortest_text(start) + " (start)";
  if (!(startFirst < endFirst))
    return arc + "'s first orbit ends at " + platform::shortest_text(endFirst) + " (endFirst), not after it starts at " +
           platform::shortest_text(startFirst) + " (startFirst): the orbit repeats through the arc and needs a length";
  // endAll is compared with start only, so it may lie before startFirst or endFirst.
  if (!(endAll >= start))
    return arc + " ends at " + platform::shortest_text(endAll) + " (endAll), before it starts at " + platform::shortest_text(start) + " (start)";
  return std::nullopt;
}

std::optional<std::string> arc_order_problem(std::string_view earlier, double end, std::string_view later,
                                             double start) {
  // arc_follows decides which end and start pairs pass; this only words the refusal.
  if (arc_follows(end, start)) return std::nullopt;
  return std::string(later) + " starts at " + platform::shortest_text(start) + ", before " + std::string(earlier) + " ends at " +
         platform::shortest_text(end) + ": arcs follow one another in time";
}

std::optional<ArcCoverage> arc_coverage_problem(std::span<const double> arcs, std::span<const double> times,
                                                std::string_view axis) {
  // Without one full arc, two times and an axis of positive length there is nothing to compare.
  // This also keeps length above 0 for the division below.
  if (arcs.size() < 4 || times.size() < 2 || !(times.back() > times.front())) return std::nullopt;
  // The arcs are flat, four values per arc, so offsets 1 and 2 are startFirst and endFirst. first
  // becomes the earliest startFirst and last the latest endFirst. The test k + 3 < size passes
  // over a trailing group of fewer than four.
  double first = arcs[1], last = arcs[2];
  for (std::size_t k = 0; k + 3 < arcs.size(); k += 4) {
    first = std::min(first, arcs[k + 1]);
    last = std::max(last, arcs[k + 2]);
  }
  const double length = times.back() - times.front();
  // read is the overlap of [first, last] with the axis, and it is negative when they are disjoint.
  // For example, an axis of 0 to 5400 with first orbits 0 to 90 gives read 90. That is under half
  // of 5400, so the file is refused at about 1.67 %.
  const double read = std::min(last, times.back()) - std::max(first, times.front());
  const std::string span = "the arcs' first orbits span " + platform::shortest_text(first) + " to " +
                           platform::shortest_text(last);
  const std::string of_axis = std::string(axis) + " (" + platform::shortest_text(times.front()) + " to " +
                              platform::shortest_text(times.back()) + ")";
  if (!(read >= 0.5 * length))
    return ArcCoverage{true, span + ", " + platform::number_text(100.0 * std::max(read, 0.0) / length, 3) +
                                 " % of " + of_axis +
                                 ", and a run reads no time outside them: are the arc times in the units of the "
                                 "times?"};
  // The rows after the first one at or after the last endFirst. Within the
  // arcs no time maps to them; after the last arc's endAll every time maps
  // to the last one (TIMIN1).
  const auto reached = std::lower_bound(times.begin(), times.end(), last);
  // lower_bound needs the times sorted, which time_axis_problem requires. Nothing is told when no
  // row, or only the final row, lies at or after last.
  if (reached == times.end() || reached + 1 == times.end()) return std::nullopt;
  // past counts the rows after reached, and from is the 1-based number of the first of them. With
  // times 0, 30, 60, 90, 120 and last 60, reached is index 2, past is 2 and from is 4, giving
  // "times 4 to 5 (90 to 120)".
  const auto past = static_cast<std::size_t>(times.end() - (reached + 1));
  const auto from = static_cast<std::size_t>(reached + 1 - times.begin()) + 1;
  const std::string which =
      past == 1 ? "time " + std::to_string(from) + " (" + platform::shortest_text(times[from - 1]) + ")"
                : "times " + std::to_string(from) + " to " + std::to_string(times.size()) + " (" +
                      platform::shortest_text(times[from - 1]) + " to " + platform::shortest_text(times.back()) + ")";
  // size/4*4-1 is the endAll of the last full arc. With nine values it is index 7, the endAll of
  // arc 2.
  const std::string end_all = platform::shortest_text(arcs[arcs.size() / 4 * 4 - 1]);
  return ArcCoverage{false, span + ": " + which + " of " + of_axis +
                                (past == 1 ? " lies past them: a run reads it"
                                           : " lie past them: a run reads only the last of them, and that") +
                                " only at times after the last arc ends at " + end_all};
}

namespace {
bool is_current(std::string_view name) { return same_submodel_name(name, "CURRENT"); }
}  // namespace

GroupName read_group_name(std::string_view name, std::size_t limit) {
  GroupName g;
  // Only trailing blanks are dropped, so a leading blank fails the character check below. A blank
  // name or CURRENT returns no names and no problem.
  const std::string_view text = trim_right(name);
  const std::string quoted = "\"" + std::string(text) + "\"";
  if (text.empty() || is_current(text)) return g;
  // LIMIT bounds the whole trimmed text; each name in it is bounded separately by
  // kGroupNameLength.
  if (text.size() > limit) {
    g.problem = "sub-model group name " + quoted + " is longer than " + std::to_string(limit) + " characters";
    return g;
  }
  std::string_view rest = text;
  for (;;) {
    // substr with npos takes the rest of the text. "SUB::DEEP" yields SUB and then an empty name,
    // and "SUB:" ends on an empty name; both are refused.
    const std::size_t colon = rest.find(':');
    const std::string_view one = rest.substr(0, colon);
    if (one.empty()) {
      g.problem = "sub-model group name " + quoted + " holds an empty name: a path is names parted by \":\" (SUB:DEEP)";
      return g;
    }
    if (!std::all_of(one.begin(), one.end(), submodel_name_char)) {
      g.problem = "sub-model group name " + quoted + " holds \"" + std::string(one) +
                  "\", not a sub-model name: a name is letters (A to Z, in any case), digits and \"_\"";
      return g;
    }
    if (one.size() > kGroupNameLength) {
      g.problem = "sub-model path " + quoted + " holds a name longer than 24 characters";
      return g;
    }
    g.names.emplace_back(one);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  // CURRENT standing alone returned earlier, so here it is only ever part of a longer path. The
  // names are cleared so that a caller reading names alone gets none.
  if (g.names.size() > 1 && std::any_of(g.names.begin(), g.names.end(), is_current)) {
    g.problem = "sub-model group name " + quoted + " holds CURRENT in a longer path: CURRENT stands alone for the "
                "parent group's sub-model";
    g.names.clear();
  }
  return g;
}

// PROBLEM is always overwritten and is left empty on success. Any failure returns 0.
std::int32_t group_submodel(std::int32_t parent, std::string_view name, std::string& problem, std::size_t limit) {
  const GroupName g = read_group_name(name, limit);
  problem = g.problem;
  if (!problem.empty()) return 0;
  if (g.names.empty()) return parent;
  std::string text;
  // Each name is followed by ":", and the length passed leaves out the final one.
  for (const std::string& n : g.names) text += n + ":";
  const auto& dir = gar_modeldirectory;
  // If the directory is too small, LSMINT is not called and isub stays 0, so the name is reported
  // as not found.
  std::int32_t pos = 1, isub = 0, ierr = 0;
  if (dir.rows() >= 18 && dir.cols() >= 1)
    LSMINT(dir, static_cast<std::int32_t>(dir.rows()), dir(2, 1), 0, parent, gar_modelnames, text,
           static_cast<std::int32_t>(text.size()) - 1, pos, isub, ierr);
  if (ierr == 0 && isub >= 1) return isub;
  problem = "no sub-model " + std::string(trim_right(name)) + " below " + submodel_path(parent);
  return 0;
}

std::vector<std::string> member_path(std::span<const std::string> parent, std::string_view name) {
  std::vector<std::string> path(parent.begin(), parent.end());
  // The names come from read_group_name without checking its problem, so a name that does not read
  // adds nothing. Each name is keyed by submodel_name_key so that paths compare the way names
  // match.
  for (const std::string& n : read_group_name(name).names) path.push_back(submodel_name_key(n));
  return path;
}

namespace {

// Whether the names of SHORT are names of LONG in the same order, the last
// ones alike.
bool within(const std::vector<std::string>& shorter, const std::vector<std::string>& longer) {
  // Two empty paths match each other; an empty path and a non-empty one do not.
  if (shorter.empty() || longer.empty()) return shorter.empty() && longer.empty();
  if (shorter.back() != longer.back()) return false;
  // k advances on each match in order. For example, {DEEP} within {SUB, DEEP} ends with k = 1 and
  // matches.
  std::size_t k = 0;
  for (const std::string& name : longer)
    if (k < shorter.size() && name == shorter[k]) ++k;
  return k == shorter.size();
}

bool reach_one(const ModelGroupPlace& a, const ModelGroupPlace& b) {
  // Known submodel numbers decide alone. Otherwise the shorter path is tested within the longer
  // one.
  if (a.submodel != 0 && b.submodel != 0) return a.submodel == b.submodel;
  return a.path.size() <= b.path.size() ? within(a.path, b.path) : within(b.path, a.path);
}

}  // namespace

std::optional<ModelGroupPlace> SubmodelGroups::note(ModelGroupPlace group) {
  // A group that reaches an earlier one is returned at once and not stored, so later groups are
  // compared only with the groups kept.
  for (const ModelGroupPlace& g : groups_)
    if (reach_one(g, group)) return g;
  groups_.push_back(std::move(group));
  return std::nullopt;
}

std::string SubmodelGroups::problem(const ModelGroupPlace& first, const ModelGroupPlace& second,
                                    std::string_view submodel) {
  // A blank SUBMODEL leaves out the clause naming it.
  return "sub-model groups " + first.item + " and " + second.item + " reach one sub-model" +
         (submodel.empty() ? std::string() : ", " + std::string(submodel)) +
         ": a sub-model takes its case data from one group (names match regardless of case, and a blank name or "
         "CURRENT names the parent group's sub-model)";
}

}  // namespace kalvir::acds
