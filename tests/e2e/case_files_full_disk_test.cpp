// The per-case files of a parameter run on a disk that fills: the
// electronics box of tests/support/models/truth_model.h runs its base case
// and two cases, each writing the run's CSV file, a GFF file, a TMD file and
// its own print file, on a small file system of its own (a tmpfs in a mount namespace of the
// test's child), whose size the sweep moves from one page to more than the
// run writes, so that the disk fills at every point of the run where a page
// is taken. Each run ends with status 1 and a failure that names its file
// and the system's text, or completes as the run on a large disk does; every
// per-case file left ends at a whole output (a print file at a whole line),
// holds exactly the outputs of the large disk's run up to there, and is not
// empty; a file cut back to its last whole output is named, and a file named
// as removed is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/box_inputs.h"
#include "tests/support/hdf5_read_back.h"
#include "tests/support/test_support.h"

namespace case_files_full_disk_test {

namespace fs = std::filesystem;
using kalvir::test::TempDir;

// Every block of the GFF files and three columns a node in the CSV file, so
// that these files take a fair share of the pages; each case prints into its
// own file.
constexpr const char* kCases =
    "$PARAMETERS, CSV_ENTITIES=(TIMEN,T:*,QI:*,C:*), GFF_ENTITIES='', TMD_ENTITIES='NODES', OUTPUT=MULTIPLE\n"
    "!INITIAL = 'HOT'\nCHANGE T1 = 40.0\n"
    "!INITIAL\nCHANGE T1 = 10.0\n";
constexpr const char* kNoSpace = "No space left on device";
constexpr std::size_t kPage = 4096;
// The child's exit status when the machine lets it mount no file system.
constexpr int kNoDisk = 125;

struct DiskRun {
  int status = -1;  // the program's exit status; 128 + n for signal n
  std::string errors;
};

bool write_text(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY);
  const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  return ok;
}

// A mount namespace of the calling process's own (as root, or as root of a
// user namespace of its own), whose mounts nobody else sees.
bool own_mount_namespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    write_text("/proc/self/setgroups", "deny");
    if (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs the box's program on a file system of KIB KiB mounted on OUT/disk:
// the inputs are links to INPUTS, the progress monitor goes to /dev/null
// (its failures have tests of their own), the print and standard error to
// OUT/run.out and OUT/run.err. What the run left on its disk is copied into
// OUT. Status kNoDisk when no file system could be mounted.
DiskRun run_on_disk(const fs::path& inputs, const fs::path& out, std::size_t kib) {
  const fs::path disk = out / "disk";
  fs::create_directories(disk);
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string size = "size=" + std::to_string(kib) + "k";
    if (!own_mount_namespace() || ::mount("kalvir-test", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0)
      ::_exit(kNoDisk);
    for (const fs::directory_entry& e : fs::directory_iterator(inputs)) fs::create_symlink(e.path(), disk / e.path().filename());
    fs::create_symlink("/dev/null", disk / "TRUTH.MON");
    const pid_t program = ::fork();
    if (program == 0) {
      const int o = ::open((out / "run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open((out / "run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(disk.c_str()) != 0) ::_exit(126);
      ::execl(KALVIR_TRUTH_PROGRAM, KALVIR_TRUTH_PROGRAM, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int w = 0;
    if (program < 0 || ::waitpid(program, &w, 0) != program) ::_exit(126);
    for (const fs::directory_entry& e : fs::directory_iterator(disk)) {
      if (!fs::is_symlink(e.symlink_status())) fs::copy_file(e.path(), out / e.path().filename());
    }
    ::_exit(WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w));
  }
  DiskRun r;
  int w = 0;
  if (child < 0 || ::waitpid(child, &w, 0) != child || !WIFEXITED(w)) return r;
  r.status = WEXITSTATUS(w);
  r.errors = kalvir::test::read_file(out / "run.err");
  return r;
}

// A GFF file: its header lines (the run's date and time left out) and its
// data lines.
struct Gff {
  std::vector<std::string> header;
  std::vector<std::string> data;
};
Gff gff_of(const fs::path& file) {
  Gff g;
  const std::vector<std::string> lines = kalvir::test::lines_of(file);
  const auto end = std::find(lines.begin(), lines.end(), "End_Header");
  for (auto it = lines.begin(); it != lines.end() && it <= end; ++it) {
    const auto k = static_cast<std::size_t>(it - lines.begin());
    if (k != 2 && k != 3) g.header.push_back(*it);
  }
  if (end != lines.end()) g.data.assign(end + 1, lines.end());
  return g;
}

// The times a TMD file holds; empty when it does not open.
std::vector<double> tmd_times(const fs::path& file) {
  const kalvir::test::H5Reader f(file.string());
  return f.ok() ? f.doubles("/AnalysisSet1/DataGroup1/times") : std::vector<double>{};
}

bool is_prefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

class CaseFilesFullDisk : public ::testing::Test {
 protected:
  // The inputs and the run on a disk that never fills, once.
  static void SetUpTestSuite() {
    inputs_ = std::make_unique<TempDir>();
    ASSERT_TRUE(kalvir::test::box::write_inputs(inputs_->path(), kalvir::test::box::description(), kCases));
    whole_ = std::make_unique<TempDir>();
    const DiskRun r = run_on_disk(inputs_->path(), whole_->path(), 64 * 1024);
    no_disk_ = r.status == kNoDisk;
    if (no_disk_) return;
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.errors, "");
  }
  static void TearDownTestSuite() {
    inputs_.reset();
    whole_.reset();
  }
  void SetUp() override {
    if (no_disk_) GTEST_SKIP() << "this machine lets no test mount a file system of its own";
  }

  static std::unique_ptr<TempDir> inputs_;
  static std::unique_ptr<TempDir> whole_;
  static bool no_disk_;
};

std::unique_ptr<TempDir> CaseFilesFullDisk::inputs_;
std::unique_ptr<TempDir> CaseFilesFullDisk::whole_;
bool CaseFilesFullDisk::no_disk_ = false;

TEST_F(CaseFilesFullDisk, EveryFillingPointEndsWithStatusOneNamingTheFileAndLeavesWholeOutputsOnly) {
  const fs::path& whole = whole_->path();
  // The files of the run, and the disk it takes in pages.
  std::vector<std::string> case_files;
  std::size_t pages = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(whole)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("TRUTH", 0) != 0) continue;
    pages += (e.file_size() + kPage - 1) / kPage;
    if (name.find("_PAR") != std::string::npos) case_files.push_back(name);
  }
  ASSERT_EQ(case_files.size(), 10U) << "the run's CSV file, and a GFF, a TMD and a print file per case";
  const std::vector<std::string> csv = kalvir::test::lines_of(whole / "TRUTH_PAR.csv");
  ASSERT_EQ(csv.size(), 3U + 3U * 7U) << "a header and seven outputs of each case";

  static const std::regex kFailed(R"(kalvir: run failed in \S+)");
  // A print that fails does not end the run: one whose disk fills in its
  // last lines alone goes on to its end.
  static const std::string kWentOn = "kalvir: run failed: it went on after these failures:";
  static const std::regex kCut(R"(    (\S+) is cut back to its last whole (output|row|line)(: .*)?)");
  static const std::regex kRemoved(R"(    (\S+) is removed: .*)");
  // The file a failure names, by kind: a case's GFF or TMD file, the CSV
  // file, the model's own result files (DMPTMD) and the state dump.
  static const std::regex kFile(R"(TRUTH(_PAR\d{4}\S*\.(GFF|TMD|out)|_PAR\.(csv)|\.(TMD)\d*|\.(COM)))");
  std::map<std::string, int> ended_in;  // the kind of file whose failure ended the run
  int cut = 0, removed = 0, completed = 0;
  for (std::size_t size = 1; size <= pages + 2; ++size) {
    SCOPED_TRACE("a disk of " + std::to_string(size) + " pages of " + std::to_string(pages));
    const TempDir out;
    const DiskRun r = run_on_disk(inputs_->path(), out.path(), size * kPage / 1024);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.errors;
    const std::vector<std::string> err = kalvir::test::split_lines(r.errors);
    if (r.status == 0) {
      ++completed;
      EXPECT_EQ(r.errors, "");
    } else {
      ASSERT_FALSE(err.empty());
      ASSERT_TRUE(std::regex_match(err.front(), kFailed) || err.front() == kWentOn) << r.errors;
      // The failure that ended the run names its file and the system's text.
      const auto next =
          std::find_if(err.begin() + 1, err.end(), [](const std::string& l) { return l.rfind("kalvir:", 0) == 0; });
      const std::string failure = kalvir::test::joined_lines(std::vector<std::string>(err.begin(), next));
      std::smatch m;
      EXPECT_TRUE(std::regex_search(failure, m, kFile)) << r.errors;
      EXPECT_NE(failure.find(kNoSpace), std::string::npos) << r.errors;
      const std::string kinds[] = {"case " + m[2].str(), "CSV", "model's TMD", "state dump"};
      for (int k = 0; k < 4; ++k) {
        if (m[k + 2].matched) ++ended_in[kinds[k]];
      }
    }
    // Files cut back to their last whole output are named; files named as
    // removed are gone.
    std::vector<std::string> named;
    for (const std::string& line : err) {
      std::smatch m;
      if (std::regex_match(line, m, kCut)) {
        ++cut;
        named.push_back(m[1]);
        EXPECT_TRUE(fs::exists(out.path() / m[1].str())) << line;
      } else if (std::regex_match(line, m, kRemoved)) {
        ++removed;
        EXPECT_FALSE(fs::exists(out.path() / m[1].str())) << line;
      }
    }
    // Every per-case file left is whole up to its last output.
    for (const std::string& name : case_files) {
      SCOPED_TRACE(name);
      const fs::path file = out.path() / name;
      if (!fs::exists(file)) {
        EXPECT_EQ(r.status, 1) << "a completed run leaves every file";
        continue;
      }
      ASSERT_GT(fs::file_size(file), 0U) << "an empty file";
      if (name.ends_with(".TMD")) {
        const std::vector<double> times = tmd_times(file);
        const std::vector<double> all = tmd_times(whole / name);
        EXPECT_FALSE(times.empty()) << "a result file that holds no output";
        EXPECT_TRUE(times.size() <= all.size() && std::equal(times.begin(), times.end(), all.begin()));
        continue;
      }
      EXPECT_EQ(kalvir::test::read_file(file).back(), '\n') << "the file ends inside a line";
      if (name.ends_with(".out")) {
        const std::vector<std::string> lines = kalvir::test::lines_of(file);
        const std::vector<std::string> all = kalvir::test::lines_of(whole / name);
        EXPECT_LE(lines.size(), all.size()) << "a print longer than the whole run's";
      } else if (name.ends_with(".GFF")) {
        const Gff got = gff_of(file);
        const Gff all = gff_of(whole / name);
        EXPECT_EQ(got.header, all.header);
        ASSERT_FALSE(got.data.empty()) << "a GFF file without an output";
        EXPECT_EQ(got.data.size() % (all.data.size() / 7), 0U) << "a GFF file that ends inside an output";
        EXPECT_TRUE(is_prefix(got.data, all.data)) << "outputs other than those of the whole run";
      } else {
        const std::vector<std::string> lines = kalvir::test::lines_of(file);
        ASSERT_GT(lines.size(), 3U) << "a CSV file without a row";
        EXPECT_EQ(lines[0].rfind("KALVIR 2020;  MODEL TRUTH;  TIME ", 0), 0U);
        EXPECT_TRUE(is_prefix(std::vector<std::string>(lines.begin() + 1, lines.end()),
                              std::vector<std::string>(csv.begin() + 1, csv.end())))
            << "rows other than those of the whole run";
      }
    }
  }
  std::cout << "[ sweep    ] " << pages + 2 << " disk sizes: " << completed << " completed, " << cut
            << " files cut back, " << removed << " removed; the failure that ended the run was in";
  for (const auto& [kind, n] : ended_in) std::cout << " " << kind << " " << n << ",";
  std::cout << "\n";
  EXPECT_GE(completed, 1);
  EXPECT_GE(ended_in["case GFF"], 3) << "the disk fills in GFF writes";
  EXPECT_GE(ended_in["case TMD"], 3) << "the disk fills in the cases' TMD writes";
  EXPECT_GE(ended_in["CSV"], 2) << "the disk fills in CSV writes";
  EXPECT_GE(cut, 3);
  EXPECT_GE(removed, 3);
}

}  // namespace case_files_full_disk_test
