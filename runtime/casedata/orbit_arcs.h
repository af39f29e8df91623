// Orbit-arc time mapping: a mission given as a sequence of orbital arcs whose
// first orbit is on the time axis and repeats through the rest of the arc.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// TOUT := TIMEM mapped onto the time axis TIMES(1..N) through the arc table
// ARCS (per arc: start, startFirst, endFirst, endAll; NARCS arcs). A time
// before the first arc maps to T(1), one after the last arc to T(N), each with
// a warning (written once, counted after: it comes at every update). Returns
// only with T(1) <= TOUT <= T(N); otherwise (or with no arc or no time point)
// the run ends with the internal stop "TIMIN1 1", followed by the time, the
// arc it was mapped through with its four times, and the axis; GROUP and FILE
// (the model group's path and the ACD file, when the caller has them) tell
// where that arc table is.
void TIMIN1(std::span<const double> ARCS, std::int32_t NARCS, std::int32_t N, std::span<const double> TIMES,
            double TIMEM, double& TOUT, std::string_view GROUP = {}, std::string_view FILE = {});

// True when max(|A|, |B|) * TOL >= |A - B| (|B| alone when |A| is not a number).
bool SEQTOL(double A, double B, double TOL);

namespace kalvir::acds {
// Whether an arc that starts at START comes after one that ends at END: the
// arcs of a table follow one another in time, since the mapping takes the
// first arc whose end lies after the time (an arc listed out of order, or
// reaching into the next one, would map the next one's times through its
// own first orbit). A start equal to END within TIMIN1's tolerance follows.
bool arc_follows(double END, double START);
}  // namespace kalvir::acds
