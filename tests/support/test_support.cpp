/*
 * Shared test helpers: guards that undo what they change when they go (a temporary directory, the
 * RLIMIT_FSIZE limit with SIGXFSZ ignored, the working directory, unit 6 sent to a file), text
 * readers and a shell runner. Unit6Capture owns the TempDir that holds its file, so the file lasts
 * until finish() closes the unit and reads it back. The destructor closes the unit only if
 * finish() has not.
 */
#include "tests/support/test_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/platform/units.h"

namespace kalvir::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // The process id and this counter keep names distinct across processes and across objects of one
  // process. Being atomic, objects built on several threads still differ.
  static std::atomic<int> counter{0};
  const char* root = std::getenv("KALVIR_TEST_TMP");
  fs::path base = root != nullptr ? fs::path(root) : fs::temp_directory_path();
  fs::create_directories(base);
  path_ = base / ("kalvir-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A leftover directory of the same name is emptied first, as after a reused process id.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// The old SIGXFSZ handler is kept for the destructor. With the signal ignored, a write past the
// limit fails with EFBIG instead of ending the process.
FileSizeLimit::FileSizeLimit(unsigned long long bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  old_current_ = old.rlim_cur;
  old_maximum_ = old.rlim_max;
  // Only the soft limit is lowered; the hard one is kept so the destructor may raise the soft
  // limit back.
  const rlimit limit{static_cast<rlim_t>(bytes), old.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  const rlimit old{static_cast<rlim_t>(old_current_), static_cast<rlim_t>(old_maximum_)};
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, signal_);
}

ScopedCwd::ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }

ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

// dir_ is declared before file_, so the directory exists when file_ takes its path.
Unit6Capture::Unit6Capture() : file_(dir_.file("unit6.out")) {
  platform::unit_open(platform::kStdoutUnit, file_, platform::Form::Formatted,
                      platform::OpenStatus::Replace);
}

Unit6Capture::~Unit6Capture() {
  if (open_) platform::unit_close(platform::kStdoutUnit);
}

std::string Unit6Capture::finish() {
  if (open_) {
    platform::unit_close(platform::kStdoutUnit);
    open_ = false;
  }
  return read_file(file_);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> csv_fields(const std::string& line) {
  // Starting with one field makes an empty line one empty field, and a trailing comma adds an
  // empty field.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Inside quotes a doubled quote is one literal quote: a,"b""c",d gives a, b"c and d.
    if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

CommandResult run_command(const fs::path& dir, const std::string& command_line) {
  // Output lands in cmd.out and cmd.err inside DIR, read after the shell returns. A command ended
  // by a signal gets status -1.
  const std::string cmd = "cd '" + dir.string() + "' && " + command_line + " > cmd.out 2> cmd.err";
  const int w = std::system(cmd.c_str());
  CommandResult r;
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  r.out = read_file(dir / "cmd.out");
  r.err = read_file(dir / "cmd.err");
  return r;
}

double undefined_real() { return std::bit_cast<double>(std::uint64_t{0x7FFFFFFF}); }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    // On the last line nl is npos and substr clamps the count to the text's end, so a trailing
    // newline adds no empty line.
    lines.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

double number_after(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return -1e300;
  // std::stod skips leading whitespace and throws when no number follows the key.
  return std::stod(text.substr(at + key.size()));
}

std::string edited(std::string text, const TextEdits& edits) {
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    // Each edit searches the text as the earlier edits left it.
    if (at == std::string::npos) return {};
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace kalvir::test
