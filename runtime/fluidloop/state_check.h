// The start-up check of the fluid states and the network they form, beside
// the geometry check (FGEOCK) of every fluid-loop solution routine.
//
// A link between two fluids, a node whose absolute pressure is zero or less,
// a single-phase network whose pressures nothing holds, or one with a heated
// part whose flow has no way back run without a word otherwise: the link
// carries one fluid's mass into the other's balance, the properties of a
// negative pressure are read off the edge of the tables and the fluid runs
// backwards, the pressure matrix of a network without a fixed pressure is
// singular, and a dead end fed by one link (a pumped loop whose return link
// is left out) holds its heat until its pressures or temperatures leave the
// tables. Each ends the run before the first step with a message naming the
// link or node and its values.
#pragma once

#include <string_view>

// Fatal (severity 4, routine "FLSTCK"): a mass-flow link whose two nodes
// hold different fluids (code 1, naming the link, both nodes and both
// fluids); a fluid node whose pressure plus PABS is not a finite number
// greater than zero (code 2, naming the node, its pressure and PABS); with
// SINGLE_PHASE, a group of fluid nodes joined by active, open links (status
// "A", fitting factor not 0) none of which has status J or R (code 3,
// naming the group's first node), and nodes joined to the rest of their
// group by one such link alone, none of which holds its pressure or has a
// mass source, compliance or volume change, and one of which takes heat (a
// heat source or a conductor to a thermal node) (code 4, naming the link,
// the nodes and the group's pressure reference). ROUTINE, the solution
// routine, opens the text.
void FLSTCK(std::string_view ROUTINE, bool SINGLE_PHASE);
