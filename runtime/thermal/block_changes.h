// What a model block changed, as every solution routine, thermal and
// fluid-loop, takes it up: what a status change brought into the network.
//
// StatusWatch is in force while a solution runs its steps (SolutionFrame,
// FluidFrame and FGENFI set one up once their start checks are made). After
// every call of the variables 1, variables 2 and outputs blocks it compares
// the node statuses and the conductors' activity letters with those of its
// last look; when one differs, the values the change brought into the
// network are checked as the start checks them
// (require_sound_values_after_change): an undefined temperature,
// capacitance or conductor value, or a capacitance that is negative or not
// finite, ends the run naming the node or conductor, and a negative
// conductor switched on is warned of. The check comes right after the block
// that made the change, before any sum reads it, which serves the routines
// that take a change over at different points alike: SLCRNC, SLFWBK and
// SLFRWD at the status-change flag, the Gear routines and SLMODE at their
// next look at the letters, the fluid-loop routines at their next sum in
// any iteration. When nothing changed a look costs one comparison of each
// letter array.
#pragma once

#include <string>
#include <string_view>

#include "runtime/control/model_blocks.h"

namespace kalvir::thermal {

class StatusWatch final : public BlockWatch {
 public:
  // In force from here for ROUTINE, with the letters as they stand.
  explicit StatusWatch(std::string_view routine);
  void after_block() override;

 private:
  // Takes the letters as they stand; true when one differs from those held.
  bool take();

  std::string routine_;
  std::string statuses_, linear_, radiative_, fluidic_;
};

}  // namespace kalvir::thermal
