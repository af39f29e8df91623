/*
 * Writes the model descriptions used by the fluid-loop tests, together with the loads each test
 * sets on the global arrays once the model is loaded. The head-in-bar model reuses the pumped-loop
 * example file with its plate capacitance changed. The ladder and still-ring descriptions are
 * built as text here. The *_loads functions write heat sources and link 1's pressure source, so
 * they work only after a model's arrays exist.
 */
#include "tests/support/still_water.h"

#include <string>

#include "runtime/control/global_arrays.h"
#include "tests/support/test_support.h"

namespace kalvir::test {

namespace {

// Only the first match is replaced, and the text comes back unchanged when FROM is absent.
std::string replaced_once(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string head_in_bar_description(const HeadInBar& loop) {
  const std::string guide = read_file(KALVIR_SOURCE_DIR "/tools/examples/pumped_loop/pumped_loop.mdbtxt");
  // std::to_string of a double prints six decimals, so a plate of 1500 gives "C=1500.000000".
  return replaced_once(guide, "node 1 T=20 C=2000", "node 1 T=20 C=" + std::to_string(loop.plate));
}

void head_in_bar_loads(const HeadInBar& loop) {
  gar_thermalnodeheatsourcesinternal(1) = loop.load;
  gar_massflowlinkpressuresources(1) = 0.03;
}

// Example: rungs 2 gives plates 1 and 2, boundary node 3, and fluid nodes 1000, 1011, 1012, 1101,
// 1102, 1201, 1202 and 1300.
std::string ladder_description(const Ladder& ladder) {
  const int n = ladder.rungs;
  // Fluid node numbers: tank 1000, supply header 1010 + k, rung 1100 + k,
  // return header 1200 + k, radiator 1300.
  std::string d = "model LADDER dystor=200000\n";
  for (int k = 1; k <= n; ++k) d += "node " + std::to_string(k) + " T=20 C=500\n";
  d += "node " + std::to_string(n + 1) + " T=20 status=B\n";
  const std::string water = " fluid=WATER P=3e5 T=20 FD=0.01 FF=1e-5";
  d += "fluidnode 1000 fluid=WATER status=J P=3e5 T=20 FD=0.03 FL=0.2 FF=1e-5\n";
  for (int k = 1; k <= n; ++k) d += "fluidnode " + std::to_string(1010 + k) + water + " FL=0.5\n";
  for (int k = 1; k <= n; ++k) d += "fluidnode " + std::to_string(1100 + k) + water + " FL=1\n";
  for (int k = 1; k <= n; ++k) d += "fluidnode " + std::to_string(1200 + k) + water + " FL=0.5\n";
  d += "fluidnode 1300" + water + " FL=2\n";
  for (int k = 1; k <= n; ++k) d += "GL " + std::to_string(k) + " " + std::to_string(1100 + k) + " 20\n";
  d += "GL 1300 " + std::to_string(n + 1) + " 100\n";
  // The tank's outlet link is written first, ahead of the supply header links.
  d += "link 1000 1011 0 GP=1\n";
  for (int k = 1; k < n; ++k) d += "link " + std::to_string(1010 + k) + " " + std::to_string(1011 + k) + " 0 GP=1\n";
  for (int k = 1; k <= n; ++k) {
    d += "link " + std::to_string(1010 + k) + " " + std::to_string(1100 + k) + " 0 GP=1\n";
    d += "link " + std::to_string(1100 + k) + " " + std::to_string(1200 + k) + " 0 GP=1\n";
  }
  for (int k = 1; k < n; ++k) d += "link " + std::to_string(1200 + k) + " " + std::to_string(1201 + k) + " 0 GP=1\n";
  // The last two links close the loop, from the return header through the radiator back to the
  // tank.
  d += "link " + std::to_string(1200 + n) + " 1300 0 GP=1\nlink 1300 1000 0 GP=1\n";
  return d;
}

void ladder_loads(const Ladder& ladder) {
  for (int k = 1; k <= ladder.rungs; ++k) gar_thermalnodeheatsourcesinternal(k) = ladder.load;
  gar_massflowlinkpressuresources(1) = ladder.pump;
}


// No pressure source is set here, so still_ring_loads only heats node 1.
std::string still_ring_description() {
  return "model STILL dystor=20000\n"
         "node 1 T=20 C=500\n"
         "fluidnode 10 fluid=WATER status=J P=2e5 T=20 FD=0.02 FL=0.2 FF=1e-5\n"
         "fluidnode 20 fluid=WATER P=2e5 T=20 FD=0.01 FL=0.5 FF=1e-5\n"
         "fluidnode 30 fluid=WATER P=2e5 T=20 FD=0.01 FL=2 FF=1e-5\n"
         "GL 1 20 50\n"
         "link 10 20 0 GP=1\nlink 20 30 0 GP=1\nlink 30 10 0 GP=1\n";
}

void still_ring_loads(double load) { gar_thermalnodeheatsourcesinternal(1) = load; }

}  // namespace kalvir::test
