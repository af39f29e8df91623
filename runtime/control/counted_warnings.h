// Warnings that can come at every step or call of a run (a value looked up
// outside its curve, a step accepted unconverged at the smallest step, a
// fluid state outside its tables): each is written once, as a framed
// message, and later ones are only counted. A run that wrote one at every
// step would fill its print (and the disk) with copies and still tell the
// user nothing on standard error.
//
// The counts reach the user twice, once each: the print gets, where the
// counting ends (the end of the run, or a parameter case's own print file
// closing), one line per warning that came again, naming the message by its
// number in the print; and the run's warnings on standard error
// (note_run_warning) list each with how many times it came.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvir {

// Counts one more coming of the warning of ROUTINE with CODE about KEY (what
// it is about: an ARRAY, a node, a file slot; 0 for nothing): true when it
// was written before (since the counts were last written), so that the
// caller leaves it at the count.
bool count_repeated_warning(std::string_view routine, std::int32_t code, std::int64_t key);
// Writes the warning TEXT of SEVERITY (1 or 2) through SETERX and starts its
// count at 1.
void write_counted_warning(std::string_view routine, std::int32_t code, std::int64_t key, std::int32_t severity,
                           std::string_view text);

// The warning of ROUTINE, CODE and KEY: written the first time, TEXT()
// giving its text (made only then, so that the lookups that would build it
// at every call cost nothing), and counted after that.
template <class Text>
void warn_counted(std::string_view routine, std::int32_t code, std::int64_t key, std::int32_t severity, Text&& text) {
  if (count_repeated_warning(routine, code, key)) return;
  write_counted_warning(routine, code, key, severity, std::string_view(text()));
}

// Ends the counting: into the print (where the messages go), one line for
// each warning written once and come again, with its message number and
// how many times it came; each is noted with its count for standard error.
// The warnings are then forgotten, so that a print file opened next (a
// parameter case's own) is given each once again. SUCCES and FAILUR call it
// before the run is closed; nothing is written when nothing was counted.
void write_warning_counts();

// Forgets the warnings counted so far without writing them: a test that
// runs a second model in the same process hears its warnings again. A run
// never calls it.
void forget_counted_warnings();

}  // namespace kalvir
