// What an ACD file must hold beyond its layout (see acd_rules.h).
#include "runtime/casedata/acd_rules.h"


#include "runtime/casedata/orbit_arcs.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"

namespace kalvir::acds {

// Times are given in full (platform::shortest_text), so that two times a
// check tells apart read apart in its message ("1999.999", "2000").

std::optional<std::string> time_axis_problem(std::span<const double> times) {
  for (std::size_t k = 1; k < times.size(); ++k) {
    if (times[k] < times[k - 1])
      return "time " + std::to_string(k + 1) + " (" + platform::shortest_text(times[k]) + ") lies before time " + std::to_string(k) +
             " (" + platform::shortest_text(times[k - 1]) + "): times do not decrease";
    if (k >= 2 && times[k] == times[k - 1] && times[k] == times[k - 2])
      return "times " + std::to_string(k - 1) + ", " + std::to_string(k) + " and " + std::to_string(k + 1) +
             " are all " + platform::shortest_text(times[k]) +
             ": two equal times make a step, the row of a third would never be read";
  }
  return std::nullopt;
}

std::optional<std::string> period_problem(double period, std::span<const double> times, std::string_view axis) {
  if (!(period > 0.0)) return "period " + platform::shortest_text(period) + " is not greater than 0";
  if (!times.empty() && period < times.back() - times.front())
    return "period " + platform::shortest_text(period) + " is shorter than " + std::string(axis) + " (" + platform::shortest_text(times.front()) +
           " to " + platform::shortest_text(times.back()) + ")";
  return std::nullopt;
}

std::optional<std::string> arc_problem(std::string_view label, double start, double startFirst, double endFirst,
                                       double endAll) {
  const std::string arc(label);
  if (!(start <= startFirst))
    return arc + "'s first orbit starts at " + platform::shortest_text(startFirst) + " (startFirst), before the arc starts at " +
           platform::shortest_text(start) + " (start)";
  if (!(startFirst < endFirst))
    return arc + "'s first orbit ends at " + platform::shortest_text(endFirst) + " (endFirst), not after it starts at " +
           platform::shortest_text(startFirst) + " (startFirst): the orbit repeats through the arc and needs a length";
  if (!(endAll >= start))
    return arc + " ends at " + platform::shortest_text(endAll) + " (endAll), before it starts at " + platform::shortest_text(start) + " (start)";
  return std::nullopt;
}

std::optional<std::string> arc_order_problem(std::string_view earlier, double end, std::string_view later,
                                             double start) {
  if (arc_follows(end, start)) return std::nullopt;
  return std::string(later) + " starts at " + platform::shortest_text(start) + ", before " + std::string(earlier) + " ends at " +
         platform::shortest_text(end) + ": arcs follow one another in time";
}

bool names_parent_submodel(std::string_view name) {
  const std::string_view n = trim_right(name);
  return n.empty() || n == "CURRENT";
}

std::vector<std::string> member_path(std::span<const std::string> parent, std::string_view name) {
  std::vector<std::string> path(parent.begin(), parent.end());
  if (names_parent_submodel(name)) return path;
  std::string_view rest = trim_right(name);
  for (;;) {
    const std::size_t colon = rest.find(':');
    path.push_back(submodel_name_key(rest.substr(0, colon)));
    if (colon == std::string_view::npos) return path;
    rest.remove_prefix(colon + 1);
  }
}

namespace {

// Whether the names of SHORT are names of LONG in the same order, the last
// ones alike.
bool within(const std::vector<std::string>& shorter, const std::vector<std::string>& longer) {
  if (shorter.empty() || longer.empty()) return shorter.empty() && longer.empty();
  if (shorter.back() != longer.back()) return false;
  std::size_t k = 0;
  for (const std::string& name : longer)
    if (k < shorter.size() && name == shorter[k]) ++k;
  return k == shorter.size();
}

bool reach_one(const ModelGroupPlace& a, const ModelGroupPlace& b) {
  if (a.submodel != 0 && b.submodel != 0) return a.submodel == b.submodel;
  return a.path.size() <= b.path.size() ? within(a.path, b.path) : within(b.path, a.path);
}

}  // namespace

std::optional<ModelGroupPlace> SubmodelGroups::note(ModelGroupPlace group) {
  for (const ModelGroupPlace& g : groups_)
    if (reach_one(g, group)) return g;
  groups_.push_back(std::move(group));
  return std::nullopt;
}

std::string SubmodelGroups::problem(const ModelGroupPlace& first, const ModelGroupPlace& second,
                                    std::string_view submodel) {
  return "sub-model groups " + first.item + " and " + second.item + " reach one sub-model" +
         (submodel.empty() ? std::string() : ", " + std::string(submodel)) +
         ": a sub-model takes its case data from one group (names match regardless of case, and a blank name or "
         "CURRENT names the parent group's sub-model)";
}

}  // namespace kalvir::acds
