// What a model block changed, as every solution routine, thermal and
// fluid-loop, takes it up: what a status change brought into the network,
// and which nodes' temperatures the block wrote.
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
// conductor switched on is warned of. Then it checks the values of every
// array the block named (model_blocks.h: capacitances, heat loads,
// conductors and, under the fluid-loop routines, fluid temperatures,
// geometry, fitting factors and pump heads), each by its row of the
// routine's table, with the start's own conditions and messages, which name
// the block and the time: a value written onto a node or conductor that is
// already in the network is checked as one a status change brings in. The
// check comes right after the block that made the change, before any sum
// reads it, which serves the routines that take a change over at different
// points alike: SLCRNC, SLFWBK and SLFRWD at the status-change flag, the
// Gear routines and SLMODE at their next look at the letters, the
// fluid-loop routines at their next sum in any iteration. When nothing
// changed a look costs one comparison of each letter array; an array that
// a block named costs one pass over its values, which looks further, as the
// start looks, only at the values that are not plain by themselves (not
// set, not finite, or below the least the array holds as a rule: a negative
// capacitance or linear or radiative conductor, a fluid temperature below
// absolute zero). Each heat load's row looks at that load alone.
//
// WrittenNodes answers which nodes a block wrote, by comparing their
// temperatures with the values the routine last gave or saw them; each
// routine then starts its own history again from the written values (the
// Gear routines their differences, SLCRNC and the fluid-loop routines the
// step from its start, SLMODE its modal coordinates).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/control/model_blocks.h"

namespace kalvir::thermal {

// One row of a watch: the arrays (block_array bits) whose values CHECK
// checks for ROUTINE, ORIGIN the block that wrote them (start_checks.h; empty
// at the start, whose messages it then gives).
struct WrittenValues {
  std::uint32_t arrays;
  void (*check)(std::string_view routine, std::string_view origin);
};

class StatusWatch final : public BlockWatch {
 public:
  // In force from here for ROUTINE, with the letters as they stand and ROWS
  // (which must outlive the watch) for the values; the arrays named since
  // the last look (by the blocks the routine called before its start
  // checks) are checked at once, as at the start.
  StatusWatch(std::string_view routine, std::span<const WrittenValues> rows);
  void after_block(WatchedBlock block) override;

 private:
  // Takes the letters as they stand; true when one differs from those held.
  bool take();
  // The rows of the arrays named since the last look.
  void check_named(std::string_view origin);

  std::string routine_;
  std::string statuses_, linear_, radiative_, fluidic_;
  std::span<const WrittenValues> rows_;
};

class WrittenNodes {
 public:
  // The nodes (1-based, ascending) whose temperature in T differs from
  // REFERENCE, where REFERENCE[i - 1] and T[i - 1] are node i's: the nodes a
  // block wrote since the routine gave or saw the reference values. A value
  // that is not a number and that the block left alone is no write. A
  // written value that is not a finite number ends the run (severity 4,
  // reported by ROUTINE) naming the node and ORIGIN, unless the node is
  // left out of the network (status X: it may hold anything). One
  // comparison of the arrays' bytes when nothing was written. The span
  // holds until the next find.
  std::span<const std::int32_t> find(std::span<const double> reference, std::span<const double> T,
                                     std::string_view routine, std::string_view origin);
  // The same without the check of the written values, for values that the
  // watch has checked (fluid temperatures): element k + 1 for REFERENCE[k].
  std::span<const std::int32_t> changed(std::span<const double> reference, std::span<const double> T);
  // The same over the nodes NODES only: REFERENCE[k] is node NODES[k]'s.
  std::span<const std::int32_t> find_among(std::span<const std::int32_t> nodes, std::span<const double> reference,
                                           std::span<const double> T, std::string_view routine,
                                           std::string_view origin);

 private:
  void note(std::int32_t node, double t, std::string_view routine, std::string_view origin);
  void add(std::int32_t node);

  std::vector<std::int32_t> nodes_;
};

// Calls fn(i) for each node i = 1 .. N in ascending order that is not among
// LISTED (ascending, as WrittenNodes gives them).
template <class Fn>
void for_each_unwritten(std::int32_t n, std::span<const std::int32_t> listed, Fn fn) {
  std::size_t p = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (p < listed.size() && listed[p] == i) {
      ++p;
      continue;
    }
    fn(i);
  }
}

}  // namespace kalvir::thermal
