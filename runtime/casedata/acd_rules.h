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

// ---- Model groups and the submodels they reach.

// A member of a "Submodels" group is a submodel path relative to the
// submodel its parent group reaches, its names matched as
// kalvir::same_submodel_name matches them; a blank name or the word CURRENT
// names that submodel itself.
bool names_parent_submodel(std::string_view name);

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
// The path of member NAME of the group whose path is PARENT.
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
