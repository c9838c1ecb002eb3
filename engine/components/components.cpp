#include "engine/components/components.h"

#include <memory>

#include "engine/components/session.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/storage/memory_database_data.h"

namespace vel {

namespace {
struct ComponentsState {
  std::unique_ptr<TVelMemoryDatabaseData> memory;
  std::unique_ptr<TVelTemporaryDatabaseData> temporary;
  std::unique_ptr<TVelSessionList> sessions;
};
ComponentsState* state = nullptr;
}  // namespace

void StartComponents() {
  if (state) return;
  state = new ComponentsState();
  state->memory = std::make_unique<TVelMemoryDatabaseData>();
  state->memory->database_name = TVelMemoryDatabaseData::kName;
  DatabaseDataList().Add(state->memory.get());
  state->temporary = std::make_unique<TVelTemporaryDatabaseData>();
  state->temporary->database_name = TVelTemporaryDatabaseData::kName;
  DatabaseDataList().Add(state->temporary.get());
  // The list must exist before the default session joins it.
  state->sessions = std::make_unique<TVelSessionList>();
  state->sessions->MakeDefaultSession();
}

void StopComponents() {
  if (!state) return;
  // The sessions go while the list can still be reached: a session leaving gives its
  // number back and takes itself off the list.
  state->sessions->CloseAll();
  state->sessions.reset();
  state->temporary.reset();
  state->memory.reset();
  delete state;
  state = nullptr;
}

TVelMemoryDatabaseData* MemoryDatabase() {
  StartComponents();
  return state->memory.get();
}

TVelTemporaryDatabaseData* TemporaryDatabase() {
  StartComponents();
  return state->temporary.get();
}

TVelSessionList& Sessions() {
  StartComponents();
  return *state->sessions;
}

}  // namespace vel
