#pragma once
// The other workstation of a multi-process test as a loop of commands: each byte the test
// sends is one piece of work on the child's own open of the file.
#include <functional>
#include <memory>
#include <string>

#include "engine/components/database.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/peer_process.h"

namespace vel::components_testing {

// Serves the commands sent to peer until 'q' or the pipe closes: the file is opened
// multi-user as "OTHER" at the first command, and each command's act answers whether it
// brought the file where the command says ('k' sent back) or not ('f'; so is a command the
// act does not know). Returns the child's exit code.
inline int ServeCommands(Peer& peer, const std::string& path,
                         const std::function<bool(char, TVelDatabase&)>& act) {
  std::unique_ptr<TVelDatabase> db;
  for (;;) {
    const char c = peer.Wait();
    if (c == 0 || c == 'q') break;
    if (!db) {
      db = MakeDatabase(path, true, "OTHER");
      db->Open();
    }
    peer.Signal(act(c, *db) ? 'k' : 'f');
  }
  if (db) db->Close();
  return 0;
}

}  // namespace vel::components_testing
