// The profile solver against a dense Gaussian elimination with partial
// pivoting on small matrices of the shapes the fluid networks give, its
// reports of a vanishing pivot or diagonal, and the largest change.
#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "runtime/fluidloop/profile_solver.h"
#include "tests/support/dense_solve.h"
#include "tests/support/test_support.h"

namespace kalvir::test {
namespace profile_solver_test {

using Dense = std::vector<std::vector<double>>;

// A symmetric profile in equation order: first columns from the edges,
// diagonal positions chained, each index holding its column's part above
// the diagonal, then its row's part, then the diagonal.
struct Shape {
  std::vector<std::int32_t> f, d, order;
  std::int32_t length = 0;
};
Shape shape(std::int32_t n, const std::vector<std::pair<int, int>>& edges) {
  Shape s;
  for (int i = 1; i <= n; ++i) {
    int f = i;
    for (auto [a, b] : edges) {
      if (b == i) f = std::min(f, a);
      if (a == i) f = std::min(f, b);
    }
    s.f.push_back(f);
    s.length += 2 * (i - f) + 1;
    s.d.push_back(s.length);
    s.order.push_back(i);
  }
  return s;
}

// The profile storage of a dense matrix, written here from the layout
// (elements outside the envelope must be 0): row i from f(i) to i ends at
// d(i), column j's part from f(j) to j - 1 comes just before row j's.
std::vector<double> store(const Shape& s, const Dense& a) {
  std::vector<double> p(static_cast<std::size_t>(s.length));
  const auto n = static_cast<int>(a.size());
  const auto at = [&](int i, int j) { return a[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]; };
  for (int i = 1; i <= n; ++i) {
    const int f = s.f[static_cast<std::size_t>(i - 1)], d = s.d[static_cast<std::size_t>(i - 1)];
    const int start = d - 2 * (i - f);  // column i's part, then row i's
    for (int k = f; k < i; ++k) p[static_cast<std::size_t>(start + (k - f) - 1)] = at(k, i);
    for (int j = f; j <= i; ++j) p[static_cast<std::size_t>(d - (i - j) - 1)] = at(i, j);
  }
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      if (at(i, j) != 0.0) {
        EXPECT_GE(std::min(i, j), s.f[static_cast<std::size_t>(std::max(i, j) - 1)]) << "outside the envelope";
        EXPECT_EQ(p[fluidloop::profile_address(s.d, s.f, i, j)], at(i, j)) << i << ", " << j;
      }
  return p;
}

// A matrix with the given edges: off-diagonal values from a fixed sequence,
// a diagonal that is not dominant, so that the pivots matter.
Dense matrix(int n, const std::vector<std::pair<int, int>>& edges) {
  Dense a(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
  double v = 0.37;
  for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 0.5 + 0.3 * i;
  for (auto [i, j] : edges) {
    v = std::fmod(v * 7.31 + 0.11, 2.0) - 1.0;
    a[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = v;
    a[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] = 0.5 * v - 0.25;
  }
  return a;
}

struct SolveCase {
  const char* what;
  int n;
  std::vector<std::pair<int, int>> edges;
};

// Shown by its name when a case fails.
void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.what; }

class ProfileSolve : public ::testing::TestWithParam<SolveCase> {};

TEST_P(ProfileSolve, MatchesDenseEliminationAndZeroesTheMatrix) {
  const SolveCase& c = GetParam();
  const Shape s = shape(c.n, c.edges);
  const Dense a = matrix(c.n, c.edges);
  std::vector<double> b(static_cast<std::size_t>(c.n));
  for (int i = 0; i < c.n; ++i) b[static_cast<std::size_t>(i)] = 1.0 + i * i - 2.0 * (i % 2);
  const std::vector<double> expected = dense_solve(a, b);

  std::vector<double> p = store(s, a), rhs = b, x(static_cast<std::size_t>(c.n), 0.0);
  double dmax = 0.0;
  std::int32_t node = -1;
  std::string name;
  FHSKS1(p, s.d, s.f, c.n, s.order, s.f, s.length, rhs, x, dmax, node, name);
  EXPECT_EQ(node, 0);
  for (int i = 0; i < c.n; ++i)
    EXPECT_NEAR(x[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)],
                1e-12 * (1.0 + std::abs(expected[static_cast<std::size_t>(i)])))
        << i;
  for (double w : p) EXPECT_EQ(w, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileSolve,
                         ::testing::Values(SolveCase{"one equation", 1, {}},
                                           SolveCase{"chain of five", 5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}},
                                           SolveCase{"ring of four", 4, {{1, 2}, {2, 3}, {3, 4}, {1, 4}}},
                                           SolveCase{"star", 5, {{1, 2}, {1, 3}, {1, 4}, {1, 5}}},
                                           SolveCase{"two groups", 5, {{1, 2}, {2, 3}, {4, 5}}},
                                           SolveCase{"wide band", 6, {{1, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 6}}},
                                           // Columns that reach further up than the columns before them: a
                                           // row's part above the diagonal is then not contiguous.
                                           SolveCase{"manifolds after their channels", 8,
                                                     {{1, 2}, {3, 4}, {5, 6}, {1, 7}, {3, 7}, {5, 7}, {2, 8}, {4, 8},
                                                      {6, 8}, {7, 8}}},
                                           SolveCase{"junction amid its branches", 7,
                                                     {{1, 2}, {2, 4}, {3, 4}, {4, 5}, {4, 7}, {5, 6}, {1, 6}}}),
                         CaseName{});

TEST(ProfileSolver, SingleEquationIsItsQuotient) {
  std::vector<double> a{4.0}, b{10.0}, x{1.0};
  std::vector<std::int32_t> table{1, 1, 1, 1, 1};
  const auto index = fluidloop::profile_index(table, 1);
  double dmax = 0.0;
  std::int32_t node = 0;
  std::string name;
  FHSKSV(a, 1, 1, b, index, x, dmax, node, name);
  EXPECT_DOUBLE_EQ(x[0], 2.5);
  EXPECT_DOUBLE_EQ(dmax, 1.5);
  EXPECT_EQ(a[0], 0.0);
}

TEST(ProfileSolver, SolutionGoesToTheNodeOfEachEquationAndTheFirstNodeOfEqualChangesWins) {
  // A diagonal system: node 1's change is -3, node 2's +3, numbered either
  // way round. The first node's change is the largest in both, so that the
  // numbering does not decide it.
  for (const bool swapped : {true, false}) {
    SCOPED_TRACE(swapped);
    std::vector<double> a{1.0, 1.0}, b{swapped ? 3.0 : -3.0, swapped ? -3.0 : 3.0}, x{0.0, 0.0};
    std::vector<std::int32_t> table = swapped ? std::vector<std::int32_t>{2, 1, 2, 1, 1, 2, 1, 2, 1, 2}
                                              : std::vector<std::int32_t>{1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
    const auto index = fluidloop::profile_index(table, 2);
    double dmax = 0.0;
    std::int32_t node = 0;
    std::string name;
    FHSKSV(a, 2, 2, b, index, x, dmax, node, name);
    EXPECT_EQ(x, (std::vector<double>{-3.0, 3.0}));
    EXPECT_EQ(dmax, -3.0);
  }
}

TEST(ProfileSolver, TwoPhaseSolveIsTheExactSolutionRoundedInEveryNumbering) {
  // A chain of 40 nodes grounded at both ends whose links alternate between
  // 1 to 3 and some 1e6 (1 to 5 times 2^20), as a wide manifold's segments
  // between narrow channels do: integer entries, an integer solution x* and
  // so an exact right-hand side. The
  // elimination's rounding grows with the spread of the links; the solve
  // refined by its residual gives x* to the last digit, numbered forwards or
  // backwards. The solve without refinement (FHSKSV) misses x* in both.
  constexpr int n = 40;
  Dense a(n, std::vector<double>(n, 0.0));
  std::vector<double> exact(n), b(n, 0.0);
  a[0][0] = 1.0;
  a[n - 1][n - 1] = 3.0;
  for (int k = 0; k + 1 < n; ++k) {
    const double g = k % 2 == 0 ? 1.0 + k % 3 : 1048576.0 * (1 + k % 5);
    a[k][k] += g;
    a[k + 1][k + 1] += g;
    a[k][k + 1] -= g;
    a[k + 1][k] -= g;
  }
  for (int k = 0; k < n; ++k) exact[static_cast<std::size_t>(k)] = 100 + (k * 37) % 101;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) b[static_cast<std::size_t>(i)] += a[i][j] * exact[static_cast<std::size_t>(j)];
  for (const bool backwards : {false, true}) {
    SCOPED_TRACE(backwards);
    std::vector<std::pair<int, int>> edges;
    for (int k = 1; k < n; ++k) edges.push_back({k, k + 1});
    Shape s = shape(n, edges);
    const auto node = [&](int eq) { return backwards ? n + 1 - eq : eq; };  // from 1
    Dense in_order(n, std::vector<double>(n, 0.0));
    std::vector<double> rhs(n);
    for (int i = 1; i <= n; ++i) {
      s.order[static_cast<std::size_t>(i - 1)] = node(i);
      rhs[static_cast<std::size_t>(i - 1)] = b[static_cast<std::size_t>(node(i) - 1)];
      for (int j = 1; j <= n; ++j)
        in_order[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] =
            a[static_cast<std::size_t>(node(i) - 1)][static_cast<std::size_t>(node(j) - 1)];
    }
    std::vector<double> p = store(s, in_order), x(n, 0.0), plain_rhs = rhs, plain_x(n, 0.0);
    std::vector<double> plain = p;
    double dmax = 0.0;
    std::int32_t failed = 0;
    std::string name;
    FHSKS1(p, s.d, s.f, n, s.order, s.f, s.length, rhs, x, dmax, failed, name);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(x, exact);
    std::vector<std::int32_t> table(5 * n);
    const auto index = fluidloop::profile_index(table, n);
    for (int i = 1; i <= n; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      index.node_of_eq[k] = node(i);
      index.eq_of_node[static_cast<std::size_t>(node(i) - 1)] = i;
      index.first[k] = s.f[k];
      index.last[k] = std::min(i + 1, n);
      index.diag[k] = s.d[k];
    }
    FHSKSV(plain, n, s.length, plain_rhs, index, plain_x, dmax, failed, name);
    EXPECT_NE(plain_x, exact);
  }
}

TEST(ProfileSolver, VanishingPivotNamesTheFactorisationAndKeepsTheTarget) {
  // [[1 1 0] [1 1 1] [0 1 1]]: the second pivot is 0; row 3 stays as given.
  const Shape s = shape(3, {{1, 2}, {2, 3}});
  std::vector<double> p = store(s, {{1, 1, 0}, {1, 1, 1}, {0, 1, 1}});
  std::vector<double> b{1, 2, 3}, x{7, 8, 9};
  std::vector<std::int32_t> order{3, 1, 2};
  double dmax = 5.0;
  std::int32_t node = 0;
  std::string name;
  FHSKS1(p, s.d, s.f, 3, order, s.f, s.length, b, x, dmax, node, name);
  EXPECT_EQ(node, 1);  // equation 2 holds fluid node 1
  EXPECT_EQ(name, "FHSFCT");
  EXPECT_EQ(x, (std::vector<double>{7, 8, 9}));
  EXPECT_EQ(dmax, 0.0);
  for (double w : p) EXPECT_EQ(w, 0.0);

  std::int32_t ifail = 0;
  p = store(s, {{1, 1, 0}, {1, 1, 1}, {0, 1, 1}});
  FHSFCT(s.d, s.f, 3, s.f, s.length, p, ifail);
  EXPECT_EQ(ifail, 2);
  EXPECT_EQ(p.back(), 1.0);  // the row after the failure is left unfactorised
}

TEST(ProfileSolver, SubstitutionReportsTheLastVanishedDiagonalAndLeavesTheRightHandSide) {
  const Shape s = shape(3, {});
  const std::vector<double> a{0.0, 2.0, 0.0};
  std::vector<double> b{1.0, 1.0, 1.0};
  std::int32_t ifail = 0;
  FHSSUB(s.f, s.f, s.d, a, 3, 3, b, ifail);
  EXPECT_EQ(ifail, 3);
  EXPECT_EQ(b, (std::vector<double>{1.0, 1.0, 1.0}));
}

}  // namespace profile_solver_test
}  // namespace kalvir::test
