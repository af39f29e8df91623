#include "runtime/control/model_blocks.h"

namespace {
ModelBlocks blocks;
BlockWatch* watch = nullptr;

void call(void (*block)()) {
  if (block != nullptr) block();
}

void call_watched(void (*block)(), WatchedBlock which) {
  call(block);
  if (watch != nullptr) watch->after_block(which);
}
}  // namespace

void register_model_blocks(const ModelBlocks& b) { blocks = b; }
const ModelBlocks& registered_model_blocks() { return blocks; }

void call_execution_block() { call(blocks.execution); }
void call_initial_block() { call(blocks.initial); }
void call_variables1_block() { call_watched(blocks.variables1, WatchedBlock::Variables1); }
void call_variables2_block() { call_watched(blocks.variables2, WatchedBlock::Variables2); }
void call_outputs_block() { call_watched(blocks.outputs, WatchedBlock::Outputs); }

BlockWatch::BlockWatch() noexcept : previous_(watch) { watch = this; }

BlockWatch::~BlockWatch() { watch = previous_; }
