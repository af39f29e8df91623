// The solution routines a test model program's execution block runs by the
// name its description gives (the programs that read their sizes from the
// flags file, run_test_model_sized_by, take their routine so).
#pragma once

#include <array>
#include <string_view>

#include "tests/support/models/test_model_program.h"

namespace kalvir::test {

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
