#include "runtime/platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>

#include "runtime/platform/units.h"

namespace kalvir::platform {

void exit_process(int status) { throw ProcessExit{status}; }

void prepare_process() {
  std::signal(SIGXFSZ, SIG_IGN);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", (fd == STDERR_FILENO ? O_WRONLY : O_RDONLY));
    if (held < 0 || held == fd) continue;
    static_cast<void>(::dup2(held, fd));
    ::close(held);
  }
}

int run_program(const std::function<void()>& body) {
  int status = 0;
  try {
    body();
  } catch (const ProcessExit& e) {
    status = e.status;
  } catch (const std::exception& e) {
    // Nothing may leave the program unreported: a library failure that no
    // routine turned into a message still ends the run as a failure.
    unit_flush(kStdoutUnit);
    std::fprintf(stderr, "Unrecoverable run-time failure: %s\n", e.what());
    status = 1;
  }
  close_all_units();
  return status;
}

}  // namespace kalvir::platform
