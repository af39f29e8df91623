#include "runtime/platform/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <limits>
#include <string>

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

namespace kalvir::platform {
namespace {

// The number behind KEY (in kB) in /proc/meminfo, in bytes; 0 when absent.
std::uint64_t meminfo_bytes(const std::string& key) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  std::uint64_t kb = 0;
  while (in >> name >> kb) {
    if (name == key) return kb * 1024;
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

// A number read from a control-group file; none for "max" or no file.
bool cgroup_number(const char* path, std::uint64_t& value) {
  std::ifstream in(path);
  return static_cast<bool>(in >> value);
}

}  // namespace

MemoryRoom memory_room() {
  MemoryRoom room;
  room.memory = meminfo_bytes("MemAvailable:");
  if (room.memory == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && size > 0) room.memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
  }
  std::uint64_t max = 0, current = 0;
  if (cgroup_number("/sys/fs/cgroup/memory.max", max) && cgroup_number("/sys/fs/cgroup/memory.current", current)) {
    const std::uint64_t left = max > current ? max - current : 0;
    room.memory = room.memory == 0 ? left : std::min(room.memory, left);
  }
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    // The first number of statm is the pages mapped.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    const long size = sysconf(_SC_PAGE_SIZE);
    const std::uint64_t mapped = statm >> pages && size > 0 ? pages * static_cast<std::uint64_t>(size) : 0;
    const auto limit = static_cast<std::uint64_t>(as.rlim_cur);
    room.address = limit > mapped ? limit - mapped : 0;
  }
  return room;
}

}  // namespace kalvir::platform
