// The fluid-loop model program of the tests (tests/support/models), built
// with the model-program build function: the cyclic analysis over FLTNTS
// settles, the final FLTNTS transient prints node tables with the fluid nodes
// and writes them to the TMD file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>
#include <numbers>
#include <sstream>
#include <string>

#include "tests/support/hdf5_read_back.h"
#include "tests/support/models/fluid_model.h"
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"
#include "tools/mdb_description.h"
#include "tools/mdb_writer.h"

namespace fluid_model_test {

kalvir::mdbw::Model fluid_loop_model() {
  std::istringstream in{std::string(fluid_model::kDescription)};
  return kalvir::mdbw::read_description(in);
}

TEST(FluidModel, TheProgramStoresTheSizesOfItsModelDatabase) {
  const auto sizes = kalvir::mdbw::model_sizes(fluid_loop_model());
  for (int word = 1; word <= 41; ++word)
    EXPECT_EQ(sizes.flags[static_cast<std::size_t>(word - 1)], fluid_model::kFlags[static_cast<std::size_t>(word - 1)])
        << "FLAGS word " << word;
}

TEST(FluidModel, CyclicAnalysisAndFinalTransientWriteTheFluidNodes) {
  kalvir::test::TempDir dir;
  ASSERT_TRUE(kalvir::mdbw::build_mdb(fluid_loop_model()).save(dir.file("LOOP.MDB")));
  kalvir::acd::ModelGroup root;
  kalvir::acd::write_acd_file(dir.path() / "LOOP.acd", root);

  const std::string cmd = "cd '" + dir.path().string() + "' && '" KALVIR_FLUID_PROGRAM "' > run.out 2> run.err";
  const int w = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(w));
  std::string out = kalvir::test::read_file(dir.path() / "run.out");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() != ".MDB" && entry.path().extension() != ".acd" &&
        entry.path().extension() != ".tmd")
      out += kalvir::test::read_file(entry.path());
  ASSERT_EQ(WEXITSTATUS(w), 0) << out << kalvir::test::read_file(dir.path() / "run.err");
  EXPECT_EQ(out.find("Failed to converge"), std::string::npos) << out;
  EXPECT_NE(out.find("CHANNEL"), std::string::npos) << out;

  // The channel node holds almost no heat and passes the wall's heat to a
  // flow of capacity m cp, so the wall follows C dT/dt = Q(t) - (1 + G)T +
  // 20 G, with G the 5 W/K conductor in series with m cp. Its periodic
  // solution at the cycle's end (t = 0 of the period) is Tm - A sin(phi).
  const std::size_t at = out.find(" WALL = ");
  ASSERT_NE(at, std::string::npos) << out;
  double wall = 0.0, channel = 0.0, flow = 0.0;
  ASSERT_EQ(std::sscanf(out.c_str() + at, " WALL = %lf CHANNEL = %lf FLOW = %lf", &wall, &channel, &flow), 3);
  const double mcp = flow * 4182.0;
  const double g = 5.0 * mcp / (5.0 + mcp), k = 1.0 + g;
  const double cw = 200.0 * 2.0 * std::numbers::pi / fluid_model::kPeriod;
  const double mean = (fluid_model::kMeanLoad + 20.0 * g) / k;
  const double amplitude = fluid_model::kAmplitude / std::hypot(k, cw);
  EXPECT_NEAR(wall, mean - amplitude * cw / std::hypot(k, cw), 0.02);
  EXPECT_NEAR(channel, (mcp * 20.0 + 5.0 * wall) / (mcp + 5.0), 0.01);

  // Outputs at 0 and every OUTINT of the final transient, fluid nodes included.
  kalvir::test::H5Reader tmd((dir.path() / "LOOP.TMD").string());
  ASSERT_TRUE(tmd.ok());
  EXPECT_EQ(tmd.doubles("/AnalysisSet1/DataGroup1/times").size(), 7U);
  bool fluid = false;
  for (const std::string& object : tmd.objects()) fluid = fluid || object.find("fluidNodes") != std::string::npos;
  EXPECT_TRUE(fluid);
}

// The same loop with TABS left out: its temperatures in deg C are taken as
// kelvin, below the water tables, at every property call of every step.
// Each table's range warning is written once per routine and node, and the
// end of the run lists each with how many times it came: the print stays
// small.
TEST(FluidModel, WithTabsLeftOutEachRangeWarningIsWrittenOnceWithItsCount) {
  std::string description(fluid_model::kDescription);
  const std::string tabs = "control TABS 273.15\n";
  ASSERT_NE(description.find(tabs), std::string::npos);
  description.erase(description.find(tabs), tabs.size());
  std::istringstream in{description};
  kalvir::test::TempDir dir;
  ASSERT_TRUE(kalvir::mdbw::build_mdb(kalvir::mdbw::read_description(in)).save(dir.file("LOOP.MDB")));
  kalvir::acd::write_acd_file(dir.path() / "LOOP.acd", kalvir::acd::ModelGroup{});

  const kalvir::test::CommandResult r = kalvir::test::run_command(dir.path(), "timeout 300 '" KALVIR_FLUID_PROGRAM "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> err = kalvir::test::split_lines(r.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.front(), "kalvir: run succeeded with these warnings:");

  // (routine, node) -> the count the list gives; each listed once.
  std::map<std::pair<std::string, std::string>, long> counts;
  for (std::size_t k = 1; k + 1 < err.size(); ++k) {
    long n = 0;
    char routine[16] = {};
    if (std::sscanf(err[k].c_str(), "  %15[A-Z0-9], %ld time", routine, &n) != 2) continue;
    // Only the tables' range warnings: the list holds others (a node that
    // starts outside its tables is named by FGEIND as well).
    if (err[k + 1].find("out of range") == std::string::npos) continue;
    const std::string node = err[k + 2].find("Node ") != std::string::npos ? err[k + 2] : "";
    EXPECT_TRUE(counts.emplace(std::make_pair(std::string(routine), node), n).second) << err[k] << " " << node;
  }
  // Water's specific heat, viscosity and liquid density at each of the
  // three fluid nodes: at every call, thousands of times.
  for (const char* node : {"    Node 10 in main model", "    Node 20 in main model", "    Node 30 in main model"}) {
    EXPECT_GT(counts[std::make_pair(std::string("PCP01"), std::string(node))], 1000) << node;
    EXPECT_GT(counts[std::make_pair(std::string("PVSC01"), std::string(node))], 100) << node;
    EXPECT_GT(counts[std::make_pair(std::string("PRHO01"), std::string(node))], 1000) << node;
  }

  // The print holds each warning once: as many frames as the list has entries.
  std::size_t printed = 0;
  for (std::size_t at = r.out.find("Temperature out of range"); at != std::string::npos;
       at = r.out.find("Temperature out of range", at + 1))
    ++printed;
  EXPECT_EQ(printed, counts.size());
  EXPECT_LT(r.out.size(), 100000U);
}

}  // namespace fluid_model_test
