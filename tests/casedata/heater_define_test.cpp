// Heater definition, reset and status on the three-submodel model: every
// definition check with its exact message, redefinition, submodels, and the
// reset and status of known and unknown heaters.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/casedata/heaters.h"
#include "runtime/control/control_constants.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/model_blocks.h"
#include "tests/casedata/heater_fixture.h"
#include "tests/support/model_fixture.h"

namespace heater_define_test {

using kalvir::find_heater;
using kalvir::heater_list;
using kalvir::test::capture_messages;
using kalvir::test::define;
using kalvir::test::HeaterDef;
using kalvir::test::internal_node;
using kalvir::test::Message;
using kalvir::test::printed;
using kalvir::test::run;

// User arrays of the tests.
struct ArrayNumbers {
  // Each field holds the array number that HeaterArrays returns in SetUp. The cases copy these
  // numbers into HeaterDef fields to trigger the checks on array kind, rank and length. The field
  // comments give the shape and contents of each array.
  std::int32_t factors;  // real (3): 2, 1, 1
  std::int32_t curve;    // real (2 x 2): load 100 at 0, 200 at 10
  std::int32_t plane;    // table of two variables
  std::int32_t single;   // real (1)
  std::int32_t ints;     // integer (3)
  std::int32_t wide;     // real (3 x 2)
  std::int32_t table1;   // table of one variable
};

// Each test gets a fresh three-submodel model with every array of ArrayNumbers installed and no
// heaters defined. TearDown removes the heaters before it releases the global arrays. This fixture
// does not clear the model blocks, so a test that registers blocks must clear them itself.
class HeaterDefine : public ::testing::Test {
 protected:
  // The model is built before the arrays are declared, and the heater list is reset only after the
  // arrays are installed. So every test starts with an empty list, whatever an earlier test
  // defined.
  void SetUp() override {
    kalvir::test::build_model(kalvir::test::three_submodel_model());
    kalvir::test::HeaterArrays a;
    arrays.factors = a.real({3}, {2, 1, 1});
    arrays.curve = a.real({2, 2}, {0, 100, 10, 200});
    arrays.plane = kalvir::test::add_plane_table(a);
    arrays.single = a.real({1}, {5});
    arrays.ints = a.integer({3}, {1, 2, 3});
    arrays.wide = a.real({3, 2}, {1, 2, 3, 4, 5, 6});
    arrays.table1 = a.table(1, {0, 1, 2, 3, 1, 4}, {0, 10, 20, 10, 20, 40});
    // One install call publishes every array declared on this HeaterArrays. The numbers recorded
    // above refer to the installed arrays from here on.
    a.install();
    kalvir::heaters_reset_for_tests();
  }
  void TearDown() override {
    kalvir::heaters_reset_for_tests();
    gar_release_all_for_tests();
  }

  // One transient step of dt: the variables 1 and variables 2 updates.
  static void step(double dt) {
    // DTIMEU is the step length that the statistics add up. The tests show it counts once per call
    // of step, not once per update. Two calls, step(2.0) and step(3.0), give an on time of 5.0.
    // OPBLOK is cleared at the end, so a define made between steps counts as outside any block.
    GLOC.SOLVER = "TRTH";
    GLOR.DTIMEU = dt;
    GLOC.OPBLOK = "VARIABLES1";
    htr_Update();
    GLOC.OPBLOK = "VARIABLES2";
    htr_Update();
    GLOC.OPBLOK = "";
  }

  // Value-initialised to zeros until SetUp fills it in.
  ArrayNumbers arrays{};
};

// Every output starts at -1, a value htr_Status is not expected to write. A test can therefore see
// whether a call left its outputs untouched, as happens when the heater is unknown.
struct Status {
  double measured = -1.0;
  std::int32_t on = -1;
  double applied = -1.0;
  std::int32_t switches = -1;
  double onTime = -1.0;
  double duty = -1.0;
};

// The model argument is passed on unchanged. The tests show its sign makes no difference to
// htr_Status: -2 and 2 both find the heater of SUB1. For htr_Reset the sign matters, because -2
// means SUB1 alone.
Status status_of(const std::string& name, std::int32_t model) {
  Status s;
  htr_Status(name, model, s.measured, s.on, s.applied, s.switches, s.onTime, s.duty);
  return s;
}

// A run that must end with exactly one fatal message.
Message fatal_message(const std::function<void()>& body) {
  // The status is checked to be 1 (the fatal end). Only the last captured message is returned, so
  // any earlier warnings are ignored. With no message at all, the test fails and an empty Message
  // is returned, so the caller's checks fail too.
  int status = 0;
  const auto msgs = capture_messages([&] { status = run(body); });
  EXPECT_EQ(status, 1);
  if (msgs.empty()) {
    ADD_FAILURE() << "no message";
    return {};
  }
  EXPECT_EQ(msgs.back().severity, "FATAL ERROR");
  return msgs.back();
}

// Each case is applied to a default HeaterDef, with the name HTR1, tOn 10, tOff 20 and a nominal
// load of 100. The change must set up exactly one fault. The loop appends the "Heater: name"
// context to the text before comparing.
struct DefineError {
  const char* what;
  std::int32_t code;
  std::string text;  // without the context
  std::function<void(HeaterDef&, const ArrayNumbers&)> change;
};

TEST_F(HeaterDefine, EveryCheckStopsWithItsMessage) {
  // A string of 513 characters, one more than the 512 allowed for a node string.
  const std::string long_nodes = "#" + std::string(512, '1');
  const std::vector<DefineError> cases{
      {"name of 134", 1, "Heater name string too long, maximum 133 characters@Defining a Heater.@@",
       [](HeaterDef& d, const ArrayNumbers&) { d.name = std::string(134, 'N'); }},
      {"measured nodes of 513", 2,
       "Heater temperature measurement nodes string too long, maximum 512 characters@Defining a Heater.@@",
       [&](HeaterDef& d, const ArrayNumbers&) { d.measured = long_nodes; }},
      {"power nodes of 513", 3, "Heater power nodes string too long, maximum 512 characters@Defining a Heater.@@",
       [&](HeaterDef& d, const ArrayNumbers&) { d.power = long_nodes; }},
      {"transient mode 3", 4, "Invalid integer option for transient operating mode.@Defining a Heater.@@",
       [](HeaterDef& d, const ArrayNumbers&) { d.transientMode = 3; }},
      {"steady mode 0", 5, "Invalid integer option for steady state operating mode.@Defining a Heater.@@",
       [](HeaterDef& d, const ArrayNumbers&) { d.steadyMode = 0; }},
      // A string that matches no node of any kind says so, naming what it
      // matched; one that matches fluid or excluded nodes only gets the text
      // about those.
      {"no power node", 6,
       "Failed to find any thermal nodes matching power node number string.@Defining a Heater.@label 'NO SUCH "
       "LABEL' matches no node label of sub-model MAIN or the sub-models below it (a label is matched as written: "
       "case, blanks and every character count)<NL>String: NO SUCH LABEL@",
       [](HeaterDef& d, const ArrayNumbers&) { d.power = "NO SUCH LABEL"; }},
      {"power label in lower case", 6,
       "Failed to find any thermal nodes matching power node number string.@Defining a Heater.@label 'radiator' "
       "matches no node label of sub-model MAIN or the sub-models below it (a label is matched as written: case, "
       "blanks and every character count); regardless of case and of the blanks around it, it matches node 3 of "
       "sub-model MAIN (label 'RADIATOR')<NL>String: radiator@",
       [](HeaterDef& d, const ArrayNumbers&) { d.power = "radiator"; }},
      {"fluid nodes only", 6,
       "Failed to find any thermal nodes matching power node number string.@Defining a Heater.@At least one "
       "thermal node must be given for the heat load application.<NL>Heater power cannot be applied to fluid "
       "nodes or inactive nodes.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.power = "LOOP"; }},
      {"boundary power node", 7,
       "Heat load application nodes cannot be boundary nodes@Defining a Heater.@Boundary node 2 of sub-model "
       "MAIN<NL>String: #1-3@",
       [](HeaterDef& d, const ArrayNumbers&) { d.power = "#1-3"; }},
      {"factor array beyond the last", 8,
       "Invalid KALVIR Thermal array reference for node power factors.@Defining a Heater.@Array not defined.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.factors = 99; }},
      {"factor array too short", 9,
       "Incorrect definition of power factors array.@Defining a Heater.@Must be a 1D array containing "
       "sufficient values to set the power factor at each heat load application node.@",
       [](HeaterDef& d, const ArrayNumbers& a) {
         d.power = "#4-6";
         d.factors = a.single;
       }},
      {"integer factor array", 9,
       "Incorrect definition of power factors array.@Defining a Heater.@Must be a 1D array containing "
       "sufficient values to set the power factor at each heat load application node.@",
       [](HeaterDef& d, const ArrayNumbers& a) { d.factors = a.ints; }},
      {"2-D factor array", 9,
       "Incorrect definition of power factors array.@Defining a Heater.@Must be a 1D array containing "
       "sufficient values to set the power factor at each heat load application node.@",
       [](HeaterDef& d, const ArrayNumbers& a) { d.factors = a.curve; }},
      {"negative factor array", 10,
       "Invalid KALVIR Thermal array reference for node power factors.@Defining a Heater.@Cannot be a negative "
       "number.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.factors = -1; }},
      {"load option 9", 11,
       "Invalid Time/Temperature dependence integer option for nominal heat load.@Defining a Heater.@@",
       [](HeaterDef& d, const ArrayNumbers&) { d.option = 9; }},
      {"load option -1", 11,
       "Invalid Time/Temperature dependence integer option for nominal heat load.@Defining a Heater.@@",
       [](HeaterDef& d, const ArrayNumbers&) { d.option = -1; }},
      {"negative nominal load", 12,
       "A negative nominal heat load has been supplied.@Defining a Heater.@No power dependence has been "
       "selected.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.nominal = -1.0; }},
      {"load array 0", 13,
       "Invalid array reference for Time/Temperature dependent heat load.@Defining a Heater.@Must be an KALVIR "
       "Thermal array reference.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.option = 1; }},
      {"load array beyond the last", 13,
       "Invalid array reference for Time/Temperature dependent heat load.@Defining a Heater.@Must be an KALVIR "
       "Thermal array reference.@",
       [](HeaterDef& d, const ArrayNumbers&) {
         d.option = 3;
         d.loadArray = 99;
       }},
      {"1-D load curve", 14,
       "Incorrect array definition for Time/Temperature dependent heat load.@Defining a Heater.@Must be a (2xN) "
       "array of Nominal Power vs Time or Temperature.@",
       [](HeaterDef& d, const ArrayNumbers& a) {
         d.option = 1;
         d.loadArray = a.factors;
       }},
      {"(3 x 2) load curve", 14,
       "Incorrect array definition for Time/Temperature dependent heat load.@Defining a Heater.@Must be a (2xN) "
       "array of Nominal Power vs Time or Temperature.@",
       [](HeaterDef& d, const ArrayNumbers& a) {
         d.option = 7;
         d.loadArray = a.wide;
       }},
      {"table as load curve", 14,
       "Incorrect array definition for Time/Temperature dependent heat load.@Defining a Heater.@Must be a (2xN) "
       "array of Nominal Power vs Time or Temperature.@",
       [](HeaterDef& d, const ArrayNumbers& a) {
         d.option = 5;
         d.loadArray = a.table1;
       }},
      {"curve as two-variable table", 15,
       "Incorrect array definition for Time&Temperature dependent heat load.@Defining a Heater.@Must be a Table "
       "array with 2 independent variables.@",
       [](HeaterDef& d, const ArrayNumbers& a) {
         d.option = 4;
         d.loadArray = a.curve;
       }},
      {"one-variable table", 15,
       "Incorrect array definition for Time&Temperature dependent heat load.@Defining a Heater.@Must be a Table "
       "array with 2 independent variables.@",
       [](HeaterDef& d, const ArrayNumbers& a) {
         d.option = 8;
         d.loadArray = a.table1;
       }},
      {"cyclic period 0", 16,
       "Incorrect definition of Cyclic period for time dependent heat load.@Defining a Heater.@Cyclic time "
       "period must be a positive value.@",
       [](HeaterDef& d, const ArrayNumbers& a) {
         d.option = 2;
         d.loadArray = a.curve;
       }},
      {"negative cyclic period", 16,
       "Incorrect definition of Cyclic period for time dependent heat load.@Defining a Heater.@Cyclic time "
       "period must be a positive value.@",
       [](HeaterDef& d, const ArrayNumbers& a) {
         d.option = 6;
         d.loadArray = a.curve;
         d.period = -5.0;
       }},
      {"measurement method 4", 17,
       "Invalid integer option for thermostat temperature measurement method.@Defining a Heater.@@",
       [](HeaterDef& d, const ArrayNumbers&) { d.method = 4; }},
      {"no measured node", 18,
       "Failed to find any nodes matching measured temperature node number string.@Defining a Heater.@node list "
       "#99 selects no node of sub-model MAIN or the sub-models below it<NL>String: #99@",
       [](HeaterDef& d, const ArrayNumbers&) { d.measured = "#99"; }},
      {"excluded measured node", 18,
       "Failed to find any nodes matching measured temperature node number string.@Defining a Heater.@At least "
       "one thermal node must be given for the measured temperature.<NL>Thermostat measurement temperature "
       "cannot use fluid nodes or inactive nodes.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.measured = "#6"; }},
      // A node number list refuses each element that selects no node of the
      // heater, where the rest of the list would silently stand for it.
      {"power list with a missing number", 22,
       "Power node number string element selects no node.@Defining a Heater.@String: #4-5,99<NL>Element: 99 "
       "(sub-model MAIN)<NL>Heater power cannot be applied to fluid nodes or inactive nodes.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.power = "#4-5,99"; }},
      {"power list with a range of missing numbers", 22,
       "Power node number string element selects no node.@Defining a Heater.@String: #4,7-9<NL>Element: 7-9 "
       "(sub-model MAIN)<NL>Heater power cannot be applied to fluid nodes or inactive nodes.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.power = "#4,7-9"; }},
      {"power list with a fluid node", 22,
       "Power node number string element selects no node.@Defining a Heater.@String: #4,101<NL>Element: 101 "
       "(sub-model MAIN)<NL>Heater power cannot be applied to fluid nodes or inactive nodes.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.power = "#4,101"; }},
      {"power list with an excluded node", 22,
       "Power node number string element selects no node.@Defining a Heater.@String: #4, 6<NL>Element: 6 "
       "(sub-model MAIN)<NL>Heater power cannot be applied to fluid nodes or inactive nodes.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.power = "#4, 6"; }},
      {"power group of a submodel without the number", 22,
       "Power node number string element selects no node.@Defining a Heater.@String: #4;SUB1:9<NL>Element: "
       "SUB1:9 (sub-model MAIN:SUB1)<NL>Heater power cannot be applied to fluid nodes or inactive nodes.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.power = "#4;SUB1:9"; }},
      {"measured list with a missing number", 23,
       "Measured temperature node number string element selects no node.@Defining a Heater.@String: #1,99"
       "<NL>Element: 99 (sub-model MAIN)<NL>Thermostat measurement temperature cannot use fluid nodes or "
       "inactive nodes.@",
       [](HeaterDef& d, const ArrayNumbers&) { d.measured = "#1,99"; }},
      // A string that cannot be read names what it cannot read first.
      {"power list of a mis-spelt sub-model", 24,
       "Power node number string cannot be read: invalid or ambiguous sub-model SUBX@Defining a Heater.@String: "
       "#SUBX:4@",
       [](HeaterDef& d, const ArrayNumbers&) { d.power = "#SUBX:4"; }},
      {"power list of an unknown alias", 24,
       "Power node number string cannot be read: Unrecognised sub-model / alias in ZLABEL: HOT@Defining a "
       "Heater.@String: #4,HOT@",
       [](HeaterDef& d, const ArrayNumbers&) { d.power = "#4,HOT"; }},
      {"measured list of a mis-spelt sub-model", 25,
       "Measured temperature node number string cannot be read: invalid or ambiguous sub-model MAIN:SUBX@Defining "
       "a Heater.@String: #4;MAIN:SUBX:1@",
       [](HeaterDef& d, const ArrayNumbers&) { d.measured = "#4;MAIN:SUBX:1"; }},
      {"tOn equal to tOff", 19,
       "Heater thermostat On temperature is not less than thermostat Off temperature.@Defining a Heater.@On "
       "temperature (tOn) 15, Off temperature (tOff) 15: the heater switches on at or below tOn and off at or "
       "above tOff@",
       [](HeaterDef& d, const ArrayNumbers&) { d.tOn = d.tOff = 15.0; }},
      {"tOn above tOff", 19,
       "Heater thermostat On temperature is not less than thermostat Off temperature.@Defining a Heater.@On "
       "temperature (tOn) 21.5, Off temperature (tOff) 20: the heater switches on at or below tOn and off at or "
       "above tOff@",
       [](HeaterDef& d, const ArrayNumbers&) { d.tOn = 21.5; }},
      {"initial state 5", 20,
       "Invalid value for Heater initial state@Defining a Heater.@A Heater state can be ON (initialState=1) or "
       "OFF (initialState=0)@",
       [](HeaterDef& d, const ArrayNumbers&) { d.initialState = 5; }},
  };
  // These statuses hold for every case below. Node 2 becomes a boundary node, which the "boundary
  // power node" case reaches through #1-3. Node 6 becomes excluded, for the excluded measured node
  // and the excluded power list element.
  gar_thermalnodestatuses.set(2, "B");
  gar_thermalnodestatuses.set(6, "X");
  // Each case starts from a fresh default definition. The defaults must therefore pass every check
  // except the one the case changes.
  for (const DefineError& c : cases) {
    HeaterDef d;
    c.change(d, arrays);
    const Message m = fatal_message([&] { define(d); });
    EXPECT_EQ(m.routine, "htr_Define") << c.what;
    EXPECT_EQ(m.code, c.code) << c.what;
    // At the top model the context names only the heater, with no Model line. It is cut to 170
    // characters, the same cut the code applies. The 134-character name gives 142 characters, so
    // nothing is cut there.
    EXPECT_EQ(m.text, printed(c.text + ("Heater: " + d.name).substr(0, 170))) << c.what;
    // A definition that fails leaves no heater behind.
    EXPECT_TRUE(heater_list().empty()) << c.what;
  }
}

// The checks were observed to report in this order: transient mode (4), steady mode (5), load
// option (11), measurement method (17), then the On/Off band (19). Removing the reporting fault
// each time lets the next one show.
TEST_F(HeaterDefine, ChecksComeInTheirOrder) {
  // Several faults at once: the first check in order reports.
  HeaterDef d;
  d.tOn = 30.0;             // 19
  d.method = 0;             // 17
  d.option = 11;            // 11
  d.steadyMode = 4;         // 5
  d.transientMode = 0;      // 4
  // All five faults are present. Only the transient mode check reports.
  EXPECT_EQ(fatal_message([&] { define(d); }).code, 4);
  d.transientMode = 1;
  EXPECT_EQ(fatal_message([&] { define(d); }).code, 5);
  d.steadyMode = 1;
  EXPECT_EQ(fatal_message([&] { define(d); }).code, 11);
  d.option = 0;
  EXPECT_EQ(fatal_message([&] { define(d); }).code, 17);
  d.method = 1;
  EXPECT_EQ(fatal_message([&] { define(d); }).code, 19);
}

// Model 2 is SUB1. A definition made there adds a Model line to the context. A tOn of 25 against
// the default tOff of 20 triggers code 19.
TEST_F(HeaterDefine, UnderASubmodelTheContextNamesIt) {
  GLOI.MODEL = 2;
  HeaterDef d;
  d.tOn = 25.0;
  const Message m = fatal_message([&] { define(d); });
  EXPECT_EQ(m.code, 19);
  EXPECT_EQ(m.text, printed("Heater thermostat On temperature is not less than thermostat Off temperature.@"
                            "Defining a Heater.@On temperature (tOn) 25, Off temperature (tOff) 20: the heater "
                            "switches on at or below tOn and off at or above tOff@Heater: HTR1<NL>Model: SUB1"));
}

// 133 characters is the longest accepted name, so the name check passes. The invalid method 9 then
// reports. The expected context is built the same way as the one the code emits and cut to 170
// characters.
TEST_F(HeaterDefine, AContextTooLongIsCut) {
  GLOI.MODEL = 3;
  HeaterDef d;
  d.name = std::string(133, 'N');
  d.method = 9;
  const Message m = fatal_message([&] { define(d); });
  const std::string context = ("Heater: " + d.name + "<NL>Model: SUB2").substr(0, 170);
  EXPECT_EQ(m.text, printed("Invalid integer option for thermostat temperature measurement method.@"
                            "Defining a Heater.@@" +
                            context));
}

// The three-submodel model has models 1 to 3. Zero, 4 and -1 are each refused with code 21, and no
// heater is added. The context then has no Model line, because there is no submodel to name.
TEST_F(HeaterDefine, ACurrentSubmodelThatDoesNotExistIsRefused) {
  for (const std::int32_t model : {0, 4, -1}) {
    GLOI.MODEL = model;
    const Message m = fatal_message([] { define(HeaterDef{}); });
    EXPECT_EQ(m.code, 21);
    EXPECT_EQ(m.text, printed("Invalid model reference@Defining a Heater.@@Heater: HTR1"));
    EXPECT_TRUE(heater_list().empty());
  }
}

// Every field is set to a value other than its default, so the record must show that each one was
// copied. The exceptions are tOn and tOff, left at their defaults of 10 and 20. powerFactorStart
// points at the first value of the factors array, 2.0.
TEST_F(HeaterDefine, ANewHeaterTakesEveryParameter) {
  HeaterDef d;
  d.name = "PANEL HEATER";
  d.measured = "#1-2";
  d.power = "#4-5";
  d.method = 3;
  d.factors = arrays.factors;
  d.option = 3;
  // With load option 3 the load comes from loadArray. A negative nominal load is therefore not
  // refused with code 12 as it is with option 0. It is stored as 0 instead.
  d.nominal = -7.0;  // replaced by 0: the load comes from the array
  d.loadArray = arrays.curve;
  d.period = 4.0;
  d.scale = 2.5;
  d.transientMode = 1;
  d.initialState = 1;
  d.steadyMode = 2;
  d.steadyFraction = 0.3;
  d.relaxation = 0.4;
  d.setPoint = 12.0;
  define(d);
  ASSERT_EQ(heater_list().size(), 1U);
  const kalvir::HeaterRecord& h = heater_list()[0];
  EXPECT_EQ(h.name.trimmed(), "PANEL HEATER");
  EXPECT_EQ(h.model, 1);
  EXPECT_EQ(h.measuredNodes, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(h.powerNodes, (std::vector<std::int32_t>{4, 5}));
  EXPECT_EQ(h.measuredNodeString.trimmed(), "#1-2");
  EXPECT_EQ(h.powerNodeString.trimmed(), "#4-5");
  EXPECT_EQ(h.measurementMethod, 3);
  EXPECT_EQ(gar_arrayvaluesreal(h.powerFactorStart), 2.0);
  EXPECT_EQ(h.loadOption, 3);
  EXPECT_EQ(h.nominalLoad, 0.0);
  EXPECT_EQ(h.loadArray, arrays.curve);
  EXPECT_EQ(h.cyclicPeriod, 4.0);
  EXPECT_EQ(h.powerScale, 2.5);
  EXPECT_EQ(h.thermostatState, 1);
  EXPECT_EQ(h.steadyMode, 2);
  EXPECT_EQ(h.steadyPowerFraction, 0.3);
  EXPECT_EQ(h.steadyRelaxation, 0.4);
  EXPECT_EQ(h.setPointTemperature, 12.0);
  EXPECT_EQ(h.tOn, 10.0);
  EXPECT_EQ(h.tOff, 20.0);
}

// A nominal load of exactly 0 is accepted. A proportional thermostat (transientMode 2) accepts an
// initial state of 5 and stores state 0.
TEST_F(HeaterDefine, AcceptedEdgeValues) {
  HeaterDef zero;
  zero.nominal = 0.0;
  define(zero);
  HeaterDef proportional;
  proportional.name = "HTR2";
  proportional.transientMode = 2;
  proportional.initialState = 5;  // not read for a proportional thermostat
  define(proportional);
  ASSERT_EQ(heater_list().size(), 2U);
  EXPECT_EQ(heater_list()[0].nominalLoad, 0.0);
  EXPECT_EQ(heater_list()[1].thermostatState, 0);
}

// Node 2 is excluded, so the range #1-3 resolves to nodes 1 and 3 with no error. Code 22 is raised
// only for an element that selects nothing. A measured string equal to the power string gives the
// same node list.
TEST_F(HeaterDefine, ExcludedNodesAreLeftOutAndEqualStringsShareTheList) {
  gar_thermalnodestatuses.set(2, "X");
  HeaterDef d;
  d.power = "#1-3";
  d.measured = "#1-3";
  define(d);
  const kalvir::HeaterRecord* h = find_heater("HTR1", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->powerNodes, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(h->measuredNodes, h->powerNodes);
}

// Under SUB1, node strings cover SUB1 and the submodels below it but not MAIN. The label text SUB
// selects internal nodes 7 to 11, and #3 means SUB1's own node 3.
TEST_F(HeaterDefine, NodeListsFollowTheCurrentSubmodelAndItsDescendants) {
  GLOI.MODEL = 2;
  HeaterDef d;
  d.power = "SUB";  // every label with "SUB" in SUB1 and SUB2
  d.measured = "#3";
  define(d);
  const kalvir::HeaterRecord* h = find_heater("HTR1", 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->powerNodes, (std::vector<std::int32_t>{7, 8, 9, 10, 11}));
  EXPECT_EQ(h->measuredNodes, (std::vector<std::int32_t>{internal_node(2, 3)}));
}

TEST_F(HeaterDefine, TheSameNameUnderTwoSubmodelsGivesTwoHeaters) {
  HeaterDef d;
  define(d);
  GLOI.MODEL = 2;
  d.nominal = 50.0;
  define(d);
  ASSERT_EQ(heater_list().size(), 2U);
  EXPECT_EQ(heater_list()[0].model, 1);
  EXPECT_EQ(heater_list()[1].model, 2);
  // Under SUB1 the default power string resolves to SUB1's node 1, not MAIN's node 1.
  EXPECT_EQ(heater_list()[1].powerNodes, (std::vector<std::int32_t>{internal_node(2, 1)}));

  // Five is below the default tOn of 10, so the thermostat switches on and the full 50 W is
  // applied.
  gar_thermalnodetemps(internal_node(2, 1)) = 5.0;  // below tOn: full power
  step(1.0);
  const Status second = status_of("HTR1", -2);
  EXPECT_EQ(second.applied, 50.0);
  EXPECT_EQ(second.measured, 5.0);
  EXPECT_EQ(status_of("HTR1", 2).applied, 50.0);  // the sign is ignored
  EXPECT_EQ(status_of("HTR1", 1).applied, 0.0);  // node 1 at 101: off
}

// The thermostat's on/off state belongs to the model's state: a
// redefinition (new load, new band) of a heater that a solution has switched
// goes on from that state, whatever initial state it gives; a heater that
// has not run since its definition, or since the model was restarted,
// starts from the initial state of its latest definition. A restart leaves
// the statistics to htr_Reset.
TEST_F(HeaterDefine, ARedefinitionKeepsTheStateOfAHeaterThatHasRunUntilTheModelRestarts) {
  // The two definitions come before any step, so the second one's initial state of 1 takes effect.
  // At 15 degrees the node is inside the band and nothing switches, so the 100 W shows that
  // initial state directly.
  HeaterDef d;
  gar_thermalnodetemps(1) = 15.0;  // inside the band of 10 to 20
  d.initialState = 0;
  define(d);
  d.initialState = 1;  // not run yet: the latest initial state holds
  define(d);
  step(1.0);
  EXPECT_EQ(status_of("HTR1", 1).applied, 100.0);

  d.initialState = 0;
  d.nominal = 40.0;
  define(d);
  // The heater has run, so initialState 0 in this redefinition is ignored. The thermostat stays
  // on.
  EXPECT_EQ(status_of("HTR1", 1).on, 1);
  step(1.0);
  EXPECT_EQ(status_of("HTR1", 1).applied, 40.0) << "the new load, from the state the heater had";

  // After a restart, the on state comes from the latest definition (0), and the applied power and
  // measured temperature read 0. The statistics are kept: one switch and 2.0 s on, from the two
  // earlier steps of 1 s.
  kalvir::restart_heaters();
  const Status restarted = status_of("HTR1", 1);
  EXPECT_EQ(restarted.on, 0);
  EXPECT_EQ(restarted.applied, 0.0);
  EXPECT_EQ(restarted.measured, 0.0);
  EXPECT_EQ(restarted.switches, 1);
  EXPECT_EQ(restarted.onTime, 2.0);
  step(1.0);
  EXPECT_EQ(status_of("HTR1", 1).applied, 0.0) << "started off, as the latest definition says";

  // A definition after a restart applies its initial state again, because the heater has not run
  // since the restart.
  kalvir::restart_heaters();
  d.initialState = 1;
  define(d);
  step(1.0);
  EXPECT_EQ(status_of("HTR1", 1).applied, 40.0) << "restarted and defined again: its initial state holds";
}

// Two definitions of one heater in one call of a block, before any update
// has used the first, are a slip (two heaters meant, one name given twice):
// the second replaces the first as ever, and a warning names the heater.
// A redefinition after an update, or in another block call (a case that
// goes on), is meant and stays silent.
TEST_F(HeaterDefine, TwoDefinitionsInOneBlockCallAreNoted) {
  // The block lambda has no captures, so the body it runs is passed through this static.
  static std::function<void()> body;
  ModelBlocks blocks;
  blocks.initial = [] { body(); };
  register_model_blocks(blocks);
  // Runs the registered initial block once and keeps only the messages from htr_Define, so
  // messages from other routines do not count.
  const auto warnings = [](const std::function<void()>& in_block) {
    body = in_block;
    std::vector<Message> found;
    for (const Message& m : capture_messages([] { call_initial_block(); }))
      if (m.routine == "htr_Define") found.push_back(m);
    return found;
  };
  HeaterDef first, second;
  // The trailing blank makes this the same heater as first, not a second one.
  second.name = "HTR1 ";  // one name: the trailing blank does not count
  second.nominal = 50.0;
  std::vector<Message> w = warnings([&] {
    define(first);
    define(second);
  });
  ASSERT_EQ(w.size(), 1U);
  EXPECT_EQ(w[0].severity, "WARNING");
  EXPECT_EQ(w[0].code, 26);
  // The warning does not stop the run. The second definition still replaces the first.
  EXPECT_EQ(w[0].text, printed("Heater defined twice in one block call@Defining a Heater.@The second definition "
                               "replaces every parameter of the first, which no solution has used: two heaters need "
                               "two names (a name is compared without its trailing blanks)@Heater: HTR1"));
  ASSERT_EQ(heater_list().size(), 1U);
  EXPECT_EQ(heater_list()[0].nominalLoad, 50.0) << "the second definition holds";

  // Used in between, or defined again in the next block call: meant.
  EXPECT_TRUE(warnings([&] {
                // An update between the two definitions counts as use, so no warning is raised.
                define(first);
                step(1.0);
                define(second);
              }).empty());
  // The previous block call ended with second defined. Defining first in a new block call is a
  // redefinition and stays silent.
  EXPECT_TRUE(warnings([&] { define(first); }).empty());
  // Outside any block (a test's own call) nothing is noted.
  define(second);
  define(first);
  // This fixture's TearDown does not clear the blocks, so the test clears them itself.
  register_model_blocks({});
}

TEST_F(HeaterDefine, RedefinitionKeepsStatisticsAndResolvesOnlyChangedStrings) {
  HeaterDef d;
  d.power = "#2";
  d.measured = "#3";
  define(d);
  // Node 3 is at 0, below tOn, so the heater switches on once. It stays on for both steps: 2 s
  // plus 3 s gives 5 s on.
  gar_thermalnodetemps(3) = 0.0;
  step(2.0);
  step(3.0);
  Status before = status_of("HTR1", 1);
  EXPECT_EQ(before.switches, 1);
  EXPECT_EQ(before.onTime, 5.0);
  EXPECT_EQ(before.applied, 100.0);

  // Node 2 has become a boundary node meanwhile: with the same strings the
  // definition does not look at the nodes again.
  gar_thermalnodestatuses.set(2, "B");
  d.nominal = 40.0;
  d.tOn = 1.0;
  define(d);
  ASSERT_EQ(heater_list().size(), 1U);
  const Status after = status_of("HTR1", 1);
  EXPECT_EQ(after.switches, 1);
  EXPECT_EQ(after.onTime, 5.0);
  // The duty cycle is 1.0, that is 5 s on out of 5 s elapsed. The applied power stays at 100 until
  // the next update uses the new nominal load of 40.
  EXPECT_EQ(after.duty, 1.0);
  EXPECT_EQ(after.applied, 100.0);
  // The heater has run: its thermostat stays as the temperatures left it.
  EXPECT_EQ(after.on, 1);
  EXPECT_EQ(heater_list()[0].nominalLoad, 40.0);
  EXPECT_EQ(heater_list()[0].tOn, 1.0);

  // A changed string is resolved, and the boundary node is refused; the
  // heater keeps its last good definition.
  d.power = "#2-2";
  const Message m = fatal_message([&] { define(d); });
  EXPECT_EQ(m.code, 7);
  EXPECT_EQ(heater_list()[0].powerNodeString.trimmed(), "#2");

  // The measured string alone changes: only it is resolved.
  gar_thermalnodestatuses.set(2, "D");
  d.power = "#2";
  d.measured = "#4-5";
  define(d);
  EXPECT_EQ(heater_list()[0].measuredNodes, (std::vector<std::int32_t>{4, 5}));
  EXPECT_EQ(heater_list()[0].powerNodes, (std::vector<std::int32_t>{2}));
}

// The list is kept in definition order: HTR1 under models 1, 2 and 3, then HTR2 under model 1.
// Every power node is set to 0, so one step switches each heater on once.
TEST_F(HeaterDefine, ResetClearsTheStatisticsOfTheChosenHeaters) {
  HeaterDef d;
  for (const std::int32_t model : {1, 2, 3}) {
    GLOI.MODEL = model;
    define(d);
  }
  GLOI.MODEL = 1;
  d.name = "HTR2";
  define(d);
  for (const auto& h : heater_list()) gar_thermalnodetemps(h.powerNodes[0]) = 0.0;
  step(4.0);
  const auto switches = [] {
    std::vector<std::int32_t> out;
    for (const auto& h : heater_list()) out.push_back(h.switchCount);
    return out;
  };
  const auto expect_cleared = [](const kalvir::HeaterRecord& h) {
    EXPECT_EQ(h.switchCount, 0);
    EXPECT_EQ(h.elapsedTime, 0.0);
    EXPECT_EQ(h.onTime, 0.0);
    EXPECT_EQ(h.dutyCycle, 0.0);
    // A reset clears only the statistics. The applied power and on state survive it.
    EXPECT_EQ(h.appliedPower, 100.0);  // not a statistic
    EXPECT_EQ(h.heaterOn, 1);
  };
  ASSERT_EQ(switches(), (std::vector<std::int32_t>{1, 1, 1, 1}));

  // A name and a positive model pick HTR2 of MAIN only. HTR1 of MAIN keeps its count.
  htr_Reset("HTR2", 1);
  expect_cleared(heater_list()[3]);
  EXPECT_EQ(switches(), (std::vector<std::int32_t>{1, 1, 1, 0}));

  // A blank name with a negative model picks every heater of SUB1 alone. SUB2's heater is left
  // alone.
  htr_Reset(" ", -2);  // SUB1 alone
  expect_cleared(heater_list()[1]);
  EXPECT_EQ(switches(), (std::vector<std::int32_t>{1, 0, 1, 0}));

  // An empty name with model 1 picks every heater in MAIN and all the submodels below it.
  htr_Reset("", 1);  // the whole tree
  EXPECT_EQ(switches(), (std::vector<std::int32_t>{0, 0, 0, 0}));

  // The heaters are already on, so this step adds no switch, only 4 s elapsed. The reset with
  // model 2 then clears SUB1 and SUB2, while MAIN's HTR1 keeps its 4.0.
  step(4.0);
  htr_Reset("", 2);  // SUB1 and SUB2
  EXPECT_EQ(switches(), (std::vector<std::int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(heater_list()[0].elapsedTime, 4.0);
  EXPECT_EQ(heater_list()[1].elapsedTime, 0.0);
  EXPECT_EQ(heater_list()[2].elapsedTime, 0.0);
}

TEST_F(HeaterDefine, UnknownHeatersAreReportedAndTheRunGoesOn) {
  define(HeaterDef{});
  Status s;
  int status = -1;
  // An unknown heater is reported as a failure, not a fatal error: the run ends with status 0.
  // Model -3 is SUB2, which the context names.
  auto msgs = capture_messages([&] { status = run([&] { htr_Reset("NONE", -3); }); });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].severity, "FAILURE");
  EXPECT_EQ(msgs[0].routine, "htr_Reset");
  EXPECT_EQ(msgs[0].code, 3);
  EXPECT_EQ(msgs[0].text, printed("Requested Heater was not defined@Resetting a Heater.@@Heater: NONE<NL>Model: SUB2"));

  // HTR1 exists only under MAIN. Asking for it under SUB1 finds nothing, because a lookup does not
  // search up to the parent model.
  msgs = capture_messages([&] { status = run([&] { s = status_of("HTR1", 2); }); });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].severity, "FAILURE");
  EXPECT_EQ(msgs[0].routine, "htr_Status");
  EXPECT_EQ(msgs[0].code, 3);
  EXPECT_EQ(msgs[0].text,
            printed("Requested Heater was not defined@Retrieving a Heater status.@@Heater: HTR1<NL>Model: SUB1"));
  // The outputs are left as they were.
  EXPECT_EQ(s.measured, -1.0);
  EXPECT_EQ(s.on, -1);
  EXPECT_EQ(s.applied, -1.0);
  EXPECT_EQ(s.switches, -1);
  EXPECT_EQ(s.onTime, -1.0);
  EXPECT_EQ(s.duty, -1.0);
}

// Invalid models and overlong names are fatal here, with codes 1 and 2, unlike the unknown-name
// failure above. The negative models -2 and -4 are accepted or refused by their magnitude alone.
TEST_F(HeaterDefine, ResetAndStatusRefuseBadSubmodelsAndLongNames) {
  define(HeaterDef{});
  struct Case {
    std::string routine;
    std::string name;
    std::int32_t model;
    std::int32_t code;
    std::string text;
  };
  // One character over the 133 allowed.
  const std::string long_name(134, 'L');
  const std::vector<Case> cases{
      {"htr_Reset", "HTR1", 0, 1, "Invalid model reference@Resetting a Heater.@@Heater: HTR1"},
      {"htr_Reset", "", 4, 1, "Invalid model reference@Resetting a Heater.@@Heater:"},
      {"htr_Reset", "HTR1", -4, 1, "Invalid model reference@Resetting a Heater.@@Heater: HTR1"},
      {"htr_Reset", long_name, 1, 2,
       "Heater name string too long, maximum 133 characters@Resetting a Heater.@@Heater: " + long_name},
      {"htr_Status", "HTR1", 0, 1, "Invalid model reference@Retrieving a Heater status.@@Heater: HTR1"},
      {"htr_Status", "HTR1", 5, 1, "Invalid model reference@Retrieving a Heater status.@@Heater: HTR1"},
      {"htr_Status", long_name, -2, 2,
       "Heater name string too long, maximum 133 characters@Retrieving a Heater status.@@" +
           ("Heater: " + long_name + "<NL>Model: SUB1").substr(0, 170)},
  };
  for (const Case& c : cases) {
    const Message m = fatal_message([&] {
      // status_of is called only for its messages; its outputs are discarded.
      if (c.routine == "htr_Reset") {
        htr_Reset(c.name, c.model);
      } else {
        status_of(c.name, c.model);
      }
    });
    EXPECT_EQ(m.routine, c.routine) << c.name << " " << c.model;
    EXPECT_EQ(m.code, c.code) << c.name << " " << c.model;
    EXPECT_EQ(m.text, printed(c.text)) << c.name << " " << c.model;
  }
}

}  // namespace heater_define_test
