// The cyclic analysis SOLCYC: a transient solution routine run over one
// period again and again, each cycle from the state the previous one ended
// in, until the temperatures (and, on request, their rates) at the end of a
// cycle settle. Then TIMEO goes back to the start time and TIMEND to its
// value before the call, so that a transient called next runs from the start
// time with the cyclic state. The rate routines LPDTTM, SCNDHF and LFDTTM
// serve the convergence test.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvir::thermal {

// What SOLCYC takes from the fluid-loop solution, which lies above the
// thermal solution: the four fluid-loop routines it can repeat, the link
// conductances it brings up to date (SGMCAL) and the heat flows into a fluid
// node (SFCDHF); filled by kalvir::install_run_hooks.
struct CyclicFluidLoops {
  void (*FLTNTS)() = nullptr;
  void (*FLTMTS)() = nullptr;
  void (*FLTNTF)() = nullptr;
  void (*FGENFI)() = nullptr;
  void (*SGMCAL)(std::int32_t N) = nullptr;
  void (*SFCDHF)(std::int32_t J, std::int32_t SLOT, double& QSOURCE, double& QFLUIDIC, double& QLINEAR,
                 double& QLINK, double& QRAD) = nullptr;
};
void set_cyclic_fluid_loops(const CyclicFluidLoops& loops);

// A length after which a load of the model repeats, for messages with what
// repeats: WHAT the kind ("the case data", "a heater's load"), SOURCE the
// item (the data's group in the ACD file, the heater).
struct CyclicDataPeriod {
  double length = 0.0;
  std::string source;
  std::string what = "the case data";
};

// What SOLCYC takes from the analysis-case data and the heaters, which lie
// above the thermal solution: the repeat lengths of the time-dependent data
// that act between START and END and of the heaters' cyclic loads (none
// without either). A cycle reproduces its loads only when PERIOD is a whole
// multiple of each. Filled by kalvir::install_run_hooks; left empty, no
// length is known.
struct CyclicCaseData {
  std::vector<CyclicDataPeriod> (*periods)(double START, double END) = nullptr;
  // How many heaters with an on/off thermostat (transient mode 1) have
  // switched since their definition: a switch that moves by a step from
  // cycle to cycle keeps the cycles from settling. Left empty, none.
  std::int32_t (*switching_thermostats)() = nullptr;
};
void set_cyclic_case_data(const CyclicCaseData& data);

// Whether PERIOD is a whole multiple (1, 2, ...) of LENGTH, within a
// millionth of PERIOD.
bool whole_multiple(double PERIOD, double LENGTH);

// A routine the cyclic analysis can repeat, with the run tag it gets in
// SOLVER; run is null while the routine is not part of the build. The
// fluid-loop routines run through CyclicFluidLoops. noise names what keeps
// the routine's cycle from repeating exactly, and tolerances what lowers
// that level (empty where no tolerance sets it), for the message of
// changes that no longer fall.
struct CyclicRoutine {
  std::string_view name;
  std::string_view tag;
  void (*run)();
  std::string_view noise;
  std::string_view tolerances;
};

// The ten routines, in the order of the table of names.
std::span<const CyclicRoutine> cyclic_routines();

}  // namespace kalvir::thermal

// ROUTINE is compared over 6 characters, trailing blanks ignored. TOLT and
// TOLR are the accepted changes of a tested temperature and rate between the
// ends of two cycles (TOLR at 1.0E10 or above: no rates at all); GROUP
// selects the tested nodes (blank: all); OUTOPT is OUTIME while cycling.
// Settings a cycle cannot honour are refused, each with a failure naming
// the argument, and no cycle runs: a PERIOD that is not a positive number,
// or not a whole multiple of the repeat length of the case data in use or
// of a heater's cyclic load (CyclicCaseData); a TOLT or TOLR that is not a
// number or negative; a MAXCYC below 1. The changes of the last cycles,
// fitted over every tested temperature at once, tell how far the periodic
// state lies. The first cycle within TOLT and TOLR ends the cycles when they
// tell that it lies within TOLT, or further (a warning, also on standard
// error, that says how far); when they cannot tell yet (the first cycle or
// two, faster modes still dying away, changes at the routine's own noise)
// the cycles go on until they tell it within TOLT, to at most MAXCYC, and
// a warning says so when they stop first. Not within the tolerances after
// MAXCYC cycles, the failure gives the last change, its tolerance, and
// how the changes went: falling by a steady ratio (with the cycles still
// needed), not yet steadily, or no longer (an on/off thermostat switching
// on steps, or the level of the routine's own noise, with what to do).
void SOLCYC(std::string_view ROUTINE, double TOLT, double TOLR, double PERIOD, std::int32_t MAXCYC,
            std::string_view GROUP, std::string_view OUTOPT);

// Temperature rate of thermal node I: its heat loads and heat flows over its
// capacitance, 0 unless it is a diffusion node with a capacitance.
void LPDTTM(std::int32_t I, double& RATE);

// Heat flows into thermal node I through its active fluidic (positive
// entries), linear and radiative conductors; neighbours of status X take no
// part, fluid neighbours give their fluid temperature.
void SCNDHF(std::int32_t I, double& QF, double& QL, double& QRAD);

// Temperature rate of fluid node I (1..NF) of fluid slot SLOT, given the five
// heat-flow terms into it that the fluid-loop solution computes: 1.0E20 for a
// node without heat capacity, 0 for a node of status H, K or R.
void LFDTTM(std::int32_t I, std::int32_t SLOT, std::span<const double, 5> FLOWS, double& RATE);
