// What the session slots of a shared file cost: a connect (and its disconnect) while other
// processes hold more and more of the slots, and what the slot count adds per table (each
// table's lock bytes are 12 per slot). Prints the figures for 5 slots (the old files) beside
// those for the number the program makes; no peer program has sessions of this kind, so the
// comparison is between the two slot counts.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/table.h"
#include "platform/os/file.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<vel::TVelDatabase> Db(const std::string& file, const std::string& name,
                                      int32_t slots) {
  auto db = std::make_unique<vel::TVelDatabase>();
  db->SetDatabaseName(name);
  db->SetDatabaseFileName(file);
  db->MultiUser = true;
  db->MaxConnections = slots;
  db->SilentMode = true;
  return db;
}

std::string TableName(int t) {
  std::string name = "T";
  name += std::to_string(t);
  return name;
}

void MakeFile(const std::string& file, int32_t slots, int tables) {
  std::filesystem::remove(file);
  auto db = Db(file, "MAKE", slots);
  db->CreateDatabase();
  db->Open();
  for (int t = 0; t < tables; ++t) {
    vel::TVelTable table;
    table.SetDatabaseName("MAKE");
    table.SetTableName(TableName(t));
    table.FieldDefs().Add("ID", platform::dataset::ftInteger, 0, true);
    table.FieldDefs().Add("NAME", platform::dataset::ftString, 40, false);
    table.CreateTable();
  }
  db->Close();
}

// Microseconds of one connect and disconnect (median of runs) with `held` slots taken by a
// child process.
double ConnectMicros(const std::string& file, int32_t slots, int held) {
  int ready[2], done[2];
  if (pipe(ready) != 0 || pipe(done) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    std::vector<std::unique_ptr<vel::TVelDatabase>> dbs;
    for (int i = 0; i < held; ++i) {
      std::string name = "H";
      name += std::to_string(i);
      dbs.push_back(Db(file, name, slots));
      dbs.back()->Open();
    }
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(done[0], &c, 1) != 1) _exit(1);
    _exit(0);
  }
  char c = 0;
  if (read(ready[0], &c, 1) != 1) return -1;
  std::vector<double> times;
  for (int run = 0; run < 201; ++run) {
    auto db = Db(file, "PROBE", slots);
    const auto start = Clock::now();
    db->Open();
    db->Close();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  c = 'q';
  if (write(done[1], &c, 1) != 1) return -1;
  waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  std::nth_element(times.begin(), times.begin() + 100, times.end());
  return times[100];
}

// Microseconds to open and close every table once, through one connection (median of runs).
double OpenTablesMicros(const std::string& file, int32_t slots, int tables) {
  auto db = Db(file, "OPEN", slots);
  db->Open();
  std::vector<double> times;
  for (int run = 0; run < 21; ++run) {
    const auto start = Clock::now();
    for (int t = 0; t < tables; ++t) {
      vel::TVelTable table;
      table.SetDatabaseName("OPEN");
      table.SetTableName(TableName(t));
      table.Open();
      table.Close();
    }
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  db->Close();
  std::nth_element(times.begin(), times.begin() + 10, times.end());
  return times[10];
}

}  // namespace

int main() {
  const std::string file = platform::TemporaryFolder() + "/bench_session_slots.vel";
  constexpr int kTables = 60;
  const int32_t counts[] = {5, 96};
  std::printf("slots  file bytes (%d tables)  bytes per table vs 5  open+close %d tables (us)\n",
              kTables, kTables);
  int64_t size5 = 0;
  double open5 = 0;
  for (int32_t slots : counts) {
    MakeFile(file, slots, kTables);
    const auto size = static_cast<int64_t>(std::filesystem::file_size(file));
    const double open = OpenTablesMicros(file, slots, kTables);
    if (slots == 5) {
      size5 = size;
      open5 = open;
    }
    std::printf("%5d  %22lld  %20lld  %12.0f (%.2fx)\n", slots, static_cast<long long>(size),
                static_cast<long long>((size - size5) / kTables), open, open / open5);
  }
  std::printf("\nconnect + disconnect (us, median of 201) with slots held by another process\n");
  std::printf("held  96-slot file  ratio to none held\n");
  MakeFile(file, 96, 1);
  double none = 0;
  for (int held : {0, 8, 16, 32, 48, 64, 88, 95}) {
    const double us = ConnectMicros(file, 96, held);
    if (held == 0) none = us;
    std::printf("%4d  %12.1f  %6.2fx\n", held, us, us / none);
  }
  std::printf("5-slot file, 4 held: %.1f us\n", [&] {
    MakeFile(file, 5, 1);
    return ConnectMicros(file, 5, 4);
  }());
  std::filesystem::remove(file);
  return 0;
}
