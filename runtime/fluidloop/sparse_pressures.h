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
// Which solver a structure takes is decided once per structure, from what
// each would spend on a factorisation and its two substitutions, in the
// profile solver's multiply-adds: the profile's counted over its envelope
// with its words, the sparse LU's from AMD's prediction of its factors
// (their updates and words) and its nodes, weighted by their measured
// costs (docs/fluid_loops.md, "Large networks", gives the crossover). A
// network whose profile costs less than the sparse LU would without any
// fill is not ordered at all.
//
// Where the sparse LU takes a structure, the hydraulics assemble its
// system in words of its own at the start of the profile's block: the N
// diagonals, then each row's linked columns in order (a pair of elements
// per pair of linked nodes). The rest of the profile's words is never
// touched. The LU takes those words (leaving them zero, as the profile
// solver leaves the whole profile), factorises in the analysed order into
// storage sized once per structure, and substitutes. A pivot that vanishes
// in that order (below SMINDL's threshold) is taken with row exchanges
// (KLU); only a matrix singular with them too fails, naming an equation
// whose pivot vanished, as FHSFCT names its row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// Where the hydraulics assemble the pressure system of a structure: each
// element's word in the matrix block (equations counted from 1).
class PressureLayout {
 public:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // The word of element (I, J), which the structure holds: its word of the
  // profile, or of the sparse LU's own words.
  std::size_t word(std::int32_t i, std::int32_t j) const;
  // The same for any element: kNone for one the structure does not hold.
  std::size_t find(std::int32_t i, std::int32_t j) const;
  // The words the system takes from the start of the block.
  std::size_t words() const { return sparse_ ? diagonals_ + columns_.size() : length_; }
  bool sparse() const { return sparse_; }

  // The profile of TABLE's N equations.
  static PressureLayout of_profile(const ProfileIndex& table, std::int32_t n);
  // The sparse LU's words of N equations: row p's linked columns (from 0,
  // sorted, each once) COLUMNS[BEGIN[p] .. BEGIN[p + 1] - 1].
  static PressureLayout of_pattern(std::int32_t n, std::vector<std::int32_t> begin,
                                   std::vector<std::int32_t> columns);
  const std::vector<std::int32_t>& begin() const { return begin_; }
  const std::vector<std::int32_t>& columns() const { return columns_; }

 private:
  bool sparse_ = false;
  std::size_t diagonals_ = 0, length_ = 0;
  std::vector<std::int32_t> diag_, first_;     // the profile's d(i) and f(i)
  std::vector<std::int32_t> begin_, columns_;  // the sparse rows' linked columns, from 0
};

// The choice for the hydraulic system of TABLE (N equations) and the
// model's mass-flow links, whatever their status (the off-diagonal elements
// FAMATY fills), but for a link with an end the loader left unresolved,
// which joins no two nodes.
PressureSolverChoice pressure_solver_choice(const ProfileIndex& TABLE, std::int32_t N);

// The layout of that system, made with the choice once per structure.
const PressureLayout& pressure_layout(const ProfileIndex& TABLE, std::int32_t N);
// The layout last made: the one FLHYCF took for the system it assembles.
const PressureLayout& pressure_layout_in_use();

// Zeroes the words of A that the system of TABLE takes, before its first
// assembly (the solves leave them zero after).
void clear_pressure_system(std::span<double> A, const ProfileIndex& TABLE, std::int32_t N);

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
// the sparse LU, solves the system assembled in A (N equations) for B in
// place, in equation order, leaves the words of A it read zero and returns
// true; FAILED is the equation whose pivot vanished (0 when none) and NAME
// "FHSFCT" then. Returns false, touching nothing, where the profile solver
// is the faster.
bool solve_sparse(std::span<double> A, std::int32_t N, std::span<double> B, const ProfileIndex& TABLE,
                  std::int32_t& FAILED, std::string& NAME);

}  // namespace kalvir::fluidloop
