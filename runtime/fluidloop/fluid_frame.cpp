/*
 * Sets up the frame shared by the fluid-loop solution routines FLTMTS, FLTNTF and FLTNTS. A row of
 * kFluidMethods gives each routine its required constants, message codes, loop name and real
 * work-space formula. FluidFrame's constructor checks the constants, geometry and fluid states,
 * builds the event list and takes integer and real work space from the dynamic core. The other
 * members are steps for the routine's loop: output start, start callbacks, step placement,
 * acceptance and counting of a step, the relaxation report and the final clock. Model-wide state
 * lives in GLOR, GLOI, GLOC and FLAGS, which the frame reads and writes.
 */
#include "runtime/fluidloop/fluid_frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/messages.h"
#include "runtime/control/model_blocks.h"
#include "runtime/control/run_end.h"
#include "runtime/control/status.h"
#include "runtime/fluidloop/conductance_sums.h"
#include "runtime/fluidloop/fluid_state.h"
#include "runtime/fluidloop/geometry_check.h"
#include "runtime/fluidloop/state_check.h"
#include "runtime/fluidloop/support.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/thermal/solution_frame.h"
#include "runtime/thermal/start_checks.h"

// Blank-pads TEXT into SOLTYP. The frame sets it blank for the first VARIABLES 1 call and to
// THERMAL for the second.
void STSOLT(std::string_view TEXT) { kalvir::assign_padded(GLOC.SOLTYP.span(), TEXT); }

namespace kalvir::fluidloop {
namespace {

// The relaxation report's texts are blank-padded to this.
constexpr std::size_t kReportWidth = 60;

// Each check names a constant, the message code it reports under, and when it applies. Always
// applies even with no nodes; ThermalNodes and FluidNodes apply only when that kind of node
// exists. FLTMTS requires all six constants in every model.
constexpr std::array kMixedChecks{
    RequiredCheck{Required::NLOOP, 3, Scope::Always},
    RequiredCheck{Required::RELXMA, 4, Scope::Always},
    RequiredCheck{Required::FRLXCA, 5, Scope::Always},
    RequiredCheck{Required::FSTEPS, 6, Scope::Always},
    RequiredCheck{Required::RELXCA, 7, Scope::Always},
    RequiredCheck{Required::DTIMEI, 8, Scope::Always},
};
constexpr std::array kExplicitChecks{
    RequiredCheck{Required::NLOOP, 3, Scope::Always},
    RequiredCheck{Required::RELXCA, 4, Scope::ThermalNodes},
    RequiredCheck{Required::RELXMA, 5, Scope::FluidNodes},
    RequiredCheck{Required::FRLXCA, 6, Scope::FluidNodes},
};
constexpr std::array kImplicitChecks{
    RequiredCheck{Required::NLOOP, 3, Scope::Always},
    RequiredCheck{Required::DTIMEI, 4, Scope::Always},
    RequiredCheck{Required::RELXMA, 5, Scope::FluidNodes},
    RequiredCheck{Required::FRLXCA, 6, Scope::FluidNodes},
    RequiredCheck{Required::RELXCA, 7, Scope::ThermalNodes},
};

// The history table of the delayed time levels.
std::int64_t history(const FrameSizes& s, std::int64_t extra) { return s.history ? 100 * (s.nf + 1) + extra : 0; }

// One row per routine: its name, the loop name and codes used in its messages, its checks, whether
// it uses CSGHYD (true) or FFCSGM, and its real-word count. A zero FSTEPS code means FSTEPS is not
// range-checked.
const std::array<FluidMethodRow, 3> kFluidMethods{{
    {"FLTMTS", "FLSITM", 3, kMixedChecks, 9, 10, 11, 12, true,
     [](const FrameSizes& s) {
       // Example with nf 10, nm 12, nnode 20, profile 30 and no time levels: 150 + 30 + 24 + 100 +
       // 5 = 309 words. Time levels add 100*(nf + 1) + 1, here 1101 more.
       return 15 * s.nf + s.profile + 2 * s.nm + 5 * s.nnode + 5 + history(s, 1);
     }},
    {"FLTNTF", "FLTFIT", 4, kExplicitChecks, 7, 8, 0, 9, false,
     [](const FrameSizes& s) {
       // The larger of the two layouts is reserved, so either fits.
       return s.profile + 8 * s.nf + std::max(s.nf + 3 * s.nnode + 3, 2 * s.nm + s.nnode) + history(s, 0);
     }},
    {"FLTNTS", "FLTSIT", 4, kImplicitChecks, 8, 9, 0, 10, false,
     [](const FrameSizes& s) {
       return s.profile + history(s, 0) + std::max(4 * s.nnode + 10 * s.nf + 4, s.nnode + 8 * s.nf + 2 * s.nm);
     }},
}};

// What FSTEPS is and what to give, in both of its messages: a first run of
// FLTMTS stops on it, and its name alone does not say.
constexpr std::string_view kFstepsMeaning =
    "FSTEPS is the number of fluid sub-steps in each thermal window of DTIMEI: the fluid nodes step "
    "DTIMEI / FSTEPS, about DTCOUR (the time the flow takes through a node, in the solution's heading) or less; "
    "1 where the fluid's temperatures change slowly. See FLTMTS in docs/fluid_loops.md";

// meaning, when set, is inserted after the message's first @.
struct RequiredInfo {
  std::string_view name;
  bool undefined;
  std::string_view meaning = {};  // a part of its own before the reference to the table
};
// RELXCA falls out of the switch, so it is also what any value outside the listed cases reports.
// Integer constants are tested with SUNDCK and reals with SDUNDF.
RequiredInfo required_info(Required r) {
  switch (r) {
    case Required::NLOOP:
      return {"NLOOP", SUNDCK(GLOI.NLOOP)};
    case Required::RELXMA:
      return {"RELXMA", SDUNDF(GLOR.RELXMA)};
    case Required::FRLXCA:
      return {"FRLXCA", SDUNDF(GLOR.FRLXCA)};
    case Required::FSTEPS:
      return {"FSTEPS", SUNDCK(GLOI.FSTEPS), kFstepsMeaning};
    case Required::DTIMEI:
      return {"DTIMEI", SDUNDF(GLOR.DTIMEI)};
    case Required::RELXCA:
      break;
  }
  return {"RELXCA", SDUNDF(GLOR.RELXCA)};
}

std::string text_of(std::string_view a, std::string_view b = {}, std::string_view c = {}, std::string_view d = {}) {
  std::string s(a);
  s += b;
  s += c;
  s += d;
  return s;
}

}  // namespace

// Only the first two letters of SOLVER are compared, so any solver name starting with CY counts as
// cyclic.
bool solver_is_cyclic() { return GLOC.SOLVER.view().substr(0, 2) == "CY"; }

// Names are compared with same_trimmed; a name with no row stops the run.
const FluidMethodRow& fluid_method_row(std::string_view name) {
  for (const FluidMethodRow& r : kFluidMethods)
    if (same_trimmed(r.name, name)) return r;
  internal_stop(text_of("No fluid-loop frame for routine ", name));
}

// proposal starts as the current step, so Accept and AcceptAtMinimum leave it unchanged. A change
// not above DTPMAX, NaN included, is accepted. A step already within 0.01 % of DTMIN cannot shrink
// and is accepted at the minimum. Otherwise the step is cut to 95 % of the size that would just
// meet DTPMAX: DTIMEU 10, DTPMAX 2 and change 5 give 0.95*10*2/5 = 3.8.
DtpmaxVerdict dtpmax_verdict(double change, double& proposal) {
  proposal = GLOR.DTIMEU;
  if (!(change > GLOR.DTPMAX)) return DtpmaxVerdict::Accept;
  if (!(GLOR.DTIMEU > 1.0001 * GLOR.DTMIN)) return DtpmaxVerdict::AcceptAtMinimum;
  proposal = 0.95 * GLOR.DTIMEU * GLOR.DTPMAX / change;
  return DtpmaxVerdict::Reject;
}

// presence_ is set before check_constants because the scoped checks read it, and the FSTEPS range
// check comes after the undefined check. A cyclic solver's name is kept; otherwise SOLVER reads
// TRFL1P until the destructor blanks it. NLOOPH and NLOOPT left at zero take NLOOP after
// settle_optional_constants.
FluidFrame::FluidFrame(const FluidMethodRow& row, Numbering how) : row_(row) {
  assign_padded(GLOC.MODULE.span(), row.name);
  if (!solver_is_cyclic()) assign_padded(GLOC.SOLVER.span(), "TRFL1P");
  GLOI.SUMFLL = 0;
  GLOI.SUMTHL = 0;
  settle_optional_constants();
  if (GLOI.NLOOPH == 0) GLOI.NLOOPH = GLOI.NLOOP;
  if (GLOI.NLOOPT == 0) GLOI.NLOOPT = GLOI.NLOOP;

  const std::int32_t nf = FLAGS(flagw::NF);
  presence_[0] = FLAGS(flagw::NNODE) > 0 ? 'Y' : 'N';
  presence_[1] = nf > 0 ? 'Y' : 'N';
  // TIMELA YES gives 100 time levels, which adds the history table to the real-word count.
  time_levels_ = same_trimmed(GLOC.TIMELA.view(), "YES") ? 100 : 1;
  humid_ = nf > 0 && FTAIRW(nf);

  check_constants();
  FGEOCK(row.name);
  start_fluid_states();
  FLSTCK(row.name, true);
  events_ = thermal::take_event_list(mark_, row.name);
  take_work_space(how);
  // FSTEPS divides DTIMEI into fluid sub-steps, so it must be at least 1.
  if (row.fsteps_code != 0 && GLOI.FSTEPS < 1)
    SETERX(text_of(row.name, ": Control constant FSTEPS must be greater than zero@", kFstepsMeaning), 4,
           row.fsteps_code, row.name);
}

FluidFrame::~FluidFrame() {
  if (!solver_is_cyclic()) assign_padded(GLOC.SOLVER.span(), "");
}

// A run whose TIMEND is not past TIMEO is marked skipped_. Each required constant that applies and
// is undefined is reported with severity 4 under its row code. FSTEPS's meaning goes in after the
// message's first @; with no @ it goes at the start, since npos + 1 wraps to zero.
void FluidFrame::check_constants() {
  const std::string_view name = row_.name;
  skipped_ = !kalvir::thermal::end_time_valid(
      name, text_of(name, ": TIMEND is not greater than TIMEO"),
      row_.start_severity, 1);
  if (SDUNDF(GLOR.OUTINT)) {
    // A skipped run keeps OUTINT undefined: a default of zero or less stored
    // here would be taken over by the next solution call as a real interval.
    if (!skipped_) GLOR.OUTINT = GLOR.TIMEND - GLOR.TIMEO;
    SETERX(outint_default_text(name), 2, 2, name);
  }
  for (const RequiredCheck& c : row_.checks) {
    // Scoped checks are passed over when no node of that kind exists.
    if ((c.scope == Scope::ThermalNodes && presence_[0] != 'Y') || (c.scope == Scope::FluidNodes && presence_[1] != 'Y'))
      continue;
    const RequiredInfo info = required_info(c.constant);
    if (!info.undefined) continue;
    std::string text = required_constant_text(name, info.name);
    if (!info.meaning.empty()) text.insert(text.find('@') + 1, text_of(info.meaning, "@"));
    SETERX(text, 4, c.code, name);
  }
  thermal::require_consistent_settings(name);
}

// Integer space is 5*nf words for the profile table and nm words for link codes, checked against
// DYSTOR before it is taken. The real check covers the row's whole formula plus 4*nf words for
// humid air. Only the condensation rates (nf words) and loads (nnode words) are taken here.
void FluidFrame::take_work_space(Numbering how) {
  const std::int32_t nnode = FLAGS(flagw::NNODE), nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  const std::int64_t dystor = FLAGS(flagw::DYSTOR);
  const std::int64_t int_needed = static_cast<std::int64_t>(FLAGS(flagw::NEXTINT)) + 5LL * nf + nm;
  if (int_needed > dystor)
    SETERX(thermal::shortage_text(row_.name, thermal::kShortageTail, int_needed - dystor), 4, row_.int_code, row_.name);
  const std::int32_t int_first = mark_.take_int(5 * nf + nm);
  if (int_first < 1 || static_cast<std::int64_t>(int_first) - 1 + 5LL * nf + nm > gar_dynamiccoreint.size())
    internal_stop(text_of(row_.name, ": work area outside the integer dynamic core"));
  const std::span<std::int32_t> ints(gar_dynamiccoreint.data() + (int_first - 1),
                                     static_cast<std::size_t>(5 * nf + nm));
  table_ = profile_index(ints.first(5 * static_cast<std::size_t>(nf)), nf);
  codes_ = ints.subspan(5 * static_cast<std::size_t>(nf));
  // FPNTRS fills the table and gives profile_length_, which the real-word formula needs, so it
  // runs before the real check.
  FPNTRS(nf, table_, profile_length_, how);

  const FrameSizes sizes{nnode, nf, nm, profile_length_, time_levels_ == 100};
  // Humid air adds the condensation rates' slopes, the mist of its nodes and
  // the mist's heat with its slope.
  const std::int64_t real_needed = FLAGS(flagw::NEXTREAL) + row_.real_words(sizes) + (humid_ ? 4LL * nf : 0LL);
  if (real_needed > dystor)
    SETERX(thermal::shortage_text(row_.name, thermal::kShortageTail, real_needed - dystor), 4, row_.real_code,
           row_.name);
  condensation_rates_ = take_real(nf);
  condensation_loads_ = take_real(nnode);
}

void FluidFrame::require_room(std::int32_t next, std::int32_t words, std::int32_t code) const {
  // A loop's own areas beyond the frame's check (FLTNTS's frozen-node flags)
  // are short as the frame's are, in the same words.
  const std::int64_t excess = static_cast<std::int64_t>(next) + words - FLAGS(flagw::DYSTOR);
  if (excess > 0) SETERX(thermal::shortage_text(row_.name, thermal::kShortageTail, excess), 4, code, row_.name);
}

// Checks room against DYSTOR and reports a shortage under the row's real code, then takes the
// words through mark_. An area outside the core stops the run.
std::span<double> FluidFrame::take_real(std::int32_t words) {
  require_room(FLAGS(flagw::NEXTREAL), words, row_.real_code);
  const std::int32_t first = mark_.take_real(words);
  if (first < 1 || static_cast<std::int64_t>(first) - 1 + words > gar_dynamiccorereal.size())
    internal_stop(text_of(row_.name, ": work area outside the real dynamic core"));
  return {gar_dynamiccorereal.data() + (first - 1), static_cast<std::size_t>(words)};
}

std::span<std::int32_t> FluidFrame::take_int(std::int32_t words) {
  require_room(FLAGS(flagw::NEXTINT), words, row_.int_code);
  const std::int32_t first = mark_.take_int(words);
  if (first < 1 || static_cast<std::int64_t>(first) - 1 + words > gar_dynamiccoreint.size())
    internal_stop(text_of(row_.name, ": work area outside the integer dynamic core"));
  return {gar_dynamiccoreint.data() + (first - 1), static_cast<std::size_t>(words)};
}

// FHDYAR works on a copy of NEXTREAL. take_real then reserves next minus area words, the blocks'
// exact size, through the frame's mark and room check.
HydraulicWork FluidFrame::take_hydraulic_work(std::span<double> viscosity, std::span<double> density,
                                              std::span<double> volume_rate) {
  const std::int32_t nf = FLAGS(flagw::NF), nm = FLAGS(flagw::NM);
  std::int32_t next = FLAGS(flagw::NEXTREAL);
  HydraulicBlocks blocks;
  FHDYAR(nm, nf, profile_length_, next, blocks);
  take_real(next - blocks.area);
  return hydraulic_work(blocks, nf, nm, profile_length_, viscosity, density, volume_rate, codes_, table_);
}

// The first output falls at TIMEO + OUTINT, capped at TIMEND, and the OUTPUT event is set to that
// time.
void FluidFrame::start_outputs() {
  nominal_output_ = GLOR.TIMEO + GLOR.OUTINT;
  output_limit_ = std::min(nominal_output_, GLOR.TIMEND);
  LEVTIM(events_, "OUTPUT", static_cast<std::int32_t>(events_.size()), GLOR.TIMEO, output_limit_);
}

// The placed end can differ from TIMEO + h, so DTIMEU is taken from it and checked again; TIMEM is
// the midpoint.
void FluidFrame::place_step(double h) {
  thermal::require_positive_step_of(row_.name, h, row_.step_code);
  const double t0 = GLOR.TIMEO;
  const double t1 = thermal::place_step_end(events_, t0, h, output_limit_);
  GLOR.TIMEN = t1;
  GLOR.DTIMEU = t1 - t0;
  GLOR.TIMEM = (t0 + t1) / 2.0;
  // A step that is not positive would stop the clock or run it backwards.
  thermal::require_positive_step_of(row_.name, GLOR.DTIMEU, row_.step_code);
}

// OUTPUTS sees TIMEN equal to TIMEO for the start output. The placed end is put back afterwards,
// so this can run after place_step.
void FluidFrame::output_at_start() {
  const double placed = GLOR.TIMEN;
  GLOR.TIMEN = GLOR.TIMEO;
  call_outputs_block();
  GLOR.TIMEN = placed;
}

// VARIABLES 1 runs twice: first with SOLTYP blank and the finite-temperature check, then with
// THERMAL. The start values are checked before the row's CSGHYD or FFCSGM computes the time limits
// and the first hydraulic solve.
void FluidFrame::start_callbacks() {
  variables1();
  STSOLT("THERMAL");
  call_variables1_block();
  thermal::require_sound_start_values(row_.name, thermal::StartNodes::ThermalAndFluid);
  SGMCAL(FLAGS(flagw::NM));
  SSNCNT(FLAGS(24), FLAGS(flagw::NTIELEN), 0, gar_pcsthermalold.span(), gar_thermalnodetemps.span());
  if (row_.mixed_sums)
    CSGHYD(presence(), table_, codes_);
  else
    FFCSGM(presence(), table_, codes_);
  watch_.emplace(row_.name, fluid_loop_written_values());
}

void FluidFrame::variables1() {
  STSOLT("");
  call_variables1_block();
  thermal::require_finite_block_temperatures(
      row_.name, gar_thermalnodetemps.span().first(static_cast<std::size_t>(FLAGS(flagw::NNODE))),
      thermal::kVariables1Write);
}

void FluidFrame::accept_tail() {
  thermal::require_solved_above_absolute_zero(row_.name, thermal::StartNodes::ThermalAndFluid);
  call_variables2_block();
  thermal::require_finite_block_temperatures(
      row_.name, gar_thermalnodetemps.span().first(static_cast<std::size_t>(FLAGS(flagw::NNODE))),
      thermal::kVariables2Write);
  // Output is due once TIMEN reaches the limit. The nominal time moves by OUTINT only when it has
  // been reached, so a limit cut short by TIMEND does not skip ahead. With TIMEO 0, OUTINT 10 and
  // TIMEND 25 the limits are 10, 20, then 25.
  if (GLOR.TIMEN >= output_limit_) {
    call_outputs_block();
    if (GLOR.TIMEN >= nominal_output_) nominal_output_ += GLOR.OUTINT;
    output_limit_ = std::min(nominal_output_, GLOR.TIMEND);
    LEVTIM(events_, "OUTPUT", static_cast<std::int32_t>(events_.size()), GLOR.TIMEN, output_limit_);
  }
}

// Each bool adds 0 or 1 to its counter.
void FluidFrame::count_step(bool relxca_missed, bool frlxca_missed, bool relxma_missed, bool dtpmax_at_minimum) {
  ++accepted_;
  relxca_ += relxca_missed;
  frlxca_ += frlxca_missed;
  relxma_ += relxma_missed;
  dtpmax_ += dtpmax_at_minimum;
}

void FluidFrame::relaxation_report() const {
  // The step count passed on is accepted_ plus one, and each warning has its own pair of message
  // codes.
  const std::int64_t steps = accepted_ + 1;
  thermal::exceeded_warning(row_.name, relxca_, steps, "RELXCA", 1, 2, row_.loop, 0.1, kReportWidth);
  thermal::exceeded_warning(row_.name, frlxca_, steps, "FRLXCA", 3, 4, row_.loop, 0.1, kReportWidth);
  thermal::exceeded_warning(row_.name, relxma_, steps, "RELXMA", 5, 6, row_.loop, 0.1, kReportWidth);
  thermal::exceeded_warning(row_.name, dtpmax_, steps, "DTPMAX", 7, 8, row_.loop, 0.1, kReportWidth);
}

// Leaves all three clock times at TIMEND.
void FluidFrame::finish() { GLOR.TIMEM = GLOR.TIMEN = GLOR.TIMEO = GLOR.TIMEND; }

}  // namespace kalvir::fluidloop
