// A radiative conductor pair given twice in a description, which
// kalvir_mdb_write notes, run through the electronics-box program of
// tests/support/models/truth_model.h: node 1 (1000 J/K, 300 K) radiates to
// deep space at 0 K through both conductors, whose sum the exact cooling
// 1 / T^3 = 1 / T0^3 + 3 STEFAN G t / C gives back from the temperature at
// the end. The run takes the two in parallel; an ACD conductor record of the
// pair sets the first of them only, the second keeping its value, while a
// parameter case's CHANGE of the pair sets each.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/box_inputs.h"
#include "tests/support/test_support.h"

namespace repeated_pair_test {

using kalvir::test::CaseName;

constexpr double kStefan = 5.670374419e-8, kCapacitance = 1000.0, kStart = 300.0, kEnd = 3600.0;

// The pair given twice, FIRST and SECOND m2, in the main model.
std::string description(double first, double second) {
  return "model TRUTH dystor=20000\n"
         "node 1 T=26.85 C=1000 label=PLATE\n"
         "node 2 T=-273.15 status=B label=SPACE\n"
         "GR 1 2 " + std::to_string(first) + "\nGR 1 2 " + std::to_string(second) + "\n"
         "integer MAXCYC 0\n"
         "control TIMEND 3600\ncontrol OUTINT 3600\ncontrol DTIMEI 1\ncontrol DTMAX 20\ncontrol NLOOP 100\n"
         "control RELXCA 1e-9\ncontrol TABS 273.15\ncontrol PABS 0\ncontrol STEFAN 5.670374419e-8\n"
         "control LENGTH 60\ncontrol WIDTH 132\ncontrol MLEVEL 0\ncontrol MODEL 1\ncontrol STEPCT 0\n"
         "control LOOPCT 0\n";
}

// The radiative conductance that cools node 1 from 300 K to T1 (deg C) in
// the run's hour.
double conductance(double t1) {
  const double t = t1 + 273.15;
  return (1.0 / (t * t * t) - 1.0 / (kStart * kStart * kStart)) * kCapacitance / (3.0 * kStefan * kEnd);
}

struct Pair {
  const char* what;
  double first, second;
  std::vector<kalvir::acd::NodePair> records;  // of the main model's group, each of value 1
  std::string par;                              // the parameter-case file, when any
  std::vector<double> sums;                     // the conductance of each case
};

void PrintTo(const Pair& c, std::ostream* os) { *os << c.what; }

const Pair kPairs[] = {
    {"as given", 0.5, 0.5, {}, {}, {1.0}},
    {"a record of 1 sets the first", 0.5, 0.5, {{"", 1, "", 2}}, {}, {1.5}},
    {"a record of 1 sets the first of unequal ones", 0.25, 0.5, {{"", 1, "", 2}}, {}, {1.5}},
    {"a record from node 2 sets the first", 0.25, 0.5, {{"", 2, "", 1}}, {}, {1.5}},
    {"a CHANGE of the pair sets each", 0.25, 0.5, {}, "$PARAMETERS\n!INITIAL\nCHANGE GR(1,2) = 1\n", {0.75, 2.0}},
};

class RepeatedPair : public ::testing::TestWithParam<Pair> {};

TEST_P(RepeatedPair, RunsAtTheSumOfWhatEachConductorHolds) {
  const Pair& c = GetParam();
  kalvir::test::TempDir dir;
  kalvir::acd::ModelGroup acd;
  if (!c.records.empty()) {
    acd.analysisCaseType = 2;
    acd.times = {0.0};
    acd.period = 1.0;
    acd.pairs = c.records;
    acd.conductorValues = {std::vector<double>(c.records.size(), 1.0)};
  }
  ASSERT_TRUE(kalvir::test::box::write_inputs(dir.path(), description(c.first, c.second), c.par, acd));
  const kalvir::test::CommandResult r = kalvir::test::run_command(dir.path(), "'" KALVIR_TRUTH_PROGRAM "'");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<double> sums;
  for (const std::string& line : kalvir::test::split_lines(r.out))
    if (line.rfind(" T1 = ", 0) == 0) sums.push_back(conductance(std::stod(line.substr(6))));
  ASSERT_EQ(sums.size(), c.sums.size()) << r.out;
  for (std::size_t k = 0; k < sums.size(); ++k) EXPECT_NEAR(sums[k], c.sums[k], 0.01 * c.sums[k]) << "case " << k;
}

INSTANTIATE_TEST_SUITE_P(Runs, RepeatedPair, ::testing::ValuesIn(kPairs), CaseName{});

// What kalvir_mdb_write notes of the pair is what the runs above show.
TEST(RepeatedPairNote, SaysWhatAChangeAndAnAcdRecordOfThePairDo) {
  kalvir::test::TempDir dir;
  std::ofstream(dir.path() / "pair.mdbtxt") << description(0.5, 0.5);
  const kalvir::test::CommandResult r = kalvir::test::run_command(dir.path(), "'" KALVIR_MDB_WRITE "' pair.mdbtxt .");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("kalvir_mdb_write: pair.mdbtxt: note: line 5: GR TRUTH.1 TRUTH.2 is given again (first at line "
                       "4): the run takes the 2 as parallel conductors, 1 in all, and a parameter case's CHANGE of the "
                       "pair sets each of them (a CHANGE to 0.5 makes 1), while an ACD conductor record of the pair "
                       "sets only the first of them that the record's model declares, the others keeping their values "
                       "(a record of 1 makes 1.5)"),
            std::string::npos)
      << r.err;
}

}  // namespace repeated_pair_test
