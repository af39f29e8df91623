// Reporting helpers shared by the fluid-property routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvir::fluids {

// Places message at the start of a text of `length` blanks, lets MESBLD name
// NODE in it (nothing is added for NODE 0) and reports it through SETERX
// under the routine name, blank-padded to six characters. Severity 4 does not
// return.
void report(std::string_view message, std::size_t length, std::int32_t node, std::int32_t severity,
            std::int32_t code, std::string_view routine);

// A warning (severity 1 or 2) of a property routine: written as `report`
// writes it the first time for each routine, code and node, only counted
// after that (kalvir::warn_counted), its count given at the end of the run
// in the print and on standard error. A state outside a fluid's table (a
// model in deg C without TABS, a pressure in bar) comes at every property
// call of every step: written each time it would fill the disk.
void report_counted(std::string_view message, std::size_t length, std::int32_t node, std::int32_t severity,
                    std::int32_t code, std::string_view routine);

// Reports as `report` does, but once per run for each routine, code and
// node: a state that stays where a property is unsound, or a node that keeps
// leaving its phase, warns when it first gets there instead of at every call
// of every step. Returns whether this call reported (or, in an open trial,
// held its warning).
bool report_once(std::string_view message, std::size_t length, std::int32_t node,
                 std::int32_t severity, std::int32_t code, std::string_view routine);

// As report_once, and listed on standard error at the end of the run: the
// first node that met it named, and counted for every node that meets it
// (each named in the print). A state in one of a fluid's unsound ranges is
// one the user must hear of although the run succeeds.
bool report_once_listed(std::string_view message, std::size_t length, std::int32_t node, std::int32_t severity,
                        std::int32_t code, std::string_view routine);

// Whether report_once or report_once_listed has reported (ROUTINE, CODE,
// NODE) in this run: a caller whose message costs more to compose than the
// check asks first.
bool reported_once_before(std::string_view routine, std::int32_t code, std::int32_t node);

// While a trial is open, the warnings of the property routines (report of
// severity 1 or 2, report_once, report_counted) are held, not written: a
// caller that tries a way of solving whose iterates may wander outside the
// fluid's domain (outside its tables, into their unsound ranges, below
// absolute zero) keeps the warnings when the trial succeeds and drops them
// when it gives the trial up and does the work again another way, whose
// warnings are its own. Held once-per-run and counted warnings are decided
// when they are written. Trials nest; the outermost decides. Fatal
// messages are never held: what the trials hold is written before them.
class PropertyTrial {
 public:
  // OPEN false makes a guard that changes nothing.
  explicit PropertyTrial(bool open);
  // Drops the warnings held and not kept.
  ~PropertyTrial();
  PropertyTrial(const PropertyTrial&) = delete;
  PropertyTrial& operator=(const PropertyTrial&) = delete;
  // Writes the warnings held so far.
  void keep();
  // Drops the warnings held so far: an iteration that replaces the state
  // they were about starts the trial again.
  void restart();

 private:
  bool open_;
};

// Writes the warnings the open trials hold, as if kept: a fatal message
// that ends the run comes after what the iterate that led to it met.
void write_held_warnings();

// What a property routine's fatal stop would have said: its routine and its
// text.
struct PropertyFailure {
  std::string routine, text;
};

// While a guard is open, a property routine's fatal stop (a state outside
// its fluid's equations: a density the equation of state cannot find, a
// temperature its enthalpy does not give) throws PropertyFailure instead of
// ending the run, and writes nothing: a caller that evaluates an iterate
// which may have wandered there takes it as a failed iteration and solves
// again another way. Guards nest.
class FailureGuard {
 public:
  FailureGuard();
  ~FailureGuard();
  FailureGuard(const FailureGuard&) = delete;
  FailureGuard& operator=(const FailureGuard&) = delete;
};

// Forgets what report_once and report_counted have reported, so that a test that runs a second
// model in the same process hears its warnings again. A run never calls it.
void forget_reported_once();

// The fatal stop of a quantity that would be divided by zero (or that is not
// a number): "Fluid property cannot be calculated@" followed by what.
[[noreturn]] void stop_on_zero(std::string_view what, std::int32_t node, std::int32_t code,
                               std::string_view routine);

// The fatal stop of a single-phase temperature that cannot be found from P
// and H: "Temperature from enthalpy not found@" followed by why, P and H.
[[noreturn]] void temperature_not_found(std::string_view why, double P, double H, std::int32_t node,
                                        std::int32_t code, std::string_view routine);

}  // namespace kalvir::fluids
