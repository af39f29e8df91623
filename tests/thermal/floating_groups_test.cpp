// Arithmetic nodes that a change of the conductors during a run leaves
// without a conductor path to a node of fixed temperature: every routine
// ends the run naming the group's nodes at the change, before it steps the
// new network (the start of a run is checked end to end, with real model
// programs, in tests/e2e/start_values_test.cpp). A change that leaves them
// joined lets the run go on.
//
// Diffusion node 1 (C 4) and boundary node 2, joined by GL 1; arithmetic
// nodes 3 and 4, joined to each other by GL 2 (or GR 1), node 3 to node 1
// by GL 3 and node 4 to the boundary by GL 4. The variables 1 block makes
// the change once the run has passed t = 5.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/control/status.h"
#include "runtime/thermal/crank_nicolson.h"
#include "runtime/thermal/forward.h"
#include "runtime/thermal/forward_backward.h"
#include "runtime/thermal/gear_diagonal.h"
#include "runtime/thermal/gear_full.h"
#include "runtime/thermal/modal.h"
#include "tests/thermal/thermal_test_support.h"

namespace kalvir::test {
namespace floating_groups_test {

using Routine = ThermalRoutine;
constexpr const auto& kRoutines = kThermalRoutines;

struct Change {
  const char* what;
  bool radiative;                // nodes 3 and 4 joined by GR 1 in place of GL 2
  std::vector<int> switched_off;  // linear conductors switched off at t >= 5
  bool floats;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.what; }

class FloatingAfterChange : public ::testing::TestWithParam<Change> {};

TEST_P(FloatingAfterChange, EveryRoutineEndsTheRunAtTheChangeNamingTheGroup) {
  const Change& c = GetParam();
  for (const Routine& r : kRoutines) {
    SCOPED_TRACE(r.name);
    NetworkSpec spec;
    // The arithmetic nodes start at (or, joined by radiation, close to) their
    // balance with nodes 1 and 2: the Gear method with the diagonal Jacobian
    // does not always find it from far away.
    const double t3 = c.radiative ? 9.977 : 60.0 / 7.0, t4 = c.radiative ? 0.093 : 40.0 / 7.0;
    spec.nodes = {{10.0, 4.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}, {t3, 0.0, 'D', 0.0}, {t4, 0.0, 'D', 0.0}};
    spec.gl = {{1, 2, 1.0}, {3, 4, c.radiative ? 0.0 : 1.0, c.radiative ? 'I' : 'A'}, {1, 3, 2.0}, {2, 4, 0.5}};
    if (c.radiative) spec.gr = {{3, 4, 0.01}};
    build_network(spec);
    register_logging_blocks();
    GLOR.DTIMEI = 0.1;
    GLOR.DTMAX = 0.5;
    GLOR.RELXCA = 1.0e-3;
    GLOI.NLOOP = 100;
    static std::vector<int> off;
    off = c.switched_off;
    block_log().on_v1 = [] {
      if (GLOR.TIMEM < 5.0 || off.empty()) return;
      for (int k : off) gar_linearcondacts.set(k, "I");
      stat_setstatst(1);
      off.clear();
    };
    std::vector<Message> msgs;
    const int status = run_capturing(r.run, msgs);
    if (!c.floats) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(GLOR.TIMEO, GLOR.TIMEND);
      continue;
    }
    EXPECT_EQ(status, 1);
    ASSERT_FALSE(msgs.empty());
    const Message& m = msgs.back();
    EXPECT_EQ(m.severity, "FATAL ERROR");
    EXPECT_EQ(m.routine, r.name);
    EXPECT_EQ(m.code, 12);
    EXPECT_NE(m.text.find(std::string(r.name) + ": Floating arithmetic nodes"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("these 2 nodes"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("node 3 of "), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("node 4 of "), std::string::npos) << m.text;
    // The run went as far as the change and no further.
    const std::vector<double>& steps = block_log().v2_timen;
    ASSERT_FALSE(steps.empty());
    EXPECT_LT(steps.back(), 5.0 + 1.0);
    EXPECT_GE(steps.back(), 5.0 - 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FloatingAfterChange,
                         ::testing::Values(Change{"both ties switched off", false, {3, 4}, true},
                                           Change{"both ties switched off radiative", true, {3, 4}, true},
                                           Change{"one tie left", false, {4}, false},
                                           Change{"one tie left radiative", true, {3}, false}),
                         CaseName{});

}  // namespace floating_groups_test
}  // namespace kalvir::test
