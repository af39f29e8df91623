/*
 * Turns DMPTMD and ParTmd requests into TMD file writes. Each request parses its entity string,
 * loads the request into the shared module state with tmvvariablesupdate, then decides whether the
 * slot's open file can take one more time slab or must be closed and followed by the next solution
 * file. It creates that file and its datasets when needed, then writes the slab. DMPTMD requests
 * keep one slot per file basename in a static table, while parameter cases share one slot with
 * their own state. Both record the run time of their last write, and a request at a time not later
 * than that starts a new file.
 */
#include "runtime/output/tmd/tmd_requests.h"

#include <array>
#include <string>
#include <vector>

#include "runtime/control/counted_warnings.h"
#include "runtime/control/gcc_accessors.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/modeldata/text_utils.h"
#include "runtime/output/tmd/tmd_file.h"
#include "runtime/output/tmd/tmd_write.h"
#include "runtime/platform/units.h"

namespace kalvir::tmd {
namespace {

// Basename j takes slot j + 1, so the table holds one entry fewer than there are slots.
constexpr std::int32_t kMaxBasenames = kSlots - 1;
constexpr std::size_t kNameLength = 255;
constexpr std::size_t kDescriptionLength = 100;
// Starting last-write time, far below any run time, so the first request for a name or case never
// finds its time already written.
constexpr double kNeverWritten = -1.0e20;

// DMPTMD basenames in the order of first use; entry j owns slot j.
struct BasenameTable {
  // Entries in use; only the first count entries are searched.
  std::int32_t count = 0;
  std::array<Chars<kNameLength>, kMaxBasenames> basenames;
  // Run time of each basename's last slab; a request at that time or earlier starts the next
  // solution file.
  std::array<double, kMaxBasenames> lastwrite{};
  // Solution number of each basename's current file, 1 for its first file; it gives the file name
  // its suffix.
  std::array<std::int32_t, kMaxBasenames> solution{};
};

// The parameter-case file of slot 100.
struct CaseState {
  double lastwrite = kNeverWritten;
  // -1 so that the first case number of 0 or above counts as a new case and opens a file.
  std::int32_t lastcase = -1;
  Chars<kNameLength> filename;
  std::int32_t solution = 0;
};

BasenameTable& basename_table() {
  static BasenameTable table;
  return table;
}

CaseState& case_state() {
  static CaseState state;
  return state;
}

// "<root>.TMD" for the first solution, "<root>.TMD<n>" for the n-th; leading
// blanks of the root stay.
std::string file_name(std::string_view root, std::int32_t solution) {
  std::string name = std::string(trim_right(root)) + ".TMD";
  // Example: root "RUN  " gives "RUN.TMD" for solution 1; from solution 2 on, the solution
  // number's text follows ".TMD".
  if (solution >= 2) name += IToC(solution);
  if (name.size() > kNameLength) name.resize(kNameLength);
  return name;
}

struct Parsed {
  std::int32_t nodes = 0;
  std::int32_t conductors = 0;
  std::int32_t constants = 0;
  std::vector<std::int32_t> entflags;
  ConductorKindFlags condflags{};
};

Parsed parse(std::string_view entities, std::string_view routine, const RunInfo& run) {
  static const Array2<Chars<18>> kNoNames;
  Parsed p;
  // Entity flags hold the nodal flags followed by the real, integer and character attribute flags,
  // with negative counts taking no room; select_node_item and tmvvariablesupdate use the same
  // layout.
  p.entflags.assign(static_cast<std::size_t>(kNodalFlags + std::max(run.nreal(), 0) + std::max(run.nint(), 0) +
                                             std::max(run.nchar(), 0)),
                    0);
  // A run without attribute names is parsed against an empty name table.
  GffParseEntityList(entities, routine, run.attributenames != nullptr ? *run.attributenames : kNoNames,
                     run.sprsiz[0], run.sprsiz[1], run.nchar(), run.nint(), run.nreal(), p.nodes, p.conductors,
                     p.constants, p.entflags, std::span<std::int32_t, 6>(p.condflags));
  return p;
}

void update(const RunInfo& run, std::int32_t subref, const Parsed& p, std::int32_t slot, std::string_view routine,
            std::string_view zlabel) {
  // The description is passed empty here; callers set it afterwards, and only when they create a
  // file.
  tmvvariablesupdate(run, subref, p.condflags, "", slot, routine, p.entflags, p.conductors, p.constants, p.nodes,
                     zlabel);
}

// What the system and the writer said about the last failure, as further
// lines of the message's "HDF error" part (a frame prints four parts): the
// system's text, that an older file of the name has been written over, and
// that the file the run made holds no output and is gone.
std::string failure_lines() {
  const FailureCause& cause = last_failure_cause();
  std::string lines;
  if (cause.error != 0) lines += "<NL>" + platform::io_status_text(cause.error);
  if (cause.wrote_over) lines += "<NL>The older file of that name has been written over and is lost";
  if (cause.removed) lines += "<NL>The file holds no output and is removed";
  return lines;
}

// A request continues the slot's open file only when that file was made for
// the same selection; otherwise its slabs would not fit the file.
bool file_fits_request(std::int32_t slot) {
  const TmdSlot& s = tmd_slot(slot);
  return s.open() && same_selection(s.selection, tmv_module());
}

// A node group that selects no node leaves the file without node data, and
// its user learns it only by opening the file: said once per file slot,
// counted at each request after that.
template <class Context>
void warn_empty_group(std::int32_t slot, std::string_view zlabel, std::string_view file, Context context) {
  const TmvThermalModelVariables& m = tmv_module();
  // Only requests that want nodes or conductors, select no node and name a non-blank group are
  // warned about.
  if ((m.wantnodesflag == 0 && m.wantconductorsflag == 0) || m.numselectednodes > 0 || is_blank(zlabel)) return;
  warn_counted("DmptmdReal", 7, slot, 2, [&] {
    return "Node group selects no node@Writing TMD output@Node group '" + std::string(trim_right(zlabel)) +
           "' selects no node: " + std::string(file) + " holds no node data" + context();
  });
}

}  // namespace

void reset_for_tests() {
  // Files close first, then every table and the module state go back to their starting values.
  close_all_files();
  basename_table() = BasenameTable{};
  case_state() = CaseState{};
  tmv_module() = TmvThermalModelVariables{};
}

}  // namespace kalvir::tmd

void DMPTMD(std::string_view ZLABEL, std::string_view ZENTS, std::int32_t SUBREF, std::string_view FILEROOT) {
  // The label is cut to 255 characters before it reaches the node-group lookup.
  DmptmdReal(SUBREF, ZENTS, FILEROOT, "DMPTMD", ZLABEL.substr(0, std::min<std::size_t>(ZLABEL.size(), 255)),
             kalvir::tmd::gather_run_info());
}

void ParTmd(std::string_view ENTITIES, std::string_view FILEROOT, std::int32_t NCASE) {
  ParTmdBase(ENTITIES, FILEROOT, NCASE, gcc_getparnam(), "ParTmd", kalvir::tmd::gather_run_info());
}

void ParTmdCheck(std::string_view ENTITIES) {
  // Parses only so that a malformed entity string gets reported; the flags are dropped.
  static_cast<void>(kalvir::tmd::parse(ENTITIES, "ParTmd", kalvir::tmd::gather_run_info()));
}

void DmptmdReal(std::int32_t SUBREF, std::string_view ZENTS, std::string_view FILEROOT, std::string_view ROUTINE,
                std::string_view ZLABEL, const kalvir::tmd::RunInfo& RUN) {
  using namespace kalvir::tmd;
  using kalvir::trim_right;
  const Parsed p = parse(ZENTS, ROUTINE, RUN);
  const std::string routine(trim_right(ROUTINE));

  // A blank FILEROOT takes SUBMOD("SUBMODEL") as basename, held in 255 characters like any root.
  const kalvir::Chars<kNameLength> basename(kalvir::is_blank(FILEROOT) ? std::string_view(SUBMOD("SUBMODEL"))
                                                                        : FILEROOT);
  const std::string shown(basename.trimmed());
  auto context = [&] { return "@" + routine + " called in " + std::string(trim_right(SUBMOD("ALL"))); };
  // A failed HDF5 step leaves no file to go on with: the run ends. It is the
  // file's failure, whatever request or option the run was at.
  auto fatal = [&](std::int32_t code, std::string_view problem, std::string_view name) {
    const kalvir::FailurePlace nowhere("");
    SETERX(std::string(problem) + std::string(name) + "@Writing TMD output@HDF error." + failure_lines() + context(),
           4, code, "DmptmdReal");
  };

  BasenameTable& table = basename_table();
  std::int32_t j = 0;
  while (j < table.count && table.basenames[static_cast<std::size_t>(j)].view() != basename.view()) ++j;
  bool first_file = false;
  bool new_file = false;
  if (j < table.count) {
    // A known name needs a new file when the run time has not gone past its last write. Example:
    // last write at 100.0, a request at 100.0 or 50.0 opens a new file, while one at 100.5
    // continues the same file.
    new_file = table.lastwrite[static_cast<std::size_t>(j)] >= RUN.timen;
  } else if (table.count == kMaxBasenames) {
    SETERX("Too many file basenames@Preparing to write TMD file@Maximum number of TMD file basenames is " +
               IToC(kMaxBasenames) + ".<NL>Request denied: " + shown + context(),
           3, 2, "DmptmdReal");
    // The request returns without writing anything.
    return;
  } else {
    // A new name takes the next entry at solution 1; its slot has no file open yet, so none is
    // closed.
    j = table.count++;
    table.basenames[static_cast<std::size_t>(j)] = basename.view();
    table.lastwrite[static_cast<std::size_t>(j)] = kNeverWritten;
    table.solution[static_cast<std::size_t>(j)] = 1;
    first_file = new_file = true;
  }
  const std::int32_t slot = j + 1;
  std::int32_t& solution = table.solution[static_cast<std::size_t>(j)];

  // Must come before file_fits_request, which compares the slot's file selection with the module
  // state this call fills.
  update(RUN, SUBREF, p, slot, routine, ZLABEL);
  if (!new_file && !file_fits_request(slot)) new_file = true;

  std::string name = file_name(basename.view(), solution);
  // The file is closed before the solution number rises, so a close failure names the file being
  // closed; a first file has nothing to close.
  if (new_file && !first_file) {
    std::int32_t status = 0;
    tmdclosefile(slot, status);
    if (status != 0) fatal(3, "Failed to close file ", name);
    ++solution;
    name = file_name(basename.view(), solution);
  }
  if (new_file) {
    // Set after update, which empties the description, so that the new file records its solution
    // number.
    tmv_module().description = "Solution number " + IToC(solution);
    std::int32_t status = 0;
    tmdcreatefile(name, slot, status);
    if (status != 0) fatal(4, "Failed to open file ", name);
    tmdcreatedatasets(status);
    if (status != 0) fatal(5, "Failed to create datasets in ", name);
  }
  warn_empty_group(slot, ZLABEL, name, context);
  std::int32_t status = 0;
  tmdwritedata(status);
  if (status != 0) fatal(6, "Error writing data to ", name);
  // Set last, so the next request compares its time against this write.
  table.lastwrite[static_cast<std::size_t>(j)] = RUN.timen;
}

void ParTmdBase(std::string_view ENTITIES, std::string_view FILEROOT, std::int32_t NCASE, std::string_view PARNAM,
                std::string_view ROUTINE, const kalvir::tmd::RunInfo& RUN) {
  using namespace kalvir::tmd;
  const Parsed p = parse(ENTITIES, ROUTINE, RUN);
  CaseState& c = case_state();
  // The parameter name padded to 24 characters, shown in messages and in the file description.
  const std::string casename = kalvir::padded(PARNAM, 24);
  auto fail = [&](std::int32_t code, std::string_view first, std::string_view name, std::int32_t status) {
    const kalvir::FailurePlace nowhere("");
    SETERX(std::string(first) + std::string(kalvir::trim_right(name)) +
               "@Writing thermal model data (TMD) for parameter case@HDF error " + kalvir::padded(IToC(status), 10) +
               failure_lines() + "@Running parameter case " + IToC(NCASE) + ": " + casename,
           4, code, "ParTmdBase");
  };

  // A higher case number starts a new file, and so does the same case when time has not advanced.
  // Example: lastcase 2 with lastwrite 10.0: case 3 opens a new file; case 2 at 10.0 opens one;
  // case 2 at 12.0 continues.
  bool new_file = NCASE > c.lastcase || (NCASE == c.lastcase && c.lastwrite >= RUN.timen);
  // Parameter cases always use submodel reference 1 and a blank node group.
  update(RUN, 1, p, kParameterCaseSlot, ROUTINE, " ");
  if (!new_file && !file_fits_request(kParameterCaseSlot)) new_file = true;

  if (new_file) {
    // Here the slot's open state, not a first-use flag, decides whether a file is closed.
    if (tmd_slot(kParameterCaseSlot).open()) {
      std::int32_t status = 0;
      tmdclosefile(kParameterCaseSlot, status);
      if (status != 0) fail(1, "Failed to close file ", c.filename.view(), status);
    }
    // A new case starts again at solution 1, so its file name carries no number; a repeated case
    // moves to the next number.
    c.solution = NCASE > c.lastcase ? 1 : c.solution + 1;
    c.filename = file_name(FILEROOT, c.solution);
    // Cut to the 100-character description field.
    tmv_module().description = ("Parameter case " + IToC(NCASE) + " " + casename).substr(0, kDescriptionLength);
    std::int32_t status = 0;
    tmdcreatefile(c.filename.view(), kParameterCaseSlot, status);
    if (status != 0) fail(2, "Failed to open file ", c.filename.view(), status);
    tmdcreatedatasets(status);
    if (status != 0) fail(3, "Failed writing to file ", c.filename.view(), status);
  }
  std::int32_t status = 0;
  tmdwritedata(status);
  if (status != 0) fail(4, "Failed writing to file ", c.filename.view(), status);
  c.lastwrite = RUN.timen;
  c.lastcase = NCASE;
}
