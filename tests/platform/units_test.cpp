/*
 * Exercises numbered I/O units end to end: opening by form and status, framed unformatted records,
 * formatted lines, rewinding, cutting back, closing with keep or delete, and the process wrapper
 * and fixed clock. Each test uses its own unit numbers and a fresh TempDir, and closes its units
 * before it ends, since a unit stays bound to its file between calls until unit_close.
 */
#include "runtime/platform/units.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/platform/clock.h"
#include "runtime/platform/process.h"
#include "tests/support/test_support.h"

namespace kalvir::platform {
namespace units_test {

using test::TempDir;

std::vector<unsigned char> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Views the string without copying. A temporary string, as in as_bytes("hello"), lives only until
// the end of the full expression, which covers the write_record call.
std::span<const std::byte> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

TEST(RecordFile, FramesRecordsWithLittleEndianLengthsAndReadsThemBack) {
  TempDir dir;
  const std::string path = dir.file("rec.bin");
  ASSERT_EQ(unit_open(20, path, Form::Unformatted, OpenStatus::Replace), 0);
  ASSERT_EQ(write_record(20, as_bytes("hello")), 0);
  ASSERT_EQ(write_record(20, {}), 0);
  ASSERT_EQ(unit_close(20), 0);

  const std::string raw = test::read_file(path);
  // Each record is a 4-byte little-endian length, the payload and the length again. That is 4 + 5
  // + 4 bytes for "hello" and 4 + 0 + 4 for the empty record, 21 in all.
  const std::vector<unsigned char> expected{0x05, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0x05, 0, 0, 0,
                                            0,    0, 0, 0, 0,   0,   0,   0};
  EXPECT_EQ(bytes_of(raw), expected);

  ASSERT_EQ(unit_open(20, path, Form::Unformatted, OpenStatus::Old), 0);
  std::vector<std::byte> rec;
  ASSERT_EQ(read_record(20, rec), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data()), rec.size()), "hello");
  ASSERT_EQ(read_record(20, rec), 0);
  EXPECT_TRUE(rec.empty());
  EXPECT_EQ(read_record(20, rec), kIoEnd);
  ASSERT_EQ(unit_rewind(20), 0);
  // The skip passes "hello" without reading it, so the next read must give the empty record.
  EXPECT_EQ(skip_record(20), 0);
  ASSERT_EQ(read_record(20, rec), 0);
  EXPECT_TRUE(rec.empty());
  unit_close(20);
}

TEST(RecordFile, DamagedFramesAreErrorsNotCrashes) {
  TempDir dir;
  const std::string path = dir.file("bad.bin");
  // A file cut short inside a record says so (kIoCutShort); a frame whose
  // lengths disagree is an I/O error.
  struct Case {
    const char* what;
    std::string content;
    int status;
  };
  const std::vector<Case> cases{
      {"length beyond the end of the file", std::string("\xff\x00\x00\x00" "abc", 7), kIoCutShort},
      {"trailing length differs", std::string("\x01\x00\x00\x00" "x" "\x02\x00\x00\x00", 9), EIO},
      {"negative length", std::string("\xff\xff\xff\xff", 4), EIO},
      {"cut inside the leading length", std::string("\x01\x00", 2), kIoCutShort},
      {"cut inside the trailing length", std::string("\x01\x00\x00\x00" "x" "\x01\x00", 7), kIoCutShort},
  };
  // Opening with "wb" truncates the shared path, so each case sees only its own bytes; closing
  // unit 21 on each pass lets the next open succeed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(c.content.data(), 1, c.content.size(), f);
      std::fclose(f);
    }
    ASSERT_EQ(unit_open(21, path, Form::Unformatted, OpenStatus::Old), 0);
    std::vector<std::byte> rec;
    const int rc = read_record(21, rec);
    EXPECT_EQ(rc, c.status);
    unit_close(21);
  }
}

TEST(RecordReader, ReadsFieldsInOrderAndFlagsOverrun) {
  RecordWriter w;
  // chars("AB", 4) stores a fixed width of 4, which the reader gives back blank-padded.
  w.i32(-2).f64(1.5).chars("AB", 4);
  RecordReader r(w.data());
  EXPECT_EQ(r.i32(), -2);
  EXPECT_EQ(r.f64(), 1.5);
  EXPECT_EQ(r.chars(4), "AB  ");
  EXPECT_FALSE(r.failed());
  // Reading past the packed data yields 0 and sets failed() instead of overrunning.
  EXPECT_EQ(r.i32(), 0);
  EXPECT_TRUE(r.failed());
}

TEST(FormattedFile, LinesRoundTripAndEndOfFileIsMinusOne) {
  TempDir dir;
  const std::string path = dir.file("text.txt");
  ASSERT_EQ(unit_open(30, path, Form::Formatted, OpenStatus::Unknown), 0);
  ASSERT_EQ(write_line(30, " first "), 0);
  ASSERT_EQ(write_line(30, ""), 0);
  ASSERT_EQ(unit_rewind(30), 0);
  std::string line;
  // lines_read counts the lines read since the open or the last rewind.
  EXPECT_EQ(lines_read(30), 0);
  ASSERT_EQ(read_line(30, line), 0);
  EXPECT_EQ(line, " first ");  // trailing blanks are part of the record
  ASSERT_EQ(read_line(30, line), 0);
  EXPECT_EQ(line, "");
  EXPECT_EQ(read_line(30, line), kIoEnd);
  EXPECT_EQ(lines_read(30), 2) << "the end of the file is no line";
  ASSERT_EQ(unit_rewind(30), 0);
  ASSERT_EQ(read_line(30, line), 0);
  EXPECT_EQ(lines_read(30), 1) << "a rewind counts from the start again";
  EXPECT_EQ(unit_name(30), path);
  ASSERT_EQ(unit_close(30, CloseStatus::Delete), 0);
  EXPECT_FALSE(file_exists(path));
}

// Reopening with Unknown starts at the beginning, and writing there ends the file after the new
// line.
TEST(FormattedFile, WritingAfterRewindReplacesTheRestOfTheFile) {
  TempDir dir;
  const std::string path = dir.file("seq.txt");
  ASSERT_EQ(unit_open(31, path, Form::Formatted, OpenStatus::Replace), 0);
  write_line(31, "one");
  write_line(31, "two");
  unit_close(31);
  ASSERT_EQ(unit_open(31, path, Form::Formatted, OpenStatus::Unknown), 0);
  write_line(31, "new");
  unit_close(31);
  EXPECT_EQ(test::read_file(path), "new\n");
}

// A file whose last record could not be written whole is cut back to where
// the last whole one ended: what the unit still held is dropped, the file
// ends there and takes the next record after it. A device has nothing
// stored to cut.
TEST(FormattedFile, ACutDropsWhatTheUnitHeldAndEndsTheFileWhereAsked) {
  TempDir dir;
  const std::string path = dir.file("cut.txt");
  ASSERT_EQ(unit_open(32, path, Form::Formatted, OpenStatus::Replace), 0);
  write_line(32, "whole");
  ASSERT_EQ(unit_flush(32), 0);
  const std::int64_t whole = unit_stored_length(32);
  EXPECT_EQ(whole, 6);
  write_line(32, "held by the unit");
  ASSERT_EQ(unit_flush(32), 0);
  write_line(32, "never stored");
  // The 6 bytes plus the flushed 17 of "held by the unit\n" make 23; "never stored" is still in
  // the unit's buffer.
  EXPECT_EQ(unit_stored_length(32), 23) << "what the unit holds unwritten is not stored";
  // Cutting to 6 drops both later lines, and the next write lands at byte 6.
  ASSERT_EQ(unit_cut(32, whole), 0);
  EXPECT_EQ(unit_stored_length(32), whole);
  write_line(32, "next");
  ASSERT_EQ(unit_close(32), 0);
  EXPECT_EQ(test::read_file(path), "whole\nnext\n");

  // A device has no stored length (-1), and a cut on it succeeds while doing nothing.
  ASSERT_EQ(unit_open(33, "/dev/null", Form::Formatted, OpenStatus::Old), 0);
  write_line(33, "gone");
  EXPECT_EQ(unit_stored_length(33), -1);
  EXPECT_EQ(unit_cut(33, 0), 0);
  unit_close(33);
}

// The file a creation makes is the one behind the name's links, also when the
// last link points to no file yet; a file already there is none the
// creation makes.
TEST(Files, TheFileACreationMakesIsBehindTheLinks) {
  TempDir dir;
  const std::filesystem::path d = dir.path();
  std::filesystem::create_directory(d / "other");
  std::ofstream(d / "there") << "x";
  // to_link leads through to_later to other/later, which does not exist yet; to_there leads to an
  // existing file.
  std::filesystem::create_symlink("other/later", d / "to_later");
  std::filesystem::create_symlink("to_later", d / "to_link");
  std::filesystem::create_symlink("there", d / "to_there");
  EXPECT_EQ(file_created_by(dir.file("new")), dir.file("new"));
  EXPECT_EQ(file_created_by(dir.file("there")), "");
  EXPECT_EQ(file_created_by(dir.file("to_link")), (d / "other/later").string());
  EXPECT_EQ(file_created_by(dir.file("to_there")), "");
}

TEST(Units, OpenStatusesFollowTheirRules) {
  TempDir dir;
  const std::string missing = dir.file("missing");
  // Old on a missing file fails and leaves the unit closed. New then creates the file, so a second
  // New fails with EEXIST.
  EXPECT_EQ(unit_open(40, missing, Form::Formatted, OpenStatus::Old), ENOENT);
  EXPECT_FALSE(unit_is_open(40));
  ASSERT_EQ(unit_open(40, missing, Form::Formatted, OpenStatus::New), 0);
  unit_close(40);
  EXPECT_EQ(unit_open(40, missing, Form::Formatted, OpenStatus::New), EEXIST);
  // Closing an unopened unit is no error, but writing to one is.
  EXPECT_EQ(unit_close(41), 0);  // not open: no error
  EXPECT_EQ(write_line(41, "x"), EBADF);

  ASSERT_EQ(unit_open(42, "", Form::Unformatted, OpenStatus::Scratch), 0);
  EXPECT_TRUE(unit_is_open(42));
  EXPECT_EQ(unit_close(42, CloseStatus::Keep), 0);
}

TEST(Units, Unit6CanBeReconnectedToAFileAndBack) {
  TempDir dir;
  const std::string path = dir.file("case.out");
  EXPECT_TRUE(unit_is_open(kStdoutUnit));
  ASSERT_EQ(unit_open(kStdoutUnit, path, Form::Formatted, OpenStatus::Replace), 0);
  write_line(kStdoutUnit, "to the case file");
  // Closing the reconnected stdout unit connects it to standard output again.
  ASSERT_EQ(unit_close(kStdoutUnit), 0);
  EXPECT_EQ(test::read_file(path), "to the case file\n");
  EXPECT_EQ(unit_name(kStdoutUnit), "stdout");
}

TEST(Process, RunProgramReturnsTheStatusOfAFatalPathAndClosesUnits) {
  TempDir dir;
  const std::string path = dir.file("left.txt");
  // exit_process ends only the body: run_program returns its status and flushes and closes the
  // units the body left open.
  const int status = run_program([&] {
    unit_open(50, path, Form::Formatted, OpenStatus::Replace);
    write_line(50, "flushed at the end");
    exit_process(1);
  });
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(unit_is_open(50));
  EXPECT_EQ(test::read_file(path), "flushed at the end\n");
  EXPECT_EQ(run_program([] {}), 0);
}

TEST(Clock, AFixedReadingIsReturnedUntilReleased) {
  // clock_fix pins clock_now to this reading until std::nullopt releases it.
  clock_fix(ClockReading{2026, 3, 5, 14, 7, 9});
  const ClockReading r = clock_now();
  EXPECT_EQ(r.year, 2026);
  EXPECT_EQ(r.month, 3);
  EXPECT_EQ(r.second, 9);
  clock_fix(std::nullopt);
  EXPECT_GE(clock_now().year, 2024);
}

}  // namespace units_test
}  // namespace kalvir::platform
