// The blocks of the model program as the runtime calls them back.
//
// The runtime is a library that every generated model program links with, so
// it cannot name one model's routines: the main routine registers its blocks
// (EXECTN, IN0001, V10001, V20001, OUTPUT, GM0001) before the start-up driver
// runs, and the solution routines and the parameter-case driver call them
// through here. Tests register blocks of their own.
#pragma once

#include <cstdint>

struct ModelBlocks {
  void (*execution)() = nullptr;                   // EXECTN
  void (*initial)() = nullptr;                     // IN0001
  void (*variables1)() = nullptr;                  // V10001
  void (*variables2)() = nullptr;                  // V20001
  void (*outputs)() = nullptr;                     // OUTPUT
  void (*conductors)(std::int32_t& flag) = nullptr;  // GM0001
};

void register_model_blocks(const ModelBlocks& blocks);
const ModelBlocks& registered_model_blocks();

// Calls of the registered blocks; a block that was not registered does nothing.
// The variables 1, variables 2 and outputs blocks are followed by the
// after_block() of the BlockWatch in force, if any.
void call_execution_block();
void call_initial_block();
void call_variables1_block();
void call_variables2_block();
void call_outputs_block();

// The block call in progress: a number of its own for each call of a block,
// the innermost when blocks nest (a solution called from the execution block
// calls the variables blocks), 0 outside every block. Two things done under
// one number were done in one call of one block, with no other block call
// between them that has not returned.
std::uint64_t current_block_call() noexcept;

// The blocks a watch is told of.
enum class WatchedBlock { Variables1, Variables2, Outputs };

// A solution routine's look at what each block it calls back has changed.
// The blocks are called from many places of a solution (its steps, its
// iterations, its hydraulics and humid-air passes), and a model may change
// the network in any of them: a watch sees every call without each place
// having to remember it. A watch is in force from its construction to its
// destruction, on every way out; the one in force before it comes back
// then.
class BlockWatch {
 public:
  BlockWatch(const BlockWatch&) = delete;
  BlockWatch& operator=(const BlockWatch&) = delete;

  // Called after each variables 1, variables 2 and outputs block call while
  // this watch is in force, with the block that was called.
  virtual void after_block(WatchedBlock block) = 0;

 protected:
  BlockWatch() noexcept;
  virtual ~BlockWatch();

 private:
  BlockWatch* previous_;
};

namespace kalvir {

// The arrays of values a solution takes from the model whose names a block
// has used since a watch last looked: a model block reaches the global
// arrays through their names (runtime/program/block_arrays.h), and each
// naming of one of these marks it, so that a watch checks the values of an
// array a block may have written and leaves the others alone. A marking is
// one store, whatever the block does with the array; the values the
// runtime's own routines write (analysis-case data, heaters) are checked
// where they are made.
namespace block_array {
inline constexpr std::uint32_t kCapacitances = 1U << 0;
// The heat loads QA, QE, QI, QR and QS, one each: a block that sets one load
// at every call has that one looked at.
inline constexpr std::uint32_t kAlbedoLoads = 1U << 1;
inline constexpr std::uint32_t kPlanetLoads = 1U << 2;
inline constexpr std::uint32_t kInternalLoads = 1U << 3;
inline constexpr std::uint32_t kOtherLoads = 1U << 4;
inline constexpr std::uint32_t kSolarLoads = 1U << 5;
inline constexpr std::uint32_t kLinearConductors = 1U << 6;
inline constexpr std::uint32_t kRadiativeConductors = 1U << 7;
inline constexpr std::uint32_t kFluidicConductors = 1U << 8;
inline constexpr std::uint32_t kFluidTemperatures = 1U << 9;
// Flow areas, lengths, hydraulic diameters, volumes, compliances and volume
// change rates of the fluid nodes.
inline constexpr std::uint32_t kFluidGeometry = 1U << 10;
inline constexpr std::uint32_t kFittingFactors = 1U << 11;
inline constexpr std::uint32_t kPressureSources = 1U << 12;  // pump heads and their slopes
}  // namespace block_array

inline std::uint32_t named_block_arrays = 0;

// Marks the arrays ARRAYS (block_array bits) as named by a block.
inline void note_block_arrays(std::uint32_t arrays) noexcept { named_block_arrays |= arrays; }

// The arrays named since the last call, which forgets them.
inline std::uint32_t take_named_block_arrays() noexcept {
  const std::uint32_t arrays = named_block_arrays;
  named_block_arrays = 0;
  return arrays;
}

}  // namespace kalvir
