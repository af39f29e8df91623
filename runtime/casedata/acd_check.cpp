// Checked access to ACD items (see acd_check.h).
#include "runtime/casedata/acd_check.h"

#include <hdf5.h>

#include <cmath>
#include <type_traits>

#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/platform/format.h"

namespace kalvir::acd {

// Joins the parts as head@problem@label: item<NL>ACD file: file@; for example, "Cannot read ACD
// group@group missing@Group: Loads<NL>ACD file: f@". Only the "Invalid ACD data" head passes 3 to
// SETERX, and every other head passes 1.
void Checker::fail(std::string_view head, std::string_view label, std::string_view problem,
                   std::string_view item) const {
  std::string text(head);
  text += "@";
  text += problem;
  text += "@";
  text += label;
  text += ": ";
  text += item;
  text += "<NL>ACD file: " + file_() + "@";
  SETERX(text, 4, head == "Invalid ACD data" ? 3 : 1, routine_);
  // A fatal message does not come back; should it ever, the run still ends.
  internal_stop(routine_);
}

// Each of the four reporters fixes the head and label for one kind of failure and hands the rest
// to fail, so every such report ends the run.
void Checker::bad_dataset(std::string_view problem, std::string_view item) const {
  fail("Cannot read ACD dataset", "Dataset", problem, item);
}
void Checker::bad_attribute(std::string_view problem, std::string_view item) const {
  fail("Cannot read ACD attribute", "Attribute", problem, item);
}
void Checker::bad_group(std::string_view problem, std::string_view item) const {
  fail("Cannot read ACD group", "Group", problem, item);
}
void Checker::bad_data(std::string_view problem, std::string_view item) const {
  fail("Invalid ACD data", "Item", problem, item);
}
// Unlike fail, this takes no label and goes to note_run_warning_once instead of SETERX, so the run
// goes on after the warning.
void Checker::note(std::string_view head, std::string_view problem, std::string_view item) const {
  note_run_warning_once(routine_, std::string(head) + "@" + std::string(problem) + "@Item: " + std::string(item) +
                                      "<NL>ACD file: " + file_() + "@");
}

// A missing link and a link that opens as something other than a group are reported apart. Since
// both reports end the run, any handle returned here is a valid group.
acdio::Handle Checker::group(hid_t location, const std::string& path, const std::string& item) const {
  if (!acdio::link_exists(location, path)) bad_group("group missing", item);
  acdio::Handle g = acdio::open_group(location, path);
  if (!g.valid()) bad_group("not a group", item);
  return g;
}

namespace {
// "2.7, not a whole number" for a value an integer read refused.
std::string not_whole_text(double v) {
  // A finite whole number can only have been refused for being out of range. For example, 3e9
  // gives "…, beyond the 32-bit integers", while 2.7 or nan gives "…, not a whole number".
  return Checker::value_text(v) + (std::isfinite(v) && v == std::trunc(v) ? ", beyond the 32-bit integers"
                                                                           : ", not a whole number");
}

// Existence is checked first, so a missing attribute reads "attribute missing" and not "not a
// single number". Only the int32 read is given a NotWhole.
template <typename T>
T attribute(const Checker& check, hid_t location, const std::string& object, const std::string& name,
            const std::string& item) {
  const std::string what = name + " of " + item;
  if (!acdio::attribute_exists(location, object, name)) check.bad_attribute("attribute missing", what);
  T value{};
  acdio::NotWhole bad;
  bool read = false;
  if constexpr (std::is_same_v<T, std::int32_t>) {
    read = acdio::read_attribute(location, object, name, value, &bad);
  } else {
    read = acdio::read_attribute(location, object, name, value);
  }
  // This comes before the !read test, so a fractional or out-of-range integer is reported as
  // invalid data and not as an unreadable attribute.
  if (bad.found) check.bad_data(name + " is " + not_whole_text(bad.value), what);
  if (!read) check.bad_attribute("not a single number", what);
  return value;
}
}  // namespace

std::int32_t Checker::int_attribute(hid_t location, const std::string& object, const std::string& name,
                                    const std::string& item) const {
  return attribute<std::int32_t>(*this, location, object, name, item);
}

double Checker::double_attribute(hid_t location, const std::string& object, const std::string& name,
                                 const std::string& item) const {
  const double value = attribute<double>(*this, location, object, name, item);
  // The shared read accepts nan and inf, so a real attribute is checked for them here. An int32
  // attribute needs no such check.
  if (!std::isfinite(value)) bad_data("not a finite number", name + " of " + item);
  return value;
}

namespace {
// " by NAME" for a count that came from attribute NAME.
std::string counted(std::string_view name) { return name.empty() ? std::string() : " by " + std::string(name); }

// The note on the entries of a list past its count (see Checker::list).
void note_past_count(std::string_view routine, hsize_t extent, hsize_t counted, std::string_view counted_by,
                     std::string_view item, std::string_view file) {
  // No note is given when the count did not come from a named attribute, or when the list is no
  // longer than its count. For example, extent 5 and count 3 by NSUB give "5 entries, 3 counted by
  // NSUB: the last 2 are not read".
  if (counted_by.empty() || extent <= counted) return;
  const hsize_t past = extent - counted;
  note_run_warning_once(routine, "ACD entries past their count are not read@Dataset: " + std::string(item) + "<NL>" +
                                     std::to_string(extent) + (extent == 1 ? " entry, " : " entries, ") +
                                     std::to_string(counted) +
                                     " counted by " + std::string(counted_by) + ": the last " +
                                     std::to_string(past) + (past == 1 ? " is" : " are") + " not read<NL>ACD file: " +
                                     std::string(file) + "@");
}
}  // namespace

// The dataset must exist, open as a dataset, hold integer or real values, have exactly
// least.size() dimensions, and have each dimension at least its entry in least. counted_by names
// the attribute behind each minimum, and a missing name adds no suffix.
acdio::Handle Checker::dataset(hid_t location, const std::string& path, const std::string& item,
                               std::initializer_list<hsize_t> least,
                               std::initializer_list<std::string_view> counted_by) const {
  if (!acdio::link_exists(location, path)) bad_dataset("dataset missing", item);
  acdio::Handle set = acdio::open_dataset(location, path);
  if (!set.valid()) bad_dataset("not a dataset", item);
  const acdio::Handle type(H5Dget_type(set.get()), H5Tclose);
  const H5T_class_t kind = type.valid() ? H5Tget_class(type.get()) : H5T_NO_CLASS;
  if (kind != H5T_INTEGER && kind != H5T_FLOAT) bad_dataset("values are not numbers", item);
  const std::vector<hsize_t> dims = acdio::dataset_dims(set.get());
  // The rank is checked before the loop, and its failure ends the run, so dims[d] below stays
  // within dims.
  if (dims.size() != least.size())
    bad_dataset("dataset has " + std::to_string(dims.size()) + " dimensions, " + std::to_string(least.size()) +
                    " expected",
                item);
  std::size_t d = 0;
  for (const hsize_t n : least) {
    // For example, least {4, 2} with dims {4, 1} gives "dimension 2 has 1 elements, 2 needed".
    if (dims[d] < n)
      bad_dataset("dimension " + std::to_string(d + 1) + " has " + std::to_string(dims[d]) + " elements, " +
                      std::to_string(n) + " needed" +
                      counted(d < counted_by.size() ? counted_by.begin()[d] : std::string_view()),
                  item);
    ++d;
  }
  return set;
}

acdio::Handle Checker::list(hid_t location, const std::string& path, const std::string& item, std::size_t n,
                            std::string_view counted_by) const {
  // The length is checked through dataset with rank 1, so front() below always has an element.
  acdio::Handle set = dataset(location, path, item, {static_cast<hsize_t>(n)}, {counted_by});
  note_past_count(routine_, acdio::dataset_dims(set.get()).front(), n, counted_by, item, file_());
  return set;
}

// This is for a list whose count is 0: a missing or unopenable dataset is passed over in silence.
// A one-dimensional one gets the past-count note for all its entries, as long as counted_by is not
// empty.
void Checker::uncounted(hid_t location, const std::string& path, const std::string& item,
                        std::string_view counted_by) const {
  if (!acdio::link_exists(location, path)) return;
  const acdio::Handle set = acdio::open_dataset(location, path);
  if (!set.valid()) return;
  const std::vector<hsize_t> dims = acdio::dataset_dims(set.get());
  if (dims.size() == 1) note_past_count(routine_, dims[0], 0, counted_by, item, file_());
}

// A record set must be compound, one-dimensional and at least n long. Records past n only draw a
// note.
acdio::Handle Checker::records(hid_t location, const std::string& path, const std::string& item, std::size_t n,
                               std::string_view counted_by) const {
  if (!acdio::link_exists(location, path)) bad_dataset("dataset missing", item);
  acdio::Handle set = acdio::open_dataset(location, path);
  if (!set.valid()) bad_dataset("not a dataset", item);
  const acdio::Handle type(H5Dget_type(set.get()), H5Tclose);
  if (!type.valid() || H5Tget_class(type.get()) != H5T_COMPOUND) bad_dataset("records are not compound", item);
  const std::vector<hsize_t> dims = acdio::dataset_dims(set.get());
  // The run ends here for any other rank, so dims[0] below is present.
  if (dims.size() != 1) bad_dataset("dataset is not one-dimensional", item);
  if (dims[0] < n)
    bad_dataset("dataset has " + std::to_string(dims[0]) + " records, " + std::to_string(n) + " needed" +
                    counted(counted_by),
                item);
  note_past_count(routine_, dims[0], n, counted_by, item, file_());
  return set;
}

void Checker::read(hid_t dataset, std::span<double> out, const std::string& item) const {
  if (!acdio::read_leading(dataset, out)) bad_dataset("read failed", item);
}
// NotWhole separates a refused value, which is reported as invalid data with its 1-based entry
// number, from any other read failure.
void Checker::read(hid_t dataset, std::span<std::int32_t> out, const std::string& item) const {
  acdio::NotWhole bad;
  if (acdio::read_leading(dataset, out, &bad)) return;
  // For example, bad.index 4 holding 2.5 gives "entry 5 is 2.5, not a whole number".
  if (bad.found) bad_data("entry " + std::to_string(bad.index + 1) + " is " + not_whole_text(bad.value), item);
  bad_dataset("read failed", item);
}
void Checker::read_member(hid_t dataset, const char* member, std::span<double> out, const std::string& item) const {
  if (!acdio::read_member(dataset, member, out))
    bad_dataset("member " + std::string(member) + " missing or not a number", item);
}
// The same split applies as for whole datasets, but the report names the member and the 1-based
// record instead of the entry.
void Checker::read_member(hid_t dataset, const char* member, std::span<std::int32_t> out,
                          const std::string& item) const {
  acdio::NotWhole bad;
  if (acdio::read_member(dataset, member, out, &bad)) return;
  if (bad.found)
    bad_data(std::string(member) + " of record " + std::to_string(bad.index + 1) + " is " + not_whole_text(bad.value),
             item);
  bad_dataset("member " + std::string(member) + " missing or not a number", item);
}
void Checker::read_member(hid_t dataset, const char* member, std::size_t width, std::vector<std::string>& out,
                          const std::string& item) const {
  // width is passed on to acdio::read_member with the names in out. Any failure is reported as a
  // missing or non-string member.
  if (!acdio::read_member(dataset, member, width, out))
    bad_dataset("member " + std::string(member) + " missing or not a string", item);
}

std::string Checker::value_text(double v) {
  // nan and the infinities are spelled out here and never passed to number_text.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return platform::number_text(v, 10);
}

void Checker::ascending(std::span<const double> values, const std::string& item) const {
  // Every value must be finite first, and each is labelled by its 1-based position. Only then is
  // the order checked, because a nan would slip through the < comparison.
  finite(values, item, [](std::size_t k) { return "value " + std::to_string(k + 1); });
  // Equal neighbours pass, so 1, 2, 2, 3 is accepted; 1, 3, 2 fails at k = 2. The message does not
  // say which position broke the order.
  for (std::size_t k = 1; k < values.size(); ++k)
    if (values[k] < values[k - 1]) bad_data("values not in ascending order", item);
}

}  // namespace kalvir::acd
