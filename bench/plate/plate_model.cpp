// bench_plate_model [--no-tmd] [--method NAME]: the model program of the
// plate family, run in a directory holding PLATE.MDB, PLATE.flags and
// PLATE.acd; --no-tmd leaves out the outputs block's TMD request, --method
// runs the orbit with another solution routine than SLCRNC.
#include <cstdio>
#include <string>
#include <utility>

#include "bench/plate/plate_family.h"
#include "bench/plate/plate_program.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/process.h"

int main(int argc, char** argv) {
  // The solution routine of the orbit: the family's SLCRNC, or another to
  // see how each grows with the plate.
  static constexpr std::pair<const char*, void (*)()> kMethods[] = {
      {"SLCRNC", &SLCRNC}, {"SLFWBK", &SLFWBK}, {"SLFRWD", &SLFRWD},
      {"SLGEAR", &SLGEAR}, {"SLGRDJ", &SLGRDJ}, {"SLMODE", &SLMODE}};
  bool with_tmd = true;
  void (*method)() = nullptr;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--no-tmd") {
      with_tmd = false;
      continue;
    }
    if (arg == "--method" && k + 1 < argc) {
      const std::string name = argv[++k];
      for (const auto& [known, run] : kMethods)
        if (name == known) method = run;
      if (method != nullptr) continue;
    }
    std::fprintf(stderr, "usage: bench_plate_model [--no-tmd] [--method SLCRNC|SLFWBK|SLFRWD|SLGEAR|SLGRDJ|SLMODE]\n");
    return 1;
  }
  return kalvir::platform::run_program([with_tmd, method] {
    using namespace kalvir::bench::plate;
    store_sizes();
    register_model_blocks(blocks(with_tmd, method));
    MAINA(kalvir::padded(kModelName, 24));
    SUCCES();
  });
}
