// The heater model program (tests/support/models/heater_model.h), run as a
// user runs it: its heater takes the power a parameter case gives HTRPWR, as
// docs/model_program.md shows (the heater defined in the execution block,
// HTRPWR read by name); the plate's own QI, which the heater replaces, is
// warned of once; and Crank-Nicolson keeps its step at DTMAX once the box has
// settled instead of starting again from DTIMEI. Across parameter cases a
// "!FINAL" case goes on with the heater as the case before left it, so a run
// split into such cases is the run it was split from, while an "!INITIAL"
// case starts the heater as it would alone; and the first case of a PARMONLY
// run, of either type, starts from the initial block (the electronics box of
// tests/e2e/box_inputs.h, whose heater the initial block defines).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/box_inputs.h"
#include "tests/support/message_frames.h"
#include "tests/support/models/heater_model.h"
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"
#include "tools/mdb_description.h"
#include "tools/mdb_writer.h"

namespace heater_model_test {

namespace fs = std::filesystem;
using kalvir::test::csv_fields;
using kalvir::test::lines_of;

kalvir::mdbw::Model heater_model() {
  std::istringstream in{std::string(heatbox::kDescription)};
  return kalvir::mdbw::read_description(in);
}

struct BoxRun {
  int status = -1;
  std::string out;
};

// Runs the program in DIR on the model's MDB file, an ACD file without data
// and, when CASES is not empty, the parameter-case file CASES.
BoxRun run_box(const fs::path& dir, const std::string& cases = "") {
  EXPECT_TRUE(kalvir::mdbw::build_mdb(heater_model()).save((dir / "HEATBOX.MDB").string()));
  kalvir::acd::ModelGroup root;
  kalvir::acd::write_acd_file(dir / "HEATBOX.acd", root);
  if (!cases.empty()) std::ofstream(dir / "HEATBOX.PAR") << cases;
  const std::string cmd = "cd '" + dir.string() + "' && '" KALVIR_HEATER_PROGRAM "' > run.out 2> run.err";
  const int w = std::system(cmd.c_str());
  return {WIFEXITED(w) ? WEXITSTATUS(w) : -1,
          kalvir::test::read_file(dir / "run.out") + kalvir::test::read_file(dir / "run.err")};
}

// The two numbers of every printed line that starts with PREFIX.
std::vector<std::pair<double, double>> printed_pairs(const std::string& out, const std::string& prefix) {
  std::vector<std::pair<double, double>> pairs;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream fields(line.substr(prefix.size()));
    double a = 0.0, b = 0.0;
    fields >> a >> b;
    pairs.emplace_back(a, b);
  }
  return pairs;
}

// The accepted steps the variables 2 block printed: (TIMEN, DTIMEU).
std::vector<std::pair<double, double>> steps_of(const std::string& out) { return printed_pairs(out, " STEP "); }

// The plate's and the shelf's exact temperatures at time t after the heater
// of power p is switched on, the box starting at the sink's 20 deg C: with
// u = T - 20, u' = A u + (p / C, 0), A = (G / C) [[-1, 1], [1, -2]], so
// u(t) = u* - exp(A t) u*, u* the steady state, over A's eigenvectors.
std::pair<double, double> exact(double p, double t) {
  const double rate = 0.5 / 100.0;  // G / C
  const double u1 = heatbox::plate_steady(p) - heatbox::kSink, u2 = heatbox::shelf_steady(p) - heatbox::kSink;
  double plate = u1, shelf = u2;
  for (const double mu : {(-3.0 + std::sqrt(5.0)) / 2.0, (-3.0 - std::sqrt(5.0)) / 2.0}) {
    const double v1 = 1.0, v2 = mu + 1.0;  // eigenvector of [[-1, 1], [1, -2]]
    const double coefficient = (u1 * v1 + u2 * v2) / (v1 * v1 + v2 * v2) * std::exp(mu * rate * t);
    plate -= coefficient * v1;
    shelf -= coefficient * v2;
  }
  return {heatbox::kSink + plate, heatbox::kSink + shelf};
}

std::size_t replaced_qi_warnings(const std::string& out) {
  std::size_t n = 0;
  for (const auto& m : kalvir::test::printed_messages(out))
    if (m.routine == "htr_Update" && m.code == 3) ++n;
  return n;
}

TEST(HeaterModel, TheProgramStoresTheSizesOfItsModelDatabase) {
  const auto sizes = kalvir::mdbw::model_sizes(heater_model());
  EXPECT_EQ(sizes.flags, heatbox::kFlags);
  EXPECT_EQ(sizes.sprsiz, heatbox::kSprsiz);
}

// DTPMAX 2 and DTMAX 200 from DTIMEI 5: the step grows while the box warms
// up, reaches DTMAX and keeps it for the rest of the run, the box long
// settled (its slow time constant is 523 s). So the run takes little more than its warm-up's steps and
// TIMEND / DTMAX.
TEST(HeaterModel, CrankNicolsonKeepsItsStepAtDtmaxOnceTheBoxHasSettled) {
  kalvir::test::TempDir dir;
  const BoxRun r = run_box(dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const auto steps = steps_of(r.out);
  ASSERT_FALSE(steps.empty()) << r.out;
  EXPECT_DOUBLE_EQ(steps.back().first, heatbox::kTimend);
  EXPECT_DOUBLE_EQ(steps.front().second, heatbox::kDtimei);
  std::size_t warm_up = 0;
  while (warm_up < steps.size() && steps[warm_up].second != heatbox::kDtmax) ++warm_up;
  ASSERT_LT(warm_up, steps.size()) << "the step never reached DTMAX";
  const double bound = 1.2 * (static_cast<double>(warm_up) + heatbox::kTimend / heatbox::kDtmax);
  EXPECT_LE(static_cast<double>(steps.size()), bound) << steps.size() << " steps, " << warm_up << " to warm up";
  // Only the output times shorten a step from then on, and the look-ahead
  // shares what is left before one between two steps of at least half DTMAX.
  for (std::size_t k = warm_up; k < steps.size(); ++k)
    EXPECT_GE(steps[k].second, 0.5 * heatbox::kDtmax) << "step " << k << " ending at " << steps[k].first;
  EXPECT_EQ(replaced_qi_warnings(r.out), 1u) << r.out;
}

// Three !INITIAL cases change HTRPWR; the heater, defined in the execution
// block, takes each case's power: the CSV rows follow the exact warm-up of
// the box at every output and end at its steady state, 20 + 4 HTRPWR. The
// plate's own QI of 1 W, restored by every !INITIAL case, is replaced by the
// heater in every case (the steady states say so) and warned of in each.
TEST(HeaterModel, AParameterCaseChangesTheHeatersPowerByTheGuidesPattern) {
  kalvir::test::TempDir dir;
  const BoxRun r = run_box(dir.path(),
                        "$PARAMETERS, CSV_ENTITIES=(T1,T2,HTRPWR)\n"
                        "!INITIAL = 'P3'\nCHANGE HTRPWR = 3\n"
                        "!INITIAL = 'P9'\nCHANGE HTRPWR = 9\n"
                        "!INITIAL = 'P12'\nCHANGE HTRPWR = 12\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(replaced_qi_warnings(r.out), 4u);
  EXPECT_NE(r.out.find("  htr_Update, 4 times:\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    in case 0 'ORIGINAL', case 1 'P3', case 2 'P9', case 3 'P12'\n"), std::string::npos)
      << r.out;
  const auto lines = lines_of(dir.path() / "HEATBOX_PAR.csv");
  ASSERT_GE(lines.size(), 3u);
  ASSERT_EQ(lines[2], "Parameter case number,Parameter case name,Time,T1,T2,HTRPWR");
  const std::vector<double> powers{heatbox::kPower, 3.0, 9.0, 12.0};
  const std::size_t rows_per_case = 11;  // the start and every OUTINT of 2000 s
  ASSERT_EQ(lines.size(), 3 + powers.size() * rows_per_case);
  for (std::size_t c = 0; c < powers.size(); ++c) {
    for (std::size_t k = 0; k < rows_per_case; ++k) {
      const auto f = csv_fields(lines[3 + c * rows_per_case + k]);
      ASSERT_EQ(f.size(), 6u);
      const double t = std::stod(f[2]);
      EXPECT_DOUBLE_EQ(t, 2000.0 * static_cast<double>(k));
      EXPECT_EQ(std::stod(f[5]), powers[c]);
      const auto [plate, shelf] = exact(powers[c], t);
      EXPECT_NEAR(std::stod(f[3]), plate, 0.05) << "case " << c << " at " << t;
      EXPECT_NEAR(std::stod(f[4]), shelf, 0.05) << "case " << c << " at " << t;
    }
    const auto last = csv_fields(lines[3 + (c + 1) * rows_per_case - 1]);
    EXPECT_NEAR(std::stod(last[3]), heatbox::plate_steady(powers[c]), 1.0e-5) << "case " << c;
  }
}

// The plate's own QI, which the heater replaces, is said once in each case
// that gives the plate a QI of its own: an !INITIAL case (the model's 1 W
// again) or a !FINAL case whose statement sets it; a !FINAL case that goes on
// with the heater's load as the case before left it says nothing.
TEST(HeaterModel, TheHeaterSaysOncePerCaseThatItReplacesAPowerNodesOwnLoad) {
  kalvir::test::TempDir dir;
  const BoxRun r = run_box(dir.path(),
                           "$PARAMETERS, PARMONLY\n"
                           "!INITIAL = 'A'\nCHANGE TIMEND = 2000\n"
                           "!FINAL = 'B'\nCHANGE TIMEND = 4000\n"
                           "!FINAL = 'C'\nCHANGE QI1 = 2\nCHANGE TIMEND = 6000\n"
                           "!INITIAL = 'D'\nCHANGE TIMEND = 2000\n");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> replaced;
  for (const auto& m : kalvir::test::printed_messages(r.out))
    if (m.routine == "htr_Update" && m.code == 3)
      replaced.push_back(m.text.substr(m.text.find("node's QI of ") + 13, 11));
  EXPECT_EQ(replaced, (std::vector<std::string>{"1.00000E+00", "2.00000E+00", "1.00000E+00"})) << r.out;
  EXPECT_NE(r.out.find("  htr_Update, 2 times:\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    in case 1 'A', case 4 'D'\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    in case 3 'C'\n"), std::string::npos) << r.out;
}

// The rows of a parameter run's CSV file by case title: the fields after the
// case number (title, time, the values).
std::map<std::string, std::vector<std::vector<std::string>>> rows_by_case(const fs::path& csv) {
  std::map<std::string, std::vector<std::vector<std::string>>> rows;
  const auto lines = lines_of(csv);
  for (std::size_t k = 3; k < lines.size(); ++k) {
    auto f = csv_fields(lines[k]);
    f.erase(f.begin());
    rows[f.front()].push_back(std::move(f));
  }
  return rows;
}

// The heater's statistics the execution block prints after each solution:
// (switches, on time).
std::vector<std::pair<double, double>> heater_statistics(const std::string& out) {
  return printed_pairs(out, " HEATER ");
}

// A !FINAL case starts where the case before ended (the solution leaves
// TIMEO at its TIMEND) and places its outputs every OUTINT from there: with
// OUTINT 1500 after a base case of 0 to 20000 s, at 21500 and 23000 s, not
// on a grid of 1500 s from 0. The box goes on warming as one run would.
TEST(HeaterModel, AFinalCaseCountsItsOutputTimesFromItsOwnStart) {
  kalvir::test::TempDir dir;
  const BoxRun r = run_box(dir.path(), "$PARAMETERS, CSV_ENTITIES=(T1,T2)\n"
                                       "!FINAL = 'ON'\nCHANGE TIMEND = 23000\nCHANGE OUTINT = 1500\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto rows = rows_by_case(dir.path() / "HEATBOX_PAR.csv");
  ASSERT_TRUE(rows.contains("ON"));
  std::vector<double> times;
  for (const auto& row : rows.at("ON")) {
    const double t = std::stod(row[1]);
    times.push_back(t);
    const auto [plate, shelf] = exact(heatbox::kPower, t);
    EXPECT_NEAR(std::stod(row[2]), plate, 0.05) << t;
    EXPECT_NEAR(std::stod(row[3]), shelf, 0.05) << t;
  }
  EXPECT_EQ(times, (std::vector<double>{20000.0, 21500.0, 23000.0}));
}

// The heater of the execution block, its thermostat brought down to a band
// of 35 to 40 deg C that the plate (started at 37, inside the band) crosses
// again and again: one run of 5400 s, and the same run split at 1000, 2000
// and 4000 s into "!FINAL" cases that change TIMEO and TIMEND. At each split
// the heater is off inside its band, where only its state says whether it
// heats. Every step is DTIMEI (no DTPMAX), so both runs take the same steps
// and the split differs from the whole only by what the cases carry over:
// the temperatures and heat loads agree at every common output and the
// switching statistics, which count on across the cases, agree at the end.
// An "!INITIAL" case run after them (the heater left off) gives the whole
// run's rows exactly: it starts the heater as it starts alone.
TEST(HeaterModel, FinalCasesGoOnWithTheHeaterAsTheCaseBeforeLeftIt) {
  const std::string head = "$PARAMETERS, PARMONLY, CSV_ENTITIES=(T1,T2,QI1)\n";
  const std::string settings =
      "CHANGE T1 = 37\nCHANGE HTRON = 35\nCHANGE HTROFF = 40\nCHANGE DTPMAX = 1.0E10\nCHANGE OUTINT = 200\n";
  const std::string whole = "!INITIAL = 'WHOLE'\n" + settings + "CHANGE TIMEND = 5400\n";
  const std::vector<int> splits{1000, 2000, 4000, 5400};
  std::string split = head + "!INITIAL = 'TO 1000'\n" + settings + "CHANGE TIMEND = 1000\n";
  for (std::size_t k = 1; k < splits.size(); ++k)
    split += "!FINAL = 'TO " + std::to_string(splits[k]) + "'\nCHANGE TIMEO = " + std::to_string(splits[k - 1]) +
             "\nCHANGE TIMEND = " + std::to_string(splits[k]) + "\n";
  split += whole;

  kalvir::test::TempDir whole_dir, split_dir;
  const BoxRun w = run_box(whole_dir.path(), head + whole);
  const BoxRun s = run_box(split_dir.path(), split);
  ASSERT_EQ(w.status, 0) << w.out;
  ASSERT_EQ(s.status, 0) << s.out;
  const auto w_rows = rows_by_case(whole_dir.path() / "HEATBOX_PAR.csv");
  const auto s_rows = rows_by_case(split_dir.path() / "HEATBOX_PAR.csv");
  const auto& reference = w_rows.at("WHOLE");
  ASSERT_EQ(reference.size(), 28u) << "outputs every 200 s from 0 to 5400 s";
  std::map<double, std::vector<double>> at;  // the whole run by time: T1, T2, QI1
  for (const auto& r : reference) at[std::stod(r[1])] = {std::stod(r[2]), std::stod(r[3]), std::stod(r[4])};
  for (const int t : splits) {
    const std::vector<double>& v = at.at(t);
    ASSERT_TRUE(v[0] > 35.0 && v[0] < 40.0 && v[2] == 0.0) << "the heater is not off inside its band at " << t;
  }

  std::size_t compared = 0;
  for (std::size_t k = 0; k < splits.size(); ++k) {
    const std::string title = "TO " + std::to_string(splits[k]);
    ASSERT_TRUE(s_rows.contains(title)) << title;
    for (const auto& r : s_rows.at(title)) {
      const double t = std::stod(r[1]);
      const std::vector<double>& v = at.at(t);
      EXPECT_NEAR(std::stod(r[2]), v[0], 0.05) << title << " T1 at " << t;
      EXPECT_NEAR(std::stod(r[3]), v[1], 0.05) << title << " T2 at " << t;
      EXPECT_NEAR(std::stod(r[4]), v[2], 0.05) << title << " QI1 at " << t;
      ++compared;
    }
  }
  // Each split time is the end of one case and the start of the next.
  EXPECT_EQ(compared, reference.size() + splits.size() - 1);

  const auto w_stats = heater_statistics(w.out);
  const auto s_stats = heater_statistics(s.out);
  ASSERT_EQ(w_stats.size(), 1u);
  ASSERT_EQ(s_stats.size(), splits.size() + 1);
  EXPECT_EQ(s_stats[splits.size() - 1].first, w_stats[0].first) << "switch-ons over the split run";
  EXPECT_NEAR(s_stats[splits.size() - 1].second, w_stats[0].second, heatbox::kDtimei) << "on time";

  EXPECT_EQ(s_rows.at("WHOLE"), reference) << "an !INITIAL case after the split cases";
}

// The box's heater is defined in the initial block. The first case of a
// PARMONLY run has no case before it: as "!FINAL" it starts, as "!INITIAL"
// does, from the initial block, heater and all, and both give the same rows.
TEST(HeaterModel, TheFirstCaseOfAParmonlyRunStartsFromTheInitialBlockOfEitherType) {
  std::map<std::string, std::vector<std::vector<std::string>>> rows;
  for (const std::string type : {"!INITIAL", "!FINAL"}) {
    SCOPED_TRACE(type);
    kalvir::test::TempDir dir;
    ASSERT_TRUE(kalvir::test::box::write_inputs(
        dir.path(), kalvir::test::box::description(),
        "$PARAMETERS, PARMONLY, CSV_ENTITIES=(T1, T:PCB:1, QI:PCB:1)\n" + type + " = 'FIRST'\n"));
    const kalvir::test::CommandResult r = kalvir::test::run_command(dir.path(), "'" KALVIR_TRUTH_PROGRAM "'");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    rows[type] = rows_by_case(dir.path() / "TRUTH_PAR.csv").at("FIRST");
  }
  ASSERT_EQ(rows["!INITIAL"].size(), 7u);
  EXPECT_EQ(rows["!FINAL"], rows["!INITIAL"]);
  // The heater exists and heats the board.
  EXPECT_GT(std::stod(rows["!FINAL"].back()[4]), 0.0);
}

}  // namespace heater_model_test
