#include "server/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "server/store.h"

namespace brixfall::server {
namespace {

struct CloseDatabase {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

Database open(const std::string& file, int flags) {
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(file.c_str(), &opened, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Database database(opened);
    if (result != SQLITE_OK) {
        throw StoreError("cannot open " + file + ": " + (opened ? sqlite3_errmsg(opened) : "out of memory"));
    }
    sqlite3_busy_timeout(database.get(), 5000);
    return database;
}

void syncFile(const std::string& path, int flags) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (!synced) {
        throw StoreError("cannot write " + path + " to the disk");
    }
}

void copyPages(sqlite3* source, sqlite3* target, const std::string& from) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (backup == nullptr) {
        throw StoreError(std::string("cannot back up ") + from + ": " + sqlite3_errmsg(target));
    }
    // All pages in one step, inside one read transaction: in WAL mode that is
    // a snapshot which the server's writer does not wait for, where smaller
    // steps would start again after each of its writes and might never end.
    int result = SQLITE_OK;
    do {
        result = sqlite3_backup_step(backup, -1);
        if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } while (result == SQLITE_OK || result == SQLITE_BUSY || result == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (result != SQLITE_DONE) {
        throw StoreError("cannot back up " + from + ": " + sqlite3_errstr(result));
    }
}

}  // namespace

void backupSqlite(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    std::error_code same;
    if (fs::equivalent(from, to, same)) {
        throw StoreError("the backup would replace the database itself: " + to);
    }
    if (!fs::exists(from)) {
        throw StoreError("no database at " + from);
    }
    // The copy goes to a name of its own beside the target, so a backup that
    // fails half-way never leaves a damaged file under the target's name.
    const std::string partial = to + ".partial-" + std::to_string(::getpid());
    fs::remove(partial);
    try {
        const Database source = open(from, SQLITE_OPEN_READONLY);
        {
            const Database target = open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            copyPages(source.get(), target.get(), from);
            // A file that needs no -wal beside it: the backup is one file.
            char* error = nullptr;
            if (sqlite3_exec(target.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, &error) !=
                SQLITE_OK) {
                const std::string message = error ? error : "unknown error";
                sqlite3_free(error);
                throw StoreError("cannot finish the backup " + partial + ": " + message);
            }
        }
        syncFile(partial, O_RDONLY);
        fs::rename(partial, to);
        const fs::path folder = fs::absolute(to).parent_path();
        syncFile(folder.string(), O_RDONLY | O_DIRECTORY);
    } catch (const fs::filesystem_error& error) {
        fs::remove(partial, same);
        throw StoreError(std::string("cannot back up to ") + to + ": " + error.code().message());
    } catch (...) {
        fs::remove(partial, same);
        throw;
    }
}

}  // namespace brixfall::server
