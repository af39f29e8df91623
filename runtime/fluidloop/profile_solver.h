// The profile (envelope) solver of the fluid-loop matrices: one equation per
// fluid node, an off-diagonal pair per pair of nodes joined by a mass-flow
// link, in the solver's numbering of the nodes (node_order.h). FHSFCT
// factorises in place (LU in Doolittle order, no pivoting, fill-in stays
// inside the envelope), FHSSUB substitutes, FHSKSV (single-phase hydraulics)
// and FHSKS1 (two-phase solution) drive both.
//
// Storage, counted from 1 as the tables hold it: row i from its first
// column f(i) to the diagonal, and column j from its first row r(j) to just
// above the diagonal. Each index holds its column part, then its row part,
// then the diagonal at d(i): element (i, j) lies at d(i) - i + j for j <= i,
// and at d(j) - (j - f(j)) - (j - i) above the diagonal, and
// d(i) = d(i - 1) + (i - r(i)) + (i - f(i)) + 1; the profile length is d(N).
// The parts above the diagonal are kept by column, not by row, because a
// row's upper part need not be contiguous: a node linked with many (a
// manifold drawn as one node, numbered after its channels) has a long
// column, and held by rows every row before it would reach to it, the
// square of the nodes in all. Where the first columns never fall from one
// row to the next (the breadth-first numbering), both layouts take the same
// words. The last column l(i), the largest column whose part reaches row
// i, bounds a walk along a row.
//
// A vanishing pivot or diagonal (below 1.0E-37 as a single-precision
// constant) is reported, never trapped: the caller decides what it means.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kalvir::fluidloop {

// The profile index table of the single-phase hydraulics: NF rows by five
// columns, column after column, in the integer work space. Every column is
// indexed from 1 through at().
struct ProfileIndex {
  std::span<std::int32_t> node_of_eq;  // column 1: equation -> fluid node
  std::span<std::int32_t> eq_of_node;  // column 2: fluid node -> equation
  std::span<std::int32_t> first;       // column 3: f(i), also r(j)
  std::span<std::int32_t> last;        // column 4: l(i)
  std::span<std::int32_t> diag;        // column 5: d(i)

  static std::int32_t& at(std::span<std::int32_t> c, std::int32_t i) { return c[static_cast<std::size_t>(i - 1)]; }
  static std::int32_t at(std::span<const std::int32_t> c, std::int32_t i) { return c[static_cast<std::size_t>(i - 1)]; }
  // The profile length: d(NF), 0 without fluid nodes.
  std::int32_t length() const { return diag.empty() ? 0 : diag.back(); }
};

// The five columns over a table of 5 x nf words.
ProfileIndex profile_index(std::span<std::int32_t> table, std::int32_t nf);

// Where element (I, J) of a profile matrix lies, counted from 0, with D the
// diagonal positions and F the first columns of the rows.
inline std::size_t profile_address(std::span<const std::int32_t> D, std::span<const std::int32_t> F, std::int32_t I,
                                   std::int32_t J) {
  const std::int32_t at =
      J <= I ? ProfileIndex::at(D, I) - I + J : ProfileIndex::at(D, J) - (J - ProfileIndex::at(F, J)) - (J - I);
  return static_cast<std::size_t>(at - 1);
}

// D := the diagonal positions of the rows' first columns F and the columns'
// first rows R (N entries each); returns the profile length.
std::int32_t profile_diagonals(std::span<const std::int32_t> F, std::span<const std::int32_t> R,
                               std::span<std::int32_t> D);

// FHSKSV for a correction: B holds what X misses of A's equations (their
// residual), and the solution is added to X by fluid node; DMAX is the
// largest correction. The factorisation's rounding, which grows with the
// spread of A's entries and the length of the network's paths, then falls
// on the correction, not on X itself. A is the hydraulics' pressure
// system: its off-diagonal elements are those of the model's mass-flow
// links, and where its profile is large a sparse LU solves it
// (sparse_pressures.h).
void solve_correction(std::span<double> A, std::int32_t N, std::int32_t LENGTH, std::span<double> B,
                      const ProfileIndex& TABLE, std::span<double> X, double& DMAX, std::int32_t& NODE,
                      std::string& NAME);

// Factorises the profile matrix A (diagonals D, first columns F, first rows
// R, order N) in place and solves it for B in place, row by row; the
// solution is then corrected by its residual, found in twice the working
// precision, until it settles on the exact solution of A rounded, whatever
// the order of A's rows. Returns the row whose pivot or diagonal vanished
// (0 when none) and NAME its stage ("FHSFCT" or "FHSSUB").
std::int32_t solve_to_rounding(std::span<const std::int32_t> D, std::span<const std::int32_t> F,
                               std::span<const std::int32_t> R, std::int32_t N, std::int32_t LENGTH,
                               std::span<double> A, std::span<double> B, std::string& NAME);

}  // namespace kalvir::fluidloop

// Factorises the profile matrix A (LENGTH words) of order N in place. Does
// nothing when IFAIL is not 0 on entry; sets IFAIL to the row whose pivot
// vanished and stops there.
void FHSFCT(std::span<const std::int32_t> D, std::span<const std::int32_t> F, std::int32_t N,
            std::span<const std::int32_t> R, std::int32_t LENGTH, std::span<double> A, std::int32_t& IFAIL);

// Solves with the factors of A (first columns F, first rows R): B becomes
// the solution. Every diagonal is checked first (IFAIL the last vanished
// row); nothing is substituted when one vanished.
void FHSSUB(std::span<const std::int32_t> F, std::span<const std::int32_t> R, std::span<const std::int32_t> D,
            std::span<const double> A, std::int32_t N, std::int32_t LENGTH, std::span<double> B, std::int32_t& IFAIL);

// Single-phase driver: solves A x = B in the equation order of TABLE and
// stores the solution into X by fluid node. DMAX is the largest change
// (sign kept, the lowest equation of equal magnitudes), NODE the failing
// fluid node (0 when none) and NAME "FHSFCT" or "FHSSUB". A is zeroed on
// every way out, so the next assembly starts from zeros; X is unchanged on a
// failure.
void FHSKSV(std::span<double> A, std::int32_t N, std::int32_t LENGTH, std::span<double> B,
            const kalvir::fluidloop::ProfileIndex& TABLE, std::span<double> X, double& DMAX, std::int32_t& NODE,
            std::string& NAME);

// The same with every profile array given apart (the column profile R may
// differ from the row profile F), as the two-phase solution keeps them.
void FHSKS1(std::span<double> A, std::span<const std::int32_t> D, std::span<const std::int32_t> F, std::int32_t N,
            std::span<const std::int32_t> ORDER, std::span<const std::int32_t> R, std::int32_t LENGTH,
            std::span<double> B, std::span<double> X, double& DMAX, std::int32_t& NODE, std::string& NAME);
