// The per-case CSV, GFF and print files of a parameter-case run as a run
// that stops leaves them.
//
// Each file takes one whole output at a time (the CSV header or a row, a GFF
// data block with the header of a new file) and is flushed after it, so that
// on disk it ends where its last whole output ends. When an output is left
// half written (its own write failed, or the run stopped inside it), the
// file's close cuts it back to its last whole output and says so, or
// removes it when it holds no whole output and the run made it: no per-case
// file is left ending inside an output, and none the run made is left empty.
// A run that stops also removes a file it made that holds no output yet (a
// CSV header alone). A file that was there before the run is never removed
// (the run has written over it). Every close is checked: one that fails is
// reported with the file and the system's text (SCLFIL), and fails the run.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvir::parameters {

// What each output of a file is, for the note that says where the file was
// cut back to.
enum class CaseOutput {
  kGffBlock,   // "output", the time
  kCsvRow,     // "row", the case and the time
  kPrintLine,  // "line": a case's print file
};

// The file NAME was just opened on UNIT, to take outputs of kind KIND; MADE
// is the file the opening made (platform::file_created_by before the open),
// empty when one was there.
void case_file_opened(std::int32_t unit, std::string_view name, std::string_view made, CaseOutput kind);
// An output of the file on UNIT begins: until case_output_whole, the file's
// end is not that of a whole output. Nothing for a unit no per-case file is
// open on.
void case_output_begins(std::int32_t unit);
// The output begun on UNIT has been written and flushed; COUNTS is false for
// a CSV header, which holds no result.
void case_output_whole(std::int32_t unit, bool counts);
// Closes the file on UNIT (kept), first cutting it back or removing it as
// above when its last output was left half written, or the run stopped
// before its first; ROUTINE names the writer in the note. Nothing for a unit
// no per-case file is open on.
void close_case_file(std::int32_t unit, std::string_view routine);

// A case's print file, whose every line is whole once written: NAME was just
// opened on the print UNIT, MADE as for case_file_opened.
void case_print_opened(std::int32_t unit, std::string_view name, std::string_view made);
// Gives the print back to standard output, closing the case's print file
// when one is open: a print file whose write failed (the failure is the
// print's, noted as it came) is first cut back to its last whole line, or
// removed when it holds none and the run made it, as above.
void close_case_print();

}  // namespace kalvir::parameters
