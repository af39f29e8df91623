// Completion of a fluid node's thermodynamic state at start-up. The user
// gives two quantities and names them in the node's state descriptor (FST);
// FGEIND finds the others from the fluid properties, with the node's flow
// area and volume, a humid-air node's humidity, the state of its mass source
// and its flow regime. STCHEK normalises a state descriptor. FINITS calls
// FGEIND once for every fluid node.
#pragma once

#include <cstdint>
#include <span>

// The flow area FGEIND gives a node whose area is undefined: the circle of
// its hydraulic diameter D.
inline double circle_flow_area(double D) { return D * (3.1415927 * D) * 0.25; }

// TEXT := its canonical form ("P&T", "P&FE", "P&VQ" or "T&VQ", blank-padded
// to the length of TEXT) with OK 1 when, blanks removed, it names one of
// these pairs in either order; otherwise OK 0 and TEXT unchanged.
void STCHEK(std::span<char> TEXT, std::int32_t& OK);

// Arguments are fluid node I's elements of the fluid-node arrays, in this
// order, with its internal node index H and PABS after the length. The
// stored descriptor STATE keeps its text; messages go through SETERX under
// "FGEIND" and the node keeps what was computed before them. A humid-air
// node whose relative humidity is undefined or outside 0 to 1 ends the run
// (code 8, naming the node); a node whose start reads the fluid's tables
// outside their range is named once on standard error at the end of the
// run (a run warning with its pressure, temperature, PABS and TABS).
void FGEIND(double& HYDDIAM, double& MASSSOURCE, std::span<char> STATE, std::span<char> FLUID, double& LENGTH,
            std::int32_t H, double PABS, double& RELHUM, double& FLOWAREA, double& SPECENTH,
            double& SOURCEENTH, double& SOURCETEMP, std::span<char> REGIME, double& SOURCEHUM, double& PRESSURE,
            double& VAPQUAL, double& TEMP, double& SPECHUM, double& VOLUME);

namespace kalvir::fluidloop {
// The fluid nodes' states as every fluid-loop routine starts from them:
// made with the TABS and PABS in force. FINITS makes them with the values
// the initial block finds; a model that sets TABS or PABS in its execution
// block, after FINITS, would otherwise start a routine from water at 20 K,
// or from an enthalpy that reads as another temperature now. Where TABS or
// PABS differ from those the states were made with, each fluid node's state
// is made again from the two values its descriptor (FST) names, through
// FGEIND, its geometry left as it is; the messages that depend on the input
// alone were given when FINITS made them. Called where each routine checks
// the geometry, after FGEOCK.
void start_fluid_states();
}  // namespace kalvir::fluidloop
