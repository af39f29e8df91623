// The two-phase matrix layout on loaded models: the order and widened
// profile of each loop, and a solve through the profile solver of a system
// whose last loop row spans the whole loop, against a dense elimination.
#include <gtest/gtest.h>

#include <ostream>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/control/flags.h"
#include "runtime/fluidloop/profile_solver.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluidloop/two_phase_layout.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/test_support.h"

namespace kalvir::test {
namespace two_phase_layout_test {

using V = std::vector<std::int32_t>;

struct LayoutCase {
  const char* what;
  std::int32_t nf;
  const char* links;
  V order, first, last, diag, loop_end;
  std::int32_t ncomp, nprof;
};

std::string nodes(std::int32_t nf) {
  std::string s = "model LAYOUT\n";
  for (std::int32_t n = 1; n <= nf; ++n) s += "fluidnode " + std::to_string(n) + "\n";
  return s;
}

// Shown by its name when a case fails.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class TwoPhaseLayoutCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TwoPhaseLayoutCases, OrderAndWidenedProfile) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  load_description(nodes(c.nf) + c.links, dir);
  std::vector<std::int32_t> table(7 * static_cast<std::size_t>(c.nf), -1);
  const auto t = fluidloop::two_phase_layout(table, c.nf);
  std::int32_t ncomp = -1, nprof = -1;
  FPNTER(c.nf, t, ncomp, nprof);
  EXPECT_EQ(V(t.order.begin(), t.order.end()), c.order);
  EXPECT_EQ(V(t.first.begin(), t.first.end()), c.first);
  EXPECT_EQ(V(t.last.begin(), t.last.end()), c.last);
  EXPECT_EQ(V(t.diag.begin(), t.diag.end()), c.diag);
  EXPECT_EQ(V(t.loop_end.begin(), t.loop_end.begin() + ncomp), c.loop_end);
  EXPECT_EQ(ncomp, c.ncomp);
  EXPECT_EQ(nprof, c.nprof);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoPhaseLayoutCases,
    ::testing::Values(
        LayoutCase{"ring of three", 3, "link 1 2 0.1 GP=0\nlink 2 3 0.1 GP=0\nlink 3 1 0.1 GP=0\n", {1, 2, 3},
                   {1, 1, 1}, {3, 3, 3}, {1, 4, 9}, {3}, 1, 9},
        LayoutCase{"two loops", 4, "link 1 3 0.1 GP=0\nlink 2 4 0.1 GP=0\n", {1, 3, 2, 4}, {1, 1, 3, 3}, {2, 2, 4, 4},
                   {1, 4, 5, 8}, {2, 4}, 2, 8},
        LayoutCase{"chain widened at its end", 3, "link 1 2 0.1 GP=0\nlink 2 3 0.1 GP=0\n", {1, 2, 3}, {1, 1, 1},
                   {2, 3, 3}, {1, 4, 8}, {3}, 1, 8},
        LayoutCase{"nodes without links", 2, "", {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, 2, 2}),
    CaseName{});

TEST(TwoPhaseLayout, NoFluidNodesIsAnEmptyMatrix) {
  std::vector<std::int32_t> table;
  std::int32_t ncomp = -1, nprof = -1;
  FPNTER(0, fluidloop::two_phase_layout(table, 0), ncomp, nprof);
  EXPECT_EQ(ncomp, 0);
  EXPECT_EQ(nprof, 0);
}

// A loop whose last row is a loop-wide sum, as the total-mass equation is:
// the profile solver must give the dense solution. The chain keeps the
// breadth-first numbering; the distributor (node 1 feeding six branches of
// three nodes that join in node 20, which returns to 1) is numbered with
// each junction after the nodes it is linked with, so that some columns
// reach further up than the columns before them.
struct LoopCase {
  const char* what;
  std::int32_t nf;
  std::string links;
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.what; }

std::string distributor_links() {
  std::string links;
  for (int b = 0; b < 6; ++b) {
    const int first = 2 + 3 * b;
    links += "link 1 " + std::to_string(first) + " 0.1 GP=0\n";
    links += "link " + std::to_string(first) + " " + std::to_string(first + 1) + " 0.1 GP=0\n";
    links += "link " + std::to_string(first + 1) + " " + std::to_string(first + 2) + " 0.1 GP=0\n";
    links += "link " + std::to_string(first + 2) + " 20 0.1 GP=0\n";
  }
  return links + "link 20 1 0.1 GP=0\n";
}

class LoopRow : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopRow, SolvesThroughTheProfileSolver) {
  const LoopCase& c = GetParam();
  TempDir dir;
  load_description(nodes(c.nf) + c.links, dir);
  const std::int32_t n = c.nf;
  std::vector<std::int32_t> table(7 * static_cast<std::size_t>(n));
  const auto t = fluidloop::two_phase_layout(table, n);
  std::int32_t ncomp = 0, nprof = 0;
  FPNTER(n, t, ncomp, nprof);
  ASSERT_EQ(ncomp, 1);
  // By positions: a diagonal, a pair per link, the last row full.
  const auto at = [&](std::vector<double>& m, std::int32_t i, std::int32_t j) -> double& {
    return m[static_cast<std::size_t>((i - 1) * n + (j - 1))];
  };
  std::vector<double> dense(static_cast<std::size_t>(n * n), 0.0);
  for (std::int32_t i = 1; i <= n; ++i) at(dense, i, i) = 4.0 + i;
  for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l) {
    const std::int32_t a = t.position[static_cast<std::size_t>(fluidloop::link_first(l) - 1)];
    const std::int32_t b = t.position[static_cast<std::size_t>(fluidloop::link_second(l) - 1)];
    at(dense, a, b) = -1.0 - 0.1 * a;
    at(dense, b, a) = -0.5;
  }
  for (std::int32_t j = 1; j <= n; ++j) at(dense, n, j) = 1.0 + 0.3 * j;
  std::vector<double> a(static_cast<std::size_t>(nprof), 0.0), b(n), x(n, 0.0), rhs(n);
  for (std::int32_t r = 1; r <= n; ++r) {
    rhs[static_cast<std::size_t>(r - 1)] = 1.0 + r * r;
    b[static_cast<std::size_t>(r - 1)] = rhs[static_cast<std::size_t>(r - 1)];
    for (std::int32_t col = 1; col <= n; ++col)
      if (at(dense, r, col) != 0.0) {
        if (col <= r)
          ASSERT_GE(col, t.first[static_cast<std::size_t>(r - 1)]);
        else
          ASSERT_GE(r, t.first_narrow[static_cast<std::size_t>(col - 1)]);
        a[fluidloop::profile_address(t.diag, t.first, r, col)] = at(dense, r, col);
      }
  }
  double dmax = 0.0;
  std::int32_t node = 0;
  std::string name;
  FHSKS1(a, t.diag, t.first, n, t.order, t.first_narrow, nprof, b, x, dmax, node, name);
  ASSERT_EQ(node, 0);
  // X is by node; the rows are by position.
  for (std::int32_t r = 1; r <= n; ++r) {
    double s = 0.0;
    for (std::int32_t col = 1; col <= n; ++col)
      s += at(dense, r, col) * x[static_cast<std::size_t>(t.order[static_cast<std::size_t>(col - 1)] - 1)];
    EXPECT_NEAR(s, rhs[static_cast<std::size_t>(r - 1)], 1e-12 * (1.0 + std::abs(s))) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopRow,
    ::testing::Values(LoopCase{"chain", 5, "link 1 2 0.1 GP=0\nlink 2 3 0.1 GP=0\nlink 3 4 0.1 GP=0\nlink 4 5 0.1 GP=0\n"},
                      LoopCase{"distributor", 20, distributor_links()}),
    CaseName{});

TEST(TwoPhaseLayout, DistributorJunctionsComeAfterTheirBranches) {
  TempDir dir;
  load_description(nodes(20) + distributor_links(), dir);
  std::vector<std::int32_t> table(7 * 20);
  const auto t = fluidloop::two_phase_layout(table, 20);
  std::int32_t ncomp = 0, nprof = 0;
  FPNTER(20, t, ncomp, nprof);
  const auto position = [&](std::int32_t node) { return t.position[static_cast<std::size_t>(node - 1)]; };
  // The loop ends with the node that the breadth-first walk from node 1
  // reaches last (the last branch's end, 19): its balance is the one the
  // loop's mass takes, whatever the numbering. The junctions come after
  // every other node of their branches.
  EXPECT_EQ(t.order[19], 19);
  for (int b = 0; b < 6; ++b) {
    EXPECT_GT(position(1), position(2 + 3 * b));
    if (4 + 3 * b != 19) {
      EXPECT_GT(position(20), position(4 + 3 * b));
    }
  }
  // Breadth-first from node 1 the branches lie side by side, every row
  // reaching back six or more: 274 words before the last row is widened.
  EXPECT_LT(nprof, 274 / 2);
}

}  // namespace two_phase_layout_test
}  // namespace kalvir::test
