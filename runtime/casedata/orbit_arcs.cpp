// Orbit-arc time mapping (see orbit_arcs.h).
#include "runtime/casedata/orbit_arcs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "runtime/control/counted_warnings.h"
#include "runtime/control/run_end.h"
#include "runtime/platform/format.h"

using kalvir::warn_counted;

namespace {

constexpr double kTol = 1.0e-7;

std::string arc_time_text(double v) { return kalvir::platform::number_text(v, 10); }

// "arc 2 (start 1500, startFirst 1500, endFirst 1700, endAll 3600)".
std::string arc_text(std::span<const double> arcs, std::int32_t i) {
  const std::size_t at = 4 * static_cast<std::size_t>(i - 1);
  return "arc " + std::to_string(i) + " (start " + arc_time_text(arcs[at]) + ", startFirst " + arc_time_text(arcs[at + 1]) +
         ", endFirst " + arc_time_text(arcs[at + 2]) + ", endAll " + arc_time_text(arcs[at + 3]) + ")";
}

// The stop for a time mapped off the axis: what was mapped, through which
// arc (or the gap before arc ARC), to what, and the axis it missed, so that
// the user can tell which arc the axis fails to cover.
[[noreturn]] void off_the_axis(std::span<const double> arcs, std::int32_t arc, bool gap, std::span<const double> times,
                               double t, double tout, std::string_view group, std::string_view file) {
  std::string text = "TIMIN1 1: TIMEM = " + arc_time_text(t);
  if (arc < 1)
    text += " lies in no arc";
  else
    text += (gap ? " maps through the gap from " + arc_text(arcs, arc - 1) + " to " + arc_text(arcs, arc)
                 : " maps through " + arc_text(arcs, arc)) +
            " to " + arc_time_text(tout);
  text += ", outside the time axis from " + arc_time_text(times.front()) + " to " + arc_time_text(times.back());
  if (!group.empty() || !file.empty())
    text += " (" + std::string(group) + "Mission/Times, the arcs in " + std::string(group) +
            "Mission/OrbitalArcTimes, ACD file " + std::string(file) + ")";
  internal_stop(text);
}

}  // namespace

bool kalvir::acds::arc_follows(double END, double START) { return START >= END || SEQTOL(START, END, kTol); }

bool SEQTOL(double A, double B, double TOL) {
  const double a = std::fabs(A), b = std::fabs(B);
  const double largest = std::isnan(a) ? b : std::max(a, b);
  return largest * TOL >= std::fabs(A - B);
}

void TIMIN1(std::span<const double> ARCS, std::int32_t NARCS, std::int32_t N, std::span<const double> TIMES,
            double TIMEM, double& TOUT, std::string_view GROUP, std::string_view FILE) {
  constexpr double kUnset = -1.0e20;
  if (NARCS < 1 || N < 1 || ARCS.size() < 4 * static_cast<std::size_t>(NARCS) ||
      TIMES.size() < static_cast<std::size_t>(N))
    internal_stop("TIMIN1 1");
  // Arc i (1-based): start, first orbit start and end, end of the arc.
  const auto S = [&](std::int32_t i) { return ARCS[4 * static_cast<std::size_t>(i - 1)]; };
  const auto F = [&](std::int32_t i) { return ARCS[4 * static_cast<std::size_t>(i - 1) + 1]; };
  const auto E = [&](std::int32_t i) { return ARCS[4 * static_cast<std::size_t>(i - 1) + 2]; };
  const auto A = [&](std::int32_t i) { return ARCS[4 * static_cast<std::size_t>(i - 1) + 3]; };
  const auto T = [&](std::int32_t h) { return TIMES[static_cast<std::size_t>(h - 1)]; };
  // The first time point at or after x, or the last one.
  const auto first_at_or_after = [&](double x) {
    for (std::int32_t h = 1; h <= N; ++h)
      if (T(h) >= x) return h;
    return N;
  };
  const double t = TIMEM;
  TOUT = kUnset;
  // The arc the scan stopped at, and whether t lay in the gap before it.
  std::int32_t arc = 0;
  bool gap = false;
  for (std::int32_t i = 1; i <= NARCS; ++i) {
    arc = i;
    if (t < S(i)) {
      gap = i > 1;
      if (i == 1) {
        warn_counted("TIMIN1", 1, 0, 2, [] { return "TIMINT: TIMEM before start of first arc."; });
        TOUT = T(1);
      } else {
        TOUT = E(i - 1) + (S(i) - E(i - 1)) * (t - A(i - 1)) / (S(i) - A(i - 1));
      }
      break;
    }
    if (t < F(i)) {
      gap = i > 1;
      if (i == 1) {
        // The first arc has begun but its first orbit has not: no earlier
        // arc to come from, so the start of the time axis holds.
        TOUT = T(1);
      } else if (SEQTOL(A(i - 1), T(first_at_or_after(A(i - 1))), kTol)) {
        TOUT = t;
      } else {
        TOUT = E(i - 1) + (F(i) - E(i - 1)) * (t - A(i - 1)) / (F(i) - A(i - 1));
      }
      break;
    }
    if (t < A(i)) {
      TOUT = F(i) + std::fmod(t - F(i), E(i) - F(i));
      break;
    }
    if (!SEQTOL(t, A(i), kTol)) continue;
    if (i == NARCS) {
      TOUT = SEQTOL(E(i), A(i), kTol) ? E(i) : (E(i) - F(i)) + S(i);
    } else if (S(i + 1) > A(i)) {
      TOUT = (E(i) - F(i)) + S(i);
    } else {
      TOUT = SEQTOL(t, T(first_at_or_after(t)), kTol) ? t : (E(i) - F(i)) + S(i);
    }
    break;
  }
  if (t > A(NARCS)) {
    warn_counted("TIMIN1", 2, 0, 2, [] { return "TIMINT: TIMEM exceeded end time of last orbit arc."; });
    TOUT = T(N);
  }
  // Written so that a result that is not a number fails as well.
  if (!(TOUT >= T(1) && TOUT <= T(N)))
    off_the_axis(ARCS, TOUT == kUnset ? 0 : arc, gap, TIMES.first(static_cast<std::size_t>(N)), t, TOUT, GROUP, FILE);
}
