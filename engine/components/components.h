#pragma once
// Start-up and shut-down of the components: the process-wide "MEMORY" and "TEMP"
// database objects (kept for the life of the components), the session list and its
// "Default" session. StartComponents runs on first use of any of them; StopComponents
// frees the sessions (closing their databases) and then every database object left.
namespace vel {

class TVelMemoryDatabaseData;
class TVelTemporaryDatabaseData;
class TVelSessionList;

void StartComponents();
void StopComponents();
TVelMemoryDatabaseData* MemoryDatabase();
TVelTemporaryDatabaseData* TemporaryDatabase();
TVelSessionList& Sessions();

}  // namespace vel
