// Magnitudes shared by the numerical routines of every layer.
#pragma once

namespace kalvir {

// A magnitude below this counts as zero (a divisor, a conductance sum, a
// capacitance, a duty cycle's time).
inline constexpr double kTiny = 1.0e-37;

}  // namespace kalvir
