// ACD solution reader: open, model tree, static load and close (the
// time-dependent update is in acd_update.cpp).
#include "runtime/casedata/acd_solution.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "runtime/casedata/acd_check.h"
#include "runtime/casedata/acd_model_tree.h"
#include "runtime/casedata/acd_rules.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/modeldata/fpcs.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/modeldata/node_number_index.h"
#include "runtime/platform/fixed_string.h"

namespace kalvir::acds {

SolutionState& solution_state() {
  static SolutionState state;
  return state;
}

std::string_view acd_file_name() { return solution_state().file_name; }

std::string node_text(std::int32_t i) {
  if (i < 1) return "a node whose flux the run skips";
  return "node " + std::to_string(NODNUM(i)) + " of sub-model " + submodel_path(NDSSMD(i));
}

std::array<gar::R64*, kFluxKinds> flux_arrays() {
  return {&gar_thermalnodeheatsourcesalbedo, &gar_thermalnodeheatsourcesplanet, &gar_thermalnodeheatsourcesother,
          &gar_thermalnodeheatsourcessolar};
}

namespace {

const acd::Checker& checker() {
  static const acd::Checker check{"(acds)SetupModelTree", [] { return std::string(acd_file_name()); }};
  return check;
}

// ---- Mission data.

void read_times(hid_t mission, ModelNode& node) {
  const acd::Checker& check = checker();
  const std::string where = node.where + "Mission";
  node.number_of_times = check.int_attribute(mission, ".", "numberOfTimes", where);
  if (node.number_of_times < 1) check.bad_data("numberOfTimes below 1", where + " numberOfTimes");
  // The dataset is checked before anything is sized by a count from the file.
  const acdio::Handle set = check.list(mission, "Times", where + "/Times",
                                        static_cast<std::size_t>(node.number_of_times), "numberOfTimes");
  node.times.assign(static_cast<std::size_t>(node.number_of_times), 0.0);
  check.read(set.get(), node.times, where + "/Times");
  check.finite(node.times, where + "/Times", [](std::size_t k) { return "time " + std::to_string(k + 1); });
  if (const auto problem = time_axis_problem(node.times)) check.bad_data(*problem, where + "/Times");
}

void read_arcs(hid_t mission, ModelNode& node) {
  const acd::Checker& check = checker();
  const std::string where = node.where + "Mission";
  node.number_of_arcs = check.int_attribute(mission, ".", "numberOfArcs", where);
  if (node.number_of_arcs < 1) check.bad_data("numberOfArcs below 1", where + " numberOfArcs");
  const auto n = static_cast<std::size_t>(node.number_of_arcs);
  const std::string item = where + "/OrbitalArcTimes";
  const acdio::Handle set = check.records(mission, "OrbitalArcTimes", item, n, "numberOfArcs");
  static constexpr std::array<const char*, 4> kMembers{"start", "startFirst", "endFirst", "endAll"};
  node.arcs.assign(4 * n, 0.0);
  std::vector<double> column(n);
  for (std::size_t row = 0; row < kMembers.size(); ++row) {
    check.read_member(set.get(), kMembers[row], column, item);
    for (std::size_t i = 0; i < n; ++i) node.arcs[4 * i + row] = column[i];
  }
  const auto label = [](std::size_t i) { return "arc " + std::to_string(i + 1); };
  for (std::size_t i = 0; i < n; ++i) {
    const double* a = &node.arcs[4 * i];
    const std::string arc = item + " record " + std::to_string(i + 1);
    if (!std::all_of(a, a + 4, [](double v) { return std::isfinite(v); })) check.bad_data("arc time not finite", arc);
    if (const auto problem = arc_problem(label(i), a[0], a[1], a[2], a[3])) check.bad_data(*problem, arc);
  }
  for (std::size_t i = 1; i < n; ++i)
    if (const auto problem = arc_order_problem(label(i - 1), node.arcs[4 * (i - 1) + 3], label(i), node.arcs[4 * i]))
      check.bad_data(*problem, item + " records " + std::to_string(i) + " and " + std::to_string(i + 1));
  if (const auto cover = arc_coverage_problem(node.arcs, node.times, "the time axis " + where + "/Times")) {
    if (cover->refused) check.bad_data(cover->text, item);
    check.note("ACD times past the orbital arcs", cover->text, item);
  }
}

void read_wavebands(hid_t mission, ModelNode& node) {
  const acd::Checker& check = checker();
  const std::string where = node.where + "Mission";
  node.number_of_wavebands = check.int_attribute(mission, ".", "numberOfWavebands", where);
  if (node.number_of_wavebands < 0) check.bad_data("numberOfWavebands below 0", where + " numberOfWavebands");
  const auto n = static_cast<std::size_t>(node.number_of_wavebands) + 1;
  const acdio::Handle set = check.list(mission, "Wavebands", where + "/Wavebands", n, "numberOfWavebands");
  node.wavebands.assign(n, 0.0);
  check.read(set.get(), node.wavebands, where + "/Wavebands");
  check.ascending(node.wavebands, where + "/Wavebands");
  if (node.wavebands.front() < 0.0) check.bad_data("negative band edge", where + "/Wavebands");
}

void SetMissionData(hid_t location, ModelNode& node) {
  const acd::Checker& check = checker();
  const acdio::Handle mission = check.group(location, "Mission", node.where + "Mission");
  node.analysis_case_type = check.int_attribute(mission.get(), ".", "analysisCaseType", node.where + "Mission");
  if (node.analysis_case_type < 0 || node.analysis_case_type > 4)
    internal_stop("(acds)SetMissionData: analysisCaseType " + std::to_string(node.analysis_case_type) + " of " +
                  node.where + "Mission is not one of 0 (no case data), 1 (static heat fluxes), 2 (periodic), "
                  "3 (orbital arcs) and 4 (wavelength bands) (ACD file " + std::string(acd_file_name()) + ")");
  const std::int32_t type = node.analysis_case_type;
  if (type >= 2) read_times(mission.get(), node);
  if (type == 3) read_arcs(mission.get(), node);
  if (type == 4) read_wavebands(mission.get(), node);
  if (type == 2) {
    const std::string item = node.where + "Mission";
    node.period = check.double_attribute(mission.get(), ".", "period", item);
    if (const auto problem = period_problem(node.period, node.times, "the time axis " + item + "/Times"))
      check.bad_data(*problem, item + " period");
  }
}

// ---- Model references and node maps.

// A sub-model path of the file (a "Submodels" member's name, a node pair's
// relative path) read as kalvir_acd_write reads it (read_group_name), resolved
// below MODELNUMBER; one that names no sub-model is bad data of ITEM, a
// failure that names the path, where it stands and the file.
std::int32_t GetModelReference(std::int32_t MODELNUMBER, std::string_view PATH, const std::string& ITEM,
                               std::size_t LIMIT = kGroupNameLength) {
  std::string problem;
  const std::int32_t isub = group_submodel(MODELNUMBER, PATH, problem, LIMIT);
  if (isub < 1) checker().bad_data(problem, ITEM);
  return isub;
}

// The first entry (counted from 0) that repeats an earlier one, and that
// earlier one; entries below 1 (nothing the loads write) are passed over.
struct Repeat {
  std::size_t first = 0, again = 0;
};
std::optional<Repeat> first_repeat(std::span<const std::int32_t> entries) {
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return entries[a] < entries[b]; });
  std::optional<Repeat> found;
  for (std::size_t k = 1; k < order.size(); ++k) {
    const std::size_t a = order[k - 1], b = order[k];
    // Equal entries sort by position, so a run's first two are its earliest pair.
    if (entries[a] < 1 || entries[a] != entries[b] || (k >= 2 && entries[order[k - 2]] == entries[a])) continue;
    if (!found || b < found->again) found = Repeat{a, b};
  }
  return found;
}

std::int32_t thermal_nodes() {
  return static_cast<std::int32_t>(std::min<std::int64_t>(gfl_getnumthermalnodes(), gar_thermalnodetemps.size()));
}

// A boundary node keeps its temperature, whatever heat reaches it: a flux the
// file gives one has no effect while it stays a boundary node. Said once per
// dataset, naming the first such node.
void warn_boundary_nodes(std::span<const std::int32_t> map, const std::string& item) {
  const std::int32_t nnode = thermal_nodes();
  const auto boundary = [nnode](std::int32_t i) {
    return i >= 1 && i <= nnode && gar_thermalnodestatuses(i)[0] == 'B';
  };
  const auto first = std::find_if(map.begin(), map.end(), boundary);
  if (first == map.end()) return;
  const auto more = std::count_if(first + 1, map.end(), boundary);
  std::string text = "Heat flux of a boundary node has no effect: the node keeps its temperature@Boundary " +
                     node_text(*first);
  if (more > 0) text += " and " + std::to_string(more) + " more";
  text += "@Dataset: " + item + "<NL>ACD file: " + std::string(acd_file_name()) + "@";
  SETERX(text, 2, 5, "(acds)createnodemap");
  note_run_warning("(acds)createnodemap", text);
}

// Internal node indices of the first COUNT numbers of DATASET. Heat fluxes
// exist for thermal nodes only: a fluid node is reported and its entry is 0
// (skipped by the loads). A number the model does not have is a failure (the
// flux is lost, and the run, which goes on, ends with status 1); its entry
// is 0 too. A node listed twice ends the run; a boundary node is warned of.
std::vector<std::int32_t> createnodemap(hid_t location, const ModelNode& node, const std::string& dataset,
                                        std::int32_t count, std::int32_t model, const NodeNumberIndex& numbers_index) {
  const acd::Checker& check = checker();
  const std::string item = node.where + dataset;
  if (count < 1) {
    check.uncounted(location, dataset, item, "count");
    return {};
  }
  const acdio::Handle set = check.list(location, dataset, item, static_cast<std::size_t>(count), "count");
  std::vector<std::int32_t> numbers(static_cast<std::size_t>(count));
  check.read(set.get(), numbers, item);
  const std::int32_t nnode = thermal_nodes();
  for (std::int32_t& entry : numbers) {
    const std::int32_t user = entry;
    entry = INTNOD(numbers_index, model, user);
    if (entry == 0) {
      SETERX("Heat flux of a missing node lost@Node " + std::to_string(user) + " of sub-model " +
                 submodel_path(model) + "@Dataset: " + item + "<NL>ACD file: " + std::string(acd_file_name()) + "@",
             3, 4, "(acds)createnodemap");
    } else if (entry > nnode) {
      // The run goes on without the user's flux.
      const std::string text = "Heat flux of a fluid node ignored@Node " + std::to_string(user) + "@Dataset: " +
                               item + "<NL>ACD file: " + std::string(acd_file_name()) + "@";
      SETERX(text, 2, 3, "(acds)createnodemap");
      note_run_warning("(acds)createnodemap", text);
      entry = 0;
    }
  }
  // The loads write a listed node's entries one after the other, so a node
  // listed twice would keep only its last value.
  if (const auto twice = first_repeat(numbers))
    check.bad_data(node_text(numbers[twice->again]) + " listed twice (entries " +
                       std::to_string(twice->first + 1) + " and " + std::to_string(twice->again + 1) +
                       "), so one of its values would be lost",
                   item);
  warn_boundary_nodes(numbers, item);
  return numbers;
}

// The first radiative conductor of node I's list that joins node J and is
// owned by model MODEL itself; 0 when there is none.
std::int32_t find_radiative_conductor(std::int32_t node_i, std::int32_t node_j, std::int32_t model) {
  if (node_i < 1 || node_i > thermal_nodes() || node_j < 1) return 0;
  if (node_i > gar_pcsptrsthermal.cols() || gar_pcsptrsthermal.rows() < 4) return 0;
  const auto& dir = gar_modeldirectory;
  if (model < 1 || model + 1 > dir.cols()) return 0;
  const std::int32_t lo = dir(6, model), hi = dir(6, model + 1);
  const std::int32_t start = gar_pcsptrsthermal(3, node_i);
  const std::int32_t count = gar_pcsptrsthermal(4, node_i);
  if (count > 0 && (start < 1 || start - 1 + 2LL * count > gar_pcsthermal.size()))
    internal_stop("(acds)CreateRadiativeConductorMaps");
  for (std::int32_t e = 0; e < count; ++e) {
    const std::int32_t other = gar_pcsthermal(start + 2LL * e);
    const std::int32_t c = gar_pcsthermal(start + 2LL * e + 1);
    if (other == node_j && c > lo && c <= hi && c <= gar_radiativeconds.size()) return c;
  }
  return 0;
}

void CreateRadiativeConductorMaps(hid_t location, ModelNode& node, std::int32_t model,
                                  const NodeNumberIndex& numbers_index) {
  const acd::Checker& check = checker();
  const auto n = static_cast<std::size_t>(node.conductor_count);
  const std::string path = "ModelData/TimeDependent/RadiativeConductors/NodePairs";
  const std::string item = node.where + path;
  if (n == 0) {
    check.uncounted(location, path, item, "count");
    return;
  }
  const acdio::Handle set = check.records(location, path, item, n, "count");
  node.conductor_map.assign(n, 0);
  node.node_i_map.assign(n, 0);
  node.node_j_map.assign(n, 0);
  std::vector<std::string> path_i(n), path_j(n);
  std::vector<std::int32_t> number_i(n), number_j(n);
  check.read_member(set.get(), "relativeSubmodelPathI", kPathLength, path_i, item);
  check.read_member(set.get(), "relativeSubmodelPathJ", kPathLength, path_j, item);
  check.read_member(set.get(), "nodeNumberI", number_i, item);
  check.read_member(set.get(), "nodeNumberJ", number_j, item);
  for (std::size_t k = 0; k < n; ++k) {
    // Node I is complete (with INTNOD's warning) before the path of node J is resolved.
    const std::string record = item + " record " + std::to_string(k + 1);
    const std::int32_t model_i =
        is_blank(path_i[k]) ? model : GetModelReference(model, path_i[k], record + " relativeSubmodelPathI", kPathLength);
    const std::int32_t i = INTNOD(numbers_index, model_i, number_i[k]);
    const std::int32_t model_j =
        is_blank(path_j[k]) ? model : GetModelReference(model, path_j[k], record + " relativeSubmodelPathJ", kPathLength);
    const std::int32_t j = INTNOD(numbers_index, model_j, number_j[k]);
    const std::int32_t c = find_radiative_conductor(i, j, model);
    if (c == 0)
      internal_stop("(acds)CreateRadiativeConductorMaps: no radiative conductor of sub-model " + submodel_path(model) +
                    " joins node " + std::to_string(number_i[k]) + " of " + submodel_path(model_i) + " and node " +
                    std::to_string(number_j[k]) + " of " + submodel_path(model_j) + " (record " +
                    std::to_string(k + 1) + " of " + item + ", ACD file " + std::string(acd_file_name()) + ")");
    node.conductor_map[k] = c;
    node.node_i_map[k] = i;
    node.node_j_map[k] = j;
  }
  // Two records of one conductor (also with I and J swapped) write its value
  // one after the other: only the last would hold.
  if (const auto twice = first_repeat(node.conductor_map))
    check.bad_data("records " + std::to_string(twice->first + 1) + " and " + std::to_string(twice->again + 1) +
                       " name one radiative conductor (" + node_text(node.node_i_map[twice->first]) + " to " +
                       node_text(node.node_j_map[twice->first]) + "), so one of its values would be lost",
                   item);
}

// ---- Counts, datasets and rows.

std::int32_t count_attribute(hid_t location, const ModelNode& node, const std::string& object) {
  const acd::Checker& check = checker();
  const std::int32_t count = check.int_attribute(location, object, "count", node.where + object);
  if (count < 0) check.bad_data("count below 0", node.where + object + " count");
  return count;
}

void open_time_dependent(hid_t location, ModelNode& node) {
  const acd::Checker& check = checker();
  const auto rows = static_cast<hsize_t>(node.number_of_times);
  for (std::size_t kind = 0; kind < kFluxKinds; ++kind) {
    TimeFluxes& flux = node.flux[kind];
    const auto count = static_cast<std::size_t>(flux.count);
    if (count >= 1) {
      const std::string path = std::string(kFluxNames[kind].group_path) + "/Values";
      flux.values = check.dataset(location, path, node.where + path, {rows, count}, {"numberOfTimes", "count"});
    }
    flux.prev.assign(count, 0.0);
    flux.next.assign(count, 0.0);
  }
  const auto nr = static_cast<std::size_t>(node.conductor_count);
  std::size_t row_length = nr;
  if (nr >= 1) {
    const std::string path = "ModelData/TimeDependent/RadiativeConductors/Values";
    if (node.analysis_case_type == 4) {
      const auto nwb = static_cast<std::size_t>(node.number_of_wavebands);
      node.conductor_values = check.dataset(location, path, node.where + path, {rows, nr, nwb},
                                              {"numberOfTimes", "count", "numberOfWavebands"});
      row_length = nr * nwb;
    } else {
      node.conductor_values = check.dataset(location, path, node.where + path, {rows, nr}, {"numberOfTimes", "count"});
    }
  }
  node.conductor_prev.assign(row_length, 0.0);
  node.conductor_next.assign(row_length, 0.0);
  if (node.analysis_case_type == 4) node.band_work.assign(static_cast<std::size_t>(node.number_of_wavebands), 0.0);
}

// numbers_index resolves the node lists' user numbers; it is built once for
// the whole tree, since the lists may name every node of the model. groups
// holds the groups built so far with the submodels they reach.
void SetupModelTree(hid_t location, std::int32_t model, ModelNode& node, const NodeNumberIndex& numbers_index,
                    SubmodelGroups& groups) {
  const acd::Checker& check = checker();
  SetMissionData(location, node);
  const std::int32_t type = node.analysis_case_type;
  if (type >= 1) {
    node.static_count = count_attribute(location, node, "ModelData/NodeList");
    for (std::size_t kind = 0; kind < kFluxKinds; ++kind)
      node.flux[kind].count = count_attribute(location, node, std::string(kFluxNames[kind].group_path));
    node.conductor_count = count_attribute(location, node, "ModelData/TimeDependent/RadiativeConductors");

    node.static_map =
        createnodemap(location, node, "ModelData/NodeList", node.static_count, model, numbers_index);
    if (node.static_count >= 1)
      for (std::size_t kind = 0; kind < kFluxKinds; ++kind) {
        const std::string path(kFluxNames[kind].static_path);
        node.static_values[kind] =
            check.dataset(location, path, node.where + path, {static_cast<hsize_t>(node.static_count)}, {"count"});
      }
  }
  if (type >= 2) {
    for (std::size_t kind = 0; kind < kFluxKinds; ++kind)
      node.flux[kind].map = createnodemap(location, node, std::string(kFluxNames[kind].group_path) + "/Nodes",
                                          node.flux[kind].count, model, numbers_index);
    CreateRadiativeConductorMaps(location, node, model, numbers_index);
    open_time_dependent(location, node);
  }

  // Submodel groups, in ascending name order, each complete before the next.
  const acdio::Handle submodels = check.group(location, "Submodels", node.where + "Submodels");
  std::vector<std::string> names;
  if (!acdio::member_names(submodels.get(), names)) check.bad_group("members cannot be listed", node.where + "Submodels");
  for (const std::string& name : names) {
    const std::string item = node.where + "Submodels/" + name;
    const acdio::Handle member = check.group(submodels.get(), name, item);
    auto child = std::make_unique<ModelNode>();
    child->name = padded(name, acdio::kNameLength);
    child->where = item + "/";
    const std::int32_t child_model = GetModelReference(model, name, item);
    // Quoted: two names may differ by a trailing blank alone.
    const ModelGroupPlace place{"\"" + item + "\"", {}, child_model};
    if (const auto first = groups.note(place))
      check.bad_data(SubmodelGroups::problem(*first, place, submodel_path(child_model)), item);
    SetupModelTree(member.get(), child_model, *child, numbers_index, groups);
    node.children.push_back(std::move(child));
  }
}

// ---- Static load.

void staticloadtree(const ModelNode& node) {
  static const acd::Checker check{"(acds)staticloadtree", [] { return std::string(acd_file_name()); }};
  std::vector<double> values(static_cast<std::size_t>(node.static_count));
  const auto arrays = flux_arrays();
  if (!values.empty())
    for (std::size_t kind = 0; kind < kFluxKinds; ++kind) {
      const std::string item = node.where + std::string(kFluxNames[kind].static_path);
      check.read(node.static_values[kind].get(), values, item);
      check.finite(values, item, [&](std::size_t k) {
        return "value " + std::to_string(k + 1) + " (" + node_text(node.static_map[k]) + ")";
      });
      gar::R64& target = *arrays[kind];
      for (std::size_t k = 0; k < values.size(); ++k) {
        const std::int32_t i = node.static_map[k];
        if (i >= 1 && i <= target.size()) target(i) = values[k];
      }
    }
  for (const auto& child : node.children) staticloadtree(*child);
}

}  // namespace
}  // namespace kalvir::acds

void acds_open(std::string_view MODELNAME) {
  using namespace kalvir::acds;
  register_run_closer(acds_close);
  SolutionState& s = solution_state();
  s.file_name = std::string(kalvir::trim_right(MODELNAME)) + ".acd";
  if (s.file_name.size() > kalvir::acdio::kFileNameLength) s.file_name.resize(kalvir::acdio::kFileNameLength);
  s.file = kalvir::acdio::open_file(s.file_name);
  if (!s.file.valid()) {
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    SETERX("Cannot open ACD file@Initialising ACD Solution Manager@ACD file name: " + s.file_name +
               "@Working directory: " + (ec ? std::string("(unknown)") : cwd),
           4, 2,
           "(acds)OpenFile");
    return;
  }
  // The tree is handed over only when complete: a run that ends half way
  // releases the partial tree on the way out.
  auto main = std::make_unique<ModelNode>();
  main->name = kalvir::padded(MODELNAME, kalvir::acdio::kNameLength);
  main->where = "/";
  kalvir::acds::SubmodelGroups groups;
  groups.note({"\"/\"", {}, 1});
  SetupModelTree(s.file.get(), 1, *main, kalvir::NodeNumberIndex{}, groups);
  s.main = std::move(main);
}

void acds_staticload() {
  using namespace kalvir::acds;
  const SolutionState& s = solution_state();
  if (s.main) staticloadtree(*s.main);
}

void acds_close() {
  using namespace kalvir::acds;
  SolutionState& s = solution_state();
  s.main.reset();
  s.file.reset();
}
