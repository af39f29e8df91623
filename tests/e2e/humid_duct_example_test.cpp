// The humid-air duct of the fluid-loop guide (tools/examples/humid_duct),
// built as a model program and run on its own description under each
// single-phase routine: a fan, a cold plate below the air's dew point and an
// avionics box. Each run must end with status 0 and nothing on standard
// error, conserve the dry air, lose as vapour the water that leaves the
// flow at the plate, hold no node above saturation, and send to the sink
// the heat the air gives up; the three routines must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/fluids/library/psychrometrics.h"
#include "tests/support/test_support.h"
#include "tools/acd_description.h"
#include "tools/acd_writer.h"
#include "tools/mdb_description.h"
#include "tools/mdb_writer.h"

namespace humid_duct_example_test {

namespace psy = kalvir::fluids::psychro;

const std::string kExample = KALVIR_SOURCE_DIR "/tools/examples/humid_duct/";
constexpr double kSink = 5.0, kPlateToSink = 20.0, kBoxLoad = 40.0;

// What the model program prints at the end of its run.
struct Duct {
  double m[3], x[3], t[3], plate, box, rh, condensate;
};

Duct run_duct(const char* routine) {
  Duct d{};
  kalvir::test::TempDir dir;
  std::istringstream mdb(kalvir::test::read_file(kExample + "duct.mdbtxt"));
  EXPECT_TRUE(kalvir::mdbw::build_mdb(kalvir::mdbw::read_description(mdb)).save(dir.file("DUCT.MDB")));
  std::ifstream acd(kExample + "duct.acdtxt");
  kalvir::acd::write_acd_file(dir.path() / "DUCT.acd", kalvir::acd::read_description(acd));
  const kalvir::test::CommandResult r =
      kalvir::test::run_command(dir.path(), "'" KALVIR_HUMID_DUCT_PROGRAM "' " + std::string(routine));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::size_t at = r.out.find(" DUCT FLOWS = ");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no result line in the print of " << routine;
    return d;
  }
  const int read = std::sscanf(r.out.c_str() + at,
                               " DUCT FLOWS = %lf %lf %lf X = %lf %lf %lf T = %lf %lf %lf PLATE = %lf BOX = %lf"
                               " RH = %lf CONDENSATE = %lf",
                               &d.m[0], &d.m[1], &d.m[2], &d.x[0], &d.x[1], &d.x[2], &d.t[0], &d.t[1], &d.t[2],
                               &d.plate, &d.box, &d.rh, &d.condensate);
  EXPECT_EQ(read, 13) << r.out.substr(at, 400);
  return d;
}

double enthalpy(const Duct& d, int n) { return psy::enthalpy(d.t[n] + psy::kZeroCelsius, d.x[n], 0); }

TEST(HumidDuctExample, EveryRoutineConservesDryAirWaterAndEnergyAndTheyAgree) {
  double plate[3] = {};
  int k = 0;
  for (const char* routine : {"FLTNTS", "FLTMTS", "FLTNTF"}) {
    SCOPED_TRACE(routine);
    const Duct d = run_duct(routine);
    ASSERT_GT(d.m[0], 0.005);
    // The dry air passes unchanged; the water the flow loses at the plate
    // is the vapour the air loses there, and it condenses.
    const double dry = d.m[0] / (1.0 + d.x[0]);
    EXPECT_NEAR(d.m[1] / (1.0 + d.x[1]), dry, 1e-6 * dry);
    EXPECT_NEAR(d.m[2] / (1.0 + d.x[2]), dry, 1e-6 * dry);
    const double water = d.m[0] - d.m[1];
    EXPECT_GT(d.condensate, 1e-6);
    EXPECT_NEAR(d.condensate, water, 1e-3 * water);
    EXPECT_LT(d.x[1], d.x[0]);
    EXPECT_NEAR(d.x[2], d.x[1], 1e-6 * d.x[1]);
    EXPECT_LE(d.rh, 1.0);
    EXPECT_GT(d.rh, 0.5);
    // The sink takes what the air gives up at the plate: its enthalpy per
    // kilogram of dry air, less what the condensate keeps as liquid; the
    // box's load warms the air behind it.
    const double to_sink = kPlateToSink * (d.plate - kSink);
    EXPECT_NEAR(dry * (enthalpy(d, 0) - enthalpy(d, 1)) - water * 4186.0 * d.t[1], to_sink, 0.01 * to_sink);
    EXPECT_NEAR(dry * (enthalpy(d, 2) - enthalpy(d, 1)), kBoxLoad, 0.01 * kBoxLoad);
    // The plate lies below the inlet's dew point.
    const double dew = psy::dew_point(psy::vapour_pressure(d.x[0], 1e5), 0) - psy::kZeroCelsius;
    EXPECT_LT(d.plate, dew);
    // The guide's figures: the dew point, the fan's flow, the condensate,
    // the air behind the plate, the plate, and the heat the plate takes as
    // sensible heat through its 5 W/K and as latent heat (the rest of what
    // it gives the sink).
    EXPECT_NEAR(dew, 21.4, 0.05);
    EXPECT_NEAR(d.m[0], 0.0105, 0.00005);
    EXPECT_NEAR(d.condensate, 0.032e-3, 0.0005e-3);
    EXPECT_NEAR(d.x[1], 0.0131, 0.00005);
    EXPECT_NEAR(d.rh, 0.68, 0.005);
    EXPECT_NEAR(d.t[1], 24.3, 0.05);
    EXPECT_NEAR(d.plate, 12.0, 0.05);
    const double sensible = 5.0 * (d.t[1] - d.plate);
    EXPECT_NEAR(sensible, 61.0, 0.5);
    EXPECT_NEAR(to_sink - sensible, 80.0, 0.5);
    plate[k++] = d.plate;
  }
  EXPECT_NEAR(plate[1], plate[0], 0.01);
  EXPECT_NEAR(plate[2], plate[0], 0.01);
}

}  // namespace humid_duct_example_test
