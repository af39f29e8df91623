// The displacement of mass in the two-phase solution under QTRSOL "YES".
// Its nodal balances hold no density storage, so the mass a node gains or
// sheds in a step (a boiling node pushes out its liquid) must move through
// the links with the enthalpy they carry, as the continuity of the nodal
// balances moves it. Each link then carries, beside its own flow w, a
// displacement flow d = c (phi1 - phi2): c the link's conductance (a link
// that takes its flow from continuity the largest, a closed or evaporative
// link none) and phi a potential per node, the node's mass balance
//
//   sum over its links of d (out) = inflow of the links' own flows
//                                   - (rho(h') V - rho_s V_s) / dt
//
// at the new enthalpy h'. The displaced mass feeds back on the enthalpy (the
// liquid a boiling node pushes back no longer cools it), more than the node's
// own storage in a barely boiling node, so the two are solved together:
// one Newton system per iteration in h' and phi, the energy rows of FCNGTK
// at the flows w + d with their change with phi (a node's row depends on
// its inflowing links only, by (h - h_up) per kilogram), the mass rows with
// the density linearised in h' (its slope limited where the feedback would
// turn the balances). Unknowns are interleaved by position (h',
// phi of the node at position 1, then position 2, ...), so the profile of
// the network carries over block for block and the profile LU factorises
// it without pivoting.
//
// A node that holds its pressure (status J or R) is a reservoir at
// potential 0 and takes or gives the displaced mass. In a closed loop the
// loop's last node, whose pressure row the loop-mass row replaces, keeps
// potential 0, and the links' own flows circulate (FGFIPS shares the loop's
// compliant storage out): the displacement moves the mass from the nodes
// that shed it to the compliant ones that store the loop's pressure rise.
// A node that the carrying links join to neither keeps potential 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/fluidloop/two_phase_pressure.h"
#include "runtime/fluidloop/two_phase_state.h"

namespace kalvir::fluidloop {

// The coupled matrix, its profile (2 NF rows, values from 1 as the profile
// solver reads them) and the per-iteration work.
struct DisplacementSystem {
  const TwoPhaseLayout* layout = nullptr;
  std::int32_t rows = 0, length = 0;
  std::vector<std::int32_t> first, last, diag, column;
  std::vector<double> matrix, rhs;
  std::vector<std::int32_t> group, carried, anchor;  // by node
  std::vector<double> solved;               // by link: the solved displacement flow
  double largest = 1.0;                     // the largest link conductance of the assembly

  double& at(std::int32_t row, std::int32_t col) {
    return matrix[static_cast<std::size_t>(diag[static_cast<std::size_t>(row - 1)] - row + col - 1)];
  }
};

// The coupled system over LAYOUT's profile for NF nodes and NM links.
DisplacementSystem displacement_system(const TwoPhaseLayout& LAYOUT, std::int32_t NF, std::int32_t NM);

// Builds the coupled rows from the energy rows in ENERGY (FCNGTK at the
// flows w + DISPLACEMENT, by link) and clears ENERGY's matrix. S gives the
// iteration's properties, link coefficients and the step's start.
void displacement_rows(const PressureStep& S, const ProfileSystem& ENERGY, std::span<const double> DISPLACEMENT,
                       DisplacementSystem& C);

// What a solve of the coupled system gave: the failing row's node and
// whether it was its energy row, the solver stage that failed, and the
// signed largest enthalpy change.
struct CoupledSolve {
  std::int32_t node = 0;
  bool energy_row = true;
  std::string stage;
  double change = 0.0;
};

// Solves the coupled rows: ENTHALPY and POTENTIAL (by node) take the
// solution, C.solved each link's displacement flow at the weights of the
// assembly. The matrix is left zero.
CoupledSolve solve_displacement(const PressureStep& S, DisplacementSystem& C, std::span<double> ENTHALPY,
                                std::span<double> POTENTIAL);

// Moves each link's displacement flow (DISPLACEMENT, by link) by DAMP
// towards the solved one and adds it to the link's flow.
void add_displacement(const DisplacementSystem& C, double DAMP, std::span<double> DISPLACEMENT);

}  // namespace kalvir::fluidloop
