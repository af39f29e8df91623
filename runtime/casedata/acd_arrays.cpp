// ACD array reader: the user-array values of the analysis-case data file,
// counted for the whole file at start-up and handed, submodel by submodel, to
// the MDB load, which appends them behind the submodel's own values.
//
// The reader follows the load with a cursor: a stack of the model groups from
// the main model down to the submodel being loaded, each with its group and
// its "Submodels" group open where the file has them.
#include "runtime/casedata/acd_arrays.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "runtime/casedata/acd_check.h"
#include "runtime/casedata/acd_rules.h"
#include "runtime/casedata/acd_read.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/modeldata/array_interp.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"
#include "runtime/platform/units.h"

namespace {

using kalvir::acdio::Handle;

constexpr std::size_t kArrayNameLength = 19;
constexpr std::int32_t kMaxWords = std::numeric_limits<std::int32_t>::max();
constexpr std::string_view kNotFinite = "ACD array holds a value that is not a finite number@";

struct CursorNode {
  std::string name;
  std::int32_t level = 0;
  std::int32_t model = 0;  // its number in the model tree; 0: the model has no such sub-model
  Handle owned;          // the group of a submodel (the main node uses the file)
  hid_t group = -1;      // -1: the file has no group for this model
  Handle submodels;      // opened when a child is entered
};

// One record of "ArrayInformation".
struct ArrayRecord {
  std::string name;  // 19 characters, blank padded
  std::int32_t type = 0;
  std::int32_t size = 0;
  std::int32_t index_length = 0;
  std::int32_t dimensions = 0;
  std::array<std::int32_t, 3> extent{};
};

struct ArrayReader {
  std::string file_name;
  Handle file;
  std::vector<CursorNode> cursor;  // main node first; the last is current
  bool moved = false;              // the cursor has been placed
  std::vector<ArrayRecord> records;
  // The current submodel's values, its Arrays group and its model's name,
  // for the checks and the messages of the pointer update.
  std::vector<double> reals;
  std::string records_group;
  std::string records_model;
  // The Arrays groups the load has read, for the check at its end.
  std::vector<std::string> read_groups;
};

ArrayReader& reader() {
  static ArrayReader r;
  return r;
}

// Checks of the start-up count and of a submodel's arrays, each naming its own
// routine in the messages.
const kalvir::acd::Checker& count_checker() {
  static const kalvir::acd::Checker check{"(acda)GetNumberOfArrayValues", [] { return reader().file_name; }};
  return check;
}

const kalvir::acd::Checker& array_checker() {
  static const kalvir::acd::Checker check{"(acda)GetArrayData", [] { return reader().file_name; }};
  return check;
}

std::string path_of(const CursorNode& node) {
  return node.group < 0 ? std::string("?") : kalvir::acdio::object_name(node.group);
}

// "/Submodels", "/Submodels/SUB/ModelData/Arrays": PATH in the model group
// at WHERE ("/" for the root), for a message.
std::string item_in(const std::string& where, std::string_view path) {
  return (where == "/" ? std::string() : where) + "/" + std::string(path);
}

// A count attribute of an Arrays group: present, a number, not negative.
std::int32_t arrays_count_attribute(const kalvir::acd::Checker& check, hid_t arrays, const char* name,
                             const std::string& item) {
  const std::int32_t n = check.int_attribute(arrays, ".", name, item);
  if (n < 0) check.bad_data(std::string(name) + " below 0", item);
  return n;
}

// The three counts of an Arrays group.
struct ArrayCounts {
  std::int32_t arrays = 0;
  std::int32_t values = 0;
  std::int32_t index = 0;
};

void read_records(const kalvir::acd::Checker& check, hid_t arrays, const std::string& item, const ArrayCounts& counts,
                  std::vector<ArrayRecord>& records);

// The counts of an Arrays group, each confirmed by the data it counts before
// anything is sized from it: numberOfArrays by the records of
// ArrayInformation, numberOfArrayValues by the extent of ArrayData and the
// sum of the records' sizes, numberOfArrayIndexValues by the index lengths of
// the tables. RECORDS receives the records. The start-up count and the load
// of a submodel's arrays apply the same rule, so the stores sized by the one
// hold what the other appends.
ArrayCounts confirmed_counts(const kalvir::acd::Checker& check, hid_t arrays, const std::string& item,
                             std::vector<ArrayRecord>& records) {
  records.clear();
  ArrayCounts c;
  c.values = arrays_count_attribute(check, arrays, "numberOfArrayValues", item);
  c.index = arrays_count_attribute(check, arrays, "numberOfArrayIndexValues", item);
  c.arrays = arrays_count_attribute(check, arrays, "numberOfArrays", item);
  // A group without arrays loads nothing, whatever its other counts say, so
  // nothing is sized for it either.
  if (c.arrays == 0) {
    check.uncounted(arrays, "ArrayInformation", item + "/ArrayInformation", "numberOfArrays");
    return {};
  }
  if (c.values >= 1)
    check.list(arrays, "ArrayData", item + "/ArrayData", static_cast<std::size_t>(c.values), "numberOfArrayValues");
  read_records(check, arrays, item, c, records);
  return c;
}

// ---- The start-up count.

void getnumberofarrayvalues(hid_t group, std::int64_t& NINDEX, std::int64_t& NVALUES) {
  const kalvir::acd::Checker& check = count_checker();
  const std::string where = kalvir::acdio::object_name(group);
  if (kalvir::acdio::link_exists(group, "ModelData/Arrays")) {
    const Handle arrays = check.group(group, "ModelData/Arrays", item_in(where, "ModelData/Arrays"));
    const std::string item = kalvir::acdio::object_name(arrays.get());
    std::vector<ArrayRecord> records;
    const ArrayCounts counts = confirmed_counts(check, arrays.get(), item, records);
    NVALUES += counts.values;
    NINDEX += counts.index;
  }
  if (!kalvir::acdio::link_exists(group, "Submodels")) return;
  const std::string submodels_item = item_in(where, "Submodels");
  const Handle submodels = check.group(group, "Submodels", submodels_item);
  std::vector<std::string> names;
  if (!kalvir::acdio::member_names(submodels.get(), names)) check.bad_group("members cannot be listed", submodels_item);
  for (const std::string& name : names) {
    const std::string item = item_in(where, "Submodels/" + name);
    // Both loaders refuse a name that does not read, wherever its group
    // stands: the run ends here, before a store is sized by its values.
    if (const std::string problem = kalvir::acds::read_group_name(name).problem; !problem.empty())
      check.bad_data(problem, item);
    const Handle member = check.group(submodels.get(), name, item);
    getnumberofarrayvalues(member.get(), NINDEX, NVALUES);
  }
}

// ---- Cursor.

void close_current() {
  ArrayReader& r = reader();
  if (r.cursor.size() > 1) r.cursor.pop_back();
}

// The sub-model that the load enters as NAME at LEVEL below sub-model
// PARENT: the first of that name (as same_submodel_name matches names) and
// level in PARENT's subtree, which for the load's walk of the tree is
// PARENT's child of that name; 0 when the model has none there (or PARENT
// is 0).
std::int32_t entered_submodel(std::int32_t parent, std::string_view name, std::int32_t level) {
  const auto& dir = gar_modeldirectory;
  if (parent < 1 || dir.rows() < 18 || dir.cols() < 1) return 0;
  const std::int32_t nsub = kalvir::usable_nsub(dir, dir(2, 1), gar_modelnames);
  if (parent >= nsub) return 0;
  std::int32_t found = 0, ierr = 0;
  SNMLVL(dir, 18, nsub, gar_modelnames, level, parent + 1, kalvir::trim_right(name),
         kalvir::subtree_end(dir, parent, nsub) - parent, found, ierr);
  return ierr == 0 ? found : 0;
}

// The member of ABOVE's "Submodels" group (not open: none) that reaches
// sub-model MODEL, each member's name resolved below ABOVE's sub-model as
// the flux loader resolves it (acds::group_submodel), so that both loaders
// take one group for one sub-model. A member whose name does not read ends
// the run here, as it does there.
std::string member_reaching(const CursorNode& above, std::int32_t model) {
  if (!above.submodels.valid() || above.model < 1) return {};
  std::vector<std::string> members;
  if (!kalvir::acdio::member_names(above.submodels.get(), members)) return {};
  for (const std::string& m : members) {
    if (const std::string problem = kalvir::acds::read_group_name(m).problem; !problem.empty())
      array_checker().bad_data(problem, item_in(path_of(above), "Submodels/" + m));
    std::string reaches_none;  // a name of no sub-model there: the flux loader's to refuse
    if (kalvir::acds::group_submodel(above.model, m, reaches_none) == model) return m;
  }
  return {};
}

// Enters submodel NAME at LEVEL below the current node. Its group stands in
// the "Submodels" group of the nearest node above it that has one whose
// member reaches it (each "Submodels" group opened here when the file has one).
void enter(std::string_view NAME, std::int32_t LEVEL) {
  ArrayReader& r = reader();
  CursorNode child;
  child.name = kalvir::padded(NAME, kalvir::acdio::kNameLength);
  child.level = LEVEL;
  child.model = entered_submodel(r.cursor.back().model, NAME, LEVEL);
  if (child.model >= 1)
    for (std::size_t d = r.cursor.size(); d-- > 0;) {
      CursorNode& above = r.cursor[d];
      if (above.group >= 0 && !above.submodels.valid() && kalvir::acdio::link_exists(above.group, "Submodels"))
        above.submodels = kalvir::acdio::open_group(above.group, "Submodels");
      const std::string name = member_reaching(above, child.model);
      if (!name.empty()) {
        child.owned = kalvir::acdio::open_group(above.submodels.get(), name);
        child.group = child.owned.get();
        break;
      }
    }
  r.cursor.push_back(std::move(child));
}

// ---- Index words of tables.

std::int64_t table_values(const ArrayRecord& a) {
  const std::int64_t d1 = a.extent[0], d2 = a.extent[1], d3 = a.extent[2];
  return a.dimensions == 2 ? d1 * d2 + d1 + d2 : d1 * d2 * d3 + d1 + d2 + d3;
}

std::int64_t table_index_length(const ArrayRecord& a) {
  const std::int64_t d1 = a.extent[0], d2 = a.extent[1];
  return a.dimensions == 2 ? 3 * d1 + 6 : 3 * d1 * (d2 + 1) + 7;
}

// Appends the index words of table A (the nodes and leaves that the table
// interpolation walks; value positions count from 1 at the array's first value).
void GenerateIntegerArrayData(const ArrayRecord& a, std::vector<std::int32_t>& words) {
  const auto w = [&](std::int64_t v) { words.push_back(static_cast<std::int32_t>(v)); };
  const std::int64_t d1 = a.extent[0], d2 = a.extent[1], d3 = a.extent[2];
  if (a.dimensions == 2) {
    const std::int64_t n = d1 * d2;
    for (std::int64_t v : {2, 1, 2, 2}) w(v);
    w(d1);
    w(n + 1);
    for (std::int64_t j = 1; j <= d1; ++j) {
      w(d2);
      w(n + d1 + 1);
      w((j - 1) * d2 + 1);
    }
    return;
  }
  const std::int64_t n = d1 * d2 * d3;
  for (std::int64_t v : {3, 1, 2, 3}) w(v);
  w(3 * d1 * d2 + 2 * d1 + 2);
  for (std::int64_t i = 1; i <= d1; ++i) {
    w(d2);
    w(n + d1 + 1);
    for (std::int64_t k = 1; k <= d2; ++k) {
      w(d3);
      w(n + d1 + d2 + 1);
      w((i - 1) * d2 * d3 + (k - 1) * d3 + 1);
    }
  }
  w(d1);
  w(n + 1);
  for (std::int64_t i = 1; i <= d1; ++i) w(2 + (i - 1) * (3 * d2 + 2));
}

// Reads the records of ArrayInformation (as many as the group counts) and
// checks them against the group's counts: every size and table extent is
// sensible, the sizes add up to numberOfArrayValues and the index lengths to
// numberOfArrayIndexValues, so that the words generated and the values read
// fill the results exactly.
void read_records(const kalvir::acd::Checker& check, hid_t arrays, const std::string& item, const ArrayCounts& counts,
                  std::vector<ArrayRecord>& records) {
  const auto n = static_cast<std::size_t>(counts.arrays);
  const std::string info = item + "/ArrayInformation";
  const Handle set = check.records(arrays, "ArrayInformation", info, n, "numberOfArrays");
  std::vector<std::string> names(n);
  check.read_member(set.get(), "arrayName", kArrayNameLength, names, info);
  static constexpr std::array<const char*, 6> kMembers{"arrayType",  "size",       "numberOfDimensions",
                                                       "dimension1", "dimension2", "dimension3"};
  std::array<std::vector<std::int32_t>, 6> column;
  for (std::size_t m = 0; m < kMembers.size(); ++m) {
    column[m].resize(n);
    check.read_member(set.get(), kMembers[m], column[m], info);
  }
  records.assign(n, {});
  std::int64_t values = 0, index = 0;
  for (std::size_t k = 0; k < n; ++k) {
    ArrayRecord& a = records[k];
    a.name = names[k];
    a.type = column[0][k];
    a.size = column[1][k];
    a.dimensions = column[2][k];
    a.extent = {column[3][k], column[4][k], column[5][k]};
    const std::string record = info + " record " + std::to_string(k + 1) + " (" +
                               std::string(kalvir::trim_right(a.name)) + ")";
    if (a.size < 0) check.bad_data("size below 0", record);
    if (a.type == 4) {
      if (a.dimensions != 2 && a.dimensions != 3) internal_stop("(acda)GenerateIntegerArrayData");
      for (int d = 0; d < a.dimensions; ++d)
        if (a.extent[static_cast<std::size_t>(d)] < 1) check.bad_data("table dimension below 1", record);
      // Extents are 32-bit, so these products stay far inside 64 bits.
      if (table_values(a) > a.size) check.bad_data("table larger than its size", record);
      const std::int64_t length = table_index_length(a);
      if (length > kMaxWords) check.bad_data("table index too long", record);
      a.index_length = static_cast<std::int32_t>(length);
    }
    values += a.size;
    index += a.index_length;
  }
  if (values != counts.values) check.bad_data("numberOfArrayValues differs from the sum of the sizes", item);
  if (index != counts.index) check.bad_data("numberOfArrayIndexValues differs from the index lengths of the tables", item);
}

// "Point 2 ordinate", "Table value (2, 1)", "Breakpoint 3 of dimension 1",
// "Value 7": value K (from 0) of record A as the user wrote it, for a curve
// (DOUBLETS) or a table by its layout.
std::string value_place(const ArrayRecord& a, std::size_t k, bool doublets) {
  const auto number = [](std::int64_t v) { return std::to_string(v); };
  const auto i = static_cast<std::int64_t>(k);
  if (doublets) return "Point " + number(i / 2 + 1) + (i % 2 == 0 ? " abscissa" : " ordinate");
  if (a.type == 4 && (a.dimensions == 2 || a.dimensions == 3)) {
    const std::int64_t d1 = a.extent[0], d2 = a.extent[1], d3 = a.dimensions == 3 ? a.extent[2] : 1;
    const std::int64_t n = d1 * d2 * d3;
    if (i < n)
      return "Table value (" + number(i / (d2 * d3) + 1) + ", " + number(i / d3 % d2 + 1) +
             (a.dimensions == 3 ? ", " + number(i % d3 + 1) : std::string()) + ")";
    std::int64_t r = i - n;
    for (std::int64_t d = 0; d < a.dimensions; ++d) {
      const std::int64_t extent = a.extent[static_cast<std::size_t>(d)];
      if (r < extent) return "Breakpoint " + number(r + 1) + " of dimension " + number(d + 1);
      r -= extent;
    }
  }
  return "Value " + number(i + 1);
}

// The first value of VALUES that is not finite, with its place; empty when
// all are.
std::string first_not_finite(const ArrayRecord& a, std::span<const double> values, bool doublets) {
  for (std::size_t k = 0; k < values.size(); ++k)
    if (!std::isfinite(values[k]))
      return value_place(a, k, doublets) + " is " + kalvir::acd::Checker::value_text(values[k]);
  return {};
}

// "(2, 5)": the dimensions of the info entry at E.
std::string dimension_text(const kalvir::Array1<std::int32_t>& list, std::int64_t e) {
  std::string text = "(";
  for (std::int32_t d = 1; d <= list(e + 3); ++d) text += (d > 1 ? ", " : "") + std::to_string(list(e + 3 + d));
  return text + ")";
}

std::string form_name(std::int32_t form) {
  switch (form) {
    case 1: return "integer";
    case 2: return "real";
    case 3: return "character";
    case 4: return "table";
    case 5:
    case 6: return "event times";
    default: return "unknown";
  }
}

// The Arrays groups below GROUP that hold arrays and that the load did not
// read (READ): groups of submodels the model does not have, or has at
// another place of its tree. Each is "path|name, name". Only the library's
// plain reads are used: this runs as the reader closes, which must not stop.
void unread_groups(hid_t group, const std::vector<std::string>& read, std::vector<std::string>& out) {
  namespace io = kalvir::acdio;
  if (io::link_exists(group, "ModelData/Arrays")) {
    const Handle arrays = io::open_group(group, "ModelData/Arrays");
    std::int32_t n = 0;
    if (arrays.valid() && io::read_attribute(arrays.get(), ".", "numberOfArrays", n) && n > 0) {
      const std::string item = io::object_name(arrays.get());
      if (std::find(read.begin(), read.end(), item) == read.end()) {
        std::string names;
        const Handle info = io::open_dataset(arrays.get(), "ArrayInformation");
        // The names only when the records are there: the count comes from the
        // file, and sizes nothing the dataset does not hold.
        const std::vector<hsize_t> dims = info.valid() ? io::dataset_dims(info.get()) : std::vector<hsize_t>{};
        std::vector<std::string> list;
        if (dims.size() == 1 && dims[0] >= static_cast<hsize_t>(n)) list.resize(static_cast<std::size_t>(n));
        if (!list.empty() && io::read_member(info.get(), "arrayName", kArrayNameLength, list))
          for (const std::string& name : list)
            names += (names.empty() ? "" : ", ") + std::string(kalvir::trim_right(name));
        out.push_back(item + "|" + names);
      }
    }
  }
  if (!io::link_exists(group, "Submodels")) return;
  const Handle submodels = io::open_group(group, "Submodels");
  std::vector<std::string> members;
  if (!submodels.valid() || !io::member_names(submodels.get(), members)) return;
  for (const std::string& name : members)
    if (const Handle member = io::open_group(submodels.get(), name); member.valid())
      unread_groups(member.get(), read, out);
}

}  // namespace

void acda_open(std::string_view MODELNAME) {
  ArrayReader& r = reader();
  r.cursor.clear();
  r.records.clear();
  r.read_groups.clear();
  r.moved = false;
  r.file.reset();
  const std::string name = std::string(kalvir::trim_right(MODELNAME)) + ".acd";
  if (name.size() > kalvir::acdio::kFileNameLength) {
    r.file_name = name.substr(0, kalvir::acdio::kFileNameLength);
    ERRNEW("ACD file name too long@Initialising ACD Arrays Load@ACD file name: " + r.file_name + "@", 1, 1,
           "(acda)OpenFile");
  } else {
    r.file_name = name;
    r.file = kalvir::acdio::open_file(r.file_name);
    // A file that is not there is reported once, by the solution manager's
    // open, which ends the run; one that is there but will not open is
    // reported here.
    if (!r.file.valid() && kalvir::platform::file_exists(r.file_name))
      ERRNEW("Cannot open ACD file@Initialising ACD Arrays Load@ACD file name: " + r.file_name + "@", 1, 2,
             "(acda)OpenFile");
  }
  CursorNode main;
  main.name = kalvir::padded(MODELNAME, kalvir::acdio::kNameLength);
  main.level = 0;
  main.model = 1;
  main.group = r.file.get();
  r.cursor.push_back(std::move(main));
}

void acda_getnumberofarrayvalues(std::int32_t& NINDEX, std::int32_t& NVALUES) {
  NINDEX = 0;
  NVALUES = 0;
  const ArrayReader& r = reader();
  if (!r.file.valid()) return;
  std::int64_t nindex = 0, nvalues = 0;
  getnumberofarrayvalues(r.file.get(), nindex, nvalues);
  if (nindex > kMaxWords || nvalues > kMaxWords)
    count_checker().bad_data("more array values than the stores can hold", "/");
  NINDEX = static_cast<std::int32_t>(nindex);
  NVALUES = static_cast<std::int32_t>(nvalues);
}

void acda_movenextsubmodel(std::string_view NAME, std::int32_t LEVEL) {
  ArrayReader& r = reader();
  if (r.cursor.empty()) return;  // not opened
  r.moved = true;
  if (LEVEL <= 0) {
    while (r.cursor.size() > 1) close_current();
    return;
  }
  // Back up to the node that the new one hangs under.
  while (r.cursor.size() > 1 && r.cursor.back().level >= LEVEL) close_current();
  enter(NAME, LEVEL);
}

void acda_getarraydata(std::int32_t& NARRAYS, std::int32_t& NVALUES, std::int32_t& NINDEX,
                       std::vector<double>& arrayreals, std::vector<std::int32_t>& arrayints) {
  NARRAYS = 0;
  NVALUES = 0;
  NINDEX = 0;
  arrayreals.clear();
  arrayints.clear();
  ArrayReader& r = reader();
  r.records.clear();
  r.reals.clear();
  if (!r.moved || r.cursor.empty()) return;
  const CursorNode& node = r.cursor.back();
  if (node.group < 0 || !kalvir::acdio::link_exists(node.group, "ModelData/Arrays")) return;
  const kalvir::acd::Checker& check = array_checker();
  const std::string where = path_of(node);
  const Handle arrays = check.group(node.group, "ModelData/Arrays", item_in(where, "ModelData/Arrays"));
  const std::string item = kalvir::acdio::object_name(arrays.get());
  r.read_groups.push_back(item);
  const ArrayCounts counts = confirmed_counts(check, arrays.get(), item, r.records);
  if (counts.arrays < 1) return;  // no arrays: no values either
  const std::int32_t narrays = counts.arrays, nvalues = counts.values, nindex = counts.index;

  std::vector<double> reals;
  if (nvalues >= 1) {
    // confirmed_counts has checked it as a list (and noted entries past the
    // count).
    const Handle data = check.dataset(arrays.get(), "ArrayData", item + "/ArrayData",
                                      {static_cast<hsize_t>(nvalues)}, {"numberOfArrayValues"});
    reals.resize(static_cast<std::size_t>(nvalues));
    check.read(data.get(), reals, item + "/ArrayData");
  }
  std::vector<std::int32_t> ints;
  ints.reserve(static_cast<std::size_t>(nindex));
  for (const ArrayRecord& a : r.records)
    if (a.type == 4) GenerateIntegerArrayData(a, ints);
  NARRAYS = narrays;
  NVALUES = nvalues;
  NINDEX = nindex;
  r.reals = reals;
  r.records_group = item;
  r.records_model.clear();
  for (const CursorNode& c : r.cursor)
    r.records_model += (r.records_model.empty() ? "" : ":") + std::string(kalvir::trim_right(c.name));
  arrayreals = std::move(reals);
  arrayints = std::move(ints);
}

void acda_updatearraypointers(std::int32_t NARRAYS, std::int32_t INDEXBASE, std::int32_t VALUEBASE,
                              kalvir::Array1<std::int32_t>& INFOPOINTERS, kalvir::Array1<std::int32_t>& INFOLIST,
                              const kalvir::CharArray<18>& NAMES, std::int32_t INFOBASE, std::int32_t FIRST,
                              std::int32_t LAST) {
  ArrayReader& r = reader();
  const std::size_t n = std::min(r.records.size(), static_cast<std::size_t>(std::max(NARRAYS, 0)));
  std::int64_t index_start = std::int64_t{INDEXBASE} + 1;
  std::int64_t value_start = std::int64_t{VALUEBASE} + 1;
  std::int64_t own_value = 0;  // the record's first value among the group's own
  const std::int64_t first = std::max<std::int64_t>(FIRST, 0) + 1;
  const std::int64_t last = std::min({std::int64_t{LAST}, INFOPOINTERS.size(), NAMES.size()});
  // The user's data not used is a failure: the run would otherwise go on
  // with the model's own values and end as if nothing were wrong. A value
  // that is not a finite number ends the run here, before its first step, as
  // every other such value of the file does: the data are spoilt, and no run
  // with the model's own array instead is the one asked for.
  const auto not_used = [&](const ArrayRecord& a, std::int32_t ref, const std::string& problem,
                            std::int32_t severity = 3) {
    SETERX(problem + "@Array: " + std::string(kalvir::trim_right(a.name)) + "@Group: " + r.records_group +
               " (model " + r.records_model + ")<NL>ACD file: " + r.file_name + "@",
           severity, ref, "(acda)UpdateArrayPointers");
  };
  for (std::size_t k = 0; k < n; ++k) {
    const ArrayRecord& a = r.records[k];
    // An 18-character model name equals the 19-character record name only
    // when the record's last character is blank.
    const bool fits = a.name.size() <= 18 || kalvir::is_blank(std::string_view(a.name).substr(18));
    std::int64_t found = 0;
    if (fits)
      for (std::int64_t m = first; m <= last && found == 0; ++m)
        if (kalvir::same_trimmed(NAMES(m), std::string_view(a.name).substr(0, 18))) found = m;
    if (found == 0) {
      std::string names;
      for (std::int64_t m = first; m <= last; ++m)
        names += (names.empty() ? "" : ", ") + std::string(kalvir::trim_right(NAMES(m)));
      not_used(a, 2, "ACD array matches no array of its model and is not used@" +
                         (names.empty() ? std::string("The model has no arrays") : "The model's arrays: " + names));
    } else {
      const std::int64_t e = std::int64_t{INFOPOINTERS(found)} + INFOBASE;
      if (e < 1 || e > INFOLIST.size()) internal_stop("(acda)UpdateArrayPointers");
      const std::int32_t form = INFOLIST(e);
      // The loader's entries hold every word of their form.
      const auto room = [&](std::int64_t words) {
        if (e + words - 1 > INFOLIST.size()) internal_stop("(acda)UpdateArrayPointers");
      };
      if (a.type == 2 && form == 2) {
        room(4);
        const std::int32_t ndim = INFOLIST(e + 3);
        room(4 + std::max(ndim, 0));
        // The values take the model array's shape: every dimension but the
        // last stays, the last becomes what the values fill (the points of
        // a curve, the length of a list).
        std::int64_t lead = 1;
        for (std::int32_t d = 1; d < ndim; ++d) lead *= std::max(INFOLIST(e + 3 + d), 1);
        const std::span<const double> values(r.reals.data() + own_value, static_cast<std::size_t>(a.size));
        const bool doublets = ndim == 2 && INFOLIST(e + 4) == 2;
        const std::string infinite = first_not_finite(a, values, doublets);
        const std::int64_t bad = doublets ? kalvir::first_decreasing_abscissa(values, a.size / 2) : 0;
        if (a.size < 1 || a.size % lead != 0) {
          not_used(a, 3, "ACD array does not fit the model array and is not used@" + std::to_string(a.size) +
                             " values cannot fill the model array's dimensions " + dimension_text(INFOLIST, e));
        } else if (!infinite.empty()) {
          not_used(a, 6, std::string(kNotFinite) + infinite, 4);
        } else if (bad != 0) {
          not_used(a, 4, "ACD curve abscissae decrease and the curve is not used@Point " + std::to_string(bad) +
                             " at " + kalvir::array_value_text(values[static_cast<std::size_t>(2 * bad - 2)]) +
                             " follows point " + std::to_string(bad - 1) + " at " +
                             kalvir::array_value_text(values[static_cast<std::size_t>(2 * bad - 4)]));
        } else {
          INFOLIST(e + 1) = a.size;
          INFOLIST(e + 2) = static_cast<std::int32_t>(value_start);
          if (ndim >= 1) INFOLIST(e + 3 + ndim) = static_cast<std::int32_t>(a.size / lead);
        }
      } else if (a.type == 4 && form == 4) {
        const std::span<const double> values(r.reals.data() + own_value, static_cast<std::size_t>(a.size));
        if (const std::string infinite = first_not_finite(a, values, false); !infinite.empty()) {
          not_used(a, 6, std::string(kNotFinite) + infinite, 4);
        } else {
          room(5);
          INFOLIST(e + 1) = a.index_length;
          INFOLIST(e + 2) = static_cast<std::int32_t>(index_start);
          INFOLIST(e + 3) = a.size;
          INFOLIST(e + 4) = static_cast<std::int32_t>(value_start);
        }
      } else {
        // The entry's layout follows its form; words of another layout
        // would make the model's array point at the wrong values.
        not_used(a, 1, "ACD array does not fit the model array and is not used@arrayType " + std::to_string(a.type) +
                           ", model array form " + std::to_string(form) + " (" + form_name(form) + ")");
      }
    }
    index_start += a.index_length;
    value_start += a.size;
    own_value += a.size;
  }
  r.records.clear();
  r.reals.clear();
}

void acda_close() {
  ArrayReader& r = reader();
  // After the load: arrays of a group that no submodel read were not used,
  // which fails the run as an array that matches no name does.
  if (r.moved && r.file.valid() && std::uncaught_exceptions() == 0) {
    std::vector<std::string> unread;
    unread_groups(r.file.get(), r.read_groups, unread);
    for (const std::string& u : unread) {
      const std::size_t bar = u.find('|');
      SETERX("ACD arrays of a group that no submodel of the model reads are not used@Group: " + u.substr(0, bar) +
                 "@Arrays: " + u.substr(bar + 1) + "<NL>ACD file: " + r.file_name + "@",
             3, 5, "(acda)Close");
    }
  }
  r.read_groups.clear();
  // Innermost first: every group before the groups and the file it lies in.
  while (!r.cursor.empty()) r.cursor.pop_back();
  r.records.clear();
  r.moved = false;
  r.file.reset();
}
