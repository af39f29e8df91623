// The solution frame as SLCRNC runs in it: step placement and output times,
// time-event arrays, entry messages, work space, and the guards against
// steps that are not positive.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/control/status.h"
#include "runtime/thermal/crank_nicolson.h"
#include "runtime/thermal/solution_frame.h"
#include "tests/thermal/thermal_test_support.h"

namespace kalvir::test {
namespace solution_frame_test {

// A slowly decaying node: placement alone decides the steps.
void build_slow_node(std::vector<NetEvents> events = {}) {
  // Node 1 holds 1000 against a conductor of 1.0 to boundary node 2, a time constant of about
  // 1000, so no step is cut for accuracy and only DTIMEI, OUTINT and the events place the steps.
  NetworkSpec spec;
  spec.nodes = {{100.0, 1000.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}};
  spec.gl = {{1, 2, 1.0}};
  spec.events = std::move(events);
  build_network(spec);
  register_logging_blocks();
}

// One placement scenario: the run's DTIMEI and OUTINT, its event arrays as form and data, and the
// TIMEN values the logging blocks should record.
struct PlacementCase {
  const char* name;
  double dtimei, outint;
  std::vector<NetEvents> events;
  std::vector<double> steps;    // TIMEN of the accepted steps
  std::vector<double> outputs;  // TIMEN of the OUTPUT calls
};

TEST(SolutionFrame, StepsAndOutputsArePlacedWithTheTwoStepLookAhead) {
  // With OUTINT 10 and DTIMEI 3, steps land at 3 and 6; the 4 left to the output is less than two
  // full steps, so it is split in halves: 8 and 10. With OUTINT 5, the 5 to the first output is
  // less than two steps, so 2.5 and 5. A form 6 event at 2.5 also calls OUTPUT there; from 5.5 the
  // 4.5 left is split as 7.75 and 10. A form 5 event only ends a step.
  const std::vector<PlacementCase> cases{
      {"OUTINT 10", 3.0, 10.0, {}, {3, 6, 8, 10}, {0, 10}},
      {"OUTINT 5", 3.0, 5.0, {}, {2.5, 5, 7.5, 10}, {0, 5, 10}},
      {"OUTINT 2", 3.0, 2.0, {}, {2, 4, 6, 8, 10}, {0, 2, 4, 6, 8, 10}},
      {"form 6 event at 2.5", 3.0, 10.0, {{6, {2.5}}}, {2.5, 5.5, 7.75, 10}, {0, 2.5, 10}},
      {"form 5 event at 2.5", 3.0, 10.0, {{5, {2.5}}}, {2.5, 5.5, 7.75, 10}, {0, 10}},
      {"events from 1 every 2", 3.0, 10.0, {{5, {1.0, 2.0}}}, {1, 3, 5, 7, 9, 10}, {0, 10}},
      {"form 6 events from 1 every 4", 3.0, 10.0, {{6, {1.0, 4.0}}}, {1, 3, 5, 7, 9, 10}, {0, 1, 5, 9, 10}},
  };
  // Each case rebuilds the network, so no log or constant carries over from the previous case.
  for (const PlacementCase& c : cases) {
    build_slow_node(c.events);
    GLOR.DTIMEI = c.dtimei;
    // DTMIN 1 and DTMAX 10 keep every expected step, from 2 to 3, within bounds.
    GLOR.DTMIN = 1.0;
    GLOR.DTMAX = 10.0;
    GLOR.OUTINT = c.outint;
    SLCRNC();
    // Exact equality is expected: the placements are halvings and sums of small binary fractions.
    EXPECT_EQ(block_log().v2_timen, c.steps) << c.name;
    EXPECT_EQ(block_log().out_timen, c.outputs) << c.name;
  }
}

// VARIABLES 1 is logged twice at TIMEM 0 before any step is taken, and the third entry belongs to
// the first step.
TEST(SolutionFrame, VariablesOneRunsTwiceAtTheStartTimeBeforeTheFirstStep) {
  build_slow_node();
  SLCRNC();
  ASSERT_GE(block_log().v1_timem.size(), 3U);
  EXPECT_EQ(block_log().v1_timem[0], 0.0);
  EXPECT_EQ(block_log().v1_timem[1], 0.0);
  EXPECT_EQ(block_log().v1_timem[2], 1.0);  // first iteration of the first step
}

TEST(SolutionFrame, UndefinedOutintDefaultsToTheWholeRunWithAWarning) {
  build_slow_node();
  GLOR.TIMEND = 100.0;
  GLOR.DTIMEI = 10.0;
  // With OUTINT undefined the run still completes: one warning, code 2, and OUTINT becomes TIMEND
  // - TIMEO, here 100, giving outputs only at 0 and 100.
  GLOR.OUTINT = undefined_real();
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { SLCRNC(); }, msgs), 0);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].text, printed("SLCRNC: Control constant OUTINT not specified@Default is TIMEND - TIMEO. See the "
                                  "table of control constants in docs/model_program.md"));
  EXPECT_EQ(msgs[0].code, 2);
  EXPECT_EQ(msgs[0].routine, "SLCRNC");
  EXPECT_EQ(GLOR.OUTINT, 100.0);
  EXPECT_EQ(block_log().out_timen, (std::vector<double>{0.0, 100.0}));
}

// TIMEO equals TIMEND, so no step is taken. The run still returns 0 with two messages: code 1 for
// the empty interval, then code 2 for the OUTINT default.
TEST(SolutionFrame, SkippedRunReportsRestoresTheCoresAndKeepsOutintUndefined) {
  build_slow_node({{6, {2.5}}});
  GLOR.TIMEO = GLOR.TIMEND = 10.0;
  GLOR.OUTINT = undefined_real();
  // FLAGS(29) and FLAGS(36) are set to odd values so the test can see that the skipped run puts
  // back whatever it found.
  FLAGS(29) = 7;
  FLAGS(36) = 5;
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { SLCRNC(); }, msgs), 0);
  ASSERT_EQ(msgs.size(), 2U);
  EXPECT_EQ(msgs[0].text, printed("SLCRNC: TIMEND is not greater than TIMEO@TIMEND = 10, TIMEO = 10. See the table of "
                                  "control constants in docs/model_program.md"));
  EXPECT_EQ(msgs[0].code, 1);
  EXPECT_EQ(msgs[1].code, 2);
  // A defaulted interval of 0 must not outlive the skipped call.
  EXPECT_TRUE(SDUNDF(GLOR.OUTINT));
  EXPECT_TRUE(block_log().v1_timem.empty());
  EXPECT_TRUE(block_log().out_timen.empty());
  EXPECT_EQ(FLAGS(29), 7);
  EXPECT_EQ(FLAGS(36), 5);
  EXPECT_EQ(GLOR.TIMEO, 10.0);
  // The module name stays SLCRNC and the solver name stays empty, since the solution never
  // started.
  EXPECT_EQ(GLOC.MODULE, "SLCRNC");
  EXPECT_EQ(GLOC.SOLVER, "");
}

TEST(SolutionFrame, CoresAreRestoredAfterARunAndAfterAFatalMessage) {
  build_slow_node({{5, {1.0, 2.0}}});
  FLAGS(29) = 3;
  FLAGS(36) = 4;
  // The first call leaves both flags as it found them after a completed run.
  SLCRNC();
  EXPECT_EQ(FLAGS(29), 3);
  EXPECT_EQ(FLAGS(36), 4);
  // TIMEO advances to the end of the first call, so the second call integrates from 10 to 20.
  GLOR.TIMEND = 20.0;  // a second call runs on from the first one's end
  SLCRNC();
  EXPECT_EQ(GLOR.TIMEO, 20.0);
  EXPECT_EQ(FLAGS(29), 3);
  EXPECT_EQ(FLAGS(36), 4);
  GLOR.TIMEND = 30.0;
  // An undefined NLOOP makes the third call fatal (return 1); the flags must still come back as 3
  // and 4.
  GLOI.NLOOP = SKUNDF();
  std::vector<Message> msgs;
  EXPECT_EQ(run_capturing([] { SLCRNC(); }, msgs), 1);
  EXPECT_EQ(FLAGS(29), 3);
  EXPECT_EQ(FLAGS(36), 4);
}

TEST(SolutionFrame, FirstUndefinedRequiredConstantEndsTheRun) {
  struct Case {
    const char* name;
    int code;
  };
  // The constants are checked in the order NLOOP, DTIMEI, RELXCA. Each case leaves its own
  // constant and every later one undefined, so one message, naming only the first, proves the
  // order. The codes are 3, 4 and 5.
  for (const Case& c : {Case{"NLOOP", 3}, Case{"DTIMEI", 4}, Case{"RELXCA", 5}}) {
    build_slow_node();
    const std::string name = c.name;
    if (name == "NLOOP") GLOI.NLOOP = SKUNDF();
    if (name == "NLOOP" || name == "DTIMEI") GLOR.DTIMEI = undefined_real();
    GLOR.RELXCA = undefined_real();
    std::vector<Message> msgs;
    EXPECT_EQ(run_capturing([] { SLCRNC(); }, msgs), 1) << c.name;
    ASSERT_EQ(msgs.size(), 1U) << c.name;
    EXPECT_EQ(msgs[0].severity, "FATAL ERROR") << c.name;
    EXPECT_EQ(msgs[0].text, printed("SLCRNC: Control constant " + name +
                                    " not specified@See the table of control constants in docs/model_program.md"));
    EXPECT_EQ(msgs[0].code, c.code);
    // No VARIABLES 1 call is logged: the fatal check comes before the first call.
    EXPECT_TRUE(block_log().v1_timem.empty());
  }
}

TEST(SolutionFrame, ShortageNamesTheExtraWordsInNineColumnsOrMore) {
  // The figure is right-aligned in nine columns after a space, so 10 gets seven leading blanks.
  // Wider figures, up to ten digits here, push the text right instead of being cut.
  EXPECT_EQ(kalvir::thermal::shortage_text("SLCRNC", " words", 10), "SLCRNC: Insufficient work space@An extra        10 words");
  // A figure wider than the nine columns is given in full, never as stars.
  EXPECT_EQ(kalvir::thermal::shortage_text("SLGEAR", "", 1234567890), "SLGEAR: Insufficient work space@An extra 1234567890");
  EXPECT_EQ(kalvir::thermal::shortage_text("SLMODE", " words", 4915584002LL),
            "SLMODE: Insufficient work space@An extra 4915584002 words");
  // In the SLCRNC text the nine-column field starts at character 41, whatever tail method_row
  // supplies.
  const std::string cn = kalvir::thermal::shortage_text("SLCRNC", kalvir::thermal::method_row("SLCRNC").shortage_tail, 10);
  EXPECT_EQ(cn.substr(41, 9), "       10");

  NetworkSpec spec;
  spec.nodes = {{100.0, 1000.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}};
  spec.gl = {{1, 2, 1.0}};
  spec.dystor = 10;  // 9 x 2 node words + 1 need 20 from word 1: 10 short
  build_network(spec);
  std::vector<Message> msgs;
  // The run stops before stepping with fatal code 6 from SLCRNC, and the text names the 10 missing
  // words and the DYSTOR setting.
  EXPECT_EQ(run_capturing([] { SLCRNC(); }, msgs), 1);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].code, 6);
  EXPECT_EQ(msgs[0].routine, "SLCRNC");
  EXPECT_NE(msgs[0].text.find("An extra"), std::string::npos);
  EXPECT_NE(msgs[0].text.find("10 words needed, increase DYSTOR (dystor= on the model line"), std::string::npos);
  EXPECT_EQ(FLAGS(29), 1);
  EXPECT_EQ(FLAGS(36), 1);
}

TEST(SolutionFrame, EventListShortageIsReportedBySgtevt) {
  build_slow_node({{6, {2.5}}});
  // The event-array gathering is the first request for integer space, so SGTEVT reports the fault
  // itself under its own routine name with code 1, while the text still carries the caller's name.
  FLAGS(36) = FLAGS(28);  // no room left in the integer core
  std::vector<Message> msgs;
  EXPECT_EQ(run_capturing([] { SLCRNC(); }, msgs), 1);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].text, printed("SLCRNC: Insufficient dynamic core@Increase DYSTOR setting on $EXECUTION statement"));
  EXPECT_EQ(msgs[0].routine, "SGTEVT");
  EXPECT_EQ(msgs[0].code, 1);
}

TEST(SolutionFrame, StepThatIsNotPositiveEndsTheRun) {
  // The message names the first constant that is not positive, with its
  // value; a DTMAX that is not is refused where the solution starts.
  struct Case {
    const char* name;
    double dtimei, dtmin, dtmax, outint;
    const char* text;
    std::int32_t code;
  };
  // With DTIMEI and DTMIN both 0, only DTIMEI is named, so DTIMEI is checked before DTMIN. A NaN
  // DTIMEI is refused like 0. These step checks give code 7. A negative DTMAX passes them and is
  // refused later with code 14, even when DTMIN alone is fine.
  const std::array cases{
      Case{"DTIMEI and DTMIN 0", 0.0, 0.0, 10.0, 10.0, "Time step is not positive@DTIMEI = 0.000000 is not greater than zero", 7},
      Case{"OUTINT 0", 1.0, 0.1, 10.0, 0.0, "Time step is not positive@OUTINT = 0.000000 is not greater than zero", 7},
      Case{"OUTINT negative", 1.0, 0.1, 10.0, -5.0, "Time step is not positive@OUTINT = -5.000000 is not greater than zero", 7},
      Case{"DTMAX negative", 1.0, 0.0, -1.0, 10.0,
           "Control constant DTMAX = -1 is not greater than zero@No step could be taken", 14},
      Case{"DTMAX negative alone", 1.0, 0.5, -1.0, 10.0,
           "Control constant DTMAX = -1 is not greater than zero@No step could be taken", 14},
      Case{"DTIMEI not a number", std::nan(""), 0.0, 10.0, 10.0, "Time step is not positive@DTIMEI = NaN is not greater than zero", 7}};
  for (const Case& c : cases) {
    build_slow_node();
    GLOR.DTIMEI = c.dtimei;
    GLOR.DTMIN = c.dtmin;
    GLOR.DTMAX = c.dtmax;
    GLOR.OUTINT = c.outint;
    std::vector<Message> msgs;
    EXPECT_EQ(run_capturing([] { SLCRNC(); }, msgs), 1) << c.name;
    ASSERT_EQ(msgs.size(), 1U) << c.name;
    EXPECT_EQ(msgs[0].text, printed(std::string("SLCRNC: ") + c.text +
                                    ". See the table of control constants in docs/model_program.md"))
        << c.name;
    EXPECT_EQ(msgs[0].code, c.code) << c.name;
  }
}

TEST(SolutionFrame, LevtimFindsTheFirstEventStrictlyInsideTheInterval) {
  // Array 1 is form 5 from 0.5 every 1.0; array 2 is form 6 at 3.0 only; array 3 is form 5 from
  // 1.0 every 2.0.
  build_slow_node({{5, {0.5, 1.0}}, {6, {3.0}}, {5, {1.0, 2.0}}});
  const std::array<std::int32_t, 3> list{1, 2, 3};
  struct Case {
    std::string_view name;
    std::vector<std::int32_t> arrays;
    double tstart, tend, expected;
  };
  // From 0.5 in array 1, the event at 0.5 does not count, so the next one, 1.5, is returned. From
  // 3 in array 3 the next event is 5; with tend also 5 it is not inside, so tend stays 5. For
  // OUTPUT the form 5 arrays are ignored, so only array 2's 3.0 counts; from 3.0 nothing is left
  // and tend stays 10.
  const std::vector<Case> cases{
      {"TIMESTEP", {1}, 1.0e9, 2.0e9, 1.0e9 + 0.5},  // found directly, far from the first event
      {"TIMESTEP", {1}, 0.0, 10.0, 0.5},
      {"TIMESTEP", {1}, 0.5, 10.0, 1.5},           // an event at the start does not count
      {"TIMESTEP", {3}, 3.0, 10.0, 5.0},
      {"TIMESTEP", {3}, 3.0, 5.0, 5.0},            // nor one at the end
      {"TIMESTEP", {2, 3}, 0.0, 10.0, 1.0},
      {"OUTPUT", {1, 2, 3}, 0.0, 10.0, 3.0},       // form 5 arrays limit steps only
      {"OUTPUT", {2}, 3.0, 10.0, 10.0},
  };
  for (const Case& c : cases) {
    double tend = c.tend;
    std::vector<std::int32_t> l(c.arrays);
    // tend is passed by reference and is only lowered to an event found inside the interval.
    LEVTIM(l, c.name, static_cast<std::int32_t>(l.size()), c.tstart, tend);
    EXPECT_EQ(tend, c.expected) << c.name << " from " << c.tstart;
  }
  std::int32_t n = 0, ierr = 0;
  std::array<std::int32_t, 3> found{};
  // SGTEVT finds all three arrays, in order, and reports their count in n.
  SGTEVT(3, "SLCRNC", n, found, ierr);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(found, list);
}

TEST(SolutionFrame, EventPeriodThatIsNotPositiveEndsTheRun) {
  // A period of 0 or less ends the run when LEVTIM scans that array. The message comes from LEVTIM
  // and names the array, here EVENTS1.
  for (double period : {0.0, -1.0}) {
    build_slow_node({{5, {0.0, period}}});
    std::vector<Message> msgs;
    EXPECT_EQ(run_capturing([] { SLCRNC(); }, msgs), 1);
    ASSERT_EQ(msgs.size(), 1U);
    EXPECT_EQ(msgs[0].routine, "LEVTIM");
    EXPECT_EQ(msgs[0].text.rfind("LEVTIM: Period of time-event array EVENTS1 is not positive", 0), 0U);
  }
}

TEST(SolutionFrame, EventWithABadPeriodIsHarmlessUntilTheRunPassesItsFirstTime) {
  // Steps of 3 from 0 to 10 (outputs every 10), with EVENTS as the only event array.
  const auto run = [](NetEvents events, std::vector<Message>& msgs) {
    build_slow_node({std::move(events)});
    GLOR.DTIMEI = 3.0;
    GLOR.DTMIN = 1.0;
    GLOR.DTMAX = 10.0;
    GLOR.OUTINT = 10.0;
    return run_capturing([] { SLCRNC(); }, msgs);
  };
  // First time after the whole run: the run never reaches the event and
  // completes as if it were not there.
  for (double period : {0.0, -1.0}) {
    std::vector<Message> msgs;
    // With the first time at 200, far past TIMEND, LEVTIM never reaches the bad period. The steps
    // are the plain 3, 6, 8, 10 and no message is given.
    EXPECT_EQ(run({5, {200.0, period}}, msgs), 0) << period;
    EXPECT_TRUE(msgs.empty()) << period;
    EXPECT_EQ(block_log().v2_timen, (std::vector<double>{3, 6, 8, 10})) << period;
  }
  // First time inside the run: the event ends a step there; the next scan,
  // from that time, has no usable repeat and ends the run.
  std::vector<Message> msgs;
  // The first event at 2.5 ends the first step. The scan that follows starts at 2.5 and needs the
  // repeat, so the run stops fatally after that one step.
  EXPECT_EQ(run({5, {2.5, 0.0}}, msgs), 1);
  EXPECT_EQ(block_log().v2_timen, std::vector<double>{2.5});
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].routine, "LEVTIM");
}

TEST(SolutionFrame, EndWarningsSayUpToOrMoreThanTenPercent) {
  build_slow_node();
  std::vector<Message> msgs;
  run_capturing(
      [] {
        kalvir::thermal::SolutionFrame frame(kalvir::thermal::method_row("SLCRNC"));
        // A first argument of 0 gives no message. With 1, the counts 10 and 1 give the "more than
        // 10%" text with the fifth argument as code (6); the count 11 gives "up to" with the
        // fourth (5). The last argument names the routine the message is reported under.
        frame.end_warning(1, 10, "DTPMAX", 5, 6, "S9Slve");
        frame.end_warning(1, 11, "DTPMAX", 5, 6, "S9Slve");
        frame.end_warning(0, 11, "RELXCA", 3, 4, "S9Slve");
        frame.end_warning(1, 1, "DTROCA", 7, 8, "S9Slve");
      },
      msgs);
  ASSERT_EQ(msgs.size(), 3U);
  EXPECT_EQ(msgs[0].text, "SLCRNC: DTPMAX exceeded in more than 10% of time steps");
  EXPECT_EQ(msgs[0].code, 6);
  EXPECT_EQ(msgs[1].text, "SLCRNC: DTPMAX exceeded in up to 10% of time steps");
  EXPECT_EQ(msgs[1].code, 5);
  EXPECT_EQ(msgs[2].text, "SLCRNC: DTROCA exceeded in more than 10% of time steps");
  EXPECT_EQ(msgs[2].routine, "S9Slve");
  EXPECT_EQ(msgs[0].severity, "WARNING");
}

TEST(SolutionFrame, StabilityLimitIsTheSmallestTimeConstantOfTheDiffusionNodes) {
  // Node 3 has C/G = 20/1 = 20. Node 4 has 40/2 = 20, because its conductor of 100 to X node 6 is
  // left out of G. The tie goes to the lower node number, 3.
  NetworkSpec spec;
  // C/G: node 1 100/2 = 50, node 2 60/... ; nodes 3 and 4 tie at 20, node 5 is a boundary.
  spec.nodes = {{0, 100, 'D', 0}, {0, 0, 'D', 0}, {0, 20, 'D', 0}, {0, 40, 'D', 0}, {0, 1, 'B', 0}, {0, 1, 'X', 0}};
  spec.gl = {{1, 5, 2.0}, {2, 5, 1.0}, {3, 5, 1.0}, {4, 5, 2.0}, {4, 6, 100.0}};
  build_network(spec);
  GLOI.NCSGMN = 99;
  S5CSGM(gar_thermalnodecapacitances.span(), 6, gar_thermalnodestatuses, GLOR.CSGMIN, GLOI.NCSGMN, GLOR.STEFAN,
         gar_thermalnodetemps.span(), GLOR.TABS);
  EXPECT_EQ(GLOR.CSGMIN, 20.0);  // node 4 does not see its X neighbour
  EXPECT_EQ(GLOI.NCSGMN, 3);
  // With no diffusion node left, CSGMIN falls to 1.0e38 and NCSGMN keeps its previous value of 3.
  for (int i = 1; i <= 4; ++i) gar_thermalnodestatuses.set(i, "B");
  S5CSGM(gar_thermalnodecapacitances.span(), 6, gar_thermalnodestatuses, GLOR.CSGMIN, GLOI.NCSGMN, GLOR.STEFAN,
         gar_thermalnodetemps.span(), GLOR.TABS);
  EXPECT_EQ(GLOR.CSGMIN, 1.0e38);
  EXPECT_EQ(GLOI.NCSGMN, 3);
}

}  // namespace solution_frame_test
}  // namespace kalvir::test
