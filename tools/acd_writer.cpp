// Writer of ACD files (see acd_writer.h).
#include "tools/acd_writer.h"

#include <hdf5.h>
#include <hdf5_hl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace kalvir::acd {
namespace {

// An HDF5 id closed by its own close routine when the owner goes.
class Id {
 public:
  // Takes ownership of an id returned by an HDF5 create or open call. A negative id means the call
  // failed, so it throws at once with WHAT in the message. The stored close routine lets one class
  // release groups, dataspaces, datasets, types, property lists and files, each with the routine
  // that matches it.
  Id(hid_t id, herr_t (*close)(hid_t), std::string_view what) : id_(id), close_(close) {
    if (id_ < 0) throw std::runtime_error("ACD writer: cannot create " + std::string(what));
  }
  // Leaves the moved-from owner holding -1 so its destructor closes nothing. group() and
  // string_type() depend on this when they return an Id by value, and so does the vector of Ids in
  // replace_dataset_records.
  Id(Id&& other) noexcept : id_(std::exchange(other.id_, -1)), close_(other.close_) {}
  Id(const Id&) = delete;
  Id& operator=(const Id&) = delete;
  Id& operator=(Id&&) = delete;
  // A failed close is ignored here. write_acd_file calls close() itself for the file, because the
  // file's final writes happen at close.
  ~Id() {
    if (id_ >= 0) static_cast<void>(close_(id_));
  }
  // The implicit conversion lets an Id be passed straight to any HDF5 call that takes an hid_t.
  operator hid_t() const { return id_; }
  // Closes the id now, for a caller that must know whether the close (for a
  // file: its last writes) succeeded.
  herr_t close() { return id_ >= 0 ? close_(std::exchange(id_, -1)) : 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

// Turns a negative HDF5 status into an exception naming WHAT. The writer's messages therefore come
// from these exceptions, not from the library's printed error stack.
void check(herr_t status, std::string_view what) {
  if (status < 0) throw std::runtime_error("ACD writer: cannot write " + std::string(what));
}

// Silences the library's own error stack printing for the writer's lifetime.
class QuietErrors {
 public:
  // Saves the current automatic error handler and its data, then turns printing off. The
  // destructor puts both back, so nested instances restore in reverse order.
  QuietErrors() {
    H5Eget_auto2(H5E_DEFAULT, &func_, &data_);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
  ~QuietErrors() { H5Eset_auto2(H5E_DEFAULT, func_, data_); }

 private:
  H5E_auto2_t func_ = nullptr;
  void* data_ = nullptr;
};

// Creates a new group, so it throws if LOCATION already has a link of that name.
Id group(hid_t location, const std::string& name) {
  return Id(H5Gcreate2(location, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, name);
}

// OBJECT is named relative to LOCATION, and the callers use "." for LOCATION itself. The attribute
// holds one 32-bit integer.
void int_attribute(hid_t location, const std::string& object, const std::string& name, std::int32_t value) {
  check(H5LTset_attribute_int(location, object.c_str(), name.c_str(), &value, 1), name);
}

void double_attribute(hid_t location, const std::string& object, const std::string& name, double value) {
  check(H5LTset_attribute_double(location, object.c_str(), name.c_str(), &value, 1), name);
}

// Creates a dataspace of shape DIMS and a dataset of TYPE, then writes VALUES in memory layout
// TYPE. TYPE must describe one element of T, or one packed record when T is char. An empty VALUES
// leaves a zero-size dataset and makes no write call.
template <typename T>
void dataset(hid_t location, const std::string& name, hid_t type, const std::vector<hsize_t>& dims,
             const std::vector<T>& values) {
  Id space(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr), H5Sclose, name);
  Id set(H5Dcreate2(location, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose, name);
  if (!values.empty()) check(H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), name);
}

void doubles_1d(hid_t location, const std::string& name, const std::vector<double>& values) {
  dataset(location, name, H5T_NATIVE_DOUBLE, {values.size()}, values);
}

void ints_1d(hid_t location, const std::string& name, const std::vector<std::int32_t>& values) {
  dataset(location, name, H5T_NATIVE_INT32, {values.size()}, values);
}

// Every row must have the first row's length, and any mismatch throws before anything is created.
// Rows {{1,2},{3,4},{5,6}} give shape (3, 2) and flat data 1 2 3 4 5 6. No rows give shape (0, 0).
void doubles_2d(hid_t location, const std::string& name, const std::vector<std::vector<double>>& rows) {
  const std::size_t columns = rows.empty() ? 0 : rows.front().size();
  std::vector<double> flat;
  for (const auto& row : rows) {
    if (row.size() != columns) throw std::runtime_error("ACD writer: rows of unequal length in " + name);
    flat.insert(flat.end(), row.begin(), row.end());
  }
  dataset(location, name, H5T_NATIVE_DOUBLE, {rows.size(), columns}, flat);
}

// The shape is (planes, rows per plane, row length), taken from the first plane and its first row.
// A later plane or row of another size throws before the dataset exists. When the first plane is
// empty, n3 is set to 0 without calling front() on it.
void doubles_3d(hid_t location, const std::string& name, const std::vector<std::vector<std::vector<double>>>& v) {
  const std::size_t n2 = v.empty() ? 0 : v.front().size();
  const std::size_t n3 = n2 == 0 ? 0 : v.front().front().size();
  std::vector<double> flat;
  for (const auto& plane : v) {
    if (plane.size() != n2) throw std::runtime_error("ACD writer: planes of unequal size in " + name);
    for (const auto& row : plane) {
      if (row.size() != n3) throw std::runtime_error("ACD writer: rows of unequal length in " + name);
      flat.insert(flat.end(), row.begin(), row.end());
    }
  }
  dataset(location, name, H5T_NATIVE_DOUBLE, {v.size(), n2, n3}, flat);
}

// A fixed-length string type of the given size (at least 1).
Id string_type(std::size_t size) {
  // The size is raised to at least 1 so that a text column holding only empty strings still gets a
  // usable width. Null padding fills shorter texts with zeros, and a text exactly as long as the
  // width is stored without a terminator.
  Id type(H5Tcopy(H5T_C_S1), H5Tclose, "string type");
  check(H5Tset_size(type, std::max<std::size_t>(size, 1)), "string type");
  check(H5Tset_strpad(type, H5T_STR_NULLPAD), "string type");
  return type;
}

// The compound takes its size and member offsets from OrbitalArc itself, so the arcs vector is
// written straight from memory with no packing. The member names are the ones readers of
// OrbitalArcTimes look up.
void write_arcs(hid_t mission, const std::vector<OrbitalArc>& arcs) {
  Id type(H5Tcreate(H5T_COMPOUND, sizeof(OrbitalArc)), H5Tclose, "OrbitalArcTimes");
  check(H5Tinsert(type, "start", offsetof(OrbitalArc, start), H5T_NATIVE_DOUBLE), "start");
  check(H5Tinsert(type, "startFirst", offsetof(OrbitalArc, startFirst), H5T_NATIVE_DOUBLE), "startFirst");
  check(H5Tinsert(type, "endFirst", offsetof(OrbitalArc, endFirst), H5T_NATIVE_DOUBLE), "endFirst");
  check(H5Tinsert(type, "endAll", offsetof(OrbitalArc, endAll), H5T_NATIVE_DOUBLE), "endAll");
  dataset(mission, "OrbitalArcTimes", type, {arcs.size()}, arcs);
}

// Starts at 1, so pairs whose paths are all empty ("-", the group's own model) still get a valid
// string width.
std::size_t longest(const std::vector<NodePair>& pairs, std::string NodePair::* member) {
  std::size_t n = 1;
  for (const auto& p : pairs) n = std::max(n, (p.*member).size());
  return n;
}

void write_pairs(hid_t location, const std::vector<NodePair>& pairs) {
  const std::size_t li = longest(pairs, &NodePair::pathI);
  const std::size_t lj = longest(pairs, &NodePair::pathJ);
  // Packed records: pathI, nodeI, pathJ, nodeJ.
  const std::size_t oi = 0, oni = li, oj = li + 4, onj = li + 4 + lj, size = li + lj + 8;
  Id ti = string_type(li);
  Id tj = string_type(lj);
  Id type(H5Tcreate(H5T_COMPOUND, size), H5Tclose, "NodePairs");
  check(H5Tinsert(type, "relativeSubmodelPathI", oi, ti), "relativeSubmodelPathI");
  check(H5Tinsert(type, "nodeNumberI", oni, H5T_NATIVE_INT32), "nodeNumberI");
  check(H5Tinsert(type, "relativeSubmodelPathJ", oj, tj), "relativeSubmodelPathJ");
  check(H5Tinsert(type, "nodeNumberJ", onj, H5T_NATIVE_INT32), "nodeNumberJ");
  // The zero-filled buffer supplies the null padding after each path. The node numbers are copied
  // as the four bytes of an int32 in native byte order, which is the layout H5T_NATIVE_INT32
  // describes.
  std::vector<char> buffer(pairs.size() * size, '\0');
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    char* r = buffer.data() + k * size;
    std::copy(pairs[k].pathI.begin(), pairs[k].pathI.end(), r + oi);
    std::copy_n(reinterpret_cast<const char*>(&pairs[k].nodeI), 4, r + oni);
    std::copy(pairs[k].pathJ.begin(), pairs[k].pathJ.end(), r + oj);
    std::copy_n(reinterpret_cast<const char*>(&pairs[k].nodeJ), 4, r + onj);
  }
  dataset(location, "NodePairs", type, {pairs.size()}, buffer);
}

// Writes an Arrays group under ModelData: three count attributes, one ArrayData dataset holding
// every record's values in record order, and an ArrayInformation table describing each record.
void write_arrays(hid_t model_data, const ArrayGroup& arrays) {
  Id group_id = group(model_data, "Arrays");
  std::int32_t nvalues = 0, nindex = 0;
  std::vector<double> data;
  std::size_t name_size = 1;
  for (const auto& r : arrays.records) {
    // A record's size, when given, counts here in place of its number of values. It is also the
    // size written into that record's entry below, so the two always agree.
    nvalues += r.size.value_or(static_cast<std::int32_t>(r.values.size()));
    nindex += table_index_length(r);
    data.insert(data.end(), r.values.begin(), r.values.end());
    name_size = std::max(name_size, r.name.size());
  }
  // Each count attribute defaults to the total computed above. A value given in the ArrayGroup is
  // written instead, whatever the records hold.
  int_attribute(group_id, ".", "numberOfArrays",
                arrays.numberOfArrays.value_or(static_cast<std::int32_t>(arrays.records.size())));
  int_attribute(group_id, ".", "numberOfArrayValues", arrays.numberOfArrayValues.value_or(nvalues));
  int_attribute(group_id, ".", "numberOfArrayIndexValues", arrays.numberOfArrayIndexValues.value_or(nindex));
  doubles_1d(group_id, "ArrayData", data);

  // Records: arrayName, then the six integers.
  constexpr std::array<const char*, 6> ints{"arrayType", "size", "numberOfDimensions",
                                            "dimension1", "dimension2", "dimension3"};
  // The layout is the name's width followed by six int32 words. For example, name_size 5 gives a
  // record size of 29, with dimension1 at offset 17.
  const std::size_t size = name_size + 4 * ints.size();
  Id name_type = string_type(name_size);
  Id type(H5Tcreate(H5T_COMPOUND, size), H5Tclose, "ArrayInformation");
  check(H5Tinsert(type, "arrayName", 0, name_type), "arrayName");
  for (std::size_t m = 0; m < ints.size(); ++m)
    check(H5Tinsert(type, ints[m], name_size + 4 * m, H5T_NATIVE_INT32), ints[m]);
  std::vector<char> buffer(arrays.records.size() * size, '\0');
  for (std::size_t k = 0; k < arrays.records.size(); ++k) {
    const ArrayRecord& r = arrays.records[k];
    char* p = buffer.data() + k * size;
    std::copy(r.name.begin(), r.name.end(), p);
    const std::array<std::int32_t, 6> words{r.arrayType, r.size.value_or(static_cast<std::int32_t>(r.values.size())),
                                            r.numberOfDimensions, r.dimension1, r.dimension2, r.dimension3};
    std::copy_n(reinterpret_cast<const char*>(words.data()), 4 * words.size(), p + name_size);
  }
  dataset(group_id, "ArrayInformation", type, {arrays.records.size()}, buffer);
}

// The count defaults to the number of nodes. Nodes and Values are left out when empty, so a kind
// with no nodes is an empty group with count 0, unless a count is given.
void write_fluxes(hid_t time_dependent, const std::string& name, const TimeFluxes& fluxes) {
  Id kind = group(time_dependent, name);
  int_attribute(kind, ".", "count", fluxes.count.value_or(static_cast<std::int32_t>(fluxes.nodes.size())));
  if (!fluxes.nodes.empty()) ints_1d(kind, "Nodes", fluxes.nodes);
  if (!fluxes.values.empty()) doubles_2d(kind, "Values", fluxes.values);
}

// WHERE is the group's path in the file, for messages.
void write_group(hid_t location, const ModelGroup& m, const std::string& where) {
  // Mission always gets analysisCaseType. Times are written only for types 2 to 4, period only for
  // type 2, arcs only for type 3 and wavebands only for type 4. The scope below closes Mission
  // before ModelData is created.
  const std::int32_t type = m.analysisCaseType;
  {
    Id mission = group(location, "Mission");
    int_attribute(mission, ".", "analysisCaseType", type);
    if (type >= 2 && type <= 4) {
      int_attribute(mission, ".", "numberOfTimes",
                    m.numberOfTimes.value_or(static_cast<std::int32_t>(m.times.size())));
      doubles_1d(mission, "Times", m.times);
    }
    if (type == 2) double_attribute(mission, ".", "period", m.period);
    if (type == 3) {
      int_attribute(mission, ".", "numberOfArcs", m.numberOfArcs.value_or(static_cast<std::int32_t>(m.arcs.size())));
      write_arcs(mission, m.arcs);
    }
    if (type == 4) {
      // The number of bands is one less than the number of edges, so 5 edges give 4 bands. An
      // empty list gives 0 rather than wrapping the unsigned size below zero.
      const auto nwb = static_cast<std::int32_t>(m.wavebands.empty() ? 0 : m.wavebands.size() - 1);
      int_attribute(mission, ".", "numberOfWavebands", m.numberOfWavebands.value_or(nwb));
      doubles_1d(mission, "Wavebands", m.wavebands);
    }
  }
  // ModelData exists for types 1 to 4, or for any type that has arrays. Type 0 with arrays
  // therefore gets a ModelData group holding only Arrays.
  const bool model_data = (type >= 1 && type <= 4) || m.arrays.has_value();
  if (model_data) {
    Id data = group(location, "ModelData");
    if (type >= 1 && type <= 4) {
      ints_1d(data, "NodeList", m.nodeList);
      // The count attribute is attached to the NodeList dataset, not to ModelData.
      int_attribute(data, "NodeList", "count", m.nodeListCount.value_or(static_cast<std::int32_t>(m.nodeList.size())));
      {
        Id stat = group(data, "Static");
        doubles_1d(stat, "AlbedoFluxes", m.staticAlbedo);
        doubles_1d(stat, "PlanetFluxes", m.staticPlanet);
        doubles_1d(stat, "RemainderFluxes", m.staticRemainder);
        doubles_1d(stat, "SolarFluxes", m.staticSolar);
      }
      Id td = group(data, "TimeDependent");
      write_fluxes(td, "AlbedoFluxes", m.albedo);
      write_fluxes(td, "PlanetFluxes", m.planet);
      write_fluxes(td, "RemainderFluxes", m.remainder);
      write_fluxes(td, "SolarFluxes", m.solar);
      // Conductor values come either as one row per conductor or, with bands, as a three-level
      // list.
      Id rc = group(td, "RadiativeConductors");
      int_attribute(rc, ".", "count", m.conductorCount.value_or(static_cast<std::int32_t>(m.pairs.size())));
      if (!m.pairs.empty()) write_pairs(rc, m.pairs);
      // Only one of the two value lists may be non-empty. Both create a dataset named Values, and
      // creating an existing name fails and throws.
      if (!m.conductorValues.empty()) doubles_2d(rc, "Values", m.conductorValues);
      if (!m.bandValues.empty()) doubles_3d(rc, "Values", m.bandValues);
    }
    if (m.arrays) write_arrays(data, *m.arrays);
  }
  // The Submodels group is written only when asked for. Its links keep their creation order, so
  // children appear in the order given unless a reader sorts them.
  if (m.writeSubmodelsGroup) {
    // Creation order is kept so that readers that must sort by name are tested.
    Id plist(H5Pcreate(H5P_GROUP_CREATE), H5Pclose, "group property list");
    check(H5Pset_link_creation_order(plist, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED), "creation order");
    Id subs(H5Gcreate2(location, "Submodels", H5P_DEFAULT, plist, H5P_DEFAULT), H5Gclose, "Submodels");
    for (auto child = m.submodels.begin(); child != m.submodels.end(); ++child) {
      // For example, where "/" and child "A" give "/Submodels/A" for messages, and the child's own
      // groups are then reported under "/Submodels/A/".
      const std::string path = where + "Submodels/" + child->name;
      // Names are compared exactly against earlier siblings only. The second of two equal names
      // throws before its group is created.
      if (std::any_of(m.submodels.begin(), child, [&](const ModelGroup& c) { return c.name == child->name; }))
        throw std::runtime_error("ACD writer: two sub-model groups " + path);
      Id g = group(subs, child->name);
      // The child gets the same layout as its parent, with Mission, ModelData and Submodels,
      // inside its own group.
      write_group(g, *child, path + "/");
    }
  }
}

// Opens an existing file for read and write and runs EDIT on it in place, without the .part step
// of write_acd_file. The file is closed on return or throw, and any failure of that close is
// ignored.
template <typename Edit>
void edit_file(const std::filesystem::path& file, Edit edit) {
  QuietErrors quiet;
  Id f(H5Fopen(file.string().c_str(), H5F_ACC_RDWR, H5P_DEFAULT), H5Fclose, file.string());
  edit(static_cast<hid_t>(f));
}

}  // namespace

// Only table arrays (type 4) have index values. A 2-D table with dimension1 4 gives 3*4+6 = 18. A
// 3-D table with dimension1 4 and dimension2 2 gives 3*4*3+7 = 43.
std::int32_t table_index_length(const ArrayRecord& r) {
  if (r.arrayType != 4) return 0;
  if (r.numberOfDimensions == 2) return 3 * r.dimension1 + 6;
  if (r.numberOfDimensions == 3) return 3 * r.dimension1 * (r.dimension2 + 1) + 7;
  return 0;
}

// The values are laid out row by row, each row holding x2.size() entries, followed by X1 and then
// X2. Breakpoints of sizes 2 and 3 give 6 + 2 + 3 = 11 values. Size stays unset, so the size
// written is this count.
ArrayRecord make_table_2d(std::string name, const std::vector<double>& x1, const std::vector<double>& x2,
                          const std::vector<std::vector<double>>& values) {
  ArrayRecord r;
  r.name = std::move(name);
  r.arrayType = 4;
  r.numberOfDimensions = 2;
  r.dimension1 = static_cast<std::int32_t>(x1.size());
  r.dimension2 = static_cast<std::int32_t>(x2.size());
  if (values.size() != x1.size()) throw std::runtime_error("ACD writer: table rows do not match dimension 1");
  for (const auto& row : values) {
    if (row.size() != x2.size()) throw std::runtime_error("ACD writer: table row does not match dimension 2");
    r.values.insert(r.values.end(), row.begin(), row.end());
  }
  r.values.insert(r.values.end(), x1.begin(), x1.end());
  r.values.insert(r.values.end(), x2.begin(), x2.end());
  return r;
}

void write_acd_file(const std::filesystem::path& file, const ModelGroup& root) {
  // Written beside the file under another name and renamed when complete: a
  // file cut short by a failure would look whole to a run, which would then
  // go without the groups it lacks, and an older file of the name stays as
  // it was until the new one is whole.
  std::error_code ec;
  // The error_code form means a failed existence test counts as no older file instead of throwing.
  const bool older = std::filesystem::exists(file, ec);
  // The destructor removes the .part file on every exit that did not rename it, exceptions
  // included. It removes nothing when H5Fcreate failed, because created is set only after it
  // succeeds.
  struct Part {
    std::filesystem::path path;
    bool created = false;  // only what the writer made is removed
    bool renamed = false;
    ~Part() {
      std::error_code ignored;
      if (created && !renamed) std::filesystem::remove(path, ignored);
    }
  } part{std::filesystem::path(file) += ".part"};
  try {
    {
      // QuietErrors is declared before the file, so it is destroyed after the file and the file's
      // close also runs with printing off.
      QuietErrors quiet;
      Id plist(H5Pcreate(H5P_FILE_CREATE), H5Pclose, "file property list");
      // Tracks creation order for the links of the root group. Groups created by group() use the
      // default property list.
      check(H5Pset_link_creation_order(plist, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED), "creation order");
      Id f(H5Fcreate(part.path.string().c_str(), H5F_ACC_TRUNC, plist, H5P_DEFAULT), H5Fclose, part.path.string());
      part.created = true;
      write_group(f, root, "/");
      // Closes explicitly so that a failure of the file's final writes throws, which the
      // destructor would ignore. After this the Id holds -1.
      check(f.close(), part.path.string());
    }
    // The rename replaces any older file of that name. A failed rename throws filesystem_error,
    // which is handled by the catch below, and Part then removes the .part file.
    std::filesystem::rename(part.path, file);
    part.renamed = true;
  } catch (const std::exception& e) {
    // With no older file the error passes on unchanged. Otherwise the message also says the older
    // file is untouched.
    if (!older) throw;
    throw std::runtime_error(std::string(e.what()) + "; the older " + file.string() + " is kept as it was");
  }
}

void remove_attribute(const std::filesystem::path& file, const std::string& object, const std::string& attribute) {
  edit_file(file, [&](hid_t f) {
    check(H5Adelete_by_name(f, object.c_str(), attribute.c_str(), H5P_DEFAULT), object + " " + attribute);
  });
}

void remove_link(const std::filesystem::path& file, const std::string& path) {
  edit_file(file, [&](hid_t f) { check(H5Ldelete(f, path.c_str(), H5P_DEFAULT), path); });
}

void set_string_attribute(const std::filesystem::path& file, const std::string& object,
                          const std::string& attribute, const std::string& value) {
  edit_file(file, [&](hid_t f) {
    // An existing attribute is deleted first so that the new one can be created with a different
    // type or size.
    if (H5Aexists_by_name(f, object.c_str(), attribute.c_str(), H5P_DEFAULT) > 0)
      check(H5Adelete_by_name(f, object.c_str(), attribute.c_str(), H5P_DEFAULT), attribute);
    check(H5LTset_attribute_string(f, object.c_str(), attribute.c_str(), value.c_str()), attribute);
  });
}

void set_double_attribute(const std::filesystem::path& file, const std::string& object,
                          const std::string& attribute, double value) {
  edit_file(file, [&](hid_t f) {
    if (H5Aexists_by_name(f, object.c_str(), attribute.c_str(), H5P_DEFAULT) > 0)
      check(H5Adelete_by_name(f, object.c_str(), attribute.c_str(), H5P_DEFAULT), attribute);
    double_attribute(f, object, attribute, value);
  });
}

void replace_dataset_1d(const std::filesystem::path& file, const std::string& path, const std::vector<double>& values) {
  edit_file(file, [&](hid_t f) {
    // The old dataset's link is removed and a new dataset is created at PATH. The groups leading
    // to PATH must already exist.
    if (H5Lexists(f, path.c_str(), H5P_DEFAULT) > 0) check(H5Ldelete(f, path.c_str(), H5P_DEFAULT), path);
    doubles_1d(f, path, values);
  });
}

void replace_dataset_2d(const std::filesystem::path& file, const std::string& path,
                        const std::vector<std::vector<double>>& rows) {
  edit_file(file, [&](hid_t f) {
    if (H5Lexists(f, path.c_str(), H5P_DEFAULT) > 0) check(H5Ldelete(f, path.c_str(), H5P_DEFAULT), path);
    doubles_2d(f, path, rows);
  });
}

void replace_dataset_strings(const std::filesystem::path& file, const std::string& path,
                             const std::vector<std::string>& values) {
  edit_file(file, [&](hid_t f) {
    if (H5Lexists(f, path.c_str(), H5P_DEFAULT) > 0) check(H5Ldelete(f, path.c_str(), H5P_DEFAULT), path);
    // Every string is stored at the width of the longest one, at least 1, and shorter strings are
    // padded with zeros.
    std::size_t size = 1;
    for (const auto& v : values) size = std::max(size, v.size());
    std::vector<char> buffer(values.size() * size, '\0');
    for (std::size_t k = 0; k < values.size(); ++k) std::copy(values[k].begin(), values[k].end(), &buffer[k * size]);
    Id type = string_type(size);
    dataset(f, path, type, {values.size()}, buffer);
  });
}

// A member with texts becomes a string of its longest text, and its reals are ignored. Otherwise
// it becomes one double. For example, a member "a" with 3 reals and a member "b" with texts "xy"
// and "abcd" give offsets 0 and 8, a record size of 12 and 3 rows, and row 2 of "b" stays all
// zeros.
void replace_dataset_records(const std::filesystem::path& file, const std::string& path,
                             const std::vector<RecordMember>& members) {
  // Packed records: each member at its offset, strings of the member's
  // longest text.
  std::vector<std::size_t> offsets, sizes;
  std::size_t size = 0, n = 0;
  for (const RecordMember& m : members) {
    std::size_t width = sizeof(double);
    if (!m.texts.empty()) {
      width = 1;
      for (const std::string& t : m.texts) width = std::max(width, t.size());
    }
    offsets.push_back(size);
    sizes.push_back(width);
    size += width;
    n = std::max(n, m.texts.empty() ? m.reals.size() : m.texts.size());
  }
  std::vector<char> buffer(n * size, '\0');
  edit_file(file, [&](hid_t f) {
    if (H5Lexists(f, path.c_str(), H5P_DEFAULT) > 0) check(H5Ldelete(f, path.c_str(), H5P_DEFAULT), path);
    // Keeps the compound size at least 1 when there are no members.
    Id type(H5Tcreate(H5T_COMPOUND, std::max<std::size_t>(size, 1)), H5Tclose, path);
    // Holds each member's string type open until the dataset is created. Id's move constructor
    // lets the vector reallocate without closing them.
    std::vector<Id> texts;
    for (std::size_t k = 0; k < members.size(); ++k) {
      const RecordMember& m = members[k];
      if (m.texts.empty()) {
        check(H5Tinsert(type, m.name.c_str(), offsets[k], H5T_NATIVE_DOUBLE), m.name);
        for (std::size_t r = 0; r < m.reals.size(); ++r)
          std::copy_n(reinterpret_cast<const char*>(&m.reals[r]), sizeof(double), &buffer[r * size + offsets[k]]);
      } else {
        texts.push_back(string_type(sizes[k]));
        check(H5Tinsert(type, m.name.c_str(), offsets[k], texts.back()), m.name);
        for (std::size_t r = 0; r < m.texts.size(); ++r)
          std::copy(m.texts[r].begin(), m.texts[r].end(), &buffer[r * size + offsets[k]]);
      }
    }
    dataset(f, path, type, {n}, buffer);
  });
}

}  // namespace kalvir::acd
