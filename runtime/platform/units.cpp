/*
 * Keeps a process-wide table from unit numbers to C streams, through which text lines and
 * length-framed binary records are written and read. Unit 6 stands for standard output whenever no
 * file is connected to it. Every transfer first passes through prepare, which places the
 * positioning call C streams need between reads and writes. A failed write, flush or close is
 * handed to the installed handler at most once per file. Once the handler accepts it, the file
 * takes nothing more until it is closed. RecordWriter and RecordReader build and take apart record
 * payloads as little-endian bytes.
 */
#include "runtime/platform/units.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "runtime/platform/fixed_string.h"

namespace kalvir::platform {

namespace {

// The direction of the last transfer, so prepare knows when the stream must be repositioned.
enum class LastOp { None, Read, Write };

// Symbolic links followed to the file a name stands for, as the system does.
constexpr int kSymlinkHops = 40;

struct Connection {
  std::FILE* file = nullptr;
  std::string name;
  Form form = Form::Formatted;
  // A tmpfile connection: its name is empty and a Delete close never removes anything by name.
  bool scratch = false;
  // Set only on the entry that find creates for unit 6; its failure state lives in stdout_told
  // instead of told.
  bool is_stdout = false;
  LastOp last = LastOp::None;
  // Lines and records read or skipped since the unit was opened or rewound.
  std::int64_t lines_read = 0;
  int told = 0;  // the failure the handler reported; the file takes nothing more
};

// While null, failures are only returned: told stays 0, so the file keeps taking writes.
WriteFailureHandler failure_handler = nullptr;
// Standard output is one file for the whole process, whatever unit 6 was
// connected to in between: its failure is told once.
int stdout_told = 0;

int& told_of(Connection& c) { return c.is_stdout ? stdout_told : c.told; }

// Hands a failed write, flush or close to the handler when it is the file's
// first; returns the status.
int tell(int unit, Connection& c, int status) {
  // A status of 0 or less is returned as it is and never told.
  if (status <= 0) return status;
  int& told = told_of(c);
  if (told != 0 || failure_handler == nullptr) return status;
  told = status;  // set first: a handler that writes cannot come back here
  // A handler that returns false clears told, so the next failure is told again and the file keeps
  // taking writes.
  if (!failure_handler(unit, c.name, status)) told = 0;
  return status;
}

std::map<int, Connection>& table() {
  static std::map<int, Connection> units;
  return units;
}

// Callers clear errno before the C call, so a nonzero errno comes from that call; fallback covers
// a library that left it 0.
int err_or(int fallback) { return errno != 0 ? errno : fallback; }

// Unit 6 is standard output whenever it is not connected to a file.
Connection* find(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  if (it != t.end()) return &it->second;
  if (unit == kStdoutUnit) {
    // The stdout entry is inserted into the table and stays there until unit 6 is closed or
    // connected to a file.
    auto& c = t[kStdoutUnit];
    c.file = stdout;
    c.name = "stdout";
    c.is_stdout = true;
    return &c;
  }
  return nullptr;
}

std::FILE* open_existing(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "r+b");
  // Without write access an existing file is still opened read-only.
  if (f == nullptr && (errno == EACCES || errno == EROFS)) f = std::fopen(name.c_str(), "rb");
  return f;
}

// C streams need a positioning call between reads and writes; a sequential
// write also ends the file after the record written, as on any sequential unit.
int prepare(Connection& c, LastOp op) {
  // Standard output is never seeked, since it may be a pipe or a terminal.
  if (c.is_stdout || c.last == op) {
    c.last = op;
    return 0;
  }
  if (op == LastOp::Write) {
    if (std::fseek(c.file, 0, SEEK_CUR) != 0) return err_or(EIO);
    const long pos = std::ftell(c.file);
    // Everything after the current position is cut off. After reading 3 of 10 records, a write
    // replaces record 4 and drops records 5 to 10. EINVAL, as for a file that cannot be truncated,
    // is not a failure.
    if (pos >= 0 && ::ftruncate(fileno(c.file), pos) != 0 && errno != EINVAL) return err_or(EIO);
  } else if (c.last == LastOp::Write) {
    // Pending writes reach the file before reading resumes.
    if (std::fflush(c.file) != 0) return err_or(EIO);
    if (std::fseek(c.file, 0, SEEK_CUR) != 0) return err_or(EIO);
  }
  c.last = op;
  return 0;
}

}  // namespace

std::string io_status_text(int status) {
  if (status == 0) return "no error";
  if (status == kIoEnd) return "end of file";
  if (status == kIoCutShort) return "the file ends inside a record";
  return std::strerror(status);
}

int unit_open(int unit, std::string_view name_in, Form form, OpenStatus status) {
  // Cleared so that err_or reports only what the following calls set.
  errno = 0;
  // A stdout entry is not closed here; table()[unit] below replaces it.
  if (auto* c = find(unit); c != nullptr && !c->is_stdout) unit_close(unit, CloseStatus::Keep);
  const std::string name(trim_right(name_in));
  std::FILE* f = nullptr;
  switch (status) {
    case OpenStatus::Old:
      f = open_existing(name);
      break;
    case OpenStatus::New:
      // The x mode makes the open fail when the file already exists.
      f = std::fopen(name.c_str(), "w+bx");
      break;
    case OpenStatus::Unknown:
      // Unknown keeps an existing file's contents and creates the file only when it is absent.
      f = file_exists(name) ? open_existing(name) : std::fopen(name.c_str(), "w+b");
      break;
    case OpenStatus::Replace:
      f = std::fopen(name.c_str(), "w+b");
      break;
    case OpenStatus::Scratch:
      f = std::tmpfile();
      break;
  }
  if (f == nullptr) return err_or(EIO);
  Connection c;
  c.file = f;
  c.name = status == OpenStatus::Scratch ? std::string() : name;
  c.form = form;
  c.scratch = status == OpenStatus::Scratch;
  table()[unit] = std::move(c);
  return 0;
}

int unit_close(int unit, CloseStatus status) {
  auto& t = table();
  auto it = t.find(unit);
  if (it == t.end()) return 0;
  // The entry is erased before the stream is closed, so a handler told of the close failure finds
  // the unit unconnected.
  Connection c = std::move(it->second);
  t.erase(it);
  // A failure told already is not returned again: what the file could not
  // take is dropped, not written at last.
  const bool told = told_of(c) != 0;
  // __fpurge discards buffered output the file had already refused.
  if (told) __fpurge(c.file);
  errno = 0;
  int rc = 0;
  if (c.is_stdout) {
    // Standard output is flushed but never closed, so later output to it still works.
    rc = std::fflush(stdout) == 0 ? 0 : err_or(EIO);
  } else {
    rc = std::fclose(c.file) == 0 ? 0 : err_or(EIO);
  }
  if (rc != 0 && !told) tell(unit, c, rc);
  // A failure the handler accepted is reported once through the handler, not again as the return
  // value.
  if (told_of(c) != 0) rc = 0;
  if (c.is_stdout) return rc;
  if (status == CloseStatus::Delete && !c.scratch && !c.name.empty()) {
    // A removal failure is returned only when the close itself succeeded.
    if (std::remove(c.name.c_str()) != 0 && rc == 0) rc = err_or(EIO);
  }
  return rc;
}

bool unit_is_open(int unit) {
  const auto& t = table();
  auto it = t.find(unit);
  // Unit 6 always counts as open; other units count only while a file is connected.
  return unit == kStdoutUnit || (it != t.end() && !it->second.is_stdout);
}

std::string unit_name(int unit) {
  const Connection* c = find(unit);
  return c == nullptr ? std::string() : c->name;
}

int unit_rewind(int unit) {
  Connection* c = find(unit);
  if (c == nullptr) return EBADF;
  if (c->is_stdout) return 0;
  errno = 0;
  if (c->told != 0) {
    __fpurge(c->file);
  } else if (std::fflush(c->file) != 0) {
    return tell(unit, *c, err_or(EIO));
  }
  std::rewind(c->file);
  c->last = LastOp::None;
  c->lines_read = 0;
  return 0;
}

int unit_flush(int unit) {
  Connection* c = find(unit);
  if (c == nullptr) return EBADF;
  // After a told failure the same status comes back without another attempt.
  if (const int told = told_of(*c); told != 0) return told;
  errno = 0;
  return std::fflush(c->file) == 0 ? 0 : tell(unit, *c, err_or(EIO));
}

int unit_seek_end(int unit) {
  Connection* c = find(unit);
  if (c == nullptr) return EBADF;
  if (c->is_stdout) return 0;
  errno = 0;
  if (std::fseek(c->file, 0, SEEK_END) != 0) return err_or(EIO);
  c->last = LastOp::None;
  return 0;
}

std::int64_t unit_stored_length(int unit) {
  const Connection* c = find(unit);
  // -1 for an unconnected unit, standard output or a file that is not regular.
  if (c == nullptr || c->is_stdout) return -1;
  struct stat st {};
  if (::fstat(fileno(c->file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// Scans backwards in 4096-byte chunks with pread, so the stream position is untouched. For
// "ab\ncd" (length 5) it returns 3, the offset just past the last newline; it returns 0 when there
// is no newline.
std::int64_t unit_last_line_end(int unit) {
  std::int64_t end = unit_stored_length(unit);
  if (end <= 0) return end;
  // find cannot be null here, since unit_stored_length returned a positive length.
  const int fd = fileno(find(unit)->file);
  char chunk[4096];
  while (end > 0) {
    const std::int64_t from = std::max<std::int64_t>(end - static_cast<std::int64_t>(sizeof chunk), 0);
    const ssize_t got = ::pread(fd, chunk, static_cast<std::size_t>(end - from), static_cast<off_t>(from));
    if (got != end - from) return -1;  // what cannot be read back is left as it is
    for (std::int64_t k = end - from; k > 0; --k)
      if (chunk[k - 1] == '\n') return from + k;
    end = from;
  }
  return 0;
}

int unit_failure(int unit) {
  Connection* c = find(unit);
  return c == nullptr ? 0 : told_of(*c);
}

int unit_cut(int unit, std::int64_t length) {
  Connection* c = find(unit);
  if (c == nullptr || c->is_stdout || length < 0) return EBADF;
  // Buffered data is dropped so it cannot be written past the cut later.
  __fpurge(c->file);
  struct stat st {};
  const int fd = fileno(c->file);
  errno = 0;
  if (::fstat(fd, &st) != 0) return err_or(EIO);
  // Files that are not regular are left as they are and report success.
  if (!S_ISREG(st.st_mode)) return 0;
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0) return err_or(EIO);
  // The stream is placed at the new end of the file.
  if (std::fseek(c->file, static_cast<long>(length), SEEK_SET) != 0) return err_or(EIO);
  c->last = LastOp::None;
  return 0;
}

int write_line(int unit, std::string_view line) {
  Connection* c = find(unit);
  if (c == nullptr) return EBADF;
  if (const int told = told_of(*c); told != 0) return told;
  if (int rc = prepare(*c, LastOp::Write); rc != 0) return tell(unit, *c, rc);
  errno = 0;
  // The newline is written even for an empty line.
  if ((!line.empty() && std::fwrite(line.data(), 1, line.size(), c->file) != line.size()) ||
      std::fputc('\n', c->file) == EOF) {
    return tell(unit, *c, err_or(EIO));
  }
  return 0;
}

int read_line(int unit, std::string& line) {
  Connection* c = find(unit);
  if (c == nullptr || c->is_stdout) return EBADF;
  // Read failures go back to the caller and are never told to the handler.
  if (int rc = prepare(*c, LastOp::Read); rc != 0) return rc;
  line.clear();
  int ch = 0;
  bool any = false;
  while ((ch = std::fgetc(c->file)) != EOF) {
    // A last line without a newline still counts as a line.
    any = true;
    if (ch == '\n') break;
    line.push_back(static_cast<char>(ch));
  }
  if (std::ferror(c->file)) return err_or(EIO);
  if (!any) return kIoEnd;
  // A trailing carriage return is dropped, so CRLF files read the same as LF files.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  ++c->lines_read;
  return 0;
}

std::int64_t lines_read(int unit) {
  const Connection* c = find(unit);
  return c == nullptr ? 0 : c->lines_read;
}

namespace {

// The byte order is fixed whatever the host's order is.
void put_le32(std::byte* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::byte>((v >> (8 * i)) & 0xFFU);
}

std::uint32_t get_le32(const std::byte* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

// Reads a record's leading length: -1 at a clean end of file.
int read_length(Connection& c, std::int64_t& length) {
  std::byte head[4];
  const std::size_t got = std::fread(head, 1, 4, c.file);
  if (got == 0 && std::feof(c.file)) return kIoEnd;
  if (got != 4) return std::ferror(c.file) ? err_or(EIO) : kIoCutShort;
  // The cast to int32 turns a length with its top bit set into a negative number, which is
  // rejected below.
  length = static_cast<std::int32_t>(get_le32(head));
  if (length < 0) return EIO;
  // A length beyond the end of the file: the file was cut short inside the
  // record.
  struct stat st {};
  const long pos = std::ftell(c.file);
  // With pos 100, a file size of 150 and a length of 50, 54 > 50 gives kIoCutShort.
  if (::fstat(fileno(c.file), &st) == 0 && pos >= 0 && length + 4 > st.st_size - pos) return kIoCutShort;
  return 0;
}

// The record file connected to unit, ready to read its next record, whose
// leading length is read into length; null with the status in rc when the
// unit is no record file or the length cannot be read.
Connection* start_record_read(int unit, std::int64_t& length, int& rc) {
  Connection* c = find(unit);
  if (c == nullptr || c->is_stdout) {
    rc = EBADF;
    return nullptr;
  }
  rc = prepare(*c, LastOp::Read);
  if (rc == 0) {
    errno = 0;
    rc = read_length(*c, length);
  }
  return rc == 0 ? c : nullptr;
}

}  // namespace

int write_record(int unit, std::span<const std::byte> bytes) {
  Connection* c = find(unit);
  if (c == nullptr || c->is_stdout) return EBADF;
  // The frame holds a signed 32-bit length, so a longer record is refused before any byte is
  // written.
  if (bytes.size() > 0x7FFFFFFFU) return EFBIG;
  if (c->told != 0) return c->told;
  if (int rc = prepare(*c, LastOp::Write); rc != 0) return tell(unit, *c, rc);
  std::byte len[4];
  put_le32(len, static_cast<std::uint32_t>(bytes.size()));
  errno = 0;
  // A record is its length, its bytes, then the length again: a 3-byte record takes 11 bytes.
  if (std::fwrite(len, 1, 4, c->file) != 4 ||
      (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), c->file) != bytes.size()) ||
      std::fwrite(len, 1, 4, c->file) != 4) {
    return tell(unit, *c, err_or(EIO));
  }
  return 0;
}

int read_record(int unit, std::vector<std::byte>& bytes) {
  std::int64_t length = 0;
  int rc = 0;
  Connection* const c = start_record_read(unit, length, rc);
  if (c == nullptr) return rc;
  // On a failed read the buffer keeps its new size, with partly read contents.
  bytes.resize(static_cast<std::size_t>(length));
  std::byte tail[4];
  if ((!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), c->file) != bytes.size()) ||
      std::fread(tail, 1, 4, c->file) != 4) {
    return std::ferror(c->file) ? err_or(EIO) : kIoCutShort;
  }
  // The trailing length must match the leading one, else the record counts as corrupt.
  if (get_le32(tail) != static_cast<std::uint32_t>(length)) return EIO;
  ++c->lines_read;
  return 0;
}

int skip_record(int unit) {
  std::int64_t length = 0;
  int rc = 0;
  Connection* const c = start_record_read(unit, length, rc);
  if (c == nullptr) return rc;
  // The payload is passed over without being read, but its trailing length is still checked.
  if (std::fseek(c->file, static_cast<long>(length), SEEK_CUR) != 0) return err_or(EIO);
  std::byte tail[4];
  if (std::fread(tail, 1, 4, c->file) != 4) return std::ferror(c->file) ? err_or(EIO) : kIoCutShort;
  if (get_le32(tail) != static_cast<std::uint32_t>(length)) return EIO;
  ++c->lines_read;
  return 0;
}

void close_all_units() {
  auto& t = table();
  while (!t.empty()) unit_close(t.begin()->first, CloseStatus::Keep);
  // Output that standard output refused is dropped instead of being flushed again at exit.
  if (stdout_told != 0)
    __fpurge(stdout);
  else
    std::fflush(stdout);
}

void set_write_failure_handler(WriteFailureHandler handler) { failure_handler = handler; }

bool file_exists(std::string_view name) {
  struct stat st {};
  return ::stat(std::string(trim_right(name)).c_str(), &st) == 0;
}

int file_remove(std::string_view name) {
  errno = 0;
  return std::remove(std::string(trim_right(name)).c_str()) == 0 ? 0 : err_or(EIO);
}

std::string file_created_by(std::string_view name) {
  namespace fs = std::filesystem;
  fs::path p{std::string(trim_right(name))};
  std::error_code ec;
  // Follows at most kSymlinkHops links; a relative target is resolved against the link's own
  // directory.
  for (int hops = 0; hops < kSymlinkHops && fs::is_symlink(p, ec); ++hops) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  const bool absent = fs::symlink_status(p, ec).type() == fs::file_type::not_found;
  // The path a write would create when the name leads, through links, to a file that does not
  // exist; otherwise empty.
  return absent ? p.string() : std::string();
}

// --- records -------------------------------------------------------------

RecordWriter& RecordWriter::i32(std::int32_t v) {
  // The two's-complement bits are stored low byte first.
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<std::byte>((u >> (8 * i)) & 0xFFU));
  return *this;
}

RecordWriter& RecordWriter::i32s(std::span<const std::int32_t> v) {
  for (auto x : v) i32(x);
  return *this;
}

RecordWriter& RecordWriter::f64(double v) {
  std::uint64_t u = 0;
  // memcpy carries the double's exact bit pattern into the integer.
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) buf_.push_back(static_cast<std::byte>((u >> (8 * i)) & 0xFFU));
  return *this;
}

RecordWriter& RecordWriter::f64s(std::span<const double> v) {
  for (auto x : v) f64(x);
  return *this;
}

// Pads with spaces up to width and cuts off longer strings, so every field is exactly width bytes.
RecordWriter& RecordWriter::chars(std::string_view s, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    buf_.push_back(static_cast<std::byte>(i < s.size() ? s[i] : ' '));
  }
  return *this;
}

RecordWriter& RecordWriter::bytes(std::span<const std::byte> b) {
  buf_.insert(buf_.end(), b.begin(), b.end());
  return *this;
}

bool RecordReader::take(std::size_t n) noexcept {
  // Once a read runs past the end, failed_ stays set and every later read returns its default.
  // pos_ never exceeds the size, so the subtraction cannot wrap.
  if (failed_ || b_.size() - pos_ < n) {
    failed_ = true;
    return false;
  }
  return true;
}

std::int32_t RecordReader::i32() noexcept {
  if (!take(4)) return 0;
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b_[pos_ + i]) << (8 * i);
  pos_ += 4;
  return static_cast<std::int32_t>(u);
}

double RecordReader::f64() noexcept {
  if (!take(8)) return 0.0;
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(b_[pos_ + i]) << (8 * i);
  pos_ += 8;
  double v = 0.0;
  std::memcpy(&v, &u, 8);
  return v;
}

std::string RecordReader::chars(std::size_t width) {
  // A failed read gives width blanks.
  if (!take(width)) return std::string(width, ' ');
  std::string s(reinterpret_cast<const char*>(b_.data() + pos_), width);
  pos_ += width;
  return s;
}

void RecordReader::skip(std::size_t nbytes) noexcept {
  // A skip past the end marks failure and leaves the position unchanged.
  if (take(nbytes)) pos_ += nbytes;
}

}  // namespace kalvir::platform
