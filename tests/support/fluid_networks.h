// Fluid networks of the size and shape users draw, for the tests and the
// benchmarks of large fluid loops.
//
// A cold plate: a pumped water loop whose channels run side by side between
// a supply and a return manifold. Fluid node 1 is the tank (status J) with
// the pump on link 1 (a constant rise, set by cold_plate_hydraulics); then
// the supply manifold, the channels (channel k's nodes one after another,
// each joined to plate node k, which carries a load), the return manifold
// and a radiator of a few pipe nodes, each joined to the sink (thermal node
// channels + 1, status B), back to the tank. A manifold is drawn either as
// one node (a hub joined to every channel, as users draw it) or as a chain
// of segments, one per channel. A tree of hubs: one-node manifolds that
// feed (and gather) sub-hubs, each sub-hub joined to its share of the
// channels, the sub-hubs numbered after the main hub and before the
// channels. Parallel exchangers between one-node headers: the one-node
// drawing with few, long channels.
//
// A mesh of pipes: a pumped water loop whose middle is a square grid of
// pipe nodes, each joined to the nodes beside it in its row and its column
// (many loops, not a tree). Fluid node 1 is the tank (status J) with the
// pump on link 1 (cold_plate_hydraulics), feeding the grid's first corner;
// the opposite corner drains through a radiator of a few pipe nodes, each
// joined to the sink, back to the tank. Each row of the grid is heated by a
// heater of its own (a thermal node with its load and capacity) joined to
// every node of the row.
//
// A distributor loop: a pumped two-phase ammonia loop whose distributor is
// one node (a hub feeding every evaporator branch), its branches heated
// through a wall each and gathered again in one collector node, two
// condensers to the sink and an accumulator with a compliance, whose link
// back to the distributor carries the pump.
//
// An evaporator header loop: a pumped two-phase ammonia loop whose header is
// drawn as a chain of segments, one per branch. From the accumulator (with a
// compliance) the pump's link (link 1) feeds the header's first segment;
// each segment feeds a branch through an orifice (a link of a small fitting
// factor) into two evaporator nodes, each heated through a wall of its own,
// and the branches gather in one collector node, which drains through three
// condenser nodes to the sink back into the accumulator. Unheated stubs (a
// node on one link, a dead end such as a gauge line or a capped tee) may
// hang on the first segments of the header.
//
// All these texts are model descriptions (tools/mdb_description.h); node
// numbers ascend in the order given above, so that the fluid nodes' internal
// indices follow the drawing as a user numbers it.
#pragma once

#include <string>

namespace kalvir::test {

struct ColdPlate {
  int channels = 10;
  int channel_nodes = 10;  // fluid nodes along each channel
  bool one_node_manifolds = true;
  int sub_hubs = 0;  // with one-node manifolds: sub-hubs on each side, 0 for none
  int radiator_nodes = 8;
  // PABS of the run: the nodes' pressures are written as gauge pressures
  // above it (0: absolute), 2 bar absolute either way.
  double pabs = 0.0;
};

// Fluid nodes of the plate's loop.
int cold_plate_fluid_nodes(const ColdPlate& p);
std::string cold_plate_description(const ColdPlate& p);
// The pump's rise on link 1 of a loaded plate.
void cold_plate_hydraulics();
// Control constants of an FLTNTS run of END seconds in steps of STEP, with
// the plate's PABS.
void cold_plate_constants(double step, double end, double pabs = 0.0);

struct PipeMesh {
  int side = 10;  // the grid's nodes along each side
  int radiator_nodes = 4;
  double heater_capacity = 300.0;  // J/K of each row's heater
  double heater_load = 20.0;       // W of each row's heater
  double pabs = 0.0;               // as the cold plate's
};

// Fluid nodes of the mesh's loop: side x side + radiator + the tank.
int pipe_mesh_fluid_nodes(const PipeMesh& m);
std::string pipe_mesh_description(const PipeMesh& m);

struct Distributor {
  int branches = 24;
  int branch_nodes = 4;
};

int distributor_fluid_nodes(const Distributor& d);
std::string distributor_description(const Distributor& d);
// The link types, the pump's head and the accumulator's compliance of a
// loaded distributor loop.
void distributor_hydraulics();
// Where an evaporator header loop's stubs hang: on the header segments, on
// the first or second evaporator node of the branches (where the fluid
// boils), on the collector or on the condensers (the k-th stub on the
// (k mod 3)-th).
enum class StubsOn { Header, FirstEvaporators, SecondEvaporators, Collector, Condensers };

struct EvaporatorHeader {
  int branches = 8;
  int stubs = 0;  // unheated dead ends, one on each of the first branches
  StubsOn stubs_on = StubsOn::Header;
  int stub_nodes = 1;         // nodes in a row along each stub
  double stub_rise = 0.0;     // m, the height of each stub node above the one before it
  double branch_load = 100.0;  // W on the wall of each evaporator node
  double head = 100.0;         // Pa, the pump's constant rise on link 1
};

int evaporator_header_fluid_nodes(const EvaporatorHeader& e);
std::string evaporator_header_description(const EvaporatorHeader& e);
// The link types, the pump's head and the accumulator's compliance of a
// loaded evaporator header loop.
void evaporator_header_hydraulics(const EvaporatorHeader& e);

// Control constants of an FGENFI run (the distributor's and the boiling
// rings' of the tests) of END seconds in steps of at most STEP under
// QTRSOL, outputs every OUTINT.
void two_phase_constants(const char* qtrsol, double step, double end, double outint);

}  // namespace kalvir::test
