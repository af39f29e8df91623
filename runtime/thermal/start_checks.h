// The checks of the state a solution starts from, made by every thermal and
// fluid-loop solution routine once the first call of the variables 1 block
// has set what it sets (conductances and loads are often computed there):
//
// - values the model never set: an active node's temperature, a diffusion
//   node's capacitance or an active conductor's value that still holds the
//   undefined marker would be taken as a tiny number (in effect zero) and
//   give a result the user did not ask for; an undefined heat load is taken
//   as zero too, which is seldom wrong, so it is only warned of;
// - temperatures below absolute zero (T + TABS < 0), most often a model in
//   deg C without TABS, whose radiation would then run on |T|;
// - floating groups: diffusion nodes without capacitance (arithmetic nodes)
//   joined only to each other, so that no conductor path leads from them to
//   a node whose temperature is fixed (a boundary node, a node with
//   capacitance or a fluid node) and nothing determines their temperatures.
//
// The conditions of the first two stand in one table (start_checks.cpp), so
// a new one is a row. Each refused value is named in a message of severity 3
// and, when there was one, the run ends with one message of severity 4, so
// that a model with several unset values hears of all of them at once.
// With them come the capacitances of the diffusion nodes (negative or not
// finite: require_sound_capacitances) and the warning of a negative
// conductor (warn_negative_conductances).
//
// What enters a solution after its start is checked where it enters, off
// the steps' inner loops: the values a status change brings into the
// network, and the values a block writes, right after the block
// (StatusWatch, block_changes.h, with the rows below: the same conditions
// and messages as at the start, which name the block and the time), a
// solved temperature where a step is accepted, and the control constants
// where the solution starts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/control/global_arrays.h"
#include "runtime/thermal/block_changes.h"
#include "runtime/thermal/conductor_view.h"

namespace kalvir::thermal {

// The five heat loads of a thermal node (QA, QE, QI, QR, QS) by name and
// array, for every check that names the load it refuses.
struct HeatLoad {
  std::string_view name;
  const gar::R64& values;
};
std::array<HeatLoad, 5> heat_loads();

// Which nodes the start values cover besides the thermal network.
enum class StartNodes { Thermal, ThermalAndFluid };

// The check of the start values above (undefined values, absolute zero,
// capacitances) for ROUTINE, with the start's warnings (an unset heat load,
// a negative conductance); NODES adds the fluid nodes' temperatures
// (fluid-loop routines). Every thermal and fluid-loop routine makes it once
// its first call of the variables 1 block has set what it sets.
void require_sound_start_values(std::string_view routine, StartNodes nodes);

// The same checks, and their messages, after a status change: a node made
// D or B, or a conductor switched on, brings its values into the network.
// The start's warnings come with them (each told once in the run).
void require_sound_values_after_change(std::string_view routine);

// Ends the run (severity 4) the first time an accepted step leaves a node of
// the network (or, with NODES, a fluid node) below absolute zero, naming the
// node, the time and T + TABS. One pass over the temperatures just solved
// when none is.
void require_solved_above_absolute_zero(std::string_view routine, StartNodes nodes);

// What a model block writes into a temperature is checked where it is
// written: a value that is not a finite number would be carried by the
// step into every neighbour, and the node a later check finds out of range
// is seldom the one written. ORIGIN says where a value came from, e.g.
// kVariables1Write.
inline constexpr std::string_view kVariables1Write = "written by the variables 1 block";
inline constexpr std::string_view kVariables2Write = "written by the variables 2 block";
inline constexpr std::string_view kOutputsWrite = "written by the outputs block";
// A value one of several block calls may have written.
inline constexpr std::string_view kBlockWrite = "written by a model block";

// The origin text of a write by BLOCK.
std::string_view write_origin(WatchedBlock block);

// The watch's rows of the thermal network's values (block_changes.h):
// diffusion nodes' capacitances (not set; negative or not finite), heat
// loads (not a finite number; not set, warned of), and the conductors of
// each kind (active and not set or not a finite number; a negative linear
// or radiative one warned of).
std::span<const WrittenValues> thermal_written_values();
// The row of the fluid nodes' temperatures (not set, not a finite number,
// below absolute zero), which the fluid-loop routines solve.
WrittenValues fluid_temperature_written_values();

// Ends the run (severity 4, CODE, reported by ROUTINE) with TEXT, the
// step's TIMEN, ORIGIN and the identity of NODE: a value of the step's
// equations and where it came from.
[[noreturn]] void stop_naming_origin(std::string text, std::string_view origin, std::int32_t node,
                                     std::string_view routine, std::int32_t code = 1);

// Ends the run naming node NODE, its temperature T and ORIGIN when T is not
// a finite number and the node takes part in the solution (any status but
// X: a node left out may hold anything).
void require_finite_written_temperature(std::string_view routine, std::int32_t node, double t,
                                        std::string_view origin);

// The same for the first node of T whose temperature is not a finite
// number, right after a call of the block ORIGIN names: no solution leaves
// such a temperature, so the block wrote it. One pass over T when none is.
void require_finite_block_temperatures(std::string_view routine, std::span<const double> T,
                                       std::string_view origin);

// Ends the run (severity 4) naming the first control constant whose value
// contradicts what the solution makes of it: DTMAX not greater than zero,
// DTMIN above DTMAX, a negative NLOOP, a RELXCA not greater than zero (the
// last two when defined).
void require_consistent_settings(std::string_view routine);

// Ends the run (severity 4) naming the nodes of the first floating group of
// arithmetic nodes, read from the letters and the record-form connection
// list (the start of a solution).
void require_anchored_arithmetic_nodes(std::string_view routine);
// The same over a method's conductor view, after its network changed.
void require_anchored_arithmetic_nodes(std::string_view routine, const ConductorView& view);

}  // namespace kalvir::thermal
