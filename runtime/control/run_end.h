// The end of a run: SUCCES (status 0) and FAILUR (status 1) close the run
// through PROGCL and end the process; CHKTRM ends it when the kill file
// exists; internal_stop is the internal consistency stop.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

// The failure that ends the run: FAILUR writes the last one noted to
// standard error as one short block (the routine, then the problem, one line
// per part of TEXT, parts parted by "@"), so that a terminal or a script sees
// why a run whose print went to a file ended with status 1. The fatal
// message writers, the start-up driver and the kill-file test note theirs;
// a later note replaces an earlier one. The block is written once the run's
// files are closed, so that it lists, after the failures the run went on
// after, what the closing found ("as the run was closed:": a file that would
// not close, a file cut back to its last whole output).
void note_failure(std::string_view routine, std::string_view text);

// A failure the run goes on after: a message of severity 3 (SETERX) or an
// error of the file and record layer (ERRNEW). A run that then ends through
// SUCCES ends with status 1 all the same, and the block on standard error
// (SUCCES's or FAILUR's) lists each such message once: the routine, how many
// times it came, its text, where the run was (kalvir::FailurePlace) and the
// parts of the run it came in (kalvir::RunPart).
void note_run_failure(std::string_view routine, std::string_view text);
// A condition the user must hear of although the run goes on and succeeds
// (a step that ended unconverged, a starting state outside a fluid's tables):
// listed once with its count and place on standard error at the end of the
// run, after any failures, and the exit status is left as it is.
void note_run_warning(std::string_view routine, std::string_view text);
// A warning about a thing rather than about an event (an item of an input
// file that more than one reader looks at): listed once, however often and
// by whichever routine it is noted again with the same text.
void note_run_warning_once(std::string_view routine, std::string_view text);
// The same warning come TIMES more times (a count kept by the subsystem that
// warns, see counted_warnings.h).
void note_run_warning(std::string_view routine, std::string_view text, std::int64_t times);
// The same warning come in STEPS more of the run's steps, of OF more steps
// taken: listed with its share, "STEPS of OF steps". A call with no STEPS
// adds its OF steps all the same (the cycles of a cyclic analysis share one
// count), and is not listed while the count stays 0.
void note_run_warning_in_steps(std::string_view routine, std::string_view text, std::int64_t steps, std::int64_t of);
// Forgets the failures and warnings noted so far: a run starts without any.
void forget_run_failures();

// The first failed write, flush or close of the run's own output files (the
// print on unit 6, standard output or a case's print file; the progress
// monitor; the trace file), told by the unit layer when it happens: noted as
// a failure the run goes on after, naming the file and the system's text, so
// that the run ends with status 1 and lists it once, also when it stops for
// another reason first. Returns whether the unit is one of these; the
// writers of the other files (CSV, GFF, state dump) report their own.
bool note_output_failure(int unit, std::string_view name, int status);

[[noreturn]] void SUCCES();
[[noreturn]] void FAILUR();
// Whether FAILUR is closing the run: the run stopped before its end, so a
// closer that finds its file without the outputs it was opened for knows
// that the run cut it short.
bool run_stopped();
// Runs the registered closers: the run's sequential files (LFIN, registered
// by SOPSQ), the monitor, result and case files, the HDF5 library.
void PROGCL();

// What a subsystem runs to close what it opened. Whatever opens a file or a
// library registers its closer when it first opens it, so that the end of a
// run closes everything without this layer knowing the subsystems above it.
using RunCloser = void (*)();
// Runs when the run ends (SUCCES, FAILUR, internal_stop), newest first, once
// each; registering a closer that is already waiting changes nothing.
void register_run_closer(RunCloser closer);
[[noreturn]] void EEXIT(std::int32_t STATUS);
// Kill-file test: ends the run with status 1 when "<first 8 of model>.kill" exists.
void CHKTRM();

// Internal consistency stop: the text on standard error, then the run's files
// closed as FAILUR closes them (once, even when the close itself stops again),
// and exit status 1.
[[noreturn]] void internal_stop(std::string_view text);

// Runs allocate(), which sizes work storage of the run; memory that cannot
// be had is an internal stop with "Allocation would exceed memory limit".
template <class Allocate>
void allocate_or_stop(Allocate&& allocate) {
  try {
    allocate();
  } catch (const std::bad_alloc&) {
    internal_stop("Allocation would exceed memory limit");
  } catch (const std::length_error&) {
    internal_stop("Allocation would exceed memory limit");
  }
}

namespace kalvir {
// Names where the run is, for the failures noted while the object lives
// (a statement of the parameter-case file and its line, say): the list on
// standard error shows it with each. Places nest; the innermost one counts,
// and an empty one names none: a file that cannot be written is the file's
// failure, whatever request was being served.
class FailurePlace {
 public:
  explicit FailurePlace(std::string place);
  ~FailurePlace();
  FailurePlace(const FailurePlace&) = delete;
  FailurePlace& operator=(const FailurePlace&) = delete;
};

// Names the part of the run in progress (a parameter case, "case 2 'HOT'")
// while the object lives: each failure and warning on standard error then
// lists, after its place, the parts it came in ("in case 1, case 3"), so
// that one that came in several cases names them. Parts nest as places do;
// an empty one names none.
class RunPart {
 public:
  explicit RunPart(std::string part);
  ~RunPart();
  RunPart(const RunPart&) = delete;
  RunPart& operator=(const RunPart&) = delete;
};
}  // namespace kalvir

// A hook: a service of a folder above that a lower folder calls through a
// function pointer, so that the folders keep their order. The top of the
// runtime fills every hook (kalvir::install_run_hooks, which MAINA calls
// first); one still empty when it is needed is an internal stop that names
// it, never a call through a null pointer.
namespace kalvir {
template <class Fn>
Fn filled_hook(Fn fn, std::string_view name) {
  if (fn == nullptr) {
    internal_stop("Internal error: the runtime hook " + std::string(name) +
                  " was not filled (kalvir::install_run_hooks has not run)");
  }
  return fn;
}
}  // namespace kalvir
