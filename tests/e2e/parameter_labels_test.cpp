// Node labels that match no node, run as a user runs them: the electronics
// box of tests/e2e/box_inputs.h (board nodes labelled "BOARD EDGE" and
// "BOARD", radiator nodes "PANEL ...") and its model program, with a
// parameter-case file of a few lines. A label is matched as written, so a
// label in another case, with a leading blank, one character too many, a
// letter of another case outside ASCII (a-umlaut for A-umlaut), through
// SCALE, through a character constant, as a conductor's end or as a CSV
// column would change or show nothing, and the case would run as if the
// line were not there. Each ends the run with status 1 naming the label,
// the line that holds it and the case, a statement before its case runs;
// so does a heater whose node string matches no node.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/box_inputs.h"
#include "tests/support/test_support.h"

namespace parameter_labels_test {

using kalvir::test::CaseName;

struct Label {
  const char* what;
  std::string par;                  // the parameter-case file
  std::vector<std::string> said;    // lines standard error holds (or begins), in this order
  std::string model_addition = {};  // description lines added to the main model
  bool case_runs = false;           // the run goes on after the failure
};

void PrintTo(const Label& c, std::ostream* os) { *os << c.what; }

const std::string kHead = "$PARAMETERS, PARMONLY\n!INITIAL = 'WARM'\n";
const std::string kNoNode = "    Node reference selects no node";
const std::string kInCase = "    in case 1 'WARM'";
const std::string kAsWritten = " (a label is matched as written: case, blanks and every character count)";
const std::string kBoard = "label 'board' matches no node label of sub-model TRUTH:PCB" + kAsWritten;

const Label kLabels[] = {
    {"a label in lower case",
     kHead + "CHANGE QI:PCB:'board' = 5\n",
     {kNoNode,
      "    " + kBoard + "; regardless of case and of the blanks around it, it matches node 1 of sub-model TRUTH:PCB "
          "(label 'BOARD EDGE'), node 2 of sub-model TRUTH:PCB (label 'BOARD'), node 3 of sub-model TRUTH:PCB "
          "(label 'BOARD') and 1 more",
      "    where: TRUTH.PAR line 3: CHANGE QI:PCB:'board'=5", kInCase}},
    {"a label with a leading blank",
     kHead + "CHANGE QI:RAD:' PANEL EDGE' = 5\n",
     {kNoNode,
      "    label ' PANEL EDGE' matches no node label of sub-model TRUTH:RAD" + kAsWritten +
          "; regardless of case and of the blanks around it, it matches node 1 of sub-model TRUTH:RAD (label "
          "'PANEL EDGE')",
      "    where: TRUTH.PAR line 3: CHANGE QI:RAD:' PANEL EDGE'=5", kInCase}},
    {"a label one character too long",
     kHead + "CHANGE QI:PCB:'BOARDS' = 5\n",
     {kNoNode, "    label 'BOARDS' matches no node label of sub-model TRUTH:PCB" + kAsWritten,
      "    where: TRUTH.PAR line 3: CHANGE QI:PCB:'BOARDS'=5", kInCase}},
    {"a-umlaut for A-umlaut",
     kHead + "CHANGE T:'GEHäUSE' = 5\n",
     {kNoNode, "    label 'GEHäUSE' matches no node label of sub-model TRUTH or the sub-models below it" + kAsWritten,
      "    where: TRUTH.PAR line 3: CHANGE T:'GEHäUSE'=5", kInCase},
     "node 3 T=20 C=10 label=\"GEHÄUSE\"\n"},
    {"through SCALE",
     kHead + "SCALE QI:PCB:'board' * 2\n",
     {kNoNode, "    " + kBoard.substr(0, kBoard.find(" (")), "    where: TRUTH.PAR line 3: SCALE QI:PCB:'board'*2",
      kInCase}},
    {"through a character constant",
     kHead + "CHANGE QI:PCB:BLABEL = 5\n",
     {kNoNode, "    " + kBoard.substr(0, kBoard.find(" (")),
      "    The label is the value of character constant BLABEL of sub-model TRUTH:PCB",
      "    where: TRUTH.PAR line 3: CHANGE QI:PCB:BLABEL=5", kInCase}},
    {"as a conductor's end",
     kHead + "CHANGE GL:PCB:('board', 2) = 1\n",
     {kNoNode, "    " + kBoard.substr(0, kBoard.find(" (")),
      "    where: TRUTH.PAR line 3: CHANGE GL:PCB:('board',2)=1", kInCase}},
    {"a node list of a missing number",
     kHead + "CHANGE T:PCB:'#9' = 5\n",
     {kNoNode, "    node list #9 selects no node of sub-model TRUTH:PCB",
      "    where: TRUTH.PAR line 3: CHANGE T:PCB:'#9'=5", kInCase}},
    // A CSV column is the option's: the header names it as the file opens.
    // As with every CSV item that fails, the run goes on without the column
    // and ends with status 1.
    {"a CSV column",
     "$PARAMETERS, PARMONLY, CSV_ENTITIES=(T:'plate', T1)\n!INITIAL = 'WARM'\nCHANGE T1 = 5\n",
     {kNoNode, "    label 'plate' matches no node label of sub-model TRUTH or the sub-models below it" + kAsWritten,
      "    where: TRUTH.PAR, $PARAMETERS record: CSV_ENTITIES", kInCase},
     {},
     true},
};

class ParameterLabels : public ::testing::TestWithParam<Label> {};

TEST_P(ParameterLabels, ALabelThatMatchesNoNodeEndsTheRunNamingIt) {
  const Label& c = GetParam();
  kalvir::test::TempDir dir;
  std::string description = kalvir::test::box::description();
  // A character constant of the board, and the main model's nodes the row adds.
  description.insert(description.find("node 1 T=20 C=100 label=\"BOARD EDGE\""), "character BLABEL \"board\"\n");
  description.insert(description.find("GL 1 PCB.1"), c.model_addition);
  ASSERT_TRUE(kalvir::test::box::write_inputs(dir.path(), description, c.par));
  const kalvir::test::CommandResult r = kalvir::test::run_command(dir.path(), "'" KALVIR_TRUTH_PROGRAM "'");
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> err = kalvir::test::split_lines(r.err);
  auto at = err.begin();
  for (const std::string& line : c.said) {
    at = std::find_if(at, err.end(), [&](const std::string& l) { return l.starts_with(line); });
    ASSERT_NE(at, err.end()) << "missing or out of order: " << line << "\n" << r.err;
  }
  if (!c.case_runs) {
    EXPECT_EQ(r.out.find(" T1 = "), std::string::npos) << "the case did not run\n" << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ParameterLabels, ::testing::ValuesIn(kLabels), CaseName{});

// The same labels as written: the case runs and the label reaches its nodes.
TEST(ParameterLabelsAsWritten, RunTheCase) {
  kalvir::test::TempDir dir;
  ASSERT_TRUE(kalvir::test::box::write_inputs(
      dir.path(), kalvir::test::box::description(),
      kHead + "CHANGE T:PCB:'BOARD' = 5\nCHANGE QI:RAD:'PANEL EDGE' = 0\nCHANGE GL:PCB:('BOARD EDGE', 2) = 1\n"));
  const kalvir::test::CommandResult r = kalvir::test::run_command(dir.path(), "'" KALVIR_TRUTH_PROGRAM "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(" T1 = "), std::string::npos) << r.out;
}

// A heater whose node string matches no node says what the string matched,
// not that heater power cannot go to fluid or inactive nodes.
TEST(HeaterLabel, ThatMatchesNoNodeIsNamed) {
  kalvir::test::TempDir dir;
  std::string description = kalvir::test::box::description();
  const std::string heater = "character HEATER \"#PCB:1-4\"";
  description.replace(description.find(heater), heater.size(), "character HEATER \"Board\"");
  ASSERT_TRUE(kalvir::test::box::write_inputs(dir.path(), description));
  const kalvir::test::CommandResult r = kalvir::test::run_command(dir.path(), "'" KALVIR_TRUTH_PROGRAM "'");
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> expected{
      "kalvir: run failed in htr_Define",
      "    Failed to find any thermal nodes matching power node number string.",
      "    Defining a Heater.",
      "    label 'Board' matches no node label of sub-model TRUTH or the sub-models below it" + kAsWritten +
          "; regardless of case and of the blanks around it, it matches node 1 of sub-model TRUTH:PCB (label "
          "'BOARD EDGE'), node 2 of sub-model TRUTH:PCB (label 'BOARD'), node 3 of sub-model TRUTH:PCB (label "
          "'BOARD') and 1 more",
      "    String: Board",
      "    Heater: BOARD HEATER"};
  const std::vector<std::string> err = kalvir::test::split_lines(r.err);
  ASSERT_GE(err.size(), expected.size()) << r.err;
  EXPECT_EQ(std::vector<std::string>(err.begin(), err.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected)
      << r.err;
}

}  // namespace parameter_labels_test
