// Lines of a parameter-case file longer than the 256 characters a line is
// read to, run through the two-node program of tests/support/models: what
// stands past the 256th character is cut off only when it is blanks or a
// comment; anything else there (the last digit of a value, the closing quote
// of a title, an option) would change what the line says, so the run ends
// with status 1, naming the file, the line and the limit, before the line
// takes effect. The case of a line that is cut starts node 1 at 50 deg C,
// which the exact charge 100 - 50 exp(-t / 100) at the end shows.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "tests/e2e/tiny_inputs.h"
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"

namespace parameter_lines_test {

using kalvir::test::CaseName;

struct Line {
  const char* what;
  std::string file;        // the parameter-case file
  const char* routine;     // the reader that refuses it; null when the run goes on
  std::string named;       // what the refusal says of the line
  int base_case_prints;    // " T1 = " lines of the base case before the refusal
};

void PrintTo(const Line& c, std::ostream* os) { *os << c.what; }

// TEXT followed by blanks up to column COLUMN - 1, then TAIL, so that TAIL
// starts in column COLUMN.
std::string at_column(const std::string& text, std::size_t column, const std::string& tail) {
  return text + std::string(column - 1 - text.size(), ' ') + tail;
}

const std::string kHead = "$PARAMETERS\n!INITIAL = 'WARM'\n";

const Line kLines[] = {
    {"a value whose last digit stands in column 257", kHead + at_column("CHANGE T1 =", 256, "50") + "\n", "PARRD",
     "TINY.PAR line 3 holds 257 characters before its blanks and comment, and past character 256 stands \"0\"", 1},
    {"an option past column 256", at_column("$PARAMETERS,", 250, "PARMONLY") + "\n!INITIAL\nCHANGE T1 = 50\n",
     "PARAMX",
     "TINY.PAR line 1 holds 257 characters before its blanks and comment, and past character 256 stands \"Y\"",
     0},
    {"a title closed past column 256", "$PARAMETERS\n" + at_column("!INITIAL = ", 252, "'WARM'") + "\nCHANGE T1 = 50\n",
     "PARAMX",
     "TINY.PAR line 2 holds 257 characters before its blanks and comment, and past character 256 stands \"'\"", 1},
    {"a quoted title with a # past column 256",
     "$PARAMETERS\n" + at_column("!INITIAL = '", 252, "HOT #1'") + "\nCHANGE T1 = 50\n", "PARAMX",
     "TINY.PAR line 2 holds 258 characters before its blanks and comment, and past character 256 stands \"1'\"", 1},
    {"blanks past column 256", kHead + "CHANGE T1 = 50" + std::string(300, ' ') + "\t \n", nullptr, "", 1},
    {"a comment past column 256", kHead + at_column("CHANGE T1 = 50", 300, "# start warm") + "\n", nullptr, "", 1},
    {"a comment running on past column 256", kHead + "CHANGE T1 = 50  # " + std::string(300, 'x') + "\n", nullptr, "",
     1},
};

class ParameterLines : public ::testing::TestWithParam<Line> {};

TEST_P(ParameterLines, PastColumn256OnlyBlanksAndACommentAreCutOff) {
  const Line& c = GetParam();
  kalvir::test::TempDir dir;
  ASSERT_TRUE(kalvir::mdbw::build_mdb(kalvir::test::tiny_model()).save(dir.file("TINY.MDB")));
  kalvir::acd::write_acd_file(dir.path() / "TINY.acd", kalvir::acd::ModelGroup{});
  std::ofstream(dir.path() / "TINY.PAR") << c.file;
  const kalvir::test::CommandResult r = kalvir::test::run_command(dir.path(), "'" KALVIR_TINY_PROGRAM "'");
  const std::vector<std::string> printed = kalvir::test::split_lines(r.out);
  std::vector<double> t1;
  for (const std::string& line : printed)
    if (line.rfind(" T1 = ", 0) == 0) t1.push_back(std::stod(line.substr(6)));
  if (c.routine == nullptr) {
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(t1.size(), 2U) << r.out;
    const double exact = tiny::kBoundary - (tiny::kBoundary - 50.0) * std::exp(-tiny::kEnd * tiny::kConductance /
                                                                               tiny::kCapacitance);
    EXPECT_NEAR(t1[1], exact, 1.0e-4 * tiny::kBoundary) << "the case starts node 1 at 50 deg C";
    return;
  }
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.err.rfind("kalvir: run failed in " + std::string(c.routine) + "\n    Parameter-case line longer than 256 "
                        "characters\n    Reading the parameter-case file\n    " + c.named, 0),
            0U)
      << r.err;
  EXPECT_EQ(static_cast<int>(t1.size()), c.base_case_prints) << "the line took no effect\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(Files, ParameterLines, ::testing::ValuesIn(kLines), CaseName{});

// An options record continued on the next line (the entity list cut after a
// comma) is refused before any case runs, saying that the record is one line.
TEST(ParameterOptions, ARecordSplitOverTwoLinesIsRefusedSayingItIsOneLine) {
  kalvir::test::TempDir dir;
  ASSERT_TRUE(kalvir::mdbw::build_mdb(kalvir::test::tiny_model()).save(dir.file("TINY.MDB")));
  kalvir::acd::write_acd_file(dir.path() / "TINY.acd", kalvir::acd::ModelGroup{});
  std::ofstream(dir.path() / "TINY.PAR") << "$PARAMETERS, CSV_ENTITIES=(T1,\n   T2)\n!INITIAL = 'WARM'\nCHANGE T1 = 50\n";
  const kalvir::test::CommandResult r = kalvir::test::run_command(dir.path(), "'" KALVIR_TINY_PROGRAM "'");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("    $PARAMETERS record must be one line\n    The record ends inside brackets: a line break ends "
                       "it, and the line after it is read as the first case header."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find(" T1 = "), std::string::npos) << "no case ran";
}

}  // namespace parameter_lines_test
