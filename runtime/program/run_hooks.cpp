/*
 * Hands the runtime's lower layers the routines they call back but cannot name themselves: where
 * output write failures are noted, how nodes are named, how entity and node statuses are read, how
 * ACD arrays are read, and the fluid-loop and case-data routines the cyclic solver uses. MAINA
 * calls install_run_hooks right after preparing the process, before any of these callbacks can be
 * reached.
 */
#include "runtime/program/run_hooks.h"

#include <utility>
#include <vector>


#include "runtime/casedata/acd_arrays.h"
#include "runtime/casedata/acd_solution.h"
#include "runtime/casedata/heaters.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/control/status.h"
#include "runtime/fluidloop/single_phase.h"
#include "runtime/fluidloop/support.h"
#include "runtime/fluidloop/two_phase.h"
#include "runtime/modeldata/entity_refs.h"
#include "runtime/modeldata/mdb_loader.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/modeldata/text_utils.h"
#include "runtime/platform/units.h"
#include "runtime/thermal/cyclic.h"

void kalvir::install_run_hooks() {
  platform::set_write_failure_handler(&note_output_failure);
  set_node_naming({.submodel = &SUBMDN, .user_number = &NODNUM, .digits = &LENDGT});
  set_status_readers(
      {.entity = &LSVENT, .submodel = &LSMINT, .node_status = &LSNSST, .conductor_status = &LSCSST});
  set_acd_array_reads({.open = &acda_open,
                       .next_submodel = &acda_movenextsubmodel,
                       .array_data = &acda_getarraydata,
                       .update_pointers = &acda_updatearraypointers,
                       .close = &acda_close});
  thermal::set_cyclic_fluid_loops({.FLTNTS = &FLTNTS,
                                   .FLTMTS = &FLTMTS,
                                   .FLTNTF = &FLTNTF,
                                   .FGENFI = &FGENFI,
                                   .SGMCAL = &SGMCAL,
                                   .SFCDHF = &SFCDHF});
  // The cyclic solver gets its periods from two sources: first the ACD repeat lengths between
  // start and end, then every heater load period, whose source reads "load of " followed by the
  // heater's name.
  thermal::set_cyclic_case_data({.periods = [](double start, double end) {
    std::vector<thermal::CyclicDataPeriod> periods;
    for (acds::RepeatLength& r : acds::acds_repeat_lengths(start, end))
      periods.push_back({.length = r.length, .source = std::move(r.source)});
    for (HeaterLoadPeriod& h : heater_load_periods())
      periods.push_back({.length = h.period, .source = "load of " + std::move(h.heater), .what = "a heater's load"});
    return periods;
  },
                                 .switching_thermostats = [] {
                                   // Counts the heaters in transient mode 1 that switch at least
                                   // once; each test adds 0 or 1.
                                   std::int32_t n = 0;
                                   for (const HeaterRecord& h : heater_list())
                                     n += h.transientMode == 1 && h.switchCount > 0;
                                   return n;
                                 }});
}
