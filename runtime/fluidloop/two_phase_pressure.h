// The pressure equation and the link flows of the two-phase solution. Each
// fluid node's mass balance over the step, with the link flows written in
// terms of the end pressures by the linearised momentum equations, gives one
// pressure row (FGFIPS, FSUMGP); after the solve the links take their new
// flows (FMCALC). Links without a usable pressure-flow relation take their
// flow from the mass balances of their ends (MFCONT). With QTRSOL "YES" the
// nodal balances drop the density storage, and the last row of every closed
// loop is replaced by the conservation of the loop's total mass.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/fluidloop/two_phase_momentum.h"
#include "runtime/fluidloop/two_phase_state.h"

namespace kalvir::fluidloop {

// What the pressure equation and the flow update read: the step, the
// iteration's properties, the start of the step, the solved (not yet
// relaxed) enthalpy and pressure iterates by node, the link coefficients and
// the loop masses; the volumes at the step's start (after its own volume
// change), from which the compliance volume is measured (empty: the current
// volumes); the volume change rates that the step applied (CVOLST's copy;
// empty: the model's rates).
struct PressureStep {
  double dt;
  NodeProperties props;
  StepStart start;
  std::span<const double> enthalpy, pressure;
  LinkCoefficients links;
  std::span<const double> loop_mass;
  std::int32_t ncomp;
  std::span<const double> step_volume = {};
  std::span<const double> rates = {};
};

// The displacement flows of a loop with a held-pressure node. The mass a
// node gains or sheds in a step beyond what its links and source bring (all
// of its density's change under QTRSOL "YES", whose nodal balances hold no
// storage) moves through the links with the enthalpy they carry: each link
// adds c (phi1 - phi2), c its conductance and phi the potentials of its
// ends, which solve sum over links c (phi_i - phi_j) = -(gain_i - inflow_i)
// at every free node; a held-pressure node is a reservoir at potential 0.
// A closed loop's rows are left at potential 0: its displaced mass stays in
// its energy rows (FCNGTK).
//
// displacement_rows assembles those rows into SYSTEM at the iteration's
// state (new densities and volumes, the links' momentum flows);
// add_displacement moves each link's displacement flow (DISPLACEMENT, by
// link, the part of the flow the previous iteration added) by DAMP towards
// the flow of the solved potentials (by node) and adds it to the link, so
// that the displacement relaxes as the enthalpy and the pressure do.
void displacement_rows(const PressureStep& S, const ProfileSystem& SYSTEM);
void add_displacement(std::span<const double> POTENTIAL, const PressureStep& S, double DAMP,
                      std::span<double> DISPLACEMENT);

}  // namespace kalvir::fluidloop

// Assembles the pressure rows into SYSTEM (matrix zero on entry).
void FGFIPS(const kalvir::fluidloop::PressureStep& S, const kalvir::fluidloop::ProfileSystem& SYSTEM);
// The row of fluid node I: storage and link terms.
void FSUMGP(std::int32_t I, const kalvir::fluidloop::PressureStep& S, const kalvir::fluidloop::ProfileSystem& SYSTEM);
// New flows of the active links after the pressure solve; RELXMC and NRLXMC
// take the largest change.
void FMCALC(const kalvir::fluidloop::PressureStep& S);
// Mass imbalance of fluid node N without link EXCLUDE, less its storage over
// the step.
double MFCONT(std::int32_t N, std::int32_t EXCLUDE, const kalvir::fluidloop::PressureStep& S);
