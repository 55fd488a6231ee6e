// Backups of a store that is in use: SQLite through its backup API (the
// server's --backup), PostgreSQL through pg_dump and pg_restore; each restored
// copy must hold the same tables and the same tape bytes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "databases.h"
#include "server/backup.h"
#include "server/store.h"

extern char** environ;

namespace brixfall::server {
namespace {

using testing::Backend;
namespace fs = std::filesystem;

NewGame game(int number) {
    NewGame made;
    made.entry.name = "Player " + std::to_string(number);
    made.entry.gameMode = number % 3;
    made.entry.score = (number * 7919) % 5000;
    made.entry.seconds = 60.25;
    made.entry.recordedAt = 1'800'000'000 + number;
    made.entry.receivedAt = 1'800'000'100 + number;
    made.entry.digest = "digest " + std::to_string(number);
    // Bytes a text copy would mangle.
    made.tape = std::string("\0\xff\r\n", 4) + std::to_string(number);
    return made;
}

// Everything a reader of the world table sees: each table and each tape.
struct Contents {
    std::vector<GameEntry> tables;
    std::vector<std::string> tapes;
    bool operator==(const Contents&) const = default;
};

Contents contentsOf(Store& store) {
    Contents contents;
    for (const std::optional<int> mode :
         {std::optional<int>(), std::optional<int>(0), std::optional<int>(2)}) {
        const auto table = store.table(mode, 100'000);
        contents.tables.insert(contents.tables.end(), table.begin(), table.end());
    }
    for (long long id = 1;; ++id) {
        auto tape = store.tape(id);
        if (!tape) {
            break;
        }
        contents.tapes.push_back(*tape);
    }
    return contents;
}

int run(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (std::string& part : command) {
        argv.push_back(part.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// While one thread keeps adding games, a backup is taken: the copy is one
// moment of the database (the first k games, none half-written), and a copy
// taken after the writes stop is the whole database.
TEST(BackupTest, SqliteCopyOfABusyStoreIsOneMomentOfIt) {
    const std::string file = testing::freshDatabase(Backend::Sqlite, "backup busy");
    const std::string copy = testing::scratchFolder() / "backup busy copy.sqlite";
    const auto store = openStore(file);
    for (int i = 0; i < 300; ++i) {
        store->add(game(i));
    }
    std::atomic<bool> writing = true;
    std::atomic<int> written = 300;
    std::thread writer([&] {
        while (writing) {
            store->add(game(written.load()));
            ++written;  // once committed
        }
    });
    while (written < 600) {
        std::this_thread::yield();
    }
    backupSqlite(file, copy);
    writing = false;
    writer.join();
    EXPECT_FALSE(fs::exists(copy + "-wal")) << "the copy is one file";

    const auto copied = openStore(copy);
    const Contents snapshot = contentsOf(*copied);
    const auto count = static_cast<long long>(snapshot.tapes.size());
    EXPECT_GE(count, 600);
    EXPECT_LE(count, written.load());
    for (long long id = 1; id <= count; ++id) {
        EXPECT_EQ(copied->game(id), store->game(id)) << "game " << id;
        EXPECT_EQ(copied->tape(id), store->tape(id)) << "game " << id;
    }

    backupSqlite(file, copy);
    EXPECT_EQ(contentsOf(*openStore(copy)), contentsOf(*store));
    for (const std::string& each : {file, copy}) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(each + suffix);
        }
    }
}

// The server's own command, as an operator runs it, and what it refuses.
TEST(BackupTest, ServerCommandCopiesAndRefusesWhatWouldLoseData) {
    const std::string file = testing::freshDatabase(Backend::Sqlite, "backup command");
    const fs::path folder = testing::scratchFolder() / "backup command";
    fs::create_directories(folder);
    {
        const auto store = openStore(file);
        for (int i = 0; i < 20; ++i) {
            store->add(game(i));
        }
    }
    const Contents before = contentsOf(*openStore(file));
    const std::string copy = (folder / "copy.sqlite").string();
    EXPECT_EQ(run({BRIXFALL_SERVER_BINARY, "--db", file, "--backup", copy}), 0);
    EXPECT_EQ(contentsOf(*openStore(copy)), before);

    const struct {
        const char* what;
        std::vector<std::string> command;
    } refused[] = {
        {"onto the database itself", {BRIXFALL_SERVER_BINARY, "--db", file, "--backup", file}},
        {"from no database", {BRIXFALL_SERVER_BINARY, "--db", file + ".none", "--backup", copy}},
        {"into a folder that is not there",
         {BRIXFALL_SERVER_BINARY, "--db", file, "--backup", (folder / "none" / "copy.sqlite").string()}},
        {"of PostgreSQL", {BRIXFALL_SERVER_BINARY, "--db", "postgresql://nobody@/none", "--backup", copy}},
    };
    for (const auto& each : refused) {
        EXPECT_EQ(run(each.command), 2) << each.what;
        EXPECT_EQ(contentsOf(*openStore(file)), before) << each.what;
        EXPECT_EQ(contentsOf(*openStore(copy)), before) << each.what;
    }
    EXPECT_FALSE(fs::exists(file + ".none")) << "a backup never creates the database it copies";
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename(), "copy.sqlite") << "left behind: " << entry.path();
    }
    fs::remove_all(folder);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(file + suffix);
    }
}

// pg_dump of a store in use and pg_restore into an empty database.
TEST(BackupTest, PostgresDumpRestoresToTheSameTablesAndTapes) {
    const std::string from = testing::freshDatabase(Backend::Postgres, "backup dump");
    const std::string to = testing::freshDatabase(Backend::Postgres, "backup restore");
    if (from.empty()) {
        GTEST_SKIP() << "PostgreSQL was not started for this run (tests/server/postgres.sh)";
    }
    const auto store = openStore(from);
    for (int i = 0; i < 200; ++i) {
        store->add(game(i));
    }
    const fs::path dump = testing::scratchFolder() / "world.dump";
    EXPECT_EQ(run({"pg_dump", "--format=custom", "--no-owner", "--file", dump.string(), "--dbname", from}),
              0);
    EXPECT_EQ(run({"pg_restore", "--no-owner", "--exit-on-error", "--dbname", to, dump.string()}), 0);
    fs::remove(dump);
    const auto restored = openStore(to);
    EXPECT_EQ(contentsOf(*restored), contentsOf(*store));
    // The restored database goes on numbering after the last game.
    const Stored next = restored->add(game(1000));
    EXPECT_TRUE(next.added);
    EXPECT_EQ(next.entry.id, 201);
}

}  // namespace
}  // namespace brixfall::server
