// A model program that runs whatever network its description gives under the
// solution routine the description names, for the end-to-end tests of what a
// run checks once it has started: the control constants come from the
// description alone, and the blocks do no more than a user's plainest blocks
// (monitor, kill file, the ACD file's time-dependent data, node table) beside
// one status statement at a time the description gives.
//
// The program reads its sizes from CHECKS.flags beside CHECKS.MDB (as
// kalvir_mdb_write writes them). The main model's user constants steer it:
//   character METHOD  the solution routine of the execution block: SLCRNC,
//                     SLFRWD, SLFWBK, SLGEAR, SLGRDJ, SLMODE, FLTNTS, FLTMTS,
//                     FLTNTF or FGENFI (the initial block completes the fluid
//                     nodes' state when the model has any)
//   character CHANGE  "ZENT STATUS TIME" (optional): the variables 1 block
//                     calls STATST(ZENT, STATUS) once, at its first call with
//                     TIMEM at or after TIME
// The variables 1 block prints the start of the step in which it makes the
// status statement (" CHANGE AT <TIMEO>"); the execution block prints every
// thermal node's temperature at the end, one line " T <internal index> =
// <value>" each.
#pragma once

#include <string_view>

namespace checks {
inline constexpr std::string_view kModelName = "CHECKS";
inline constexpr std::string_view kSizesFile = "CHECKS.flags";
inline constexpr std::string_view kTemperatureLine = " T ";
// Printed when the status statement is made: " CHANGE AT <TIMEO of the step>".
inline constexpr std::string_view kChangeLine = " CHANGE AT ";
}  // namespace checks
