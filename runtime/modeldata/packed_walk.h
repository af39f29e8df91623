// The one step of a walk over a node's packed connection list that the
// list readers (STUNPK, SFUNPK, SUNPAK) share; they differ only in the runs
// a list has and in the entries they pass over.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/control/run_end.h"
#include "runtime/modeldata/search_sort.h"

namespace kalvir {

namespace packed_detail {

// Where node NODE's packed list starts in the list (from 1).
inline std::int64_t list_start(std::string_view routine, std::int32_t NODE, std::span<const std::int32_t> PTRS) {
  if (NODE < 1 || NODE > static_cast<std::int64_t>(PTRS.size())) internal_stop(std::string(routine) + ": node out of range");
  return PTRS[static_cast<std::size_t>(NODE - 1)];
}

// The walk from position P in run KIND: on_entry(KIND, neighbour, conductor)
// for each entry that passed_over(KIND, neighbour) does not skip, until it
// returns true (P then at that entry) or run RUNS has ended (KIND then
// RUNS + 1). A position outside the list stops the run under ROUTINE's
// name: the lists are the program's own, so a bad position means they are
// broken.
template <class PassedOver, class OnEntry>
void walk(std::string_view routine, std::int32_t runs, std::span<const std::int32_t> LIST, std::int64_t& p,
          std::int32_t& kind, PassedOver passed_over, OnEntry on_entry) {
  const auto at = [&](std::int64_t k) {
    if (k < 1 || k > static_cast<std::int64_t>(LIST.size()))
      internal_stop(std::string(routine) + ": connection list position out of range");
    return LIST[static_cast<std::size_t>(k - 1)];
  };
  kalvir::LoopGuard guard(routine);
  for (;;) {
    guard.tick();
    const std::int32_t v = at(p);
    if (v > 0) {
      if (!passed_over(kind, v) && on_entry(kind, v, at(p + 1))) return;
      p += 2;
    } else if (v < 0) {
      p = -std::int64_t{v};
    } else {
      if (++kind > runs) return;
      p += 1;
    }
  }
}

}  // namespace packed_detail

// One step of the walk over node NODE's packed list in LIST (start of the node
// at PTRS(NODE)): a positive word is an entry (neighbour, then conductor or
// link), a negative word -p continues at p and a 0 ends run KIND. POS = 0
// starts the walk (KIND := 1), otherwise it goes on behind the entry at POS.
// Entries for which passed_over(KIND, neighbour) holds are skipped. After run
// `runs` the walk ends with KIND = runs + 1, POS 0 and NEIGHB 0. A position
// outside the list stops the run under ROUTINE's name.
template <class PassedOver>
void unpack_step(std::string_view routine, std::int32_t runs, std::int32_t NODE, std::span<const std::int32_t> LIST,
                 std::span<const std::int32_t> PTRS, std::int32_t& KIND, std::int32_t& POS, std::int32_t& ICOND,
                 std::int32_t& NEIGHB, PassedOver passed_over) {
  std::int64_t p;
  if (POS == 0) {
    p = packed_detail::list_start(routine, NODE, PTRS);
    KIND = 1;
  } else {
    p = std::int64_t{POS} + 2;
  }
  bool found = false;
  packed_detail::walk(routine, runs, LIST, p, KIND, passed_over, [&](std::int32_t, std::int32_t v, std::int32_t c) {
    POS = static_cast<std::int32_t>(p);
    NEIGHB = v;
    ICOND = c;
    return found = true;
  });
  if (!found) {
    POS = 0;
    NEIGHB = 0;
  }
}

// The whole walk of unpack_step in one loop: f(KIND, NEIGHB, ICOND) for each
// entry of node NODE's packed list in the order the steps give them, passing
// over those for which passed_over(KIND, neighbour) holds. A sum over a
// node's list takes it, so that no entry costs a call and a new start.
template <class PassedOver, class F>
void for_each_packed_entry(std::string_view routine, std::int32_t runs, std::int32_t NODE,
                           std::span<const std::int32_t> LIST, std::span<const std::int32_t> PTRS,
                           PassedOver passed_over, F f) {
  std::int64_t p = packed_detail::list_start(routine, NODE, PTRS);
  std::int32_t kind = 1;
  packed_detail::walk(routine, runs, LIST, p, kind, passed_over, [&](std::int32_t k, std::int32_t v, std::int32_t c) {
    f(k, v, c);
    return false;
  });
}

}  // namespace kalvir
