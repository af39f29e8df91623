// What a run does when an output it writes cannot be written, run as a user
// runs it: the electronics-box model program of
// tests/support/models/truth_model.h with its print sent to a full device or
// to a closed standard output, a case's print file, GFF file or the run's
// CSV file on a full device, its progress monitor, its result file or its
// state dump on a disk that fills (a file-size limit stands for the full
// disk, as in tmd_full_disk_test, with the signal of the limit left at its
// default action, as a user's shell leaves it), and a result file that is
// the user's link to another disk or to an older result. Each run ends with
// status 1 and a line on standard error that names the file and the system's
// text and no place of the input, leaves no result file that cannot be
// opened where the run created one, keeps the user's links and never lets
// the print land in another file; the same box without a fault ends with
// status 0 and says nothing on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/box_inputs.h"
#include "tests/support/hdf5_read_back.h"
#include "tests/support/test_support.h"

namespace output_failures_test {

namespace fs = std::filesystem;
using kalvir::test::CaseName;

enum class Print { ToFile, ToFullDevice, Closed };

struct BoxRun {
  int status = -1;  // exit status; -1 when the program did not exit
  std::string errors;
};

// Runs the box's program in RUN with standard error to the test, the print
// as PRINT says (ToFile: run.out in RUN) and every file it writes limited to
// LIMIT bytes (0: no limit), the signal of the limit at its default action.
BoxRun run_box(const fs::path& run, Print print, rlim_t limit) {
  int err[2];
  if (::pipe(err) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(err[0]);
    if (::chdir(run.c_str()) != 0 || ::dup2(err[1], STDERR_FILENO) < 0) ::_exit(126);
    ::close(err[1]);
    if (print == Print::Closed) {
      ::close(STDOUT_FILENO);
    } else {
      const int out = print == Print::ToFile ? ::open("run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                             : ::open("/dev/full", O_WRONLY);
      if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(126);
      ::close(out);
    }
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit size{limit, limit};
    if (limit > 0 && ::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(126);
    ::execl(KALVIR_TRUTH_PROGRAM, KALVIR_TRUTH_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  BoxRun r;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(err[0], buf, sizeof buf);
    if (n > 0) {
      r.errors.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(err[0]);
  int w = 0;
  if (child > 0 && ::waitpid(child, &w, 0) == child) {
    if (WIFEXITED(w)) r.status = WEXITSTATUS(w);
    if (WIFSIGNALED(w)) r.errors += "\nended by signal " + std::to_string(WTERMSIG(w));
  }
  return r;
}

// A symbolic link the user keeps in the run directory, and what it holds.
struct Link {
  std::string name;
  std::string target;
};

// The run directory and, beside it, another "disk" for linked results.
struct Site {
  kalvir::test::TempDir root;
  fs::path run = root.path() / "run";
  fs::path elsewhere = root.path() / "elsewhere";
  Site() {
    fs::create_directories(run);
    fs::create_directories(elsewhere);
  }
};

// What a run left in DIR and may not: a result file that does not open
// (the run's own, or one it made at a link's target), or the print in a file
// that is not a print file.
void expect_nothing_broken(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (fs::is_symlink(e.symlink_status()) || !e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    if (name.find(".TMD") != std::string::npos) {
      EXPECT_TRUE(kalvir::test::H5Reader(e.path().string()).ok()) << "a result file that no reader opens";
    }
    if (name != "run.out" && !name.ends_with(".out")) {
      EXPECT_EQ(kalvir::test::read_file(e.path()).find("KALVIR-HUB"), std::string::npos) << "the print is in it";
    }
  }
}

struct Fault {
  const char* what;
  Print print = Print::ToFile;
  rlim_t limit = 0;
  std::string par;          // no parameter-case file when empty
  std::vector<Link> links;  // made in the run directory before the run
  bool kill = false;        // the kill file is there from the start
  // The first line on standard error and lines it holds in this order; a
  // line of the form "  WHO, N time(s):" stands there exactly once.
  std::string heading;
  std::vector<std::string> block;
  std::function<void(const Site&)> left;  // what else the run left
  std::vector<std::string> older;         // files made in "elsewhere" before the run (kOlderResult)
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.what; }

constexpr const char* kWentOn = "kalvir: run failed: it went on after these failures:";
const std::string kMultiplePrint = "$PARAMETERS, OUTPUT=MULTIPLE\n!INITIAL\n";
const std::string kOlderResult = "the results of an earlier run";
const std::string kCaseFiles = "$PARAMETERS, CSV_ENTITIES=(T1), GFF_ENTITIES='NODES'\n!INITIAL\n";

const Fault kFaults[] = {
    {"print on a full device", Print::ToFullDevice, 0, {}, {}, false, kWentOn,
     {"  printed output, 1 time:", "    Failed to write standard output", "    No space left on device"}, {}, {}},
    {"print to a closed standard output", Print::Closed, 0, {}, {}, false, kWentOn,
     {"  printed output, 1 time:", "    Failed to write standard output", "    Bad file descriptor"}, {}, {}},
    {"case print file on a full device", Print::ToFile, 0, kMultiplePrint,
     {{"TRUTH_PAR0000_ORIGINAL.out", "/dev/full"}}, false, kWentOn,
     {"  printed output, 1 time:", "    Failed to write TRUTH_PAR0000_ORIGINAL.out", "    No space left on device"},
     [](const Site& s) {
       EXPECT_NE(kalvir::test::read_file(s.run / "TRUTH_PAR0001.out").find(" T1 = "), std::string::npos)
           << "the next case printed its own file";
     }, {}},
    {"disk full before the result file is created", Print::ToFile, 64, {}, {}, false,
     "kalvir: run failed in DmptmdReal",
     {"    Failed to open file TRUTH.TMD", "kalvir: earlier failures:", "  progress monitor, 1 time:",
      "    Failed to write TRUTH.MON", "    File too large"},
     {}, {}},
    {"result file linked to a disk that fills while the library creates it", Print::ToFile, 64, {},
     {{"TRUTH.TMD", "../elsewhere/TRUTH.TMD"}}, false, "kalvir: run failed in DmptmdReal",
     {"    Failed to open file TRUTH.TMD"},
     [](const Site& s) { EXPECT_FALSE(fs::exists(s.elsewhere / "TRUTH.TMD")) << "the file made at the target"; }, {}},
    {"result file linked to a disk that fills while its datasets are created", Print::ToFile, 512, {},
     {{"TRUTH.TMD", "../elsewhere/TRUTH.TMD"}}, false, "kalvir: run failed in DmptmdReal",
     {"    Failed to create datasets in TRUTH.TMD"},
     [](const Site& s) { EXPECT_FALSE(fs::exists(s.elsewhere / "TRUTH.TMD")) << "the file made at the target"; }, {}},
    {"result file linked into a missing directory", Print::ToFile, 0, {}, {{"TRUTH.TMD", "../missing/TRUTH.TMD"}},
     false, "kalvir: run failed in DmptmdReal", {"    Failed to open file TRUTH.TMD"}, {}, {}},
    {"monitor fails first and the kill file stops the run", Print::ToFile, 0, {}, {{"TRUTH.MON", "/dev/full"}}, true,
     "kalvir: run failed in CHKTRM",
     {"    Kill file TRUTH.kill found", "kalvir: earlier failures:", "  progress monitor, 1 time:",
      "    Failed to write TRUTH.MON", "    No space left on device"},
     {}, {}},
    {"result file linked to an older result on a disk that fills", Print::ToFile, 64, {},
     {{"TRUTH.TMD", "../elsewhere/older.h5"}}, false, "kalvir: run failed in DmptmdReal",
     {"    Failed to open file TRUTH.TMD", "    HDF error.", "    File too large",
      "    The older file of that name has been written over and is lost"},
     [](const Site& s) {
       ASSERT_TRUE(fs::exists(s.elsewhere / "older.h5")) << "a file that was there before is never removed";
       EXPECT_NE(kalvir::test::read_file(s.elsewhere / "older.h5"), kOlderResult) << "the message says it is lost";
     },
     {"older.h5"}},
    {"a case's neutral file on a full device", Print::ToFile, 0, kCaseFiles,
     {{"TRUTH_PAR0000_ORIGINAL.GFF", "/dev/full"}}, false, "kalvir: run failed in PARGFF",
     {"    Error writing data for KALVIR neutral file : IO status =     28",
      "    TRUTH_PAR0000_ORIGINAL.GFF: No space left on device"},
     {}, {}},
    {"the run's CSV file on a full device", Print::ToFile, 0, kCaseFiles, {{"TRUTH_PAR.csv", "/dev/full"}}, false,
     "kalvir: run failed in PARHDC",
     {"    Error writing to csv file", "    I/O error code        28 returned", "    TRUTH_PAR.csv: No space left on device"},
     {}, {}},
    // The print that cannot take the run's last lines as the CSV header
    // fails is the print's failure, not the CSV option's.
    {"the run's CSV file and the print on a full device", Print::ToFullDevice, 0, kCaseFiles,
     {{"TRUTH_PAR.csv", "/dev/full"}}, false, "kalvir: run failed in PARHDC",
     {"    TRUTH_PAR.csv: No space left on device", "kalvir: earlier failures:", "  printed output, 1 time:",
      "    Failed to write standard output", "    No space left on device"},
     {}, {}},
    {"file-size limit at the default signal action", Print::ToFile, 32768, {}, {}, false,
     "kalvir: run failed in DmptmdReal", {"    Failed to create datasets in TRUTH.TMD"}, {}, {}},
    {"state dump that cannot be written whole", Print::ToFile, 4096, "$PARAMETERS\n!INITIAL\n", {}, false,
     "kalvir: run failed in LSETUP",
     {"    *** PROGRAM FAILS IN USING SCRATCH FILE ***", "    State dump file TRUTH.COM cannot be written",
      "    File too large"},
     [](const Site& s) {
       EXPECT_NE(kalvir::test::read_file(s.run / "run.out").find("*** PROGRAM FAILS IN USING SCRATCH FILE ***"),
                 std::string::npos);
       EXPECT_FALSE(fs::exists(s.run / "TRUTH.COM")) << "the dump goes with the run";
     }, {}},
};

// How many times LINE stands as a whole line in TEXT.
std::size_t line_count(const std::string& text, const std::string& line) {
  const std::vector<std::string> lines = kalvir::test::split_lines(text);
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class OutputFailures : public ::testing::TestWithParam<Fault> {};

TEST_P(OutputFailures, EndsWithStatusOneNamingTheFileAndLeavesNoBrokenResult) {
  const Fault& f = GetParam();
  const Site site;
  kalvir::test::box::write_inputs(site.run, kalvir::test::box::description(), f.par);
  for (const std::string& name : f.older) std::ofstream(site.elsewhere / name) << kOlderResult;
  for (const Link& l : f.links) fs::create_symlink(l.target, site.run / l.name);
  if (f.kill) std::ofstream(site.run / "TRUTH.kill") << "";

  const BoxRun r = run_box(site.run, f.print, f.limit);
  EXPECT_EQ(r.status, 1) << r.errors;
  const std::vector<std::string> err = kalvir::test::split_lines(r.errors);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(r.errors.find("where:"), std::string::npos) << "a file that cannot be written is no input's fault";
  EXPECT_EQ(err.front(), f.heading) << r.errors;
  auto at = err.begin();
  static const std::regex kEntry(R"(  \S.*, [0-9]+ times?:)");
  for (const std::string& line : f.block) {
    at = std::find(at, err.end(), line);
    ASSERT_TRUE(at != err.end()) << "missing or out of order: " << line << "\n" << r.errors;
    ++at;
    if (std::regex_match(line, kEntry)) {
      EXPECT_EQ(line_count(r.errors, line), 1U) << line << "\n" << r.errors;
    }
  }
  for (const Link& l : f.links) {
    SCOPED_TRACE(l.name);
    ASSERT_TRUE(fs::is_symlink(site.run / l.name)) << "the user's link is kept";
    EXPECT_EQ(fs::read_symlink(site.run / l.name).string(), l.target);
  }
  expect_nothing_broken(site.run);
  expect_nothing_broken(site.elsewhere);
  if (f.left) f.left(site);
}

INSTANTIATE_TEST_SUITE_P(Runs, OutputFailures, ::testing::ValuesIn(kFaults), CaseName{});

// The same box without a fault, with the print on standard output and in the
// cases' print files: status 0, nothing on standard error, and every result
// file opens.
TEST(OutputFailuresClean, TheBoxWithoutAFaultEndsWithStatusZeroAndSaysNothingOnStandardError) {
  for (const std::string& par : {std::string(), kMultiplePrint}) {
    SCOPED_TRACE(par.empty() ? "print on standard output" : "print in the cases' files");
    const Site site;
    kalvir::test::box::write_inputs(site.run, kalvir::test::box::description(), par);
    const BoxRun r = run_box(site.run, Print::ToFile, 0);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    expect_nothing_broken(site.run);
    EXPECT_TRUE(kalvir::test::H5Reader((site.run / "TRUTH.TMD").string()).ok());
    const fs::path print = par.empty() ? site.run / "run.out" : site.run / "TRUTH_PAR0001.out";
    EXPECT_NE(kalvir::test::read_file(print).find(" T1 = "), std::string::npos);
  }
}

}  // namespace output_failures_test
