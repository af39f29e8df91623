// The checks of the fluid states and the network they form: at the start of
// every fluid-loop solution routine (FLSTCK, beside the geometry check
// FGEOCK), and during the run, of the states its solutions leave (a
// pressure solved below zero, a node taken past its fluid's tables).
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

#include <span>
#include <string>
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

// The absolute pressures during the run, after a pressure solution: a node
// whose pressure plus PABS is not a finite number greater than zero ends the
// run (severity 4, code 2, reported by REPORTER) with FLSTCK's text, naming
// the node, ROUTINE and the time TIME its pressure was solved for, and the
// cause: a liquid node heated past the end of its liquid range, named with
// its state and flow, where there is one; else a pump or gravity head.
void require_positive_pressures(std::string_view ROUTINE, std::string_view REPORTER, double TIME);

// During the run, what took fluid node N (position) past its fluid's tables,
// where they give no physical heat capacity: when its state at temperature T
// lies outside them, "its WATER went past its tables" and with how much flow
// (practically none when the heat its inflows carry per kelvin is no more
// than its conductors'), with the figures; empty when T is within them.
std::string past_tables_words(std::int32_t N, double T);

// Fluid node N, which a step took from T0 to a temperature T that ends the
// run (below absolute zero, beyond 1.0E10, not a number): when T0 lies
// outside its fluid's tables, the run ends here (severity 4, code 5,
// reported by REPORTER, ROUTINE opening the text) naming the node and
// past_tables_words of T0, instead of blaming a heat load or a runaway;
// otherwise it returns.
void stop_if_past_tables(std::string_view ROUTINE, std::string_view REPORTER, std::int32_t N, double T0, double T);

// What to check where a heated fluid node has no flow to carry its heat
// away: the pump's head, the loop's drive, the diameters that share the
// flow out. The advice of the messages that name such a node.
std::string_view still_fluid_advice();

// Whether steps of length STEP take the run from time FROM to TIMEND in at
// most MOST of them (and move the clock at all). A run whose steps would
// need more has no step to take: FLTNTF's stable step and the steps FGENFI
// keeps to when its iteration fails at DTMIN are held to it, each with the
// MOST its steps afford.
bool steps_reach_end(double FROM, double STEP, double MOST);

// After a step of the fluid-loop routine ROUTINE, START holding the fluid
// temperatures at the step's start: stop_if_past_tables for every fluid node
// the step took below absolute zero, or to a temperature that is not a
// number (a node below absolute zero from a start within the tables is left
// to the check of every solved temperature); the end of the run (severity
// 4, code 5, reported by ROUTINE) for a node that the step heated from a
// state within its fluid's tables to one past them (past_tables_words: the
// steam of a still loop boiled dry, whose properties no table gives),
// naming the node, its temperatures and the flow through it; and, with
// SINGLE_PHASE (a routine that keeps each node in its phase), the end of the
// run (severity 4, code 6, reported by ROUTINE) for a liquid node (its
// vapour quality 0) that the step took past the end of its liquid's range
// (fluids::liquid_limit: its tables' end, short of its critical
// temperature), naming the node, its temperatures, its flow and what to
// check (the pump's head, the diameters that share the flow out). The
// saturation peak (report_saturation_peak) is given first.
void require_fluid_within_tables(std::string_view ROUTINE, std::span<const double> START, bool SINGLE_PHASE);
