// The main routine of a test model program that reads its sizes from the
// sizes file kalvir_mdb_write writes beside the model's MDB file, so that
// each test may give the model a description of its own (the program links
// kalvir_tools).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "tests/support/models/test_model_program.h"
#include "tools/mdb_description.h"

namespace kalvir::test {

// Runs model NAME with BLOCKS and the sizes of SIZES_FILE; a sizes file that
// cannot be read is named on standard error, with exit status 1.
inline int run_sized_test_model(std::string_view sizes_file, std::string_view name, const ModelBlocks& blocks) {
  mdbw::SizesFile sizes;
  try {
    sizes = mdbw::read_sizes_file(std::string(sizes_file));
  } catch (const mdbw::DescriptionError& e) {
    std::fprintf(stderr, "%s: %s\n", std::string(sizes_file).c_str(), e.what());
    return 1;
  }
  return run_test_model({sizes.sizes.flags, sizes.sizes.sprsiz, name, blocks});
}

}  // namespace kalvir::test
