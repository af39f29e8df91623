// Outputs at times inside a Gear step, end to end: the model program of
// tests/support/models/ramp_model.h raises its boundary node 1 by 0.05 K/s
// from the variables 2 block at the end of every step, and a chain of five
// diffusion nodes follows it. SLGEAR and SLGRDJ step over the output times
// (every 50 s) once their steps pass 50 s. At every output time, inside a
// step or at its end, the printed node table and the result file show the
// boundary at 0.05 K/s times the output time: the straight line between its
// values at the ends of the step, as its diffusion neighbours are
// interpolated along the step too (the step's end value of the boundary,
// up to 10 K further on, was shown before).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/hdf5_read_back.h"
#include "tests/support/models/ramp_model.h"
#include "tests/support/sample_runs.h"
#include "tests/support/test_support.h"
#include "tools/acd_writer.h"

namespace gear_outputs_test {

constexpr double kRate = 0.05, kOutint = 50.0, kEnd = 1000.0;
constexpr std::size_t kNodes = 6;

constexpr const char* kDescription = R"(model RAMP
node 1 T=0 status=B label="RAMPED BOUNDARY"
node 2 T=0 C=100
node 3 T=0 C=100
node 4 T=0 C=100
node 5 T=0 C=100
node 6 T=0 C=100
GL 1 2 1.0
GL 2 3 1.0
GL 3 4 1.0
GL 4 5 1.0
GL 5 6 1.0
real RATE 0.05
control TIMEND 1000
control OUTINT 50
control DTIMEI 1
control DTMAX 200
control RELXCA 1e-3
control NLOOP 50
control TABS 273.15
control STEFAN 5.670374419e-8
)";

struct Method {
  const char* what;
};
void PrintTo(const Method& m, std::ostream* os) { *os << m.what; }

class GearOutputs : public ::testing::TestWithParam<Method> {};

TEST_P(GearOutputs, ABoundaryNodeShowsItsValueAtAnOutputTimeInsideAStep) {
  const char* method = GetParam().what;
  const kalvir::test::TempDir dir;
  std::ofstream(dir.file("RAMP.mdbtxt")) << kDescription;
  kalvir::acd::write_acd_file(dir.path() / "RAMP.acd", kalvir::acd::ModelGroup{});  // a case without data
  const auto made = kalvir::test::run_command(dir.path(), "'" KALVIR_MDB_WRITE "' RAMP.mdbtxt .");
  ASSERT_EQ(made.status, 0) << made.err;
  const auto ran = kalvir::test::run_command(dir.path(), std::string("'" KALVIR_RAMP_PROGRAM "' ") + method);
  ASSERT_EQ(ran.status, 0) << ran.err << ran.out;

  std::vector<double> step_ends;
  for (const std::string& line : kalvir::test::split_lines(ran.out))
    if (line.rfind(ramp::kStepLine, 0) == 0) step_ends.push_back(std::stod(line.substr(ramp::kStepLine.size())));
  std::vector<double> expected_times;
  for (int k = 0; k * kOutint <= kEnd; ++k) expected_times.push_back(k * kOutint);

  // The outputs that fall inside a step: the case this is about.
  std::size_t inside = 0;
  for (const double t : expected_times)
    if (t > 0.0 && std::none_of(step_ends.begin(), step_ends.end(), [t](double e) { return std::abs(e - t) < 1.0e-9; }))
      ++inside;
  EXPECT_GE(inside, 10U) << method;

  const kalvir::test::H5Reader tmd(dir.file("RAMP.TMD"));
  ASSERT_TRUE(tmd.ok());
  const std::vector<double> times = tmd.doubles("/AnalysisSet1/DataGroup1/times");
  const std::vector<double> data = tmd.doubles("/AnalysisSet1/DataGroup1/thermalNodesRealData");
  const std::vector<std::uint64_t> dims = tmd.dims("/AnalysisSet1/DataGroup1/thermalNodesRealData");
  ASSERT_EQ(times.size(), expected_times.size());
  ASSERT_EQ(dims.size(), 3U);
  ASSERT_EQ(dims[1], kNodes);
  const kalvir::test::PrintedRun printed = kalvir::test::parse_print(ran.out);
  ASSERT_EQ(printed.times.size(), expected_times.size());
  for (std::size_t o = 0; o < times.size(); ++o) {
    EXPECT_NEAR(times[o], expected_times[o], 1.0e-9) << method;
    const double boundary = kRate * expected_times[o];
    // The boundary is the first node of each slab, its temperature the
    // first value.
    EXPECT_NEAR(data[o * kNodes * dims[2]], boundary, 1.0e-9) << method << " result file at " << expected_times[o];
    EXPECT_NEAR(printed.tables[o].at(1), boundary, 0.006) << method << " print at " << expected_times[o];
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GearOutputs, ::testing::Values(Method{"SLGEAR"}, Method{"SLGRDJ"}),
                         kalvir::test::CaseName{});

}  // namespace gear_outputs_test
