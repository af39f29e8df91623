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
  // this watch is in force.
  virtual void after_block() = 0;

 protected:
  BlockWatch() noexcept;
  virtual ~BlockWatch();

 private:
  BlockWatch* previous_;
};
