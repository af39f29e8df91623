#include "runtime/parameters/case_outputs.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "runtime/control/control_constants.h"
#include "runtime/control/run_end.h"
#include "runtime/control/shared_blocks.h"
#include "runtime/modeldata/seq_files.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"
#include "runtime/platform/units.h"

namespace kalvir::parameters {
namespace {

namespace io = kalvir::platform;

struct CaseFile {
  std::string name;
  std::string made;
  CaseOutput kind = CaseOutput::kCsvRow;
  std::int64_t whole = 0;    // stored length at the end of the last whole output
  std::int64_t outputs = 0;  // whole outputs that hold results
  std::string last;          // where the last of them is
  bool half_written = false;
};

std::map<std::int32_t, CaseFile>& open_files() {
  static std::map<std::int32_t, CaseFile> files;
  return files;
}

CaseFile* case_file(std::int32_t unit) {
  const auto it = open_files().find(unit);
  return it == open_files().end() ? nullptr : &it->second;
}

std::string_view output_word(CaseOutput kind) {
  switch (kind) {
    case CaseOutput::kGffBlock: return "output";
    case CaseOutput::kCsvRow: return "row";
    case CaseOutput::kPrintLine: break;
  }
  return "line";
}

// Where the current output is: the time, and for a CSV row the case.
std::string output_place(CaseOutput kind) {
  const std::string time(kalvir::trim_right(io::edit_e(GLOR.TIMEN, 11, 4, 0, 1)));
  const std::string_view t = std::string_view(time).substr(time.find_first_not_of(' '));
  if (kind == CaseOutput::kGffBlock) return "time " + std::string(t);
  return "case " + std::to_string(PARNUM(2)) + ", time " + std::string(t);
}

// Cuts the file of a half-written output back to its last whole output, or
// removes it when it holds none and the run made it, and says so when
// anything that reached the file is taken away. A unit on a device has
// nothing stored to take back.
void settle(std::int32_t unit, const CaseFile& f, std::string_view routine) {
  const std::int64_t stored = io::unit_stored_length(unit);
  if (stored < 0) return;
  const std::string word(output_word(f.kind));
  if (f.outputs == 0 && !f.made.empty()) {
    std::int32_t ierr = 0;
    SCLFIL("KEEP", unit, ierr);
    const int removed = io::file_remove(f.made);
    if (removed != 0) {
      note_run_failure(routine, f.name + " holds no whole " + word + " and cannot be removed@" +
                                    io::io_status_text(removed));
    } else if (stored > 0) {
      note_run_failure(routine, f.name + " is removed: it holds no whole " + word);
    }
    return;
  }
  if (const int cut = io::unit_cut(unit, f.whole); cut != 0) {
    note_run_failure(routine, f.name + " ends inside a " + word + " and cannot be cut back@" +
                                  io::io_status_text(cut));
  } else if (stored > f.whole) {
    note_run_failure(routine, f.outputs == 0 ? f.name + " holds no whole " + word + ": what was written of one is cut off"
                                             : f.name + " is cut back to its last whole " + word +
                                                   (f.last.empty() ? std::string() : ": " + f.last));
  }
}

// The case print file open on the print unit, if any.
struct CasePrint {
  std::int32_t unit = 0;
  std::string name;
  std::string made;
};
std::optional<CasePrint>& case_print() {
  static std::optional<CasePrint> print;
  return print;
}

}  // namespace

void case_print_opened(std::int32_t unit, std::string_view name, std::string_view made) {
  case_print() = CasePrint{unit, std::string(kalvir::trim_right(name)), std::string(made)};
}

void close_case_print() {
  if (const std::optional<CasePrint> p = std::exchange(case_print(), std::nullopt)) {
    // What the print still holds reaches the file first, so that a failure
    // there too leaves the file to be settled.
    io::unit_flush(p->unit);
    if (io::unit_failure(p->unit) != 0) {
      if (const std::int64_t whole = io::unit_last_line_end(p->unit); whole >= 0) {
        CaseFile f;
        f.name = p->name;
        f.made = p->made;
        f.kind = CaseOutput::kPrintLine;
        f.whole = whole;
        f.outputs = whole > 0 ? 1 : 0;
        settle(p->unit, f, "printed output");
      }
    }
  }
  io::unit_close(io::kStdoutUnit);
}

void case_file_opened(std::int32_t unit, std::string_view name, std::string_view made, CaseOutput kind) {
  CaseFile f;
  f.name = std::string(kalvir::trim_right(name));
  f.made = std::string(made);
  f.kind = kind;
  // Nothing of it is whole until its first output is.
  f.half_written = true;
  open_files()[unit] = std::move(f);
}

void case_output_begins(std::int32_t unit) {
  if (CaseFile* f = case_file(unit)) f->half_written = true;
}

void case_output_whole(std::int32_t unit, bool counts) {
  CaseFile* f = case_file(unit);
  if (f == nullptr) return;
  f->whole = std::max<std::int64_t>(io::unit_stored_length(unit), 0);
  f->half_written = false;
  if (!counts) return;
  ++f->outputs;
  f->last = output_place(f->kind);
}

void close_case_file(std::int32_t unit, std::string_view routine) {
  const auto it = open_files().find(unit);
  if (it == open_files().end()) return;
  const CaseFile f = std::move(it->second);
  open_files().erase(it);
  // A file left without any output by a run that stopped holds nothing of
  // use (a CSV header) and is settled as a half-written one.
  if (f.half_written || (run_stopped() && f.outputs == 0)) settle(unit, f, routine);
  std::int32_t ierr = 0;
  SCLFIL("KEEP", unit, ierr);
}

}  // namespace kalvir::parameters
