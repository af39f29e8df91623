// A model program whose variables 2 block sets a boundary node at the end of
// every step, as a user's block does to follow a time-dependent boundary:
// node 1 of the main model RAMP takes RATE x TIMEN, RATE being the model's
// real user constant. The execution block runs the thermal solution routine
// named by the program's argument (SLGEAR when there is none) from TIMEO to
// TIMEND; the outputs block prints the node table ("L, T, QI, C") and writes
// RAMP.TMD ("NODES"); the variables 2 block prints " STEP END AT <TIMEN>"
// (to full precision) after setting the node, so that a test sees where the
// steps ended.
//
// The program reads its sizes from RAMP.flags beside RAMP.MDB (as
// kalvir_mdb_write writes them), so that each test may give the model a
// description of its own.
#pragma once

#include <string_view>

namespace ramp {
inline constexpr std::string_view kModelName = "RAMP";
inline constexpr std::string_view kSizesFile = "RAMP.flags";
inline constexpr std::string_view kStepLine = " STEP END AT ";
}  // namespace ramp
