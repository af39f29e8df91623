// The main routine of a test model program that reads its sizes from the
// flags file kalvir_mdb_write writes beside the model's MDB file, so that each
// test may give the model a description of its own; and the solution routines
// such a program's execution block runs by the name its description gives.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/support/models/test_model_program.h"
#include "tools/mdb_description.h"

namespace kalvir::test {

// Runs the model NAME with BLOCKS, its sizes read from SIZES_FILE; a file that
// cannot be read ends the program with its message and status 1.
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

// The thermal and fluid-loop solution routine named NAME (trailing blanks
// ignored); null for a name that is none of them.
inline void (*solution_routine(std::string_view name))() {
  struct Routine {
    std::string_view name;
    void (*run)();
  };
  static constexpr std::array<Routine, 10> kRoutines{{{"SLCRNC", SLCRNC},
                                                      {"SLFRWD", SLFRWD},
                                                      {"SLFWBK", SLFWBK},
                                                      {"SLGEAR", SLGEAR},
                                                      {"SLGRDJ", SLGRDJ},
                                                      {"SLMODE", SLMODE},
                                                      {"FLTNTS", FLTNTS},
                                                      {"FLTMTS", FLTMTS},
                                                      {"FLTNTF", FLTNTF},
                                                      {"FGENFI", FGENFI}}};
  for (const Routine& r : kRoutines)
    if (r.name == trim_right(name)) return r.run;
  return nullptr;
}

}  // namespace kalvir::test
