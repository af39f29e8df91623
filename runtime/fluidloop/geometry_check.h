// The start-up check of the fluid-loop geometry, shared by every fluid-loop
// solution routine (FLTMTS, FLTNTF, FLTNTS, FGENFI).
//
// The loops divide by flow areas, lengths, hydraulic diameters and volumes
// and add the fitting losses of the links to their pressure drops: a value
// that is zero or negative there does not fail by itself, it gives masses
// that do not balance, steps that crawl or temperatures that run the wrong
// way; one that is infinite or not a number passes every comparison and
// ends the run much later under a message about something else. So the
// first fluid node or link whose value is outside its range ends the run
// before the first step, with a message naming the node or link and the
// value. A block that writes one of these values during the run meets the
// same check when it returns (the watch's rows below), with the block and
// the time in the message.
#pragma once

#include <span>
#include <string_view>

#include "runtime/thermal/block_changes.h"

// Fatal (severity 4, routine "FGEOCK") when a fluid node has a flow area,
// length, hydraulic diameter or volume that is not a finite number greater
// than zero (codes 1 to 4; an area that is the circle of the node's FD, as
// the start-up makes it, names FD) or a flow area still undefined (code 1:
// FINITS did not reach the node), a mass-flow link a fitting factor that is not a
// finite number of at least zero (code 5) or a pressure source (pump head)
// or its slope that is not a finite number (code 8), or a node a compliance
// or volume change rate that is not a finite number (codes 6 and 7).
// ROUTINE, the solution routine, opens the text.
void FGEOCK(std::string_view ROUTINE);

namespace kalvir::fluidloop {

// The rows of the fluid-loop routines' watch (thermal::StatusWatch): the
// thermal network's (thermal::thermal_written_values), the fluid nodes'
// temperatures, and FGEOCK's checks of the nodes' geometry and the links'
// fitting factors and pressure sources, each with the writing block named.
std::span<const thermal::WrittenValues> fluid_loop_written_values();

}  // namespace kalvir::fluidloop
