// A loop scenario for every fluid-loop routine: the variables 1 block of the
// model program of tests/support/models/checks_model.h writes the
// temperature of a held inlet (status R) once, from 20 to 35 deg C at 300 s,
// and a heated plate cooled by the water downstream of it follows.
//
// The loop is the water channel of tests/support/models/fluid_model.h (inlet
// 10, status R, at 1.02 bar; channel 20; outlet 30, status J, at 1 bar; two
// links of fitting factor 0.6, no wall friction) with its wall made a plate
// of 2000 J/K that carries 50 W, joined by 5 W/K to the channel's water and
// by 1 W/K to a sink at 0 deg C. The run ends at 900 s; the program prints
// the step in which the write was made (checks::kWriteLine) and the plate's
// temperature (" T 1 = ").
#pragma once

#include <string>

namespace kalvir::test::written_inlet {

inline constexpr double kWriteTime = 300.0, kWritten = 35.0, kEnd = 900.0;

// The description for checks_model (without its METHOD line).
std::string description();

// The plate's temperature at time T with the inlet at 20 deg C up to
// WRITTEN_FROM and at 35 deg C after it: an independent integration of the
// plate and the channel's water (fourth-order Runge-Kutta in steps of
// 0.01 s, far below a millikelvin off), the flow from the loop's momentum
// balance and the water's density and specific heat at 35 deg C (their
// values at 20 deg C move the plate by under 0.0001 K: the water's 460 W/K
// of flow far outweigh its 5 W/K to the plate).
double plate(double written_from, double t);

}  // namespace kalvir::test::written_inlet
