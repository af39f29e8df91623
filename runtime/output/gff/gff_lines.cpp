/*
 * Edits the items of neutral-file data lines, joins them into one line and writes that line, and
 * stops the run on any failure. RealNotation settles once, at construction, between general
 * editing and a parsed descriptor, and edit hands back either the text or a status. DataLine keeps
 * one string per numbered item: time and real edit through RealNotation, integer through int_field
 * and text through text_item. write joins the items with STRSPC, puts the record number in front
 * and writes the line. Every failure path ends in fatal; block_submodels and entity_range read the
 * model directory to bound the record writers' loops.
 */
#include "runtime/output/gff/gff_lines.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"
#include "runtime/control/status.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/modeldata/text_utils.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/units.h"

namespace kalvir::gff {

namespace {

// FORMAT as the control constant holds it.
constexpr std::size_t kFormatWidth = 8;

// General editing of "*": 12 columns, 6 significant digits.
constexpr int kGeneralWidth = 12, kGeneralDigits = 6;

// Only the blank character counts; an empty or all-blank view gives an empty view. For example, "
// ab " has first 2 and last 3, which gives substr(2, 2) == "ab".
std::string_view trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

int item_overflow_status() noexcept { return EOVERFLOW; }

RealNotation::RealNotation(std::string_view format) {
  const std::string field = padded(format, kFormatWidth);
  // Comparing after trim_right means "*" followed by blanks also selects general editing.
  if (trim_right(field) == "*") {
    general_ = true;
    return;
  }
  format_ = platform::Format::parse("(" + field + ")", error_);
  // If the parse yields no format but leaves error_ at 0, the syntax code is stored, so edit never
  // returns 0 without having written text.
  if (!format_ && error_ == 0) error_ = static_cast<int>(platform::FormatError::syntax);
}

int RealNotation::edit(double value, std::string& text) const {
  if (general_) {
    text = platform::edit_g(value, kGeneralWidth, kGeneralDigits);
    return 0;
  }
  // A descriptor that failed to parse is reported only here, at the first value, with the status
  // kept from construction.
  if (!format_) return error_;
  const std::array<platform::FormatItem, 1> item{value};
  // records_ is mutable so that this const method can reuse one vector across edits.
  if (const int st = format_->write(item, records_); st != 0) return st;
  // One real gives one item: a descriptor that ends records or writes more
  // than fits an item cannot be read back as one value.
  if (records_.size() != 1 || records_[0].size() > kItemWidth) return item_overflow_status();
  text = records_[0];
  return 0;
}

// The width test counts the trimmed text plus its two quotes, before any doubling. With width 26,
// a 24-character text fits (24 + 2 = 26), but 25 characters fail.
bool text_item(std::string_view text, std::size_t width, std::string& item) {
  const std::string_view t = trim(text);
  item.clear();
  if (t.empty()) {
    // A blank text still gives a non-empty item, which STRSPC keeps, so the items after it do not
    // move one position left.
    item = "\" \"";
    return true;
  }
  if (t.size() + 2 > width) return false;
  item.push_back('"');
  for (const char c : t) {
    item.push_back(c);
    if (c == '"') item.push_back('"');
  }
  item.push_back('"');
  return true;
}

void fatal(std::string_view text, std::int32_t code, std::string_view routine) {
  SETERX(text, 4, code, routine);
  // SETERX does not return for severity 4.
  internal_stop(routine);
}

namespace {
std::string failure_text(int status, std::string_view subject) {
  return "Error writing " + std::string(subject) + " for KALVIR neutral file : IO status = " + int_field(status, 6);
}
}  // namespace

void write_failure(std::string_view routine, std::int32_t code, int status, std::string_view subject) {
  fatal(failure_text(status, subject), code, routine);
}

void line_write_failure(std::string_view routine, std::int32_t code, std::int32_t unit, int status,
                        std::string_view subject) {
  // The file name and ": " are inserted only when platform::unit_name knows a name for the unit.
  const std::string name = platform::unit_name(unit);
  fatal(failure_text(status, subject) + "@" + (name.empty() ? std::string() : name + ": ") +
            platform::io_status_text(status),
        code, routine);
}

// A usable count below 1 gives 0, so the writers' loops from 1 to nsub do not run. Otherwise
// directory(2, 1) is clamped to [0, nsub]; for example, 5 with nsub 3 gives 3.
std::int32_t block_submodels() {
  const std::int32_t nsub = usable_nsub(gar_modeldirectory, FLAGS(flagw::NSUB), gar_modelnames);
  if (nsub < 1) return 0;
  return std::clamp(gar_modeldirectory(2, 1), 0, nsub);
}

// Directory values are cumulative counts, offset by the count before submodel 1. With
// directory(row, 1) = 10, directory(row, 2) = 25 and directory(row, 3) = 40, submodel 2 gets first
// 16 and last 30. The max and min keep the range inside 1..total.
EntityRange entity_range(int row, std::int32_t m, std::int32_t nsub, std::int64_t total) {
  const std::int64_t before_first = gar_modeldirectory(row, 1);
  EntityRange r;
  r.first = std::max<std::int64_t>(1, gar_modeldirectory(row, m) - before_first + 1);
  r.last = m < nsub ? gar_modeldirectory(row, m + 1) - before_first : total;
  r.last = std::min(r.last, total);
  return r;
}

// The prefix is the record number in its minimum width followed by one blank. The items start
// empty.
DataLine::DataLine(std::int32_t unit, std::int32_t record, std::string_view routine, const RealNotation& notation,
                   std::size_t items, std::size_t capacity, std::string_view subject)
    : unit_(unit),
      prefix_(int_field(record, 1) + " "),
      routine_(routine),
      subject_(subject),
      notation_(notation),
      capacity_(capacity),
      items_(items) {}

// k is 1-based, and at() throws std::out_of_range for k == 0 (k - 1 wraps around) or for k above
// the item count.
std::string& DataLine::slot(std::size_t k) { return items_.at(k - 1); }

void DataLine::time(std::size_t k, double timen, std::int32_t code) {
  // The time goes straight through the notation rather than SETVU, so a zero time is edited and
  // not written as "0.0".
  if (const int st = notation_.edit(timen, slot(k)); st != 0) write_failure(routine_, code, st, subject_);
}

void DataLine::integer(std::size_t k, std::int64_t value) { slot(k) = int_field(value, 10); }

void DataLine::real(std::size_t k, double value) { SETVU(notation_, value, slot(k)); }

void DataLine::text(std::size_t k, std::string_view text, std::int32_t code, std::size_t width) {
  if (!text_item(text, width, slot(k))) write_failure(routine_, code, item_overflow_status(), subject_);
}

void DataLine::write(std::int32_t code) {
  // STRSPC clears line_, so a single buffer serves every write.
  STRSPC(items_, capacity_, line_);
  line_.insert(0, prefix_);
  if (const int st = platform::write_line(unit_, line_); st != 0) line_write_failure(routine_, code, unit_, st, subject_);
}

}  // namespace kalvir::gff

void SETVU(const kalvir::gff::RealNotation& NOTATION, double VALUE, std::string& ITEM) {
  // This comparison is also true for -0.0, and it comes before SLUNDF, so zero never reaches the
  // edit.
  if (VALUE == 0.0) {
    ITEM = "0.0";
  } else if (SLUNDF(VALUE)) {
    ITEM = "NULL";
  } else if (const int st = NOTATION.edit(VALUE, ITEM); st != 0) {
    kalvir::gff::write_failure("SETVU", 3, st);
  }
}

void STRSPC(std::span<const std::string> ITEMS, std::size_t CAPACITY, std::string& LINE) {
  LINE.clear();
  for (const std::string& item : ITEMS) {
    const std::string_view t = kalvir::gff::trim(item);
    if (t.empty()) {
      // A leading blank item makes LINE " ", so the next item follows two blanks. Blank items
      // after that are skipped.
      if (LINE.empty()) LINE.push_back(' ');
      continue;
    }
    // The test counts the line so far plus the trimmed item. With CAPACITY 1000, a line of 990 and
    // an item of 10 give 1000, which is fatal.
    if (LINE.size() + t.size() >= CAPACITY) {
      kalvir::gff::fatal(" Size of output buffer too small.   Current length = " +
                             kalvir::int_field(static_cast<std::int64_t>(CAPACITY), 6),
                         1, "STRSPC");
    }
    if (!LINE.empty()) LINE.push_back(' ');
    LINE.append(t);
  }
}
