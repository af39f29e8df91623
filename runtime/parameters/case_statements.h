// The statements of one parameter case: GET sets the submodel that the
// references resolve against, CHANGE and SCALE change node entities,
// conductors, ARRAY elements or constants, ON and OFF switch conductors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Reads and applies the statements of one case from PARUNIT, echoing them on
// PRINTUNIT, up to the next case header (left without blanks in LINE, its
// length in LENGTH) or the end of the file or a read error (ENDFLAG non-zero,
// the read status). NERR counts the statements that failed, each once; a
// case runs only when it is 0.
void PARAMC(std::int32_t PARUNIT, std::int32_t PRINTUNIT, std::int32_t& NERR, std::int32_t& ENDFLAG,
            std::span<char> LINE, std::int32_t& LENGTH);

namespace kalvir::parameters {
// How CHANGE and SCALE read a left-hand side without a bracket: the longest
// entity name at its start (built in or a user node attribute, MNEMONIC
// characters long; 0 for none) followed by ":" and a node reference, or by
// the digits of a node number, names that entity of the nodes referenced;
// anything else names a constant. Returns the node reference, or nothing
// for a constant. So a user constant named like an entity reference (R2),
// or one of a submodel named like an entity and written with its path (A:K),
// is not reached by that name: kalvir_mdb_write notes such names, and a
// statement that reads one as an entity says so.
std::optional<std::string_view> node_entity_reference(std::string_view lhs, std::size_t mnemonic);
}  // namespace kalvir::parameters
