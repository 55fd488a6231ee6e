// The world table's storage: SQLite in one file, or PostgreSQL. One schema,
// its numbered migrations applied at opening; every write one transaction,
// committed before the server answers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brixfall::server {

// Why the store cannot serve: the server answers each with 503 and a message of its own.
enum class StoreFault {
    Unreachable,  // the database is down, stalled, or refused the request
    Full,         // the disk (or the database's quota) is full
    Replaced,     // the database file was deleted or replaced under the server
};

struct StoreError : std::runtime_error {
    explicit StoreError(const std::string& what, StoreFault why = StoreFault::Unreachable)
        : std::runtime_error(what), fault(why) {}
    StoreFault fault;
};

struct GameEntry {
    long long id = 0;
    std::string name;  // UTF-8, as shown
    int gameMode = 0;  // 0 Classic, 1 Hard, 2 Bastard!
    int score = 0;
    int rows = 0;
    double seconds = 0;
    std::int64_t recordedAt = 0;  // Unix seconds, 0 unknown
    std::int64_t receivedAt = 0;
    std::string digest;  // SHA-256 of the tape, hex
    bool operator==(const GameEntry&) const = default;
};

struct NewGame {
    GameEntry entry;  // id unused
    std::string tape;
};

struct Stored {
    GameEntry entry;
    bool added = false;  // false: these bytes were stored before
};

class Store {
public:
    virtual ~Store() = default;
    // Stores the game unless a tape of the same digest is there; either way the stored entry.
    virtual Stored add(const NewGame& game) = 0;
    // Best first: score descending, among equal scores the earlier entry first.
    virtual std::vector<GameEntry> table(std::optional<int> gameMode, int limit) = 0;
    virtual std::optional<GameEntry> game(long long id) = 0;
    virtual std::optional<GameEntry> gameByDigest(const std::string& digest) = 0;
    virtual std::optional<std::string> tape(long long id) = 0;
    // 1 for the best; in the table of one mode, or of all.
    virtual long long rank(const GameEntry& entry, std::optional<int> gameMode) = 0;
    virtual int schemaVersion() = 0;
    // True when opening found no database and made a new, empty one.
    virtual bool createdNew() const { return false; }
};

// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is a SQLite file.
std::unique_ptr<Store> openStore(const std::string& where);
std::unique_ptr<Store> openSqliteStore(const std::string& file);
std::unique_ptr<Store> openPostgresStore(const std::string& url);
bool postgresBuiltIn();

// The migrations in order: migration n (1-based) brings the schema to version n.
enum class Dialect { Sqlite, Postgres };
const std::vector<std::string>& migrations(Dialect dialect);

}  // namespace brixfall::server
