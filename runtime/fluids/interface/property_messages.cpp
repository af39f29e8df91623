/*
 * Routes the fluid-property routines' messages: each reporter either writes now, through MESBLD
 * and SETERX or through warn_counted, or, while a PropertyTrial is open, queues a closure that
 * repeats the same call later. The trial and guard depths are file-wide counters. The outermost
 * trial's keep replays the queue, and ending that trial discards whatever is still queued.
 * report_once and report_once_listed skip repeats using key sets that forget_reported_once clears,
 * and report_once_listed builds the text handed to note_run_warning. An open FailureGuard turns a
 * severity 4 report into a thrown PropertyFailure.
 */
#include "runtime/fluids/interface/property_messages.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/control/counted_warnings.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"

namespace kalvir::fluids {

namespace {
// Depth of nested open trials: keep and restart act only at depth one, and falling back to zero
// drops the queue.
int open_trials = 0;
// Count of live FailureGuard objects; any positive count makes a severity 4 report throw.
int failure_guards = 0;
// The warnings held by the open trials, in the order they came.
std::vector<std::function<void()>> held_warnings;

// Holds the call WRITE(message, ...) of one of the reporters below while a
// trial is open, to be made when the trial is kept; false when there is none.
template <class Write>
bool held(Write write, std::string_view message, std::size_t length, std::int32_t node, std::int32_t severity,
          std::int32_t code, std::string_view routine) {
  // Outside any trial the caller writes at once. The closure copies message and routine into
  // strings because the views need not outlive this call.
  if (open_trials == 0) return false;
  held_warnings.push_back([=, message = std::string(message), routine = std::string(routine)] {
    // Replay calls the same reporter again. write_held_warnings has set the depth to zero by then,
    // so the call writes instead of queuing itself again.
    write(message, length, node, severity, code, routine);
  });
  return true;
}
}  // namespace

void write_held_warnings() {
  std::vector<std::function<void()>> writes;
  // Swapping empties the shared queue before replay, so a nested call of this function during
  // replay finds nothing left to write again.
  writes.swap(held_warnings);
  // Written as they come: the trials step aside meanwhile.
  struct Reopen {
    int trials;
    ~Reopen() { open_trials = trials; }
  } reopen{std::exchange(open_trials, 0)};
  for (const auto& write : writes) write();
}

PropertyTrial::PropertyTrial(bool open) : open_(open) {
  if (open_) ++open_trials;
}

PropertyTrial::~PropertyTrial() {
  // Leaving the outermost trial without keep drops everything held, including what inner trials
  // held.
  if (open_ && --open_trials == 0) held_warnings.clear();
}

void PropertyTrial::keep() {
  // Only the outermost trial writes; an inner trial's keep leaves its warnings queued for the
  // outer trial to decide.
  if (open_ && open_trials == 1) write_held_warnings();
}

void PropertyTrial::restart() {
  // An inner trial's restart is ignored, because the outer trial's queue also holds warnings that
  // are not this trial's.
  if (open_ && open_trials == 1) held_warnings.clear();
}

FailureGuard::FailureGuard() { ++failure_guards; }
FailureGuard::~FailureGuard() { --failure_guards; }

void report(std::string_view message, std::size_t length, std::int32_t node, std::int32_t severity,
            std::int32_t code, std::string_view routine) {
  // Under a guard the fatal text is thrown before anything, held or new, is written.
  if (severity >= 4 && failure_guards > 0) throw PropertyFailure{std::string(routine), std::string(message)};
  // Severity 3 and above are never held: the queue is written first, so the message follows what
  // led to it.
  if (severity >= 3)
    write_held_warnings();
  else if (held(report, message, length, node, severity, code, routine))
    return;
  // The text is the message followed by blanks up to length: "abc" with length 6 becomes "abc"
  // plus three blanks before MESBLD adds the node.
  std::string text = padded(message, length);
  MESBLD(node, text);
  SETERX(text, severity, code, padded(routine, 6));
}

namespace {
// (routine, code, node) of every report_once that has reported in this run.
std::set<std::tuple<std::string, std::int32_t, std::int32_t>> reported_once;
}  // namespace

bool report_once(std::string_view message, std::size_t length, std::int32_t node,
                 std::int32_t severity, std::int32_t code, std::string_view routine) {
  // Holding comes before the once-check, so a warning from a dropped trial never enters
  // reported_once and can still report later. True here means held, not yet written.
  if (held(report_once, message, length, node, severity, code, routine)) return true;
  // A repeat of the same (routine, code, node) returns false and writes nothing.
  if (!reported_once.emplace(std::string(routine), code, node).second) return false;
  report(message, length, node, severity, code, routine);
  return true;
}

bool reported_once_before(std::string_view routine, std::int32_t code, std::int32_t node) {
  return reported_once.contains({std::string(routine), code, node});
}

namespace {
// (routine, code) of every report_once_listed: the text standard error
// lists it under, which names the first node that met it.
std::map<std::pair<std::string, std::int32_t>, std::string> listed_first;
}  // namespace

bool report_once_listed(std::string_view message, std::size_t length, std::int32_t node, std::int32_t severity,
                        std::int32_t code, std::string_view routine) {
  if (held(report_once_listed, message, length, node, severity, code, routine)) return true;
  // When report_once declines a repeat for this node, nothing is listed again.
  if (!report_once(message, length, node, severity, code, routine)) return false;
  // The key leaves out the node, so the text is built for the first node and reused for every
  // later node with the same trimmed routine and code.
  const auto [at, first] = listed_first.try_emplace({std::string(trim_right(routine)), code});
  if (first) {
    at->second = std::string(trim_right(message));
    at->second += node != 0 ? "@First met by " + node_words(node) + "; counted for each node that meets it"
                            : std::string("@Counted each time it is met");
    at->second += ", named in the printed output (" + std::string(trim_right(routine)) + ", code " +
                  std::to_string(code) + ")";
  }
  // Called for every newly reported node, each time with the same text for the routine and code.
  note_run_warning(trim_right(routine), at->second);
  return true;
}

void report_counted(std::string_view message, std::size_t length, std::int32_t node, std::int32_t severity,
                    std::int32_t code, std::string_view routine) {
  // The whole call is held, so warn_counted decides at replay which occurrences it writes and
  // which it counts.
  if (held(report_counted, message, length, node, severity, code, routine)) return;
  // The text is composed in a lambda, which lets warn_counted build it only when it writes.
  warn_counted(padded(routine, 6), code, node, severity, [&] {
    std::string text = padded(message, length);
    MESBLD(node, text);
    return text;
  });
}

void forget_reported_once() {
  reported_once.clear();
  listed_first.clear();
  forget_counted_warnings();
}

void stop_on_zero(std::string_view what, std::int32_t node, std::int32_t code,
                  std::string_view routine) {
  // A length of 500 leaves room for what. With a FailureGuard open, report throws here instead of
  // ending the run.
  report(std::string("Fluid property cannot be calculated@").append(what), 500, node, 4, code,
         routine);
  FAILUR();  // severity 4 has ended the run already
}

void temperature_not_found(std::string_view why, double P, double H, std::int32_t node,
                           std::int32_t code, std::string_view routine) {
  const auto sci12 = [](double v) { return platform::edit_e(v, 12, 4, 0, 1); };
  // Pressure and enthalpy follow why, so the fatal text carries the state for which no temperature
  // was found.
  report("Temperature from enthalpy not found@" + std::string(why) + " Pressure = " + sci12(P) +
             ", enthalpy = " + sci12(H),
         500, node, 4, code, routine);
  FAILUR();  // severity 4 has ended the run already
}

}  // namespace kalvir::fluids
