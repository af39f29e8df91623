// Start-up completion of the fluid nodes' states: the descriptor forms that
// STCHEK accepts, and FGEIND through FINITS for every descriptor, humid air,
// the mass source and the flow regime, against the property functions.
#include <gtest/gtest.h>

#include <ostream>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "runtime/fluidloop/fluid_state.h"
#include "runtime/fluids/interface/properties.h"
#include "runtime/program/startup.h"
#include "tests/fluidloop/fluid_test_support.h"
#include "tests/support/message_frames.h"

namespace kalvir::test {
namespace fluid_state_test {

// One STCHEK case: a label shown on failure, the descriptor text given, the text expected in the
// buffer afterwards, and the flag expected (1 for a recognised pair, 0 otherwise).
struct DescriptorCase {
  const char* what;
  const char* given;
  const char* result;
  std::int32_t ok;
};

// Shown by its name when a case fails.
void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.what; }

// The fixture holds no state of its own; each case works only on its own local 8-character buffer.
class Descriptor : public ::testing::TestWithParam<DescriptorCase> {};

// The buffer is zero-filled and then padded by assign_padded. The flag starts at -1, so a pass
// shows that STCHEK wrote it. All 8 characters are compared, so any trailing padding must match
// padded(c.result, 8) exactly.
TEST_P(Descriptor, Normalised) {
  const DescriptorCase& c = GetParam();
  std::array<char, 8> text{};
  assign_padded(text, c.given);
  std::int32_t ok = -1;
  STCHEK(text, ok);
  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(std::string(text.data(), text.size()), padded(c.result, 8));
}

// Recognised pairs come back in one fixed order: T&P becomes P&T, FE&P becomes P&FE, VQ&P becomes
// P&VQ and VQ&T becomes T&VQ. Blanks are dropped, so " T & VQ" becomes "T&VQ". An unknown pair, or
// text with no ampersand, is left exactly as given and flagged 0.
INSTANTIATE_TEST_SUITE_P(Cases, Descriptor,
                         ::testing::Values(DescriptorCase{"P&T kept", "P&T", "P&T", 1},
                                           DescriptorCase{"T&P turned", "T&P", "P&T", 1},
                                           DescriptorCase{"FE&P turned", "FE&P", "P&FE", 1},
                                           DescriptorCase{"VQ&P turned", "VQ&P", "P&VQ", 1},
                                           DescriptorCase{"VQ&T turned", "VQ&T", "T&VQ", 1},
                                           DescriptorCase{"blanks removed", " T & VQ", "T&VQ", 1},
                                           DescriptorCase{"other pair kept as given", "P&X", "P&X", 0},
                                           DescriptorCase{"no ampersand", "PT", "PT", 0}),
                         CaseName{});

// These are the fluid arguments passed to the property functions. The cases use kWater for nodes
// with no fluid= option and kAirw for fluid=AIRW.
constexpr std::int32_t kWater = 2, kAirw = 4;

// What one node should hold after FINITS; each check reads the node (fluid
// node 1, internal index 1) and compares with the property functions.
struct StateCase {
  const char* what;
  const char* node;  // the fluidnode statement's options
  // Holds the case's EXPECT checks as a lambda. It runs only after FINITS has completed the node,
  // so it can read the node's arrays directly.
  std::function<void()> check;
};

class FluidState : public ::testing::TestWithParam<StateCase> {};

// Each case loads a fresh one-node model into its own TempDir, so no node state carries over
// between cases. FINITS must return 0 and produce no message at all.
TEST_P(FluidState, CompletedFromItsDescriptor) {
  TempDir dir;
  load_description(std::string("model STATE\nfluidnode 1 ") + GetParam().node + "\n", dir);
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { FINITS(" ", 1); }, msgs), 0) << msgs.front().text;
  EXPECT_TRUE(msgs.empty()) << msgs.front().text;
  GetParam().check();
}

// These helpers read fluid node 1, the only node in each model.
double p1() { return gar_fluidnodepressures(1); }
double t1() { return gar_fluidnodetemps(1); }
double x1() { return gar_fluidnodevapourqualities(1); }
// The regime is copied into a std::string so that it compares by value with padded four-character
// literals such as "LIQ ".
std::string regime() { return std::string(gar_fluidnodeflowregimes(1)); }

// One case per descriptor and fluid kind. The last case has FM=U and shows that, with no source
// rate, the source values are left as loaded (FH stays 7).
INSTANTIATE_TEST_SUITE_P(
    Cases, FluidState,
    ::testing::Values(
        StateCase{"P&T liquid", "P=2e5 T=20 FST=P&T",
                  [] {
                    // Water at 2e5 and 20 degrees is liquid, so the quality is exactly 0 and the
                    // enthalpy is XENTH taken at quality 0.
                    EXPECT_EQ(x1(), 0.0);
                    EXPECT_DOUBLE_EQ(gar_fluidnodespecenthalpies(1), XENTH(2e5, 20.0, 0.0, kWater, 1));
                    EXPECT_EQ(regime(), "LIQ ");
                  }},
        StateCase{"T&P is P&T and stays as written", "P=2e5 T=125 FST=T&P",
                  [] {
                    // The state is completed as P&T would complete it: 125 degrees at 2e5 gives
                    // vapour. The stored descriptor keeps its written order, "T&P ".
                    EXPECT_EQ(x1(), 1.0);
                    EXPECT_DOUBLE_EQ(gar_fluidnodespecenthalpies(1), XENTH(2e5, 125.0, 1.0, kWater, 1));
                    EXPECT_EQ(regime(), "VAP ");
                    EXPECT_EQ(gar_fluidnodestatedescriptors(1), "T&P ");
                  }},
        StateCase{"P&FE two-phase takes the saturation temperature", "P=1e5 FE=1.5e6 FST=P&FE",
                  [] {
                    // At 1e5 an enthalpy of 1.5e6 lies between the saturated-liquid and
                    // saturated-vapour enthalpies at Ts. The quality therefore follows the lever
                    // rule, (h - hl)/(hv - hl), the temperature is pinned at Ts and the regime
                    // becomes HEM.
                    const double ts = XTEMPS(1e5, kWater, 1);
                    const double hl = XENTHS(1e5, ts, 0.0, kWater, 1), hv = XENTHS(1e5, ts, 1.0, kWater, 1);
                    EXPECT_DOUBLE_EQ(x1(), (1.5e6 - hl) / (hv - hl));
                    EXPECT_DOUBLE_EQ(t1(), ts);
                    EXPECT_EQ(regime(), "HEM ");
                  }},
        StateCase{"P&FE liquid", "P=1e5 FE=2e5 FST=P&FE",
                  [] {
                    // An enthalpy of 2e5 at 1e5 is below saturated liquid, so the quality is 0 and
                    // the temperature is found from the enthalpy by XTEMP.
                    EXPECT_EQ(x1(), 0.0);
                    EXPECT_DOUBLE_EQ(t1(), XTEMP(1e5, 2e5, 0.0, kWater, 1));
                  }},
        StateCase{"P&VQ saturated vapour", "P=1e5 VQ=1 FST=VQ&P",
                  [] {
                    // The descriptor is written VQ&P; quality 1 puts the node at the saturation
                    // temperature with vapour enthalpy.
                    EXPECT_DOUBLE_EQ(t1(), XTEMPS(1e5, kWater, 1));
                    EXPECT_DOUBLE_EQ(gar_fluidnodespecenthalpies(1), XENTH(1e5, t1(), 1.0, kWater, 1));
                    EXPECT_EQ(regime(), "VAP ");
                  }},
        StateCase{"T&VQ half evaporated", "T=80 VQ=0.5 FST=T&VQ",
                  [] {
                    // The pressure is not given: it is derived as the saturation pressure at 80
                    // degrees. The enthalpy is then taken at that pressure with quality 0.5.
                    EXPECT_DOUBLE_EQ(p1(), XPRESS(80.0, kWater, 1));
                    EXPECT_DOUBLE_EQ(gar_fluidnodespecenthalpies(1), XENTH(p1(), 80.0, 0.5, kWater, 1));
                    EXPECT_EQ(regime(), "HEM ");
                  }},
        StateCase{"dry humid air", "fluid=AIRW P=1e5 T=20 PHI=0 FST=P&T",
                  [] {
                    // PHI=0 gives a specific humidity of 0, and the quality field carries that
                    // same 0. A humid-air node is VAP even when dry.
                    EXPECT_EQ(gar_fluidnodespechumidities(1), 0.0);
                    EXPECT_EQ(x1(), 0.0);
                    EXPECT_EQ(regime(), "VAP ");
                  }},
        // Humid air's enthalpy is per kilogram of dry air, as the textbook
        // has it: 1006 t + x (2501e3 + 1860 t) J/kg, with x = 0.6221 pv /
        // (P - pv) and pv half of 2339.3 Pa at 20 degrees.
        StateCase{"humid air by temperature", "fluid=AIRW P=1e5 T=20 PHI=0.5 FST=P&T",
                  [] {
                    // Worked: pv = 1169.65 Pa and x ≈ 0.0073625. The enthalpy is then 20120 +
                    // 0.0073625 × 2538200 ≈ 38807 J/kg. The check allows 0.1% on x and 150 J/kg on
                    // the enthalpy.
                    const double pv = 0.5 * 2339.3, x = 0.6221 * pv / (1e5 - pv);
                    EXPECT_NEAR(x1(), x, 1e-3 * x);
                    EXPECT_NEAR(gar_fluidnodespecenthalpies(1), 1006.0 * 20.0 + x * (2.501e6 + 1860.0 * 20.0), 150.0);
                    EXPECT_EQ(regime(), "VAP ");
                  }},
        StateCase{"humid air by enthalpy starts at its temperature", "fluid=AIRW P=1e5 FE=38800 PHI=0.5 FST=P&FE",
                  [] {
                    // FE=38800 is close to the ≈38807 that the formula gives at 20 degrees, so the
                    // solved temperature lands within 0.1 of 20. The given enthalpy is kept
                    // exactly, and XENTH at the solved temperature and humidity reproduces it to
                    // within 1e-6.
                    const double pv = 0.5 * 2339.3, x = 0.6221 * pv / (1e5 - pv);
                    EXPECT_NEAR(t1(), 20.0, 0.1);
                    EXPECT_NEAR(x1(), x, 1e-2 * x);
                    EXPECT_EQ(gar_fluidnodespechumidities(1), x1());
                    EXPECT_EQ(gar_fluidnodespecenthalpies(1), 38800.0);
                    EXPECT_NEAR(XENTH(1e5, t1(), x1(), kAirw, 1), 38800.0, 1e-6);
                    EXPECT_EQ(regime(), "VAP ");
                  }},
        StateCase{"flow area from the diameter", "P=2e5 T=20 FLA=U FD=0.02 FL=3",
                  [] {
                    // With FLA=U the area comes from FD: π/4 × 0.02² = 3.1415927e-4. The volume is
                    // that area times FL=3.
                    EXPECT_DOUBLE_EQ(gar_fluidnodeflowareas(1), 3.1415927e-4);
                    EXPECT_DOUBLE_EQ(gar_fluidnodevolumes(1), 3.1415927e-4 * 3.0);
                  }},
        StateCase{"source by temperature", "P=2e5 T=20 FM=0.1 FR=30",
                  [] {
                    // A source given by FR=30 takes liquid enthalpy at the node's pressure; a
                    // water source's humidity stays 0.
                    EXPECT_DOUBLE_EQ(gar_fluidnodemasssourcespecenthalpies(1), XENTH(2e5, 30.0, 0.0, kWater, 1));
                    EXPECT_EQ(gar_fluidnodemasssourcespechumidities(1), 0.0);
                  }},
        StateCase{"source by enthalpy", "P=1e5 FE=2e5 FST=P&FE FM=0.1 FH=1.5e6",
                  [] {
                    // FH=1.5e6 at the node's 1e5 falls between the saturated enthalpies. The
                    // source therefore sits at the saturation temperature, and its humidity field
                    // holds a value strictly between 0 and 1.
                    EXPECT_DOUBLE_EQ(gar_fluidnodemasssourcetemps(1), XTEMPS(1e5, kWater, 1));
                    EXPECT_GT(gar_fluidnodemasssourcespechumidities(1), 0.0);
                    EXPECT_LT(gar_fluidnodemasssourcespechumidities(1), 1.0);
                  }},
        StateCase{"source of a saturated node", "P=1e5 VQ=0 FST=P&VQ FM=0.1 FW=1",
                  [] {
                    // At a saturated node, FW=1 makes the source take the node's temperature with
                    // vapour enthalpy at it.
                    EXPECT_DOUBLE_EQ(gar_fluidnodemasssourcetemps(1), t1());
                    EXPECT_DOUBLE_EQ(gar_fluidnodemasssourcespecenthalpies(1), XENTH(1e5, t1(), 1.0, kWater, 1));
                  }},
        StateCase{"source by temperature and quality", "T=80 VQ=0 FST=T&VQ FM=0.1 FR=90 FW=1",
                  [] {
                    // For T&VQ the source enthalpy uses the saturation pressure at FR=90, not the
                    // node's own pressure.
                    EXPECT_DOUBLE_EQ(gar_fluidnodemasssourcespecenthalpies(1),
                                     XENTH(XPRESS(90.0, kWater, 1), 90.0, 1.0, kWater, 1));
                  }},
        StateCase{"no source rate touches no source value", "P=2e5 T=20 FM=U FR=U FH=7 FW=U",
                  [] { EXPECT_EQ(gar_fluidnodemasssourcespecenthalpies(1), 7.0); }}),
    CaseName{});

// One message case: the node options, the expected code, severity, text and regime, and optionally
// a descriptor written straight into the array.
struct FailCase {
  const char* what;
  const char* node;
  std::int32_t code;
  std::int32_t severity_warning;  // 1 for a warning, 0 for an error
  const char* text;
  const char* regime;
  // A descriptor the loader refuses from a file, stored after the load as a
  // model program could store it (nullptr: the file's own).
  const char* stored_descriptor = nullptr;
};

// Shown by its name when a case fails.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.what; }

// The fixture holds no state; each case loads and runs its own model.
class FluidStateMessage : public ::testing::TestWithParam<FailCase> {};

// The run must still return 0, and exactly one FGEIND message must appear. The regime check shows
// that the node is still given a regime after the message.
TEST_P(FluidStateMessage, ReportedAndTheRunGoesOn) {
  const FailCase& c = GetParam();
  TempDir dir;
  load_description(std::string("model STATE\nfluidnode 1 ") + c.node + "\n", dir);
  // This is written after loading and before FINITS, so FGEIND sees a descriptor that the loader
  // would have refused from a file.
  if (c.stored_descriptor != nullptr) gar_fluidnodestatedescriptors.set(1, c.stored_descriptor);
  std::vector<Message> msgs;
  EXPECT_EQ(run_capturing([] { FINITS(" ", 1); }, msgs), 0);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].code, c.code);
  EXPECT_EQ(msgs[0].routine, "FGEIND");
  EXPECT_EQ(msgs[0].severity, c.severity_warning ? "WARNING" : "FAILURE");
  EXPECT_EQ(msgs[0].text, c.text);
  EXPECT_EQ(gar_fluidnodeflowregimes(1), c.regime);
}

// Codes 1–4, missing source values, are warnings; codes 5–7 are failures. Each text joins a
// heading and its detail with no space and quotes FST padded to four characters; code 7 also names
// the node and the model. At 60 degrees the vapour pressure is far above 1000 Pa, which gives code
// 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, FluidStateMessage,
    ::testing::Values(
        FailCase{"source temperature missing", "P=2e5 T=20 FM=0.1 FR=U", 1, 1,
                 "Initialisation of FH and FW failedMass-source temperature FR not defined. FST = 'P&T '", "LIQ "},
        FailCase{"source enthalpy missing", "P=1e5 FE=2e5 FST=P&FE FM=0.1 FH=U", 2, 1,
                 "Initialisation of FR and FW failedMass-source enthalpy FH not defined. FST = 'P&FE'", "LIQ "},
        FailCase{"source quality missing", "P=1e5 VQ=1 FST=P&VQ FM=0.1 FW=U", 3, 1,
                 "Initialisation of FH failedMass-source quality FW not defined. FST = 'P&VQ'", "VAP "},
        FailCase{"source temperature or quality missing", "T=80 VQ=0 FST=T&VQ FM=0.1 FR=90 FW=U", 4, 1,
                 "Initialisation of FH failedMass-source temperature FR or quality FW not defined. FST = 'T&VQ'",
                 "LIQ "},
        FailCase{"descriptor not recognised", "P=2e5 T=20 VQ=0.5", 5, 0,
                 "Fluid state descriptor not recognisedString given: FST = 'P&X '", "HEM ", "P&X"},
        FailCase{"vapour pressure above the pressure", "fluid=AIRW P=1000 T=60 PHI=1", 6, 0,
                 "Initialisation of specific humidity failedVapour pressure not below the pressure. FST = 'P&T '",
                 "VAP "},
        FailCase{"humid air enthalpy that no air has", "fluid=AIRW P=1e5 FE=-3e5 PHI=0.5 FST=P&FE", 7, 0,
                 "Initialisation of humid air failedNo temperature gives the enthalpy FE at the relative humidity PHI. "
                 "FST = 'P&FE' Node 1 in main model",
                 "VAP "}),
    CaseName{});

// Nodes of every descriptor, with mass sources, a saturated ammonia node,
// humid air, and a node whose source state is missing (code 1).
constexpr const char* kEveryKind =
    "model STATE\n"
    "fluidnode 1 P=2e5 T=20 FM=0.1 FR=30\n"
    "fluidnode 2 fluid=AMMONIA P=8e5 VQ=0 FST=P&VQ\n"
    "fluidnode 3 P=1e5 FE=2e5 FST=P&FE FM=0.1 FH=1.5e6\n"
    "fluidnode 4 T=80 VQ=0 FST=T&VQ FM=0.1 FR=90 FW=1\n"
    "fluidnode 5 fluid=AIRW P=1e5 T=30 PHI=0.6\n"
    "fluidnode 6 P=2e5 T=20 FM=0.1 FR=U\n";
// This must equal the number of fluidnode lines in kEveryKind, since made_states reads nodes 1 to
// kKinds.
constexpr std::int32_t kKinds = 6;

// Every value FGEIND makes of the nodes' states, node by node.
std::vector<double> made_states() {
  // Collects 8 values per node in a fixed order, 48 in all, so vector equality compares every made
  // value of every node bit for bit.
  std::vector<double> v;
  for (std::int32_t n = 1; n <= kKinds; ++n)
    for (const double x : {gar_fluidnodetemps(n), gar_fluidnodepressures(n), gar_fluidnodespecenthalpies(n),
                           gar_fluidnodevapourqualities(n), gar_fluidnodespechumidities(n),
                           gar_fluidnodemasssourcespecenthalpies(n), gar_fluidnodemasssourcetemps(n),
                           gar_fluidnodemasssourcespechumidities(n)})
      v.push_back(x);
  return v;
}

// Counts only FGEIND's messages; each bool comparison adds 0 or 1.
int fgeind_messages(const std::vector<Message>& msgs) {
  int n = 0;
  for (const Message& m : msgs) n += m.routine == "FGEIND";
  return n;
}

// A model that sets TABS and PABS after FINITS made its states (in its
// execution block) starts each fluid-loop routine from the states FINITS
// makes with them: the same values to the last digit, the geometry as the
// run has it, and no message of the input repeated. With TABS and PABS as
// the states were made, a routine takes them as they stand.
TEST(FluidStatesRemade, WithTheTabsAndPabsInForceAsFinitsMakesThem) {
  // The first run sets only PABS and leaves TABS as loaded. The final equality therefore expects
  // the loaded TABS to match kTabs.
  constexpr double kTabs = 273.15, kPabs = 1e4;
  std::vector<double> fresh;
  {
    TempDir dir;
    load_description(kEveryKind, dir);
    GLOR.PABS = kPabs;
    std::vector<Message> msgs;
    ASSERT_EQ(run_capturing([] { FINITS(" ", 1); }, msgs), 0);
    fresh = made_states();
  }
  TempDir dir;
  load_description(kEveryKind, dir);
  // With TABS at 0 the states are made under a different offset, which the EXPECT_NE below
  // confirms. Node 6's missing FR still gives its one warning.
  GLOR.TABS = 0.0;
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { FINITS(" ", 1); }, msgs), 0);
  EXPECT_EQ(fgeind_messages(msgs), 1);  // node 6's source
  EXPECT_NE(made_states(), fresh);
  // Stands for geometry that the run changed after FINITS. Remaking the states must keep it rather
  // than reload it.
  gar_fluidnodevolumes(1) = 7e-5;
  GLOR.TABS = kTabs;
  GLOR.PABS = kPabs;
  msgs.clear();
  // Remakes the states with TABS and PABS now as in the first run. The result must match it
  // exactly, without repeating node 6's warning.
  ASSERT_EQ(run_capturing([] { fluidloop::start_fluid_states(); }, msgs), 0);
  EXPECT_EQ(fgeind_messages(msgs), 0) << msgs.front().text;
  EXPECT_EQ(made_states(), fresh);
  EXPECT_EQ(gar_fluidnodevolumes(1), 7e-5);

  // Called again with TABS and PABS unchanged, start_fluid_states leaves the hand-set 25 degrees
  // alone and does not recompute the enthalpy from it.
  gar_fluidnodetemps(1) = 25.0;
  const double h = gar_fluidnodespecenthalpies(1);
  fluidloop::start_fluid_states();
  EXPECT_EQ(gar_fluidnodetemps(1), 25.0);
  EXPECT_EQ(gar_fluidnodespecenthalpies(1), h);
}

}  // namespace fluid_state_test
}  // namespace kalvir::test
