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
//   character CHANGE  "ZENT STATUS TIME [BLOCK]" (optional): the variables
//                     BLOCK block (1, the default, or 2) calls STATST(ZENT,
//                     STATUS) once, at its first call with TIMEM at or after
//                     TIME
//   character EVENT   "ARRAY INDEX VALUE TIME BLOCK [CLOCK [SOLTYP]]"
//                     (optional): the variables BLOCK block (1 or 2) sets
//                     element INDEX of ARRAY to VALUE (nan and inf too, U
//                     the undefined marker) once, at its first call with
//                     CLOCK (TIMEN, the default, TIMEO or TIMEM) at or after
//                     TIME, as a user's block applies an event, reaching the
//                     array through its name (BLOCK followed by "+", as
//                     "1+": at every such call); with SOLTYP, at such a call
//                     only while SOLTYP begins with it (THERMAL: in a
//                     fluid-loop routine's thermal iterations). ARRAY: T
//                     (temperature), QI (internal heat load) or C
//                     (capacitance) of internal node INDEX, GL (linear
//                     conductor INDEX), FT (temperature) or FLA (flow area)
//                     of fluid node INDEX (counted from 1 in the order of
//                     the fluid nodes), GP (fitting factor) or PS (pressure
//                     source) of mass-flow link INDEX
//   character GLSWITCH "NODE OTHER SET LOW HIGH [BAND]" (optional): a heat
//                     switch; the variables 1 block sets the linear
//                     conductor between internal nodes NODE and OTHER to
//                     HIGH (W/K) from its first call with NODE at or above
//                     SET + BAND / 2 (deg C) and to LOW from its first call
//                     with NODE below SET - BAND / 2, at every call; BAND 0
//                     (the default): no hysteresis
//   character PUMP    "LINK HEAD" (optional): the variables 1 block sets the
//                     pressure source of mass-flow link LINK to HEAD (Pa)
//                     at every call, a pump of constant head
//   character UNITS   "TABS PABS" (optional): the execution block sets TABS
//                     and PABS before it runs the routine, after the
//                     initial block has completed the fluid nodes' states
//   character QTRSOL  (optional): the execution block sets QTRSOL, FGENFI's
//                     balance, before it runs the routine
// The block that makes the status statement prints the step in which it
// makes it (" CHANGE AT <TIMEO> <TIMEN>"), the block that makes the write
// " WRITE AT <TIMEO> <TIMEN>" (its first); the execution block
// prints every thermal node's temperature at the end, one line " T
// <internal index> = <value>" each, then every fluid node's state, one line
// " FLUID <n> T = P = FE = VQ = X = PHI = " each (n its place in the fluid
// node arrays; X the humidity ratio, PHI the relative humidity), and every
// link's flow, one line " LINK <l> M = <value>" each.
#pragma once

#include <string_view>

namespace checks {
inline constexpr std::string_view kModelName = "CHECKS";
inline constexpr std::string_view kSizesFile = "CHECKS.flags";
inline constexpr std::string_view kTemperatureLine = " T ";
// Printed when the status statement is made: " CHANGE AT <TIMEO> <TIMEN>".
inline constexpr std::string_view kChangeLine = " CHANGE AT ";
// Printed when the write is made: " WRITE AT <TIMEO> <TIMEN>".
inline constexpr std::string_view kWriteLine = " WRITE AT ";
// The fluid node and link lines at the end of the run.
inline constexpr std::string_view kFluidLine = " FLUID ";
inline constexpr std::string_view kLinkLine = " LINK ";
// The control constants of a run of 100 s with steps of 1 s (at most 5 s),
// for the thermal and the fluid-loop routines alike; a description adds
// TABS and the print's.
inline constexpr std::string_view kRunControls =
    "control TIMEND 100\n"
    "control OUTINT 20\n"
    "control DTIMEI 1\n"
    "control DTMIN 0.001\n"
    "control DTMAX 5\n"
    "control DTPMAX 10\n"
    "control NLOOP 100\n"
    "control RELXCA 1e-6\n"
    "control FRLXCA 1e-6\n"
    "control RELXMA 1e-8\n"
    "control FSTEPS 1\n"
    "control DAMPT 1\n"
    "control DAMPM 0.5\n"
    "control MINFLO 1e-12\n"
    "control MINDP 1e-6\n";
}  // namespace checks
