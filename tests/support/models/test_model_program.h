// What the test model programs share: the blocks of a one-submodel model
// without statements of its own there (and the variables 1 block's protocol
// around those it has), and the main routine that sets the sizes (given, or
// read from the sizes file beside the MDB file) and the model name,
// registers the blocks and runs the program.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/modeldata/packed_store.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/process.h"
#include "runtime/program/model_program.h"
#include "tools/mdb_description.h"

namespace kalvir::test {

// The main model's character user constant NAME, as the packed store holds
// it; blank when the model has none of that name.
inline std::string character_constant(std::string_view name) {
  const std::optional<UserConstantPlace> place = user_constant_place(1, name);
  if (!place || place->kind != UserConstantKind::kCharacter) return {};
  const auto rows = static_cast<std::int32_t>(gar_userconstvalueschar.size());
  Chars<256> value;
  std::int32_t length = 0, ierr = 0;
  DBFZPK(gar_userconstvalueschar, rows, 133 * rows, static_cast<std::int32_t>(place->position), length, value.span(),
         ierr);
  return ierr == 0 ? std::string(value.data(), static_cast<std::size_t>(length)) : std::string();
}

// The initial and variables 1 blocks of a model without statements of its
// own there.
inline void plain_initial() {
  GLOC.OPBLOK = "INITIAL";
  GLOI.MODEL = 1;
  GLOC.OPBLOK = "";
}

// The variables 1 block of a model whose own statements there BODY makes,
// inside the block's protocol as a preprocessor writes it.
template <class Body>
void variables1_block(Body body) {
  GLOC.OPBLOK = "VARIABLES1";
  GLOI.MODEL = 1;
  PRMUPD();
  CHKTRM();
  body();
  GLOC.OPBLOK = "";
}

// The initial block of a model with fluid loops and no statements of its
// own there: every fluid node's state completed from the two values its
// description gives (FINITS over the main model and all below it).
inline void fluid_initial() {
  GLOC.OPBLOK = "INITIAL";
  GLOI.MODEL = 1;
  FINITS(" ", 1);
  GLOC.OPBLOK = "";
}

inline void plain_variables1() {
  variables1_block([] {});
}

inline void counting_variables2() {
  GLOC.OPBLOK = "VARIABLES2";
  GLOI.MODEL = 1;
  GLOI.STEPCT = GLOI.STEPCT + 1;
  PRMUPD();
  GLOC.OPBLOK = "";
}

// The model's sizes, name and blocks, held for the main routine.
struct TestModel {
  std::array<std::int32_t, 41> flags;
  std::array<std::int32_t, 5> sprsiz;
  std::string_view name;
  ModelBlocks blocks;
  // The user-defined node attribute names by group (real, integer,
  // character), in the counts sprsiz declares; none by default.
  std::span<const std::string_view> real_attributes{}, integer_attributes{}, character_attributes{};
};

// The program's main: runs model as a preprocessed main routine would.
inline int run_test_model(const TestModel& m) {
  return kalvir::platform::run_program([&m] {
    FLAGS.w = m.flags;
    SVMNAM(m.name);
    SPRSIZ.w = m.sprsiz;
    if (!m.real_attributes.empty() || !m.integer_attributes.empty() || !m.character_attributes.empty())
      sprnod_setnames(m.real_attributes, m.integer_attributes, m.character_attributes);
    register_model_blocks(m.blocks);
    MAINA(m.name);
    SUCCES();
  });
}

// The program's main for a model that reads its sizes from SIZES_FILE, the
// file kalvir_mdb_write writes beside the MDB file, so that each test may
// give the model a description of its own (the program then links
// kalvir_tools); status 1 with a line on standard error when it cannot.
inline int run_test_model_sized_by(std::string_view sizes_file, std::string_view name, const ModelBlocks& blocks) {
  kalvir::mdbw::SizesFile sizes;
  try {
    sizes = kalvir::mdbw::read_sizes_file(std::string(sizes_file));
  } catch (const kalvir::mdbw::DescriptionError& e) {
    std::fprintf(stderr, "%s: %s\n", std::string(sizes_file).c_str(), e.what());
    return 1;
  }
  return run_test_model({sizes.sizes.flags, sizes.sizes.sprsiz, name, blocks});
}

}  // namespace kalvir::test
