// A pumped water loop whose supply header splits into two parallel branches,
// each past a heated plate, that join again in a return header before a
// radiator gives the heat to a 20 deg C sink: the model program runs it with
// FLTNTS over the control constants of its description. The pump on link 1
// is set by the variables 1 block from the flow, as a head curve
// dp = 8000 - 1e6 m|m| Pa; the plates (thermal nodes 1 and 2) carry 150 and
// 250 W. At the end the program prints
// " BRANCH LOOP PLATE A = <T1> PLATE B = <T2> SINK = <W>", the plates'
// temperatures and the heat the radiator nodes give the sink through their
// conductors, to full precision.
//
// The program reads its sizes from BRANCH.flags beside BRANCH.MDB (as
// kalvir_mdb_write writes them), so that a test may give the loop a
// description of its own.
#pragma once

#include <string_view>

namespace branch_loop {
inline constexpr std::string_view kModelName = "BRANCH";
inline constexpr std::string_view kSizesFile = "BRANCH.flags";
inline constexpr std::string_view kEndLine = " BRANCH LOOP PLATE A = ";
inline constexpr double kLoadA = 150.0, kLoadB = 250.0;  // W
inline constexpr double kSink = 20.0;                     // deg C
}  // namespace branch_loop
