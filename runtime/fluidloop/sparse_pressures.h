// The pressure system of the single-phase hydraulics solved by a sparse LU
// where its profile is large.
//
// The profile solver (profile_solver.h) costs each row the square of its
// reach back to the first node it is linked with. Drawn as pipes, channels
// and manifolds, a network keeps that reach a few nodes in the solver's
// numbering (node_order.h), and the profile grows as the nodes. A mesh of
// pipes (a grid, many loops, not a tree) does not: every numbering leaves
// each row reaching back across the mesh's width, the profile grows as
// NF sqrt(NF) and its factorisation as NF^2 (135 words a node on a grid of
// 10,000). There the system is factorised in a fill-reducing order instead:
// SuiteSparse's AMD with the supernodal LU that SLGEAR's Jacobian takes
// (thermal/sparse_lu.h), whose factors on a grid grow about as NF log NF.
//
// Which solver a structure takes is decided once per structure, from the
// multiply-adds each would spend on a factorisation and its two
// substitutions: the profile's counted over its envelope, the sparse LU's
// from its analysed pattern, the latter weighted by its measured cost per
// multiply-add against the profile's (docs/fluid_loops.md, "Large
// networks", gives the crossover). A network whose profile costs less per
// node than the sparse factors of any network could is not analysed.
//
// The matrix is assembled in the profile words as ever (profile_address).
// The sparse path takes the elements of its pattern (the diagonal and a
// pair per pair of linked nodes) from there, leaving those words zero as
// the profile solver leaves the whole profile, factorises in the analysed
// order into storage sized once per structure, and substitutes. A pivot
// that vanishes in that order (below SMINDL's threshold) is taken with row
// exchanges (KLU); only a matrix singular with them too fails, naming an
// equation whose pivot vanished, as FHSFCT names its row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "runtime/fluidloop/profile_solver.h"

namespace kalvir::fluidloop {

enum class PressureSolver { Profile, Sparse };

// What one factorisation and its substitutions cost each way, in the
// profile solver's multiply-adds, and the solver a structure takes. The
// sparse LU's is AMD's prediction of its factors (their words and updates).
struct PressureSolverChoice {
  PressureSolver solver = PressureSolver::Profile;
  double profile_cost = 0.0;
  double sparse_cost = 0.0;      // 0 when the structure was not ordered
  std::size_t sparse_words = 0;  // words of the sparse factors, 0 likewise
};

// The choice for the hydraulic system of TABLE (N equations) and the
// model's mass-flow links, whatever their status (the off-diagonal elements
// FAMATY fills).
PressureSolverChoice pressure_solver_choice(const ProfileIndex& TABLE, std::int32_t N);

// For the tests and benchmarks that compare the two solvers: while one
// lives, every hydraulic pressure system takes SOLVER.
class ForcedPressureSolver {
 public:
  explicit ForcedPressureSolver(PressureSolver solver);
  ~ForcedPressureSolver();
  ForcedPressureSolver(const ForcedPressureSolver&) = delete;
  ForcedPressureSolver& operator=(const ForcedPressureSolver&) = delete;

 private:
  std::optional<PressureSolver> previous_;
};

// The sparse path of solve_correction: when the structure of TABLE takes
// the sparse LU, solves the profile matrix A (N equations) for B in place,
// in equation order, leaves the words of A it read zero and returns true;
// FAILED is the equation whose pivot vanished (0 when none) and NAME
// "FHSFCT" then. Returns false, touching nothing, where the profile solver
// is the faster.
bool solve_sparse(std::span<double> A, std::int32_t N, std::span<double> B, const ProfileIndex& TABLE,
                  std::int32_t& FAILED, std::string& NAME);

}  // namespace kalvir::fluidloop
