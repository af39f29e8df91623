// The failure of a model block's access outside a global array.
#include "runtime/program/block_arrays.h"

#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/control/messages.h"
#include "runtime/control/run_end.h"

namespace {

// The block that asked, as the blocks name themselves in OPBLOK; blank
// outside a block (the execution block names none).
std::string asking_block() {
  const std::string_view block = GLOC.OPBLOK.trimmed();
  return block.empty() ? std::string("a model block") : "the " + std::string(block) + " block";
}

[[noreturn]] void stop(const std::string& text) {
  SETERX(text, 4, 0, "model block");
  internal_stop(text);  // not reached: severity 4 ends the run
}

}  // namespace

void kalvir::gar::index_out_of_range(std::string_view array, std::int64_t i, std::int64_t n) {
  stop("Index " + std::to_string(i) + " of " + std::string(array) + " is out of range: the array has " +
       (n > 0 ? "elements 1 to " + std::to_string(n) : std::string("no elements")) + "@(" + asking_block() +
       " reached an element the array does not have)");
}

void kalvir::gar::index_out_of_range(std::string_view array, std::int64_t i, std::int64_t j, std::int64_t rows,
                                     std::int64_t cols) {
  stop("Index (" + std::to_string(i) + ", " + std::to_string(j) + ") of " + std::string(array) +
       " is out of range: the array has rows 1 to " + std::to_string(rows) + " and columns 1 to " +
       std::to_string(cols) + "@(" + asking_block() + " reached an element the array does not have)");
}
