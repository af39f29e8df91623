#include "runtime/fluidloop/two_phase_layout.h"

#include <algorithm>

#include "runtime/control/run_end.h"
#include "runtime/fluidloop/node_order.h"

namespace kalvir::fluidloop {

TwoPhaseLayout two_phase_layout(std::span<std::int32_t> table, std::int32_t nf) {
  const auto n = static_cast<std::size_t>(std::max(nf, 0));
  if (table.size() < 7 * n) internal_stop("Two-phase layout table smaller than its seven columns");
  const auto col = [&](std::size_t k) { return table.subspan(k * n, n); };
  return {col(0), col(1), col(2), col(3), col(4), col(5), col(6)};
}

}  // namespace kalvir::fluidloop

using kalvir::fluidloop::ProfileIndex;

void FPNTER(std::int32_t NF, const kalvir::fluidloop::TwoPhaseLayout& TABLE, std::int32_t& NCOMP,
            std::int32_t& NPROF, kalvir::fluidloop::Numbering HOW) {
  NCOMP = 0;
  NPROF = 0;
  if (NF < 1) return;
  // The order and the narrow profile are those of the single-phase
  // hydraulics, each loop on consecutive rows.
  std::int32_t narrow_length = 0;
  NCOMP = kalvir::fluidloop::profile_table(NF, "FPNTER", TABLE.narrow(), TABLE.loop_end, narrow_length, HOW,
                                           kalvir::fluidloop::GroupEnd::Farthest);
  std::fill(TABLE.loop_end.begin() + NCOMP, TABLE.loop_end.end(), 0);
  std::copy(TABLE.first_narrow.begin(), TABLE.first_narrow.end(), TABLE.first.begin());
  // The last row of each loop reaches back to the loop's first row.
  for (std::int32_t k = 1; k <= NCOMP; ++k) {
    const kalvir::fluidloop::LoopRange range = kalvir::fluidloop::loop_range(TABLE, k);
    ProfileIndex::at(TABLE.first, range.last) = range.first;
  }
  NPROF = kalvir::fluidloop::profile_diagonals(TABLE.first, TABLE.first_narrow, TABLE.diag);
}
