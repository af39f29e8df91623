// A model program that interpolates a curve by name, as the model-program
// guide shows it: the main model CURVE (a space node) and a board BOARD
// (submodel 2) whose node 2 takes its internal heat QI from the board's
// doublet array POWER, read with INTRP1 at the current time in the variables
// 1 block. The outputs block prints " POWER at <time> = <value>" (both to
// full precision) from the same call, so that a test can check the value
// against its own interpolation of the points it wrote, then " BOARD at
// <time> T = <T1> <T2> <T3>", the board's nodes 1 to 3 by user number, and
// writes the parameter-case results (PARWRT) when a CURVE.PAR is there.
// With the board's user constants REWRITE_AT (real), REWRITE_K (integer)
// and REWRITE_V (real), the variables 1 block writes value
// REWRITE_K of POWER (from 1 at its first value) to REWRITE_V at every call
// from the time REWRITE_AT on, before it reads the curve.
//
// The program reads its sizes from CURVE.flags beside CURVE.MDB (as
// kalvir_mdb_write writes them), so that each test may give the model a
// description of its own.
#pragma once

#include <string_view>

namespace curve {
inline constexpr std::string_view kModelName = "CURVE";
inline constexpr std::string_view kSizesFile = "CURVE.flags";
inline constexpr std::string_view kPowerLine = " POWER at ";
inline constexpr std::string_view kBoardLine = " BOARD at ";
}  // namespace curve
