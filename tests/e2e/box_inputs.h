// The inputs of the electronics-box model program of
// tests/support/models/truth_model.h as the end-to-end tests of its outputs
// give them, written into a directory as a user's model directory holds
// them: TRUTH.MDB with its sizes file, TRUTH.acd and, when a test asks for
// one, TRUTH.PAR.
//
// The box: a chassis and deep space in the main model, a board PCB of four
// nodes with its heater and a radiator RAD of eight, the radiator's orbital
// flux; the chassis and the first node of the board and of the radiator
// carry "EDGE" in their labels, so that a group by label spans the three
// submodels. TIMEND one hour with outputs every ten minutes.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/support/models/truth_model.h"
#include "tools/acd_writer.h"
#include "tools/mdb_description.h"
#include "tools/mdb_writer.h"

namespace kalvir::test::box {

// GROUPS, when not empty, is the model's node groups constant (truth_model.h).
inline std::string description(std::string_view groups = {}) {
  std::string text = R"(model TRUTH dystor=50000
node 1 T=20 C=500 label="CHASSIS EDGE"
node 2 T=-20 status=B label=SPACE
GL 1 PCB.1 2.0
GL 1 RAD.1 5.0
)";
  if (!groups.empty()) text += "character GROUPS \"" + std::string(groups) + "\"\n";
  text += R"(character HEATER "#PCB:1-4"
integer MAXCYC 0
control NODES 2
control TIMEND 3600
control OUTINT 600
control DTIMEI 10
control NLOOP 100
control RELXCA 0.01
control TABS 273.15
control PABS 0
control STEFAN 5.670374419e-8
control LENGTH 60
control WIDTH 132
control MLEVEL 0
control MODEL 1
control STEPCT 0
control LOOPCT 0
submodel PCB
node 1 T=20 C=100 label="BOARD EDGE"
node 2 T=20 C=100 label=BOARD
node 3 T=20 C=100 label=BOARD
node 4 T=20 C=100 label=BOARD
GL 1 2 1.0
GL 2 3 1.0
GL 3 4 1.0
submodel RAD
node 1 T=0 C=50 label="PANEL EDGE"
node 2 T=0 C=50 label=PANEL
node 3 T=0 C=50 label=PANEL
node 4 T=0 C=50 label=PANEL
node 5 T=0 C=50 label=PANEL
node 6 T=0 C=50 label=PANEL
node 7 T=0 C=50 label=PANEL
node 8 T=0 C=50 label=PANEL
GL 1 2 1.0
GL 2 3 1.0
GL 3 4 1.0
GL 4 5 1.0
GL 5 6 1.0
GL 6 7 1.0
GL 7 8 1.0
GL 1 TRUTH.2 0.5
GL 8 TRUTH.2 0.5
GR 2 4 0.25
)";
  return text;
}

// The radiator's orbit: a static solar flux on nodes 1 and 2 and a periodic
// one on nodes 3 and 4.
inline kalvir::acd::ModelGroup orbit() {
  kalvir::acd::ModelGroup rad;
  rad.name = "RAD";
  rad.analysisCaseType = 2;
  rad.times = {0.0, 1800.0, 3600.0};
  rad.period = 3600.0;
  rad.nodeList = {1, 2};
  rad.staticAlbedo = rad.staticPlanet = rad.staticRemainder = {0.0, 0.0};
  rad.staticSolar = {0.75, 0.75};
  rad.solar.nodes = {3, 4};
  rad.solar.values = {{1.0, 1.0}, {2.0, 2.0}, {1.0, 1.0}};
  kalvir::acd::ModelGroup root;
  root.submodels = {rad};
  return root;
}

// Writes the box's inputs into DIR: the MDB file of the description TEXT,
// the ACD file of ACD, and the parameter-case file PAR unless it is empty.
// False when the MDB file cannot be saved.
inline bool write_inputs(const std::filesystem::path& dir, const std::string& text, const std::string& par = {},
                         const kalvir::acd::ModelGroup& acd = orbit()) {
  std::istringstream in(text);
  const kalvir::mdbw::Model model = kalvir::mdbw::read_description(in);
  const bool saved = kalvir::mdbw::build_mdb(model).save((dir / "TRUTH.MDB").string());
  std::ofstream(dir / truth::kSizesFile) << kalvir::mdbw::sizes_file_text(model.name, kalvir::mdbw::model_sizes(model));
  kalvir::acd::write_acd_file(dir / "TRUTH.acd", acd);
  if (!par.empty()) std::ofstream(dir / "TRUTH.PAR") << par;
  return saved;
}

}  // namespace kalvir::test::box
