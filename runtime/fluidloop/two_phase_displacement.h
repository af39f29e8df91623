// The enthalpies of the two-phase solution under QTRSOL "YES", solved with
// the mass each node sheds or gains. The loops' mass rows hold no pressure
// storage, and a node's density answers its enthalpy strongly where it
// boils: the mass it sheds pushes liquid back through its inflows, which
// then no longer cool it, more than the node's own storage in a barely
// boiling node. Solved on their own, from the flows of the iteration
// before, the energy rows lag that feedback, and the iteration does not
// converge at any step length. So each iteration solves one Newton system
// in the new enthalpies h' and a displacement potential phi per node: the
// energy rows of FCNGTK at the links' flows w plus displacement flows
// d = c (phi1 - phi2), c the link's conductance (a link that takes its flow
// from continuity the largest, a closed or evaporative link none), with
// their change with phi (a node's row depends on its inflowing links only,
// by (h - h_up) per kilogram), and the node's mass balance
//
//   sum over its links of d (out) = inflow of the links' flows
//                                   - (rho(h') V - rho_s V_s) / dt
//
// with the density linearised in h' (its slope limited where the feedback
// would turn the balances). The displacement flows carry mass only within
// the iteration: the pressure rows (FGFIPS) then hold each node's mass
// change at h', and the links' flows that the momentum equations give from
// the solved pressures carry it; once the iteration settles, d is 0.
// Unknowns are interleaved by position (h', phi of the node at position 1,
// then position 2, ...), so the profile of the network carries over block
// for block and the profile LU factorises it without pivoting.
//
// A node that holds its pressure (status J or R) is a reservoir at
// potential 0 and takes or gives the displaced mass. In a closed loop the
// loop's last node, whose pressure row the loop-mass row replaces, keeps
// potential 0. A node that the carrying links join to neither keeps
// potential 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/fluidloop/two_phase_pressure.h"
#include "runtime/fluidloop/two_phase_state.h"

namespace kalvir::fluidloop {

// The largest share of a node's own storage (its mass row's diagonal) that
// its density's feedback through its energy row may take in the Jacobian,
// in the displacement rows and in the Newton rows alike: past it the
// balances turn, and every iterate jumps across the phase boundary and
// back.
inline constexpr double kFeedbackShare = 0.9;

// The coupled matrix, its profile (2 NF rows, values from 1 as the profile
// solver reads them) and the per-iteration work.
struct DisplacementSystem {
  const TwoPhaseLayout* layout = nullptr;
  std::int32_t rows = 0, length = 0;
  std::vector<std::int32_t> first, diag, column;
  std::vector<double> matrix, rhs;
  std::vector<std::int32_t> group, carried, anchor;  // by node
  double largest = 1.0;  // the largest link conductance of the assembly

  double& at(std::int32_t row, std::int32_t col) {
    return matrix[profile_address(diag, first, row, col)];
  }
};

// The coupled system over LAYOUT's profile for NF nodes.
DisplacementSystem displacement_system(const TwoPhaseLayout& LAYOUT, std::int32_t NF);

// The rows of a system in the network's profile moved into the coupled
// matrix (FROM's matrix is left zero): the energy rows into the odd rows and
// columns, the mass (pressure) rows into the even ones, with their
// right-hand sides.
enum class CoupledRows { Energy, Mass };
void take_rows(const ProfileSystem& FROM, DisplacementSystem& C, CoupledRows WHICH);

// Builds the coupled rows from the energy rows in ENERGY (FCNGTK at the
// links' flows) and clears ENERGY's matrix. S gives the iteration's
// properties, link coefficients and the step's start.
void displacement_rows(const PressureStep& S, const ProfileSystem& ENERGY, DisplacementSystem& C);

// What a solve of the coupled system gave: the failing row's node and
// whether it was its energy row, the solver stage that failed, and the
// signed largest changes of the enthalpies and of the second unknowns.
struct CoupledSolve {
  std::int32_t node = 0;
  bool energy_row = true;
  std::string stage;
  double change = 0.0, second_change = 0.0;
};

// Solves the coupled rows: ENTHALPY and SECOND (by node: the displacement
// potentials, or the pressures of the Newton rows of two_phase_newton) take
// the solution. The matrix is left zero.
CoupledSolve solve_displacement(DisplacementSystem& C, std::span<double> ENTHALPY, std::span<double> SECOND);

}  // namespace kalvir::fluidloop
