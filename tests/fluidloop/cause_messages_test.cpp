// What a single-phase fluid-loop run tells when it ends or warns: the real
// cause, named with the node, link or time where it lies (still water
// heated past its tables: tests/fluidloop/still_water_test.cpp). A pump
// whose head rises with its flow is told once,
// naming its link; a pressure that a pump drives below zero during the run
// ends it, naming the node and the time. FLTMTS counts a step against
// RELXCA only when its window's thermal iteration did not converge.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/run_end.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluids/interface/property_messages.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/message_frames.h"
#include "tests/support/test_support.h"

namespace kalvir::test {
namespace cause_messages_test {

using Routine = void (*)();

// ROUTINE run to its end, which must be a fatal message reported by STOP:
// the run, its last message that one.
RunEnd run_to_fatal_end(Routine routine, std::string_view stop) {
  RunEnd r = run_to_end(std::function<void()>(routine));
  EXPECT_EQ(r.status, 1) << r.err;
  if (r.msgs.empty()) {
    ADD_FAILURE() << "no message: " << r.err;
    r.msgs.emplace_back();
  }
  EXPECT_EQ(r.msgs.back().severity, "FATAL ERROR");
  EXPECT_EQ(trim_right(r.msgs.back().routine), stop) << r.msgs.back().text;
  return r;
}

// ---- Pumps and pressures ----

// The pumped ring of the guide (tools/examples/pumped_loop), its load and
// pump set from the variables 1 block by PUMP.
template <class Pump>
void load_ring(const TempDir& dir, double end, Pump pump) {
  load_description(read_file(KALVIR_SOURCE_DIR "/tools/examples/pumped_loop/pumped_loop.mdbtxt"), dir);
  FINITS(" ", 1);
  neutral_run_constants();
  GLOR.DTIMEI = 1.0;
  GLOR.DTMAX = 5.0;
  GLOR.TIMEND = GLOR.OUTINT = end;
  register_logging_blocks();
  block_log().on_v1 = [pump] {
    gar_thermalnodeheatsourcesinternal(1) = 300.0;
    pump();
  };
}

// A head curve written with its sign turned, 3000 + 3e5 m|m| Pa, rises with
// the flow but less steeply than the ring's loss, which takes it up at some
// 0.056 kg/s: the run goes on, and standard error tells once that the pump
// on link 1 rises with its flow, whether the block gives the curve's
// derivative or the head alone (measured between iterations). The curve
// written right (3000 - 3e5 m|m|) says nothing: the guide's parallel
// branches run such a pump with and without its derivative on every
// routine and stay silent.
struct Rising {
  std::string what;
  Routine routine;
  bool slope;  // the block gives the derivative
};
void PrintTo(const Rising& r, std::ostream* os) { *os << r.what; }

class RisingPump : public ::testing::TestWithParam<Rising> {};

TEST_P(RisingPump, IsToldOnceNamingItsLink) {
  const Rising& c = GetParam();
  TempDir dir;
  load_ring(dir, 200.0, [slope = c.slope] { set_pump_curve(1, 3000.0, -3.0e5, slope); });
  std::vector<Message> msgs;
  const auto [status, err] = run_to_end(c.routine, msgs);
  EXPECT_EQ(status, 0);
  const std::string told = "Pump head rising with its flow\n    The pressure source of link 1 (fluid nodes 10 to 20) "
                           "rises with its flow";
  const std::size_t at = err.find(told);
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(told, at + 1), std::string::npos) << err;
  EXPECT_NE(err.find(c.slope ? "its derivative" : "measured between two iterations"), std::string::npos) << err;
  int printed = 0;
  for (const Message& m : msgs) printed += m.text.find("Pump head rising with its flow") != std::string::npos;
  EXPECT_EQ(printed, 1);
  RecordProperty("standard_error", err);
}

std::vector<Rising> rising_cases() {
  const std::pair<const char*, Routine> routines[] = {{"FLTNTS", &FLTNTS}, {"FLTMTS", &FLTMTS}, {"FLTNTF", &FLTNTF}};
  std::vector<Rising> out;
  for (const auto& [name, routine] : routines) {
    out.push_back({std::string("WithItsDerivative") + name, routine, true});
    out.push_back({std::string("HeadAlone") + name, routine, false});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Runs, RisingPump, ::testing::ValuesIn(rising_cases()), CaseName{});

// A pump of 5e5 Pa switched on at 10 s on the ring's last link, from the
// radiator (fluid node 40) into the tank that holds the ring at 2 bar: its
// suction side would have to fall far below zero absolute. The hydraulic
// solution of the step after 10 s ends the run, naming a node whose solved
// pressure is below zero and the time (as the start refuses such a
// pressure), before any property is read off the edge of the tables.
struct BelowZero {
  const char* what;
  Routine routine;
  const char* reporter;
};
void PrintTo(const BelowZero& b, std::ostream* os) { *os << b.what; }

class PressureBelowZero : public ::testing::TestWithParam<BelowZero> {};

TEST_P(PressureBelowZero, DuringTheRunEndsItNamingTheNodeAndTheTime) {
  const BelowZero& c = GetParam();
  TempDir dir;
  load_ring(dir, 20.0, [] {
    gar_massflowlinkpressuresources(1) = 0.0;
    gar_massflowlinkpressuresources(4) = GLOR.TIMEN > 10.0 ? 5.0e5 : 3000.0;
  });
  const RunEnd r = run_to_fatal_end(c.routine, c.reporter);
  const Message& m = r.msgs.back();
  const std::string& err = r.err;
  EXPECT_NE(m.text.find(std::string(c.what) + ": Fluid node absolute pressure not greater than zero"),
            std::string::npos)
      << m.text;
  EXPECT_NE(m.text.find("solved for time 1"), std::string::npos) << m.text;
  // The node named holds the pressure below zero.
  const std::size_t at = m.text.find("Node ");
  ASSERT_NE(at, std::string::npos) << m.text;
  const int number = std::atoi(m.text.c_str() + at + 5);
  std::int32_t named = 0;
  for (std::int32_t n = 1; n <= FLAGS(flagw::NF); ++n)
    if (gar_fluidnodenums(n) == number) named = n;
  ASSERT_NE(named, 0) << m.text;
  EXPECT_LE(gar_fluidnodepressures(named), 0.0);
  EXPECT_NE(err.find("Fluid node absolute pressure not greater than zero"), std::string::npos) << err;
  EXPECT_LE(block_log().v2_timen.back(), 10.0 + 1e-9);
  RecordProperty("standard_error", err);
}

INSTANTIATE_TEST_SUITE_P(Runs, PressureBelowZero,
                         ::testing::Values(BelowZero{"FLTNTS", &FLTNTS, "FLHYSL"}, BelowZero{"FLTMTS", &FLTMTS, "FLHYSL"},
                                           BelowZero{"FLTNTF", &FLTNTF, "FLHYSL"}),
                         CaseName{});

// ---- FLTMTS: thermal windows that do not converge ----

// A plate of 24 thermal nodes in a grid of 4 by 6, joined by 10 W/K, one
// of them (node 8) without capacitance; a heater on node 24 that swings
// between 0 and 200 W once a minute keeps the grid moving all through its
// 300 steps of 1 s, a water loop under node 12 takes some of the heat to
// the sink at 20 C. FLTMTS moves the node
// without capacitance once per sub-step against the interpolated window
// (its change there is how far it moves, not what an iteration left), and
// counts a step against RELXCA only when its window's iteration ended above
// RELXCA: none of the 300 at NLOOP 200, where every window converges in a
// few passes; all 300 at NLOOP 2, where none does.
std::string grid_description() {
  std::string text = "model GRID dystor=20000\n";
  for (int i = 1; i <= 24; ++i) text += "node " + std::to_string(i) + " T=20 C=" + (i == 8 ? "0" : "200") + "\n";
  text += "node 99 T=20 status=B\n";
  text += "fluidnode 101 fluid=WATER status=J P=2e5 T=20 FD=0.01 FL=0.5 FF=1e-5\n"
          "fluidnode 102 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.5 FF=1e-5\n";
  for (int i = 1; i <= 24; ++i) {
    const int row = (i - 1) / 6, col = (i - 1) % 6;
    if (col < 5) text += "GL " + std::to_string(i) + " " + std::to_string(i + 1) + " 10\n";
    if (row < 3) text += "GL " + std::to_string(i) + " " + std::to_string(i + 6) + " 10\n";
    if (i == 12) text += "GL 12 102 20\n";
  }
  text += "GL 99 101 20\n";
  text += "link 101 102 0.02 GP=1\nlink 102 101 0.02 GP=1\n";
  return text;
}

struct Windows {
  const char* what;
  std::int32_t nloop;
  const char* told;  // what standard error lists of the RELXCA count, empty for nothing
};
void PrintTo(const Windows& w, std::ostream* os) { *os << w.what; }

class WindowIterations : public ::testing::TestWithParam<Windows> {};

TEST_P(WindowIterations, CountOnlyTheStepsWhoseThermalIterationDidNotConverge) {
  const Windows& c = GetParam();
  TempDir dir;
  load_description(grid_description(), dir);
  FINITS(" ", 1);
  neutral_run_constants();
  GLOI.NLOOP = c.nloop;
  GLOI.FSTEPS = 1;
  GLOR.DTIMEI = GLOR.DTMAX = 1.0;
  GLOR.TIMEND = GLOR.OUTINT = 300.0;
  register_logging_blocks();
  block_log().on_v1 = [] {
    gar_thermalnodeheatsourcesinternal(24) = 100.0 * (1.0 + std::sin(2.0 * std::numbers::pi * GLOR.TIMEN / 60.0));
    gar_massflowlinkpressuresources(1) = 1000.0;
  };
  std::vector<Message> msgs;
  const auto [status, err] = run_to_end(&FLTMTS, msgs);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(block_log().v2_timen.size(), 300U);
  if (*c.told) {
    EXPECT_NE(err.find(c.told), std::string::npos) << err;
  } else {
    EXPECT_EQ(err.find("Temperatures not converged"), std::string::npos) << err;
    for (const Message& m : msgs) EXPECT_EQ(m.text.find("RELXCA"), std::string::npos) << m.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WindowIterations,
    ::testing::Values(Windows{"Nloop200", 200, ""},
                      Windows{"Nloop2", 2, "FLTMTS, 300 times:\n    Temperatures not converged"}),
    CaseName{});

// ---- A fluid in a range where its tables are unsound ----

// The guide's ring filled with R22 liquid at 25 C and 15 bar: above 292 K
// its liquid enthalpy rises faster than its specific heat says. The print
// warns of each node once; standard error lists the range once, with what
// to do, the first node that met it and how many nodes did.
TEST(UnsoundRange, IsListedOnStandardErrorWithWhatToDo) {
  fluids::forget_reported_once();
  TempDir dir;
  std::string text = read_file(KALVIR_SOURCE_DIR "/tools/examples/pumped_loop/pumped_loop.mdbtxt");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"fluid=WATER", "fluid=R22"}, {"P=2e5", "P=15e5"},
                                 {"T=20", "T=25"}})
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  load_description(text, dir);
  neutral_run_constants();
  GLOR.DTIMEI = 1.0;
  GLOR.DTMAX = 5.0;
  GLOR.TIMEND = GLOR.OUTINT = 20.0;
  register_logging_blocks();
  block_log().on_v1 = [] { gar_massflowlinkpressuresources(1) = 3000.0; };
  // The start meets the range first.
  const RunEnd r = run_to_end([] {
    FINITS(" ", 1);
    FLTNTS();
  });
  const std::string& err = r.err;
  const std::vector<Message>& msgs = r.msgs;
  EXPECT_EQ(r.status, 0);
  const std::string listed =
      "  XRANGE, 4 times:\n    Fluid property outside its sound range\n    R22 liquid above 292 K";
  EXPECT_NE(err.find(listed), std::string::npos) << err;
  for (const char* part : {"take the loop's heats from m cp dT", "First met by Node 10 in main model"})
    EXPECT_NE(err.find(part), std::string::npos) << part << "\n" << err;
  int printed = 0;
  for (const Message& m : msgs) printed += m.text.find("R22 liquid above 292 K") != std::string::npos;
  EXPECT_EQ(printed, 4);
  RecordProperty("standard_error", err);
}

}  // namespace cause_messages_test
}  // namespace kalvir::test
