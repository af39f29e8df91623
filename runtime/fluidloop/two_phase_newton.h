// Newton's steps of the two-phase solution in a network whose flows divide
// (FGFITR takes them where a fluid node is joined to three links or more).
//
// The lagged iteration solves the energy rows with the links' flows of the
// iteration before and then the pressure rows with the enthalpies those
// flows gave: a branch whose orifice lets in more liquid is cooled by it
// only an iteration later, its first node's density answers the next, and
// the node after it (whose inflow enthalpy the first one sets) later still.
// The pressure rows hold the first of these couplings, a node's own inflow
// (InflowCoupling in two_phase_pressure), and on an evaporator header the
// iteration still settled by a factor of 0.7 to 0.8 an iteration in the
// mode where all the branches move together (the header's pressure, the
// pump's flow and every branch's first node), swinging from one iteration
// to the next. A link's secant law 1 / D, beside, takes a flow that its
// fitting and walls hold (D growing with the flow) from w toward c / w and
// back, by the share of D that grows with the flow (a tenth on an orifice
// into a boiling branch). Here each energy row takes its inflows' change
// with the solved pressures and enthalpies (an inflowing link brings
// (h - h_up) per kilogram, its flow w = c0 + g (P1 - P2) + b2 rho2 +
// b1 rho1 linearised as the pressure rows take it), each mass row its
// densities' change with the solved enthalpies, and each link its law's
// tangent: Newton's step of the energy and mass balances and the momentum
// laws together, so that the flows, enthalpies and densities of the
// branches settle together, at some four iterations a step.
//
// Only the Jacobian changes: every term is the change of a row from the
// iterate, so the rows at the iterate are FCNGTK's and FSUMGP's and the laws
// at the present flows FCMOMK's, and a converged step is the same.
// Unknowns are interleaved by position (h, P of the node at position 1,
// then position 2, ...) in the profile of the displacement system
// (two_phase_displacement.h), which the profile LU factorises without
// pivoting. Where a node's density answers its inflow so strongly that its
// block would lose its pivot (the mass its inflow's cooling condenses
// outweighs the inflow's own), the density's slope in the mass row is
// limited as the displacement system limits it.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/fluidloop/two_phase_displacement.h"
#include "runtime/fluidloop/two_phase_pressure.h"

namespace kalvir::fluidloop {

// The links' laws for Newton's steps. Each momentum link's law is taken by
// its tangent where FCMOMK found it steeper than its secant (K.tangent):
// w' = w + (heads' - D w) / S, the secant's coefficients scaled by D / S
// and the rest of the present flow kept, so that the law at the present
// flow is the same. A link's flow change within what the rounding of its
// end pressures (kPressureRoundOff of the larger and the network's drive
// DRIVE) moves through its conductance is no change (K.resolved_flow,
// where FCMOMK gave none): a dead end's trickle, carried from node to node
// along a stub, is of that order, and measured against itself it never
// settled.
void newton_links(const LinkCoefficients& K, double DRIVE);

// Builds the Newton rows into C from the energy rows in ENERGY (FCNGTK at
// the links' flows; its matrix is left zero) and the pressure rows FGFIPS
// gives for S (whose enthalpies must be the iterate's; S.joint set).
// solve_displacement solves them, the pressures as its second unknowns.
void nodal_newton_rows(const PressureStep& S, const ProfileSystem& ENERGY, DisplacementSystem& C);

}  // namespace kalvir::fluidloop
