#include "runtime/thermal/block_changes.h"

#include "runtime/control/global_arrays.h"
#include "runtime/control/run_end.h"
#include "runtime/thermal/start_checks.h"

namespace kalvir::thermal {
namespace {

// HELD takes LETTERS; true when they differed.
bool take_letters(std::string& held, std::string_view letters) {
  if (held == letters) return false;
  allocate_or_stop([&] { held.assign(letters); });
  return true;
}

}  // namespace

StatusWatch::StatusWatch(std::string_view routine) : routine_(routine) { take(); }

bool StatusWatch::take() {
  // Every array is compared, so that each takes the letters as they stand.
  bool changed = take_letters(statuses_, gar_thermalnodestatuses.stream());
  changed = take_letters(linear_, gar_linearcondacts.stream()) || changed;
  changed = take_letters(radiative_, gar_radiativecondacts.stream()) || changed;
  changed = take_letters(fluidic_, gar_fluidiccondacts.stream()) || changed;
  return changed;
}

void StatusWatch::after_block() {
  if (take()) require_sound_values_after_change(routine_);
}

}  // namespace kalvir::thermal
