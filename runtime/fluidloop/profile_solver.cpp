#include "runtime/fluidloop/profile_solver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/control/run_end.h"
#include "runtime/fluidloop/sparse_pressures.h"
#include "runtime/fluidloop/twice_precision.h"
#include "runtime/modeldata/search_sort.h"

namespace kalvir::fluidloop {

ProfileIndex profile_index(std::span<std::int32_t> table, std::int32_t nf) {
  const auto n = static_cast<std::size_t>(std::max(nf, 0));
  if (table.size() < 5 * n) internal_stop("Profile index table smaller than its five columns");
  return {table.subspan(0, n), table.subspan(n, n), table.subspan(2 * n, n), table.subspan(3 * n, n),
          table.subspan(4 * n, n)};
}

std::int32_t profile_diagonals(std::span<const std::int32_t> F, std::span<const std::int32_t> R,
                               std::span<std::int32_t> D) {
  std::int32_t d = 0;
  for (std::size_t k = 0; k < D.size(); ++k) {
    const auto i = static_cast<std::int32_t>(k) + 1;
    d += (i - R[k]) + (i - F[k]) + 1;
    D[k] = d;
  }
  return d;
}

namespace {

// Reads of the 1-based profile arrays.
inline std::int32_t get(std::span<const std::int32_t> v, std::int32_t i) { return v[static_cast<std::size_t>(i - 1)]; }

// Where the stored parts of a profile matrix begin: element (i, j) of row
// i's part (j <= i) lies at row(i) + j, element (k, j) of column j's part
// (k < j) at column(j) + k, both counted from 0.
struct Bases {
  std::span<const std::int32_t> d, f;
  std::ptrdiff_t row(std::int32_t i) const { return get(d, i) - i - 1; }
  std::ptrdiff_t column(std::int32_t j) const { return get(d, j) - (j - get(f, j)) - j - 1; }
};

// S less a[x + k] a[y + k] for k = from .. to - 1, one product after the
// other.
inline double less_products(double s, const double* a, std::ptrdiff_t x, std::ptrdiff_t y, std::int32_t from,
                            std::int32_t to) {
  for (std::int32_t k = from; k < to; ++k) s -= a[x + k] * a[y + k];
  return s;
}

// The arrays of one solve, whichever driver holds them.
struct System {
  std::span<double> a;
  std::span<const std::int32_t> d, f, order, r;
  std::int32_t n, length;
};

// R := B - A Y of the profile matrix A (held in A0), in twice the working
// precision, rounded.
void residual(const System& s, std::span<const double> a0, std::span<const double> b, std::span<const double> y,
              std::span<double> r, std::vector<TwiceSum>& sums) {
  const Bases at{s.d, s.f};
  sums.clear();
  for (std::int32_t i = 1; i <= s.n; ++i) {
    TwiceSum& sum = sums.emplace_back(b[static_cast<std::size_t>(i - 1)]);
    const std::ptrdiff_t row = at.row(i);
    for (std::int32_t j = get(s.f, i); j <= i; ++j)
      sum.subtract_product(a0[static_cast<std::size_t>(row + j)], y[static_cast<std::size_t>(j - 1)]);
  }
  for (std::int32_t j = 1; j <= s.n; ++j) {
    const std::ptrdiff_t column = at.column(j);
    const double yj = y[static_cast<std::size_t>(j - 1)];
    for (std::int32_t k = get(s.r, j); k < j; ++k)
      sums[static_cast<std::size_t>(k - 1)].subtract_product(a0[static_cast<std::size_t>(column + k)], yj);
  }
  for (std::size_t i = 0; i < sums.size(); ++i) r[i] = sums[i].value();
}

// A solution corrected by its residual settles on the exact solution
// rounded within these passes unless the matrix is near singular.
constexpr int kRefinements = 4;

// Factorises S and solves it for B in place (by row). With REFINE the
// solution is corrected by its residual, found in twice the working
// precision, until it settles: it is then the exact solution of the
// assembled system rounded, whatever the order of the rows, so that the
// numbering of the nodes changes no digit of it. Returns the failing row (0
// when none) and NAME the failing stage.
std::int32_t factorise_and_solve(const System& s, std::span<double> b, std::string& name, bool refine) {
  static thread_local std::vector<double> a0, b0, r;
  static thread_local std::vector<TwiceSum> sums;
  const auto words = std::min<std::size_t>(static_cast<std::size_t>(std::max(s.length, 0)), s.a.size());
  if (refine) {
    a0.assign(s.a.begin(), s.a.begin() + static_cast<std::ptrdiff_t>(words));
    b0.assign(b.begin(), b.begin() + s.n);
  }
  std::int32_t ifail = 0;
  FHSFCT(s.d, s.f, s.n, s.r, s.length, s.a, ifail);
  if (ifail != 0) {
    name = "FHSFCT";
    return ifail;
  }
  FHSSUB(s.f, s.r, s.d, s.a, s.n, s.length, b, ifail);
  if (ifail != 0) {
    name = "FHSSUB";
    return ifail;
  }
  if (!refine) return 0;
  r.resize(static_cast<std::size_t>(s.n));
  for (int pass = 0; pass < kRefinements; ++pass) {
    residual(s, a0, b0, b, r, sums);
    FHSSUB(s.f, s.r, s.d, s.a, s.n, s.length, r, ifail);
    bool moved = false;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const double next = b[i] + r[i];
      moved = moved || next != b[i];
      b[i] = next;
    }
    if (!moved) break;
  }
  return 0;
}

// Solves S with right-hand side B and stores the solution into X by node,
// or adds it to X where ADD. DMAX is the largest change, the first in node
// order of equal ones, so that it does not depend on the numbering. The
// hydraulics' pressure system (HYDRAULICS, its table) takes the sparse LU
// where that is the faster (sparse_pressures.h).
void drive(const System& s, std::span<double> b, std::span<double> x, double& dmax, std::int32_t& node,
           std::string& name, bool add = false, bool refine = false, const ProfileIndex* hydraulics = nullptr) {
  dmax = 0.0;
  node = 0;
  name.assign(6, ' ');
  std::int32_t ifail = 0;
  const bool sparse = hydraulics != nullptr && solve_sparse(s.a, s.n, b, *hydraulics, ifail, name);
  if (!sparse) ifail = factorise_and_solve(s, b, name, refine);
  if (ifail != 0) {
    node = get(s.order, ifail);
  } else {
    std::int32_t largest = 0;
    for (std::int32_t i = 1; i <= s.n; ++i) {
      const std::int32_t n = get(s.order, i);
      const auto k = static_cast<std::size_t>(n - 1);
      const double solution = b[static_cast<std::size_t>(i - 1)];
      const double change = add ? solution : solution - x[k];
      if (std::abs(change) > std::abs(dmax) || (std::abs(change) == std::abs(dmax) && change != dmax && n < largest)) {
        dmax = change;
        largest = n;
      }
      x[k] = add ? x[k] + solution : solution;
    }
  }
  // The sparse path took its words out of the profile already.
  if (!sparse)
    std::fill_n(s.a.begin(), std::min<std::size_t>(static_cast<std::size_t>(std::max(s.length, 0)), s.a.size()), 0.0);
}

}  // namespace
}  // namespace kalvir::fluidloop

using kalvir::fluidloop::Bases;
using kalvir::fluidloop::get;
using kalvir::fluidloop::less_products;

void FHSFCT(std::span<const std::int32_t> D, std::span<const std::int32_t> F, std::int32_t N,
            std::span<const std::int32_t> R, std::int32_t /*LENGTH*/, std::span<double> A, std::int32_t& IFAIL) {
  const Bases at{D, F};
  double* const a = A.data();
  for (std::int32_t i = 1; i <= N; ++i) {
    if (IFAIL != 0) return;
    const std::int32_t fi = get(F, i), ri = get(R, i);
    const std::ptrdiff_t row_i = at.row(i), column_i = at.column(i);
    // Row i left of the diagonal: L(i, j) = (A(i, j) - sum L(i, k) U(k, j)) / U(j, j).
    for (std::int32_t j = fi; j < i; ++j)
      a[row_i + j] = less_products(a[row_i + j], a, row_i, at.column(j), std::max(fi, get(R, j)), j) / a[at.row(j) + j];
    // Column i down to the diagonal: U(r, i) = A(r, i) - sum L(r, k) U(k, i).
    for (std::int32_t r = ri; r < i; ++r)
      a[column_i + r] = less_products(a[column_i + r], a, at.row(r), column_i, std::max(ri, get(F, r)), r);
    a[row_i + i] = less_products(a[row_i + i], a, row_i, column_i, std::max(ri, fi), i);
    if (SMINDL(a[row_i + i])) IFAIL = i;
  }
}

void FHSSUB(std::span<const std::int32_t> F, std::span<const std::int32_t> R, std::span<const std::int32_t> D,
            std::span<const double> A, std::int32_t N, std::int32_t /*LENGTH*/, std::span<double> B,
            std::int32_t& IFAIL) {
  const Bases at{D, F};
  const double* const a = A.data();
  for (std::int32_t i = 1; i <= N; ++i)
    if (SMINDL(a[at.row(i) + i])) IFAIL = i;
  if (IFAIL != 0) return;
  const auto b = [&](std::int32_t i) -> double& { return B[static_cast<std::size_t>(i - 1)]; };
  for (std::int32_t i = 1; i <= N; ++i) {
    const std::ptrdiff_t row_i = at.row(i);
    double s = b(i);
    for (std::int32_t j = get(F, i); j < i; ++j) s -= a[row_i + j] * b(j);
    b(i) = s;
  }
  // Back by rows, each row's terms in the order of their columns: the
  // columns whose parts reach row i are kept in a list in that order. A
  // column joins it at its front on the row just above its diagonal and
  // leaves it once the rows pass above its first row; a scan of the row's
  // columns would cost the square of the rows where a long column (a node
  // linked with many, numbered after them) reaches far up.
  static thread_local std::vector<std::int32_t> next;
  next.resize(static_cast<std::size_t>(N) + 1);
  constexpr std::int32_t kEnd = 0;
  std::int32_t head = kEnd;
  for (std::int32_t i = N; i >= 1; --i) {
    const std::ptrdiff_t row_i = at.row(i);
    double s = b(i);
    std::int32_t* link = &head;
    while (*link != kEnd) {
      const std::int32_t j = *link;
      if (get(R, j) > i) {
        *link = next[static_cast<std::size_t>(j)];
        continue;
      }
      s -= a[at.column(j) + i] * b(j);
      link = &next[static_cast<std::size_t>(j)];
    }
    b(i) = s / a[row_i + i];
    if (get(R, i) < i) {
      next[static_cast<std::size_t>(i)] = head;
      head = i;
    }
  }
}

void FHSKSV(std::span<double> A, std::int32_t N, std::int32_t LENGTH, std::span<double> B,
            const kalvir::fluidloop::ProfileIndex& TABLE, std::span<double> X, double& DMAX, std::int32_t& NODE,
            std::string& NAME) {
  // The hydraulic profile is symmetric: the first columns are the column
  // profile too.
  kalvir::fluidloop::drive({A, TABLE.diag, TABLE.first, TABLE.node_of_eq, TABLE.first, N, LENGTH}, B, X, DMAX, NODE,
                           NAME);
}

void kalvir::fluidloop::solve_correction(std::span<double> A, std::int32_t N, std::int32_t LENGTH,
                                         std::span<double> B, const ProfileIndex& TABLE, std::span<double> X,
                                         double& DMAX, std::int32_t& NODE, std::string& NAME) {
  drive({A, TABLE.diag, TABLE.first, TABLE.node_of_eq, TABLE.first, N, LENGTH}, B, X, DMAX, NODE, NAME, true, false,
        &TABLE);
}

std::int32_t kalvir::fluidloop::solve_to_rounding(std::span<const std::int32_t> D, std::span<const std::int32_t> F,
                                                  std::span<const std::int32_t> R, std::int32_t N, std::int32_t LENGTH,
                                                  std::span<double> A, std::span<double> B, std::string& NAME) {
  NAME.assign(6, ' ');
  return factorise_and_solve({A, D, F, {}, R, N, LENGTH}, B, NAME, true);
}

void FHSKS1(std::span<double> A, std::span<const std::int32_t> D, std::span<const std::int32_t> F, std::int32_t N,
            std::span<const std::int32_t> ORDER, std::span<const std::int32_t> R, std::int32_t LENGTH,
            std::span<double> B, std::span<double> X, double& DMAX, std::int32_t& NODE, std::string& NAME) {
  kalvir::fluidloop::drive({A, D, F, ORDER, R, N, LENGTH}, B, X, DMAX, NODE, NAME, false, true);
}
