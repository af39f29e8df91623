// Loops whose water stands still, as users draw them by mistake, for the
// tests of every fluid-loop routine: what a single-phase routine makes of a
// heated liquid that no flow carries away, and what the two-phase one does
// once that water has boiled dry.
//
// The head in bar: the pumped water loop of the fluid-loop guide
// (tools/examples/pumped_loop), its pump's rise written in bar (0.03 for
// 3000 Pa). The pump moves a few milligrams a second; the cold plate's
// water takes the plate's load with nothing to carry it off.
//
// The reverse-return ladder: a pumped water loop whose supply header feeds
// a row of heated rungs from one end and whose return header gathers them
// towards the other, so that every path through the ladder is as long as
// every other; its headers have the rungs' own diameter. Their friction
// then takes most of the pump's head, and the rungs in the middle of the
// row, where the supply header's pressure has fallen as far as the return
// header's, have no pressure across them: their water stands still while
// its plate heats it.
//
// The still ring: a water ring with nothing to drive it (no pump, no
// gravity), fluid node 10 holding its pressure, whose plate (thermal node
// 1, 500 J/K) heats the water of fluid node 20 through 50 W/K.
//
// Each is a model description (tools/mdb_description.h) with the variables
// 1 block that loads it.
#pragma once

#include <string>

namespace kalvir::test {

// The pumped loop of the guide, its pump's rise in bar; LOAD W on its cold
// plate (thermal node 1) of capacitance PLATE J/K.
struct HeadInBar {
  double load = 300.0;
  double plate = 2000.0;
};
std::string head_in_bar_description(const HeadInBar& loop);
// The variables 1 block of the loop: the load, and the pump's rise of 0.03
// on link 1.
void head_in_bar_loads(const HeadInBar& loop);

// A reverse-return ladder of RUNGS rungs, each one fluid node (1 m of 10 mm
// pipe) heated by a plate of its own (thermal nodes 1 to RUNGS, 500 J/K,
// LOAD W each, through 20 W/K), between headers of 0.5 m segments of the
// same 10 mm; the return header leads through a radiator node, joined to
// the sink (thermal node RUNGS + 1, a boundary at 20 C) by 100 W/K, back to
// the tank. Fluid nodes: the tank 1000 (status J, 3 bar) with the pump
// (PUMP Pa) on link 1 into the supply header, the supply header's 1011 on,
// the rungs' 1101 on, the return header's 1201 on and the radiator 1300, in
// that order.
struct Ladder {
  int rungs = 5;
  double load = 100.0;
  double pump = 3000.0;
};
std::string ladder_description(const Ladder& ladder);
// The variables 1 block of the ladder: the plates' loads and the pump.
void ladder_loads(const Ladder& ladder);

std::string still_ring_description();
// The variables 1 block of the still ring: LOAD W on its plate.
void still_ring_loads(double load);

}  // namespace kalvir::test
