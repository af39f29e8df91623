// kalvir_acd_write run as a person runs it. A description that gives one
// thing twice where a run would keep only the last of the two (a node's
// static or time-dependent flux of one kind, a conductor in either
// direction, a time axis, a period, a band list, two groups that reach one
// sub-model), orbital arcs out of time order or that contradict themselves,
// a period shorter than its times or three equal times is refused with exit
// status 1 and a message naming the line, and no output file is left (nor
// the partial one the writer works on); what a group may give once each, or
// give in several groups, is written. A file the writer cannot finish leaves
// nothing either, and an older file of the name is kept as it was, which the
// message says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/acd_writer.h"

namespace acd_write_tool_test {

namespace fs = std::filesystem;
using kalvir::test::CaseName;
using kalvir::test::CommandResult;

// Writes DESCRIPTION as in.acdtxt into DIR and runs the tool there on it,
// its output file out/OUT.acd.
CommandResult write_acd(const fs::path& dir, const std::string& description) {
  std::ofstream(dir / "in.acdtxt") << description;
  fs::create_directories(dir / "out");
  return kalvir::test::run_command(dir, "'" KALVIR_ACD_WRITE "' in.acdtxt out/OUT.acd");
}

// The files the tool left in the output file's directory.
std::vector<std::string> left_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "out")) names.push_back(entry.path().filename().string());
  return names;
}

struct Refused {
  std::string what;
  std::string description;
  std::string message;  // what the tool says after "kalvir_acd_write: in.acdtxt: "
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.what; }

// A periodic group of three time points.
const std::string kPeriodic = "case 2\nperiod 3600\ntimes 0 1800 3600\n";
// What follows the naming of two groups that reach one sub-model.
const std::string kOneGroup =
    ": a sub-model takes its case data from one group (names match regardless of case, and a blank name or CURRENT "
    "names the parent group's sub-model)";

const Refused kRefused[] = {
    {"static node twice", kPeriodic + "static 2 0 0 0 6\nstatic 3 0 0 0 1\nstatic 2 0 0 0 2.5\n",
     "line 6: node 2 of the \"static\" lines is given twice (first on line 4)"},
    {"albedo node twice", kPeriodic + "albedo 2 1 2 3\nalbedo 2 1 2 3\n",
     "line 5: node 2 of the \"albedo\" lines is given twice (first on line 4)"},
    {"planet node twice", kPeriodic + "planet 7 1 2 3\nsolar 7 0 0 0\nplanet 7 4 5 6\n",
     "line 6: node 7 of the \"planet\" lines is given twice (first on line 4)"},
    {"remainder node twice in a sub-model group",
     "submodel BOARD\n" + kPeriodic + "remainder 1 1 1 1\nremainder 1 0 0 0\nend\n",
     "line 6: node 1 of the \"remainder\" lines is given twice (first on line 5)"},
    {"solar node twice", kPeriodic + "solar 2 6 6 6\nsolar 2 2.5 2.5 2.5\n",
     "line 5: node 2 of the \"solar\" lines is given twice (first on line 4)"},
    {"conductor twice", kPeriodic + "conductor - 1 - 3 1 1 1\nconductor - 1 - 3 2 2 2\n",
     "line 5: the conductor between node 1 and node 3 is given twice (first on line 4)"},
    {"conductor twice its ends swapped", kPeriodic + "conductor - 3 - 2 1 1 1\nconductor - 2 - 3 2 2 2\n",
     "line 5: the conductor between node 2 and node 3 is given twice (first on line 4)"},
    {"conductor to a sub-model twice its ends swapped",
     kPeriodic + "conductor - 1 BOARD 2 1 1 1\nconductor - 1 - 2 1 1 1\nconductor BOARD 2 - 1 2 2 2\n",
     "line 6: the conductor between node 1 and node 2 of BOARD is given twice (first on line 4)"},
    {"band conductor twice",
     "case 4\ntimes 0 100\nwavebands 0 5e-6 1\nconductor - 1 - 2 1 2 3 4\nconductor - 2 - 1 1 2 3 4\n",
     "line 5: the conductor between node 1 and node 2 is given twice (first on line 4)"},
    {"second times line", "case 2\nperiod 3600\ntimes 0 1800 3600\ntimes 0 600 3600\nsolar 2 0 30 0\n",
     "line 4: a second \"times\" line (the first is on line 3)"},
    {"second period line", "case 2\nperiod 3600\ntimes 0 3600\nperiod 7200\n",
     "line 4: a second \"period\" line (the first is on line 2)"},
    {"second wavebands line", "case 4\ntimes 0\nwavebands 0 1\nwavebands 0 5e-6 1\n",
     "line 4: a second \"wavebands\" line (the first is on line 3)"},
    {"sub-model group twice",
     "submodel BOARD\ncase 1\nstatic 1 0 0 0 6\nend\nsubmodel BOARD\ncase 1\nstatic 2 0 0 0 6\nend\n",
     "line 5: sub-model groups BOARD (line 1) and BOARD (line 5) reach one sub-model" + kOneGroup},
    {"nested sub-model group twice", "submodel BOARD\nsubmodel CHIP\nend\n\nsubmodel CHIP\nend\nend\n",
     "line 5: sub-model groups BOARD/CHIP (line 2) and BOARD/CHIP (line 5) reach one sub-model" + kOneGroup},
    // A run matches names regardless of case, takes CURRENT for the group's
    // own sub-model and finds a name anywhere below the group it stands in.
    {"sub-model groups named alike but for case",
     "submodel SUB\ncase 1\nstatic 2 0 0 0 5\nend\nsubmodel sub\ncase 1\nstatic 2 0 0 0 7\nend\n",
     "line 5: sub-model groups SUB (line 1) and sub (line 5) reach one sub-model" + kOneGroup},
    {"sub-model group CURRENT beside the main group", "case 1\nstatic 2 0 0 0 5\nsubmodel CURRENT\nend\n",
     "line 3: sub-model groups the main group and CURRENT (line 3) reach one sub-model" + kOneGroup},
    {"sub-model group CURRENT inside a sub-model group", "submodel SUB\nsubmodel CURRENT\nend\nend\n",
     "line 2: sub-model groups SUB (line 1) and SUB/CURRENT (line 2) reach one sub-model" + kOneGroup},
    {"nested sub-model named from the top as well",
     "submodel SUB\nsubmodel DEEP\ncase 1\nstatic 1 0 0 0 5\nend\nend\nsubmodel deep\ncase 1\nstatic 1 0 0 0 7\nend\n",
     "line 7: sub-model groups SUB/DEEP (line 2) and deep (line 7) reach one sub-model" + kOneGroup},
    {"nested sub-model named by its path as well", "submodel SUB:DEEP\nend\nsubmodel SUB\nsubmodel DEEP\nend\nend\n",
     "line 4: sub-model groups SUB:DEEP (line 1) and SUB/DEEP (line 4) reach one sub-model" + kOneGroup},
    {"arcs out of time order",
     "case 3\ntimes 0 100 1500 1600\narc 1500 1500 1600 3600\narc 0 0 100 1000\nsolar 2 0 30 0 60\n",
     "line 4: the arc starts at 0, before the arc on line 3 ends at 3600: arcs follow one another in time"},
    {"arc starting before the one before ends",
     "case 3\ntimes 0 100 1500 1600\narc 0 0 100 1000\narc 999 1500 1600 3600\n",
     "line 4: the arc starts at 999, before the arc on line 3 ends at 1000: arcs follow one another in time"},
    // Its times in full: an arc ending at 1999.999 does not read as ending at 2000.
    {"arc starting just before the one before ends",
     "case 3\ntimes 0 100 1500 1600\narc 0 0 100 1999.999\narc 1999.99 2000 2100 3600\n",
     "line 4: the arc starts at 1999.99, before the arc on line 3 ends at 1999.999: arcs follow one another in "
     "time"},
    {"arc ending before it starts", "case 3\ntimes 0 100\narc 0 0 100 1000\narc 2000 2000 2100 1999.5\n",
     "line 4: the arc ends at 1999.5 (endAll), before it starts at 2000 (start)"},
    {"arc whose first orbit starts before it", "case 3\ntimes 0 100\narc 10 0 100 1000\n",
     "line 3: the arc's first orbit starts at 0 (startFirst), before the arc starts at 10 (start)"},
    {"arc whose first orbit has no length", "case 3\ntimes 0 100\narc 0 100 100 1000\n",
     "line 3: the arc's first orbit ends at 100 (endFirst), not after it starts at 100 (startFirst): the orbit "
     "repeats through the arc and needs a length"},
    {"period of 0", "case 2\ntimes 0\nperiod 0\n", "line 3: period 0 is not greater than 0"},
    {"three equal times", "case 2\nperiod 3600\ntimes 0 1800 1800 1800\n",
     "line 3: times 2, 3 and 4 are all 1800: two equal times make a step, the row of a third would never be read"},
};

class AcdWriteRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(AcdWriteRefuses, NamingTheLineAndLeavingNoFile) {
  const Refused& c = GetParam();
  kalvir::test::TempDir dir;
  const CommandResult r = write_acd(dir.path(), c.description);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kalvir_acd_write: in.acdtxt: " + c.message + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(left_files(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Descriptions, AcdWriteRefuses, ::testing::ValuesIn(kRefused), CaseName{});

struct Written {
  std::string what;
  std::string description;
};

void PrintTo(const Written& c, std::ostream* os) { *os << c.what; }

const Written kWritten[] = {
    {"static and time-dependent flux of one node", kPeriodic + "static 2 0 0 0 6\nsolar 2 1 2 3\nalbedo 2 1 2 3\n"},
    {"one node in every kind", kPeriodic + "albedo 2 1 2 3\nplanet 2 1 2 3\nremainder 2 1 2 3\nsolar 2 1 2 3\n"},
    {"one node number in two groups",
     kPeriodic + "solar 2 1 2 3\nsubmodel BOARD\n" + kPeriodic + "solar 2 1 2 3\nend\n"},
    {"conductors of one node pair in two models", kPeriodic + "conductor - 1 - 2 1 1 1\nconductor - 1 BOARD 2 1 1 1\n"},
    {"sub-model groups of one name in two groups", "submodel A\nsubmodel C\nend\nend\nsubmodel B\nsubmodel C\nend\nend\n"},
    {"arcs that meet", "case 3\ntimes 0 100 1000 1100\narc 0 0 100 1000\narc 1000 1000 1100 2000\n"},
    {"two equal times", "case 2\nperiod 3600\ntimes 0 1800 1800 3600\nsolar 2 0 0 50 50\n"},
    {"sub-model groups of one name in two groups but for case",
     "submodel A\nsubmodel c\nend\nend\nsubmodel B\nsubmodel C\nend\nend\n"},
};

class AcdWriteWrites : public ::testing::TestWithParam<Written> {};

TEST_P(AcdWriteWrites, TheFileAndNothingElse) {
  const Written& c = GetParam();
  kalvir::test::TempDir dir;
  const CommandResult r = write_acd(dir.path(), c.description);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(left_files(dir.path()), std::vector<std::string>{"OUT.acd"});
}

INSTANTIATE_TEST_SUITE_P(Descriptions, AcdWriteWrites, ::testing::ValuesIn(kWritten), CaseName{});

// A description the tool refuses leaves a file written before as it was.
TEST(AcdWriteTool, ARefusedDescriptionLeavesAnEarlierFileAsItWas) {
  kalvir::test::TempDir dir;
  ASSERT_EQ(write_acd(dir.path(), kPeriodic + "solar 2 1 2 3\n").status, 0);
  const std::string before = kalvir::test::read_file(dir.path() / "out/OUT.acd");
  EXPECT_EQ(write_acd(dir.path(), kPeriodic + "solar 2 1 2 3\nsolar 2 1 2 3\n").status, 1);
  EXPECT_EQ(kalvir::test::read_file(dir.path() / "out/OUT.acd"), before);
  EXPECT_EQ(left_files(dir.path()), std::vector<std::string>{"OUT.acd"});
}

// The writer refuses two sub-model groups of one name half way through the
// file (after the main group and the first of them): it names the group and
// leaves neither the file nor the part it wrote. An older file of the name,
// which the writer would have destroyed had it written straight into it, is
// kept byte for byte, and the message says so.
TEST(AcdWriteTool, AFileTheWriterCannotFinishIsNotLeft) {
  kalvir::acd::ModelGroup root;
  root.analysisCaseType = 1;
  root.nodeList = {1};
  root.staticAlbedo = root.staticPlanet = root.staticRemainder = root.staticSolar = {1.0};
  kalvir::acd::ModelGroup board;
  board.name = "BOARD";
  kalvir::acd::ModelGroup chip;
  chip.name = "CHIP";
  board.submodels = {chip, chip};
  root.submodels = {board};
  const std::string refused = "ACD writer: two sub-model groups /Submodels/BOARD/Submodels/CHIP";
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "an older file there" : "no file there");
    kalvir::test::TempDir dir;
    const fs::path out = dir.path() / "OUT.acd";
    std::string before;
    if (older) {
      kalvir::acd::write_acd_file(out, kalvir::acd::ModelGroup{});
      before = kalvir::test::read_file(out);
    }
    try {
      kalvir::acd::write_acd_file(out, root);
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                older ? refused + "; the older " + out.string() + " is kept as it was" : refused);
    }
    if (older) {
      EXPECT_EQ(kalvir::test::read_file(out), before);
      EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                std::vector<fs::path>{out});
    } else {
      EXPECT_TRUE(fs::is_empty(dir.path()));
    }
  }
}

// The tool whose partial file cannot be made (a directory stands under its
// name) says so and that the older output is kept, which it is, byte for
// byte; the directory, which the tool did not make, stays.
TEST(AcdWriteTool, AnOutputThatCannotBeWrittenKeepsTheOlderOne) {
  kalvir::test::TempDir dir;
  ASSERT_EQ(write_acd(dir.path(), kPeriodic + "solar 2 1 2 3\n").status, 0);
  const std::string before = kalvir::test::read_file(dir.path() / "out/OUT.acd");
  fs::create_directory(dir.path() / "out/OUT.acd.part");
  const CommandResult r = write_acd(dir.path(), kPeriodic + "solar 2 4 5 6\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kalvir_acd_write: in.acdtxt: ACD writer: cannot create out/OUT.acd.part; the older out/OUT.acd "
                   "is kept as it was\n");
  EXPECT_EQ(kalvir::test::read_file(dir.path() / "out/OUT.acd"), before);
  EXPECT_TRUE(fs::is_directory(dir.path() / "out/OUT.acd.part"));
}

}  // namespace acd_write_tool_test
