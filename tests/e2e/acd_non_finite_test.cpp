// Values that are not finite in an ACD file, as a user's edit outside the
// writer leaves them: the file is written by kalvir_acd_write from a
// description (which refuses a NaN or an infinity) and one value of one
// dataset is then overwritten in place through the HDF5 library, as h5py
// would. Each case runs the curve model program of
// tests/support/models/curve_model.h, whose variables 1 block applies the
// ACD file's time-dependent data and interpolates the board's curve, on the
// edited file. The unedited file runs with status 0; every edited one ends
// with status 1 and a message naming the array or dataset, the value's
// place, the group and the file, whether the value is read at the start
// (arrays, static fluxes) or first during the run (time rows).
#include <gtest/gtest.h>
#include <hdf5.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace acd_non_finite_test {

namespace fs = std::filesystem;
using kalvir::test::CaseName;
using kalvir::test::CommandResult;

// Deep space and a shield in the main model, joined by a radiative
// conductor; a board of three nodes with a radiative conductor of its own,
// its heat load from the curve POWER, and a table GAIN.
constexpr const char* kModel = R"(model CURVE
node 1 T=-20 status=B label=SPACE
node 2 T=0 C=50 label=SHIELD
GL 1 BOARD.1 0.5
GR 1 2 0.1
control NODES 2
control TIMEND 3600
control OUTINT 600
control DTIMEI 10
control NLOOP 100
control RELXCA 0.01
control TABS 273.15
control STEFAN 5.670374419e-8
control MLEVEL 0
control MODEL 1
control STEPCT 0
control LOOPCT 0
submodel BOARD
node 1 T=20 C=100 label=BOARD
node 2 T=20 C=100 label=BOARD
node 3 T=20 C=100 label=BOARD
GL 1 2 1.0
GL 2 3 1.0
GR 1 3 0.2
curve POWER 0 1 1800 5 3600 2
table GAIN 0 10 0 1 1 2 3 4 dims=2x2
)";

// Every dataset of reals the run reads: the main group's conductor by
// wavelength band (two bands, two times); the board's static and periodic
// solar flux, its conductor over the period, its curve and its table.
constexpr const char* kAcd = R"(case 4
times 0 3600
wavebands 0 5e-6 1
conductor - 1 - 2 0.1 0.1 0.1 0.1
submodel BOARD
case 2
period 3600
times 0 1800 3600
static 1 0 0 0 0.5
solar 2 1 2 1
conductor - 1 - 3 0.2 0.3 0.2
curve POWER 0 1 1800 5 3600 2
table GAIN 2 2 0 10 0 1 1 2 3 4
end
)";

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Overwrites element AT of the dataset PATH of FILE with VALUE.
void overwrite(const fs::path& file, const std::string& path, const std::vector<hsize_t>& at, double value) {
  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  ASSERT_GE(f, 0) << file;
  const hid_t d = H5Dopen2(f, path.c_str(), H5P_DEFAULT);
  ASSERT_GE(d, 0) << path;
  const hid_t space = H5Dget_space(d);
  EXPECT_GE(H5Sselect_elements(space, H5S_SELECT_SET, 1, at.data()), 0) << path;
  const hsize_t one = 1;
  const hid_t memory = H5Screate_simple(1, &one, nullptr);
  EXPECT_GE(H5Dwrite(d, H5T_NATIVE_DOUBLE, memory, space, H5P_DEFAULT, &value), 0) << path;
  H5Sclose(memory);
  H5Sclose(space);
  H5Dclose(d);
  EXPECT_GE(H5Fclose(f), 0);
}

struct Case {
  const char* what;
  const char* dataset;          // none: the file as written
  std::vector<hsize_t> element;
  double value;
  int status;
  std::vector<std::string> err;  // texts standard error holds, in this order
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr const char* kArrays = "/Submodels/BOARD/ModelData/Arrays/ArrayData";
constexpr const char* kNotUsed = "  (acda)UpdateArrayPointers, 1 time:";
constexpr const char* kArrayGroup = "Group: /Submodels/BOARD/ModelData/Arrays (model CURVE:BOARD)";

const Case kCases[] = {
    {"file as written", nullptr, {}, 0.0, 0, {}},
    // ArrayData holds POWER's six values, then GAIN's four values and its
    // two breakpoints of each dimension.
    {"NaN ordinate of a curve", kArrays, {3}, kNaN, 1,
     {kNotUsed, "ACD array holds a value that is not a finite number and is not used", "Point 2 ordinate is nan",
      "Array: POWER", kArrayGroup, "ACD file: CURVE.acd"}},
    {"NaN abscissa of a curve", kArrays, {4}, kNaN, 1,
     {kNotUsed, "Point 3 abscissa is nan", "Array: POWER", kArrayGroup, "ACD file: CURVE.acd"}},
    {"infinite value of a table", kArrays, {8}, -kInf, 1,
     {kNotUsed, "Table value (2, 1) is -inf", "Array: GAIN", kArrayGroup, "ACD file: CURVE.acd"}},
    {"infinite breakpoint of a table", kArrays, {11}, kInf, 1,
     {kNotUsed, "Breakpoint 2 of dimension 1 is inf", "Array: GAIN", kArrayGroup, "ACD file: CURVE.acd"}},
    {"infinite static solar flux", "/Submodels/BOARD/ModelData/Static/SolarFluxes", {0}, kInf, 1,
     {"kalvir: run failed in (acds)staticloadtree", "Invalid ACD data",
      "value 1 (node 1 of sub-model CURVE:BOARD) is inf, not a finite number",
      "Item: /Submodels/BOARD/ModelData/Static/SolarFluxes", "ACD file: CURVE.acd"}},
    {"NaN time-dependent solar flux", "/Submodels/BOARD/ModelData/TimeDependent/SolarFluxes/Values", {1, 0}, kNaN,
     1,
     {"kalvir: run failed in (acds)Load2DDatasetRowDble", "Invalid ACD data",
      "value at time 1800 (row 2) of node 2 of sub-model CURVE:BOARD (column 1) is nan",
      "Item: /Submodels/BOARD/ModelData/TimeDependent/SolarFluxes/Values", "ACD file: CURVE.acd"}},
    {"NaN radiative conductor late in the period",
     "/Submodels/BOARD/ModelData/TimeDependent/RadiativeConductors/Values", {2, 0}, kNaN, 1,
     {"kalvir: run failed in (acds)Load2DDatasetRowDble",
      "value at time 3600 (row 3) of conductor 1 (node 1 of sub-model CURVE:BOARD to node 3 of sub-model "
      "CURVE:BOARD) is nan",
      "Item: /Submodels/BOARD/ModelData/TimeDependent/RadiativeConductors/Values", "ACD file: CURVE.acd"}},
    {"infinite radiative conductor of a band", "/ModelData/TimeDependent/RadiativeConductors/Values", {1, 0, 1},
     kInf, 1,
     {"kalvir: run failed in (acds)Load3DTdDatasetRowDble",
      "value at time 3600 (row 2) of conductor 1 (node 1 of sub-model CURVE to node 2 of sub-model CURVE), band 2 "
      "is inf",
      "Item: /ModelData/TimeDependent/RadiativeConductors/Values", "ACD file: CURVE.acd"}},
};

class AcdNonFinite : public ::testing::TestWithParam<Case> {};

TEST_P(AcdNonFinite, EndsWithStatusOneNamingTheValue) {
  const Case& c = GetParam();
  kalvir::test::TempDir dir;
  std::ofstream(dir.path() / "curve.mdbtxt") << kModel;
  std::ofstream(dir.path() / "curve.acdtxt") << kAcd;
  for (const std::string& command : {quoted(KALVIR_MDB_WRITE) + " curve.mdbtxt .",
                                     quoted(KALVIR_ACD_WRITE) + " curve.acdtxt CURVE.acd"}) {
    const CommandResult w = kalvir::test::run_command(dir.path(), command);
    ASSERT_EQ(w.status, 0) << command << "\n" << w.err;
  }
  if (c.dataset != nullptr) overwrite(dir.path() / "CURVE.acd", c.dataset, c.element, c.value);
  const CommandResult r = kalvir::test::run_command(dir.path(), "timeout 300 " + quoted(KALVIR_CURVE_PROGRAM));
  EXPECT_EQ(r.status, c.status) << r.err << r.out;
  if (c.err.empty()) {
    EXPECT_EQ(r.err, "");
  }
  std::size_t at = 0;
  for (const std::string& text : c.err) {
    const std::size_t found = r.err.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n" << r.err;
    at = found + text.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, AcdNonFinite, ::testing::ValuesIn(kCases), CaseName{});

}  // namespace acd_non_finite_test
