#include "runtime/control/run_end.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/control/counted_warnings.h"
#include "runtime/control/file_names.h"
#include "runtime/control/flags.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/process.h"
#include "runtime/platform/units.h"

namespace {

// Set while the run is being closed: a fatal message or stop raised by the
// close itself ends the process once the remaining closers have run, without
// closing anything twice.
bool closing = false;
// Set when FAILUR closes the run.
bool stopped = false;

struct FailureNote {
  std::string routine;
  std::string text;
  std::string place;
  std::string part;
  bool told = false;  // the stop has written its own text to standard error
};
FailureNote& failure_note() {
  static FailureNote note;
  return note;
}

// TEXT's parts, parted by "@" and within a part by "<NL>", one line each
// after INDENT; empty lines are left out.
void append_parts(std::string& block, std::string_view text, std::string_view indent) {
  while (!text.empty()) {
    const std::size_t at = text.find('@');
    const std::size_t nl = text.find("<NL>");
    const std::size_t end = std::min(at, nl);
    const std::string_view line = kalvir::trim_right(text.substr(0, end));
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string_view::npos) block += std::string(indent) + std::string(line.substr(first)) + '\n';
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + (end == nl ? 4 : 1));
  }
}

// A failure the run went on after (or a warning), once per routine, text and
// place.
struct RunFailure {
  std::string routine;
  std::string text;
  std::string place;
  std::int64_t count = 0;
  // The parts of the run it came in (parameter cases), the first kListedParts
  // by name and the number of the others.
  std::vector<std::string> parts;
  std::int64_t more_parts = 0;
  std::string last_part;
  void came_in(std::string_view part);
  std::int64_t of_steps = 0;  // the steps the count is a share of; 0 when it is not
};

constexpr std::size_t kListedParts = 10;

// Parts come one after another: a failure that comes again in the part it
// came in last is not another part.
void RunFailure::came_in(std::string_view part) {
  if (part.empty() || part == last_part) return;
  last_part = std::string(part);
  if (parts.size() < kListedParts) {
    parts.push_back(last_part);
  } else {
    ++more_parts;
  }
}

// "    in case 1 'COLD', case 3\n" for the parts a failure came in; nothing
// outside them.
std::string parts_line(const std::vector<std::string>& parts, std::int64_t more) {
  if (parts.empty()) return {};
  std::string line = "    in ";
  for (std::size_t k = 0; k < parts.size(); ++k) line += (k == 0 ? "" : ", ") + parts[k];
  if (more > 0) line += " and " + std::to_string(more) + " more";
  return line + '\n';
}

// The run's failures so far. A message that comes at every step is one
// entry with its count; beyond kListed different ones, only their number of
// occurrences is kept, so that the list stays small whatever the run does.
struct RunFailures {
  static constexpr std::size_t kListed = 50;
  std::vector<RunFailure> listed;
  std::int64_t unlisted = 0;
  // An entry of no count holds the steps of calls that did not warn, for
  // the share of a later one; it is not listed.
  bool empty() const {
    return unlisted == 0 && std::none_of(listed.begin(), listed.end(), [](const RunFailure& f) { return f.count > 0; });
  }
  void add(std::string_view routine, std::string_view text, std::string_view place, std::int64_t times = 1,
           std::int64_t of_steps = 0);
};
RunFailures& run_failures() {
  static RunFailures failures;
  return failures;
}
// The warnings a run names on standard error: the same list, which fails
// nothing.
RunFailures& run_warnings() {
  static RunFailures warnings;
  return warnings;
}

std::vector<std::string>& places() {
  static std::vector<std::string> stack;
  return stack;
}

std::string_view current_place() { return places().empty() ? std::string_view{} : std::string_view(places().back()); }

std::vector<std::string>& parts() {
  static std::vector<std::string> stack;
  return stack;
}

std::string_view current_part() { return parts().empty() ? std::string_view{} : std::string_view(parts().back()); }

void RunFailures::add(std::string_view routine, std::string_view text, std::string_view place, std::int64_t times,
                      std::int64_t of_steps) {
  const std::string_view r = kalvir::trim_right(routine);
  const std::string_view t = kalvir::trim_right(text);
  for (RunFailure& f : listed) {
    if (f.routine == r && f.text == t && f.place == place) {
      f.count += times;
      f.came_in(current_part());
      f.of_steps += of_steps;
      return;
    }
  }
  if (listed.size() < kListed) {
    RunFailure& f = listed.emplace_back();
    f.routine = std::string(r);
    f.text = std::string(t);
    f.place = std::string(place);
    f.count = times;
    f.came_in(current_part());
    f.of_steps = of_steps;
  } else {
    unlisted += times;
  }
}

// The list of failures the run went on after, under HEADING.
std::string failure_list(const RunFailures& failures, std::string_view heading) {
  std::string block = "kalvir: " + std::string(heading) + '\n';
  for (const RunFailure& f : failures.listed) {
    if (f.count == 0) continue;
    if (f.of_steps > 0)
      block += "  " + f.routine + ", " + std::to_string(f.count) + " of " + std::to_string(f.of_steps) + " steps:\n";
    else
      block += "  " + f.routine + ", " + std::to_string(f.count) + (f.count == 1 ? " time:\n" : " times:\n");
    append_parts(block, f.text, "    ");
    if (!f.place.empty()) block += "    where: " + f.place + '\n';
    block += parts_line(f.parts, f.more_parts);
  }
  if (failures.unlisted > 0)
    block += "  and " + std::to_string(failures.unlisted) + " more, not listed here: see the printed output\n";
  return block;
}

void write_block(const std::string& block) {
  std::fputs(block.c_str(), stderr);
  std::fflush(stderr);
}

// The warnings noted so far under HEADING, or nothing; taken out whole, so
// that a later run in the same process starts without them.
std::string warning_list(std::string_view heading = "warnings:") {
  RunFailures warnings = std::exchange(run_warnings(), RunFailures{});
  return warnings.empty() ? std::string() : failure_list(warnings, heading);
}

// FAILUR's block: the failure that ended the run, then those it went on
// after before it; both taken out whole, so that a later run in the same
// process starts without them.
std::string failure_block() {
  const FailureNote note = std::exchange(failure_note(), FailureNote{});
  RunFailures failures = std::exchange(run_failures(), RunFailures{});
  // An error the file layer noted both ways, whose caller then gave up, is
  // the failure that ended the run: it is not listed again.
  std::erase_if(failures.listed, [&](const RunFailure& f) {
    return f.count == 1 && f.routine == note.routine && f.text == note.text;
  });
  std::string block;
  if (!note.told) {
    block = "kalvir: run failed";
    if (!note.routine.empty()) block += " in " + note.routine;
    block += '\n';
    append_parts(block, note.text, "    ");
    if (kalvir::trim_right(note.text).empty()) block += "    see the printed output\n";
    if (!note.place.empty()) block += "    where: " + note.place + '\n';
    if (!note.part.empty()) block += parts_line({note.part}, 0);
  }
  if (!failures.empty()) block += failure_list(failures, "earlier failures:");
  return block;
}

// FAILUR's block until the run is closed: what the close finds (a result
// file that does not close, a file cut back to its last whole output) is
// listed after it. A stop inside the close writes it with its own, since the
// FAILUR it stopped never resumes.
std::string& unwritten_block() {
  static std::string block;
  return block;
}

std::vector<RunCloser>& closers() {
  static std::vector<RunCloser> list;
  return list;
}

class ClosingScope {
 public:
  ClosingScope() noexcept { closing = true; }
  ~ClosingScope() { closing = false; }
  ClosingScope(const ClosingScope&) = delete;
  ClosingScope& operator=(const ClosingScope&) = delete;
};

// Each closer leaves the list before it runs, so that none runs twice.
void run_closers() {
  std::vector<RunCloser>& list = closers();
  while (!list.empty()) {
    const RunCloser closer = list.back();
    list.pop_back();
    closer();
  }
}

}  // namespace

void note_failure(std::string_view routine, std::string_view text) {
  FailureNote& note = failure_note();
  note.routine = std::string(kalvir::trim_right(routine));
  note.text = std::string(kalvir::trim_right(text));
  note.place = std::string(current_place());
  note.part = std::string(current_part());
}

void note_run_failure(std::string_view routine, std::string_view text) {
  run_failures().add(routine, text, current_place());
}

void note_run_warning(std::string_view routine, std::string_view text) {
  run_warnings().add(routine, text, current_place());
}

void note_run_warning_once(std::string_view routine, std::string_view text) {
  const std::string_view t = kalvir::trim_right(text);
  const auto& listed = run_warnings().listed;
  if (std::none_of(listed.begin(), listed.end(), [&](const RunFailure& f) { return f.text == t; }))
    note_run_warning(routine, text);
}

void note_run_warning(std::string_view routine, std::string_view text, std::int64_t times) {
  if (times > 0) run_warnings().add(routine, text, current_place(), times);
}

void note_run_warning_in_steps(std::string_view routine, std::string_view text, std::int64_t steps, std::int64_t of) {
  if (steps > 0 || of > 0) run_warnings().add(routine, text, current_place(), std::max<std::int64_t>(steps, 0),
                                               std::max(of, steps));
}

bool note_output_failure(int unit, std::string_view name, int status) {
  struct Output {
    int unit;
    std::string_view what;
  };
  static constexpr Output kOutputs[] = {{kalvir::unit::kPrint, "printed output"},
                                        {kalvir::unit::kMonitor, "progress monitor"},
                                        {kalvir::unit::kTrace, "trace file"}};
  for (const Output& o : kOutputs) {
    if (o.unit != unit) continue;
    const std::string file = name == "stdout" ? std::string("standard output") : std::string(name);
    note_run_failure(o.what, "Failed to write " + file + "@" + kalvir::platform::io_status_text(status));
    return true;
  }
  return false;
}

void forget_run_failures() {
  run_failures() = RunFailures{};
  run_warnings() = RunFailures{};
}

kalvir::FailurePlace::FailurePlace(std::string place) { places().push_back(std::move(place)); }
kalvir::FailurePlace::~FailurePlace() { places().pop_back(); }

kalvir::RunPart::RunPart(std::string part) { parts().push_back(std::move(part)); }
kalvir::RunPart::~RunPart() { parts().pop_back(); }

void register_run_closer(RunCloser closer) {
  std::vector<RunCloser>& list = closers();
  if (std::find(list.begin(), list.end(), closer) == list.end()) list.push_back(closer);
}

void PROGCL() {
  // What the close finds belongs to no statement or option the run was at,
  // nor to the case it was in: it names its file.
  const kalvir::FailurePlace nowhere("");
  const kalvir::RunPart no_part("");
  // A stop raised by a closer closes what the others opened before the run
  // ends, and nothing twice.
  if (closing) {
    run_closers();
    return;
  }
  const ClosingScope scope;
  run_closers();
}

void EEXIT(std::int32_t STATUS) {
  // Every unit still open (standard output, trace, CSV, GFF, case print
  // files) is flushed and closed here rather than left to the process end.
  kalvir::platform::close_all_units();
  kalvir::platform::exit_process(STATUS);
}

void SUCCES() {
  // The counts go into the print before it is closed and flushed.
  kalvir::write_warning_counts();
  PROGCL();
  // The print is whole only once it has reached its file: a write that
  // fails here fails the run.
  kalvir::platform::unit_flush(kalvir::platform::kStdoutUnit);
  failure_note() = FailureNote{};  // what the file layer noted last ended nothing
  // A run that went on after a failure did not succeed: its results miss
  // what failed.
  const bool failed = !run_failures().empty();
  std::string block;
  if (failed) {
    block = failure_list(std::exchange(run_failures(), RunFailures{}), "run failed: it went on after these failures:") +
            warning_list();
  } else {
    block = warning_list("run succeeded with these warnings:");
  }
  if (!block.empty()) write_block(block);
  EEXIT(failed ? 1 : 0);
}

bool run_stopped() { return stopped; }

void FAILUR() {
  // What the end finds (the print that will not take its last lines, the
  // warnings' counts) belongs to no statement or option the run was at when
  // it failed: a CSV header that cannot be written is the file's failure.
  const kalvir::FailurePlace nowhere("");
  kalvir::write_warning_counts();
  kalvir::platform::unit_flush(kalvir::platform::kStdoutUnit);
  unwritten_block() += failure_block();
  stopped = true;
  PROGCL();
  stopped = false;
  std::string block = std::exchange(unwritten_block(), std::string());
  if (RunFailures closing = std::exchange(run_failures(), RunFailures{}); !closing.empty()) {
    block += failure_list(closing, "as the run was closed:");
  }
  block += warning_list();
  write_block(block);
  EEXIT(1);
}

void CHKTRM() {
  const std::string name = std::string(kalvir::trim_right(gfl_gettruncatedmodelname())) + ".kill";
  if (kalvir::platform::file_exists(name)) {
    note_failure("CHKTRM", "Kill file " + name + " found@The run was stopped on request");
    FAILUR();
  }
}

void internal_stop(std::string_view text) {
  const kalvir::FailurePlace nowhere("");
  kalvir::platform::unit_flush(kalvir::platform::kStdoutUnit);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  failure_note().told = true;  // the text above says why
  FAILUR();
}
