/*
 * Holds the registered model blocks and the BlockWatch in force, and runs every block through one
 * helper that numbers each call for current_block_call. Watched blocks then tell the innermost
 * watch.
 */
#include "runtime/control/model_blocks.h"

namespace {
ModelBlocks blocks;
BlockWatch* watch = nullptr;

std::uint64_t calls_made = 0;
std::uint64_t call_in_progress = 0;

void call(void (*block)()) {
  if (block == nullptr) return;
  // Restored on every way out, also a failure that unwinds the run.
  struct InProgress {
    std::uint64_t outer = call_in_progress;
    // calls_made only grows, so each call gets a new number: execution gets 1, a variables 1 block
    // inside it gets 2, and 1 comes back when that returns.
    InProgress() noexcept { call_in_progress = ++calls_made; }
    ~InProgress() { call_in_progress = outer; }
  } in_progress;
  block();
}

void call_watched(void (*block)(), WatchedBlock which) {
  call(block);
  if (watch != nullptr) watch->after_block(which);
}
}  // namespace

std::uint64_t current_block_call() noexcept { return call_in_progress; }

void register_model_blocks(const ModelBlocks& b) { blocks = b; }
const ModelBlocks& registered_model_blocks() { return blocks; }

void call_execution_block() { call(blocks.execution); }
void call_initial_block() { call(blocks.initial); }
void call_variables1_block() { call_watched(blocks.variables1, WatchedBlock::Variables1); }
void call_variables2_block() { call_watched(blocks.variables2, WatchedBlock::Variables2); }
void call_outputs_block() { call_watched(blocks.outputs, WatchedBlock::Outputs); }

// Watches form a stack through previous_, so they must end in reverse order of construction.
BlockWatch::BlockWatch() noexcept : previous_(watch) { watch = this; }

BlockWatch::~BlockWatch() { watch = previous_; }
