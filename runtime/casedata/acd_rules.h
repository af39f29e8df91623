// What an ACD file must hold beyond its layout, stated once for its two
// readers: the run (acd_solution.cpp), which reads the file, and the
// description tool (tools/acd_description.h), which writes it from text and
// refuses what a run would refuse or, worse, take in silence. Each check
// gives the problem in words, or nothing; the caller names where it found
// it (a dataset and the file, or a line of the description).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvir::acds {

// ---- Mission data.

// The time axis (finite times, 1-based in the text): each time at or after
// the one before. Two equal times make a step: up to that time the data
// follow the first of the two rows, after it the second. A third equal
// time is refused, since its row would never be read.
std::optional<std::string> time_axis_problem(std::span<const double> times);

// The period of a periodic case (type 2): greater than 0, and not shorter
// than the time axis it repeats (AXIS names it in the text), which would
// otherwise be cut at the period and its later rows never read.
std::optional<std::string> period_problem(double period, std::span<const double> times, std::string_view axis);

// One orbital arc, LABEL naming it ("arc 2"): its first orbit starts at or
// after the arc and has a length (startFirst < endFirst), and the arc does
// not end before it starts (endAll >= start).
std::optional<std::string> arc_problem(std::string_view label, double start, double startFirst, double endFirst,
                                       double endAll);
// Two arcs in their order: LATER starts at or after EARLIER ends (arc_follows).
std::optional<std::string> arc_order_problem(std::string_view earlier, double end, std::string_view later,
                                             double start);

// The arcs (start, startFirst, endFirst, endAll of each, in time order)
// against the time axis they are mapped onto (AXIS names it in the text). A
// run maps a solution time within the arcs into their first orbits and the
// gaps between arcs, so there it reads the axis from the first arc's
// startFirst to the latest endFirst. A time before the first arc's first
// orbit takes the first row, and one after the last arc's endAll the last
// row (TIMIN1, which warns of a time outside every arc). The axis is there
// to hold those orbits and gaps, so a sound file's arcs span all of it but
// a closing row:
//  - arcs that span less than half the axis are refused (REFUSED): most of
//    the data would never be read, the mark of arc times and times given in
//    different units (minutes against seconds leaves 1/60 of the axis read,
//    hours 1/3600), which no file built for its arcs comes near;
//  - rows past the span in a file that reads at least half are told
//    (not REFUSED): data given that a run never reads but for the last row,
//    and that one only after the last arc has ended.
// Both texts give the two spans.
struct ArcCoverage {
  bool refused = false;
  std::string text;
};
std::optional<ArcCoverage> arc_coverage_problem(std::span<const double> arcs, std::span<const double> times,
                                                std::string_view axis);

// ---- Model groups and the submodels they reach.

// A member of a "Submodels" group is a submodel path relative to the
// submodel its parent group reaches: names parted by ":" (SUB, SUB:DEEP),
// matched as kalvir::same_submodel_name matches them; a blank name or the
// word CURRENT (in any case, as names match) names that submodel itself.
// kalvir_acd_write, the flux loader and the array loader read a member's
// name with this one reading, so a name the tool writes is one the run
// reads the same way. Refused: an empty name in the path (":SUB", "SUB:",
// "SUB::DEEP"), CURRENT within a longer path, a name of other characters
// than letters, digits and "_" (all a sub-model name may hold:
// kalvir_mdb_write gives no other), a name longer than 24 characters and a
// whole text longer than LIMIT (kGroupNameLength for a member, whose name
// the file holds in 24 characters; kPathLength for a node pair's relative
// path, which the file holds in 2475).
struct GroupName {
  std::vector<std::string> names;  // as written; none for the parent's own sub-model
  std::string problem;             // why the name does not read; empty when it does
};
inline constexpr std::size_t kGroupNameLength = 24;
inline constexpr std::size_t kPathLength = 2475;
GroupName read_group_name(std::string_view name, std::size_t limit = kGroupNameLength);

// Whether C may stand in a sub-model name: a letter A to Z (in either case),
// a digit or "_". kalvir_mdb_write gives a sub-model no other name, and a
// group's name of other characters names none.
constexpr bool submodel_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The sub-model that NAME (a member of a group reaching sub-model PARENT, or
// a relative path of the group: LIMIT as above) reaches in the loaded model
// (the model directory and the sub-model names, gar_modelnames), or 0 with
// PROBLEM saying why ("no sub-model BORD below TRUTH"). A direct child of
// PARENT of that name comes first; a deeper one must be the only one. Both
// loaders find a group's sub-model through it.
std::int32_t group_submodel(std::int32_t parent, std::string_view name, std::string& problem,
                            std::size_t limit = kGroupNameLength);

// One model group: ITEM names it in messages; PATH holds the names that
// lead to it from the root group (each name of each member name on the way,
// as kalvir::submodel_name_key gives it, names of a parent's own submodel
// left out); SUBMODEL is the submodel it reaches, 0 when the model is not
// known (a description).
struct ModelGroupPlace {
  std::string item;
  std::vector<std::string> path;
  std::int32_t submodel = 0;
};
// The path of member NAME, a name that reads (read_group_name), of the group
// whose path is PARENT.
std::vector<std::string> member_path(std::span<const std::string> parent, std::string_view name);

// A submodel takes its case data from one group: two groups that reach it
// would both load, and where both give one node's flux or one conductor the
// group read last would replace the other's value without a word.
class SubmodelGroups {
 public:
  // Notes GROUP, and returns the group noted before that reaches the same
  // submodel, if any. With the submodels known that is the one of the same
  // submodel. Without them, it is the one whose path holds the names of the
  // other's in the same order and ends with the same name (DEEP beside
  // SUB:DEEP): in a model whose submodel names differ (as kalvir_mdb_write
  // holds them), wherever the longer path reaches a submodel the shorter one
  // reaches it too.
  std::optional<ModelGroupPlace> note(ModelGroupPlace group);
  // The problem of SECOND beside FIRST; SUBMODEL names what both reach,
  // when known.
  static std::string problem(const ModelGroupPlace& first, const ModelGroupPlace& second,
                             std::string_view submodel = {});

 private:
  std::vector<ModelGroupPlace> groups_;
};

}  // namespace kalvir::acds
