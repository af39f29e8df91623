/*
 * Implements the two helpers declared in block_changes.h. StatusWatch keeps its own copies of the
 * four letter arrays. At each look it copies in the current letters; if any differ, it runs the
 * status-change value check, then the rows whose array bits overlap the arrays named since the
 * last look. WrittenNodes gathers 1-based node numbers into one reused vector, so each query
 * clears it and invalidates the span from the one before.
 */
#include "runtime/thermal/block_changes.h"

#include <cmath>
#include <cstring>

#include "runtime/control/global_arrays.h"
#include "runtime/control/run_end.h"
#include "runtime/thermal/start_checks.h"

namespace kalvir::thermal {
namespace {

// Whether a block changed a temperature from BEFORE to AFTER: a value that
// is not a number and that it left alone is no change.
bool temperature_written(double before, double after) noexcept {
  // NaN never compares equal to itself, so without the second test an untouched NaN would count as
  // written. For example, (NaN, NaN) gives false, while (1.0, NaN) gives true.
  return before != after && !(std::isnan(before) && std::isnan(after));
}

// HELD takes LETTERS; true when they differed.
bool take_letters(std::string& held, std::string_view letters) {
  if (held == letters) return false;
  allocate_or_stop([&] { held.assign(letters); });
  return true;
}

}  // namespace

StatusWatch::StatusWatch(std::string_view routine, std::span<const WrittenValues> rows)
    : routine_(routine), rows_(rows) {
  // The letters are copied first so that the first after_block compares against those at the
  // start. The empty origin then makes check_named give the start's messages.
  take();
  check_named({});
}

void StatusWatch::check_named(std::string_view origin) {
  const std::uint32_t named = take_named_block_arrays();
  if (named == 0) return;
  for (const WrittenValues& row : rows_)
    if ((named & row.arrays) != 0) row.check(routine_, origin);
}

bool StatusWatch::take() {
  // Every array is compared, so that each takes the letters as they stand.
  bool changed = take_letters(statuses_, gar_thermalnodestatuses.stream());
  changed = take_letters(linear_, gar_linearcondacts.stream()) || changed;
  changed = take_letters(radiative_, gar_radiativecondacts.stream()) || changed;
  changed = take_letters(fluidic_, gar_fluidiccondacts.stream()) || changed;
  return changed;
}

void StatusWatch::after_block(WatchedBlock block) {
  // The status-change check runs before the named rows, so values brought in by a status change
  // are checked as at the start.
  if (take()) require_sound_values_after_change(routine_);
  check_named(write_origin(block));
}

void WrittenNodes::add(std::int32_t node) {
  allocate_or_stop([&] { nodes_.push_back(node); });
}

void WrittenNodes::note(std::int32_t node, double t, std::string_view routine, std::string_view origin) {
  require_finite_written_temperature(routine, node, t, origin);
  add(node);
}

std::span<const std::int32_t> WrittenNodes::changed(std::span<const double> reference, std::span<const double> T) {
  nodes_.clear();
  // Only the common length is compared; any extra elements of the longer array are ignored.
  const std::size_t n = std::min(reference.size(), T.size());
  // Nothing written, as a rule: one comparison of the two arrays' bytes.
  if (n == 0 || std::memcmp(reference.data(), T.data(), n * sizeof(double)) == 0) return {};
  for (std::size_t k = 0; k < n; ++k)
    if (temperature_written(reference[k], T[k])) add(static_cast<std::int32_t>(k + 1));
  return nodes_;
}

std::span<const std::int32_t> WrittenNodes::find(std::span<const double> reference, std::span<const double> T,
                                                 std::string_view routine, std::string_view origin) {
  for (const std::int32_t i : changed(reference, T))
    require_finite_written_temperature(routine, i, T[static_cast<std::size_t>(i - 1)], origin);
  return nodes_;
}

std::span<const std::int32_t> WrittenNodes::find_among(std::span<const std::int32_t> nodes,
                                                       std::span<const double> reference, std::span<const double> T,
                                                       std::string_view routine, std::string_view origin) {
  nodes_.clear();
  // REFERENCE may be shorter than NODES, so the loop also stops at its size. Each NODES entry must
  // be a valid 1-based index into T: nodes {4,7} read T[3] and T[6].
  for (std::size_t p = 0; p < nodes.size() && p < reference.size(); ++p) {
    const double t = T[static_cast<std::size_t>(nodes[p] - 1)];
    if (temperature_written(reference[p], t)) note(nodes[p], t, routine, origin);
  }
  return nodes_;
}

}  // namespace kalvir::thermal
