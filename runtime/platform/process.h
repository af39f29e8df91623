// Ending the process from deep inside a run.
//
// The run's ends (normal end, fatal messages, internal-error stops) are calls
// that do not return, made from inside solvers and loaders. They unwind to the
// program's entry through ProcessExit, which only run_program catches, so that
// destructors close what they hold and tests can run a fatal path in-process
// and look at its exit status. No other code may catch ProcessExit: catch
// clauses elsewhere name the exceptions they handle and never use "...".
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace kalvir::platform {

struct ProcessExit {
  int status;
};

// Unwinds to run_program with the given exit status.
[[noreturn]] void exit_process(int status);

// Readies the process for a run before it opens any file. A write past the
// file-size limit fails with EFBIG through the ordinary I/O status, as on a
// full disk, instead of ending the process by SIGXFSZ without a word. A
// standard input, output or error that the process was started without is
// held by /dev/null, so that no file the run opens takes its number and
// receives what is meant for it; standard output is held read-only, so that
// the print's writes fail (EBADF) and are reported as a print that cannot be
// written.
void prepare_process();

// Runs body and returns the exit status it ended with: the status passed to
// exit_process, or 0 when body returns. Every unit still open is flushed and
// closed before it returns.
int run_program(const std::function<void()>& body);

// The room the process has left, in bytes. MEMORY is what it can still
// fill: the machine's available memory, lowered to what its control group
// leaves where one is set; 0 when nothing can be read (nothing is known).
// ADDRESS is what it can still map under its address-space limit: the limit
// less what it has mapped (memory it has mapped but not yet filled, as the
// dynamic cores are until a solution works in them, takes no more of it);
// the largest value when no limit is set.
struct MemoryRoom {
  std::uint64_t memory = 0;
  std::uint64_t address = std::numeric_limits<std::uint64_t>::max();
};
MemoryRoom memory_room();

}  // namespace kalvir::platform
