// The work space of the fluid-loop routines as docs/model_program.md gives
// it (section 7), held against runs: a water ring of NF nodes (one of status
// J) with walls on some of them runs with DYSTOR at the formula's value and
// never takes more of either core, and one word less stops it with the
// routine's work-space message asking for that word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/phase_separation.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluidloop/two_phase.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/message_frames.h"

namespace kalvir::test {
namespace work_space_test {

constexpr std::int64_t kNf = 40, kWalls = 10;
constexpr std::int64_t kNnode = kWalls + 1, kNm = kNf;

// The ring's profile, counted by hand: numbered breadth-first from node 1
// (1, 2, NF, 3, NF - 1, ...), rows 2 and 3 reach back to row 1 and every
// later row two rows, and each column as far as its row, so 2 (2 NF - 3) + NF
// words. The two-phase layout widens the last row (two rows long) to the
// whole ring: NF - 3 more.
constexpr std::int64_t kProfile = 5 * kNf - 6, kTwoPhaseProfile = kProfile + kNf - 3, kLoops = 1;

struct Case {
  const char* what;
  void (*routine)();
  std::int64_t real, integer;  // words beyond the next-free words, as the guide gives them
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// The guide's formulas (N thermal nodes, NF fluid nodes, NM links, P the
// profile length, no time levels and no humid air).
const Case kCases[] = {
    {"FLTMTS", &FLTMTS, 15 * kNf + kProfile + 2 * kNm + 5 * kNnode + 5, 5 * kNf + kNm},
    {"FLTNTF", &FLTNTF, kProfile + 8 * kNf + std::max(kNf + 3 * kNnode + 3, 2 * kNm + kNnode), 5 * kNf + kNm},
    {"FLTNTS", &FLTNTS, kProfile + std::max(4 * kNnode + 10 * kNf + 4, kNnode + 8 * kNf + 2 * kNm),
     6 * kNf + kNm + kNnode},
    {"FGENFI", &FGENFI, 5 * kNnode + 17 * kNf + kLoops + kTwoPhaseProfile + 6 * kNm, 7 * kNf + kNm},
};

std::string ring() {
  std::string text = "model RING dystor=100000\n";
  for (std::int64_t w = 1; w <= kWalls; ++w) text += "node " + std::to_string(w) + " T=20 C=500 QI=20\n";
  text += "node 99 T=20 status=B\n";
  for (std::int64_t n = 1; n <= kNf; ++n)
    text += "fluidnode " + std::to_string(100 + n) + " fluid=WATER P=2e5 T=20 FD=0.01 FL=0.2 FF=1e-5" +
            (n == 1 ? " status=J" : "") + "\n";
  for (std::int64_t w = 1; w <= kWalls; ++w)
    text += "GL " + std::to_string(w) + " " + std::to_string(100 + 2 * w) + " 5\n";
  text += "GL 99 " + std::to_string(100 + kNf) + " 20\n";
  for (std::int64_t n = 1; n <= kNf; ++n)
    text += "link " + std::to_string(100 + n) + " " + std::to_string(100 + n % kNf + 1) + " 0.02 GP=1\n";
  return text;
}

struct Peak {
  std::int64_t real = 0, integer = 0;
};
Peak& peak() {
  static Peak p;
  return p;
}

// Loads the ring, gives the routine DYSTOR words (the load's own need is
// another matter) with the integer core taken up to NEXT_INT, runs ROUTINE
// over 2 s and records the largest use of each core that a model block saw
// beyond the words taken before it.
int run(const Case& c, std::int64_t dystor, std::vector<Message>& messages, std::int64_t next_int = 1) {
  TempDir dir;
  load_description(ring(), dir);
  FLAGS(flagw::DYSTOR) = static_cast<std::int32_t>(dystor);
  FLAGS(flagw::NEXTINT) = static_cast<std::int32_t>(next_int);
  for (std::int32_t l = 1; l <= FLAGS(flagw::NM); ++l) gar_massflowlinktypes(l) = fluidloop::kMomentumLink;
  gar_massflowlinkpressuresources(1) = 2000.0;
  FINITS(" ", 1);
  set_transient_constants();
  GLOR.TABS = kTabs;
  GLOR.PABS = kPabs;
  GLOI.NLOOP = 50;
  GLOI.NLOOPH = GLOI.NLOOPT = 0;
  GLOI.FSTEPS = 2;
  GLOR.RELXCA = GLOR.FRLXCA = GLOR.RELXMA = 1.0e-4;
  GLOR.DAMPM = 1.0;
  GLOR.MINDP = 1.0e-6;
  GLOR.MINFLO = 1.0e-12;
  GLOR.RLCOUR = 1.0;
  GLOR.DTMIN = 1.0e-3;
  GLOR.DTIMEI = GLOR.DTMAX = 1.0;
  GLOR.TIMEND = GLOR.OUTINT = 2.0;
  assign_padded(GLOC.QTRSOL.span(), "NO");
  register_logging_blocks();
  peak() = Peak{};
  block_log().on_v1 = [next_int] {
    peak().real = std::max<std::int64_t>(peak().real, FLAGS(flagw::NEXTREAL) - 1);
    peak().integer = std::max<std::int64_t>(peak().integer, FLAGS(flagw::NEXTINT) - next_int);
  };
  return run_capturing(
      [&] {
        c.routine();
        SUCCES();
      },
      messages);
}

class FluidWorkSpace : public ::testing::TestWithParam<Case> {};

TEST_P(FluidWorkSpace, TheGuidesFormulaIsWhatTheRunTakes) {
  const Case& c = GetParam();
  const std::int64_t words = std::max(c.real, c.integer);
  std::vector<Message> messages;
  ASSERT_EQ(run(c, words + 1, messages), 0) << (messages.empty() ? "" : messages.back().text);
  EXPECT_LE(peak().real, c.real);
  EXPECT_LE(peak().integer, c.integer);
  // The formula is the routine's check, not a bound far above what it
  // takes (FLTMTS counts five node vectors and five words it leaves
  // unused).
  EXPECT_LE(c.real - peak().real, 5 * kNf + 5);

  const auto expect_short_by_one = [&] {
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().severity, "FATAL ERROR");
    EXPECT_NE(messages.back().text.find("Insufficient work space"), std::string::npos) << messages.back().text;
    EXPECT_NE(messages.back().text.find("An extra         1 words needed"), std::string::npos) << messages.back().text;
  };
  EXPECT_EQ(run(c, words, messages), 1);
  expect_short_by_one();
  // The integer core, with its first words taken before the routine (as an
  // event list takes them).
  const std::int64_t dystor = words + 1;
  EXPECT_EQ(run(c, dystor, messages, dystor - c.integer), 0) << (messages.empty() ? "" : messages.back().text);
  EXPECT_EQ(run(c, dystor, messages, dystor - c.integer + 1), 1);
  expect_short_by_one();
}

INSTANTIATE_TEST_SUITE_P(Routines, FluidWorkSpace, ::testing::ValuesIn(kCases), CaseName{});

}  // namespace work_space_test
}  // namespace kalvir::test
