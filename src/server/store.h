// The world table's storage: SQLite in one file, or PostgreSQL. One schema,
// its numbered migrations applied at opening; every write one transaction,
// committed before the server answers.
#pragma once

#include <array>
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
    std::string digest;   // SHA-256 of the tape, hex
    bool hidden = false;  // by an operator: out of the tables and ranks, its entry and tape not served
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

// One action of an operator, kept in the audit table.
struct AuditRecord {
    long long id = 0;
    std::int64_t at = 0;  // Unix seconds
    std::string action;   // "hide" or "show"
    long long gameId = 0;
    std::string reason;
    std::string actor;  // who: "api ADDRESS" or "command line (uid N)"
};

enum class HideOutcome { NoSuchGame, Changed, AlreadySo };

// What reads the server sent to a replica, and to the primary instead.
struct ReplicaCounts {
    bool configured = false;
    bool inUse = false;  // the last read went to the replica
    std::uint64_t replicaReads = 0;
    std::uint64_t behindReads = 0;       // sent to the primary: the replica had not replayed a known game
    std::uint64_t unreachableReads = 0;  // sent to the primary: the replica failed or did not answer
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
    // Hides or shows an entry again, and writes the action to the audit table, in one transaction.
    virtual HideOutcome setHidden(long long id, bool hidden, const AuditRecord& action) = 0;
    // The newest actions first.
    virtual std::vector<AuditRecord> auditTrail(int limit) = 0;
    // How many changes to the games (by any server) this one has heard of, so
    // that caches of the tables are dropped; nullopt while it cannot hear them
    // (then nothing read may be reused). A store only this server writes hears none.
    virtual std::optional<std::uint64_t> changesHeard() { return 0; }
    virtual ReplicaCounts replicaCounts() const { return {}; }
    // What opening found worth a line in the log (a new database made, a file repaired).
    virtual std::vector<std::string> openingNotes() const { return {}; }
};

// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is a SQLite file.
std::unique_ptr<Store> openStore(const std::string& where, const std::string& readWhere = {});
std::unique_ptr<Store> openSqliteStore(const std::string& file);
// readUrl, when not empty, is a streaming replica of url for the tables and lookups.
std::unique_ptr<Store> openPostgresStore(const std::string& url, const std::string& readUrl = {});
bool postgresBuiltIn();

// The form of the digests this server stores: 2, SHA-256 of the game's
// identity (identifyTape); 1, of the tape's bytes without name and date. At
// opening, a store whose digests are of an older form computes them anew from
// the stored tapes, oldest game first; a later copy of a game already there
// keeps its old digest (nothing stored is lost, and no new tape finds it).
inline constexpr int digestForm = 2;
inline constexpr int restampBatch = 1000;  // games read at once while restamping

// The migrations in order: migration n (1-based) brings the schema to version n.
enum class Dialect { Sqlite, Postgres };
const std::vector<std::string>& migrations(Dialect dialect);

// Ranks come from rank_counts, kept by a trigger on every stored game: for
// each ranking (a mode 0-2, or 3 for all) the number of games whose score key
// (the score + 2^31, 32 bits) starts with a prefix of 8, 16, 24 or 32 bits
// (depth 3 to 0). The games above a score are then the counts of the prefixes
// just after its own at each depth, four ranges of at most 255 rows whatever
// the size of the table; the games of the same score before it come from the
// index on (mode, score, id).
inline constexpr int rankingOfAll = 3;
inline constexpr int rankCountDepths = 4;
struct RankCountRange {
    long long after;  // the score's own prefix at this depth: counts of prefixes above it,
    long long last;   // up to this one (the last sharing its parent), are of higher scores
};
std::array<RankCountRange, rankCountDepths> rankCountRanges(int score);
// The count of games ranked before one; parameters: ranking, score, id, then each depth's `after` and `last`.
std::string rankQuery(Dialect dialect, bool ofOneMode);

}  // namespace brixfall::server
