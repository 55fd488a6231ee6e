// The SQLite store: one file in WAL mode. Writes go through one connection
// under a lock (SQLite has one writer at a time anyway); reads take one of a
// few connections of their own, so they never wait for a write to commit.
// synchronous=FULL: a commit is on the disk before the server answers 201,
// so neither a crash nor a power cut loses an acknowledged game.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "server/checker.h"
#include "server/store.h"

namespace brixfall::server {
namespace {

// A full disk is said as such: the operator has another thing to do than for a database that is down.
StoreError sqliteError(sqlite3* database, int result, const std::string& message) {
    // SQLite may return an extended code, whose low byte is the primary one: 778, an I/O error
    // while writing, becomes 10 under the mask. A disk or quota that ran out can surface as such
    // an I/O error instead of SQLITE_FULL, so the system error kept by the connection is looked at
    // as well.
    const bool full = (result & 0xff) == SQLITE_FULL || sqlite3_system_errno(database) == ENOSPC ||
                      sqlite3_system_errno(database) == EDQUOT;
    return StoreError("SQLite: " + message, full ? StoreFault::Full : StoreFault::Unreachable);
}

// sqlite3_close_v2 accepts a connection that still has unfinished statements: it is then released
// when the last of them is finalized.
struct CloseDatabase {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// The result of sqlite3_finalize repeats the error of the last step, which step() has already
// thrown, so it is dropped.
struct FinishStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// One prepared statement on a connection that must outlive it. Parameters count from 1 and columns
// from 0. The bind calls return the statement, so a write can be prepared, bound and stepped in
// one expression and is finalized at the end of it.
class Statement {
public:
    Statement(sqlite3* database, const char* sql) : database_(database) {
        sqlite3_stmt* made = nullptr;
        if (sqlite3_prepare_v2(database, sql, -1, &made, nullptr) != SQLITE_OK) {
            throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(database));
        }
        statement_.reset(made);
    }
    // An int converts equally well to long long and to double, so passing one to bind is
    // ambiguous; this is why callers cast their integers to long long.
    Statement& bind(int index, long long value) {
        sqlite3_bind_int64(statement_.get(), index, value);
        return *this;
    }
    Statement& bind(int index, double value) {
        sqlite3_bind_double(statement_.get(), index, value);
        return *this;
    }
    Statement& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary string may
        // be bound and be gone before step(). The length is given, so a NUL inside the text does
        // not cut it short.
        sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // Has its own name because tapes and texts are both std::string: an overload could not tell
    // which should be stored as a blob.
    Statement& bindBlob(int index, const std::string& bytes) {
        sqlite3_bind_blob(statement_.get(), index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // True while there is a row.
    bool step() {
        // An INSERT or UPDATE runs whole in one step and returns false here. Failure is never a
        // return value: a lock still held after the busy timeout, or a broken constraint, is
        // thrown.
        const int result = sqlite3_step(statement_.get());
        if (result == SQLITE_ROW) {
            return true;
        }
        if (result != SQLITE_DONE) {
            throw sqliteError(database_, result, sqlite3_errmsg(database_));
        }
        return false;
    }
    // The column readers are meaningful only after step() has returned true. A NULL column reads
    // as 0, which readVersion relies on.
    long long integer(int column) { return sqlite3_column_int64(statement_.get(), column); }
    double real(int column) { return sqlite3_column_double(statement_.get(), column); }
    std::string text(int column) {
        // The blob call gives the raw bytes of text and blob columns alike, and a null pointer for
        // NULL or for zero length, hence the empty string. It comes before sqlite3_column_bytes so
        // that the size belongs to the value as fetched.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_.get(), column));
        return bytes ? std::string(bytes,
                                   static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)))
                     : std::string();
    }

private:
    sqlite3* database_;
    std::unique_ptr<sqlite3_stmt, FinishStatement> statement_;
};

// Runs one or several statements separated by semicolons, without parameters or rows. The message
// belongs to SQLite and has to be copied before it is freed, as the throw comes after.
void execute(sqlite3* database, const std::string& sql) {
    char* error = nullptr;
    if (const int result = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error);
        result != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw sqliteError(database, result, message);
    }
}

// The database and its -wal and -shm must be this user's to write: a start
// as another user, or one that failed half-way, may have left one read-only,
// and SQLite would then refuse every write with no word of which file.
void makeWritable(const std::string& file, std::vector<std::string>& notes) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string path = file + suffix;
        struct stat status {};
        // A file that does not exist is passed over: on a new database none of the three is there,
        // and SQLite creates them itself.
        if (::stat(path.c_str(), &status) != 0 || ::access(path.c_str(), R_OK | W_OK) == 0) {
            continue;
        }
        // Only the owner's read and write bits are added and the other permissions stay: 0444
        // becomes 0644. The mask 07777 drops the file type, which st_mode also holds.
        if (status.st_uid == ::geteuid() &&
            ::chmod(path.c_str(), (status.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0) {
            notes.push_back(path + " was read-only; made it writable again");
            continue;
        }
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        throw StoreError("cannot write " + path + " (owner uid " + std::to_string(status.st_uid) + ", mode " +
                         mode + "), as the server's user (uid " + std::to_string(::geteuid()) +
                         ") must: give it to that user (chown) or make it writable");
    }
}

// Opens the writer and the readers alike, because synchronous, foreign_keys and the busy timeout
// belong to a connection, not to the file.
Database openDatabase(const std::string& file) {
    sqlite3* opened = nullptr;
    // With SQLITE_OPEN_NOMUTEX SQLite does not lock the connection itself, so two threads must
    // never use one at once. The writing_ lock ensures that for the writer, and Reader, which
    // lends each connection to one holder, for the rest.
    const int result = sqlite3_open_v2(
        file.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the result is checked: a failed open usually still returns a handle, which
    // carries the error message and has to be closed.
    Database database(opened);
    if (result != SQLITE_OK) {
        throw StoreError("cannot open " + file + ": " + (opened ? sqlite3_errmsg(opened) : "out of memory"));
    }
    // Five seconds of waiting for a lock held by another connection or process before SQLITE_BUSY.
    // It is set first because switching to WAL may itself need a lock.
    sqlite3_busy_timeout(database.get(), 5000);
    execute(database.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    return database;
}

// The order is what readEntry counts on, from id at 0 to hidden at 9: change both together. The
// tape is left out, so listing games does not load their tapes.
constexpr const char* entryColumns =
    "id, name, game_mode, score, rows_removed, seconds, recorded_at, received_at, digest, hidden";

GameEntry readEntry(Statement& row) {
    GameEntry entry;
    entry.id = row.integer(0);
    entry.name = row.text(1);
    entry.gameMode = static_cast<int>(row.integer(2));
    entry.score = static_cast<int>(row.integer(3));
    entry.rows = static_cast<int>(row.integer(4));
    entry.seconds = row.real(5);
    entry.recordedAt = row.integer(6);
    entry.receivedAt = row.integer(7);
    entry.digest = row.text(8);
    entry.hidden = row.integer(9) != 0;
    return entry;
}

// max() over an empty table still yields one row, holding NULL, which reads as 0; a new database
// therefore starts at the first migration.
int readVersion(sqlite3* database) {
    execute(database, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    Statement query(database, "SELECT max(version) FROM schema_version");
    return query.step() ? static_cast<int>(query.integer(0)) : 0;
}

// Inside the migration's transaction: see digestForm.
void restampDigests(sqlite3* database) {
    Statement form(database, "SELECT form FROM digest_form");
    if (!form.step() || form.integer(0) >= digestForm) {
        return;
    }
    // Paging goes by id, not by offset: each batch begins after the last id of the one before.
    // With 2500 games the batches are 1000, 1000 and 500, and a fourth, empty one ends the loop.
    long long after = 0;
    while (true) {
        std::vector<std::pair<long long, std::string>> games;
        {
            // The inner block finalizes this query before the updates below change the table it
            // reads.
            Statement batch(database, "SELECT id, tape FROM games WHERE id > ? ORDER BY id LIMIT ?");
            batch.bind(1, after).bind(2, static_cast<long long>(restampBatch));
            while (batch.step()) {
                games.emplace_back(batch.integer(0), batch.text(1));
            }
        }
        if (games.empty()) {
            break;
        }
        for (const auto& [id, tape] : games) {
            const std::string digest = identifyTape(tape).digest;
            Statement taken(database, "SELECT 1 FROM games WHERE digest = ?");
            // Games come in ascending id, so among copies with one identity the earliest takes the
            // new digest and the later ones find it taken. A tape that yields no digest also keeps
            // what it had.
            if (digest.empty() || taken.bind(1, digest).step()) {
                continue;
            }
            Statement(database, "UPDATE games SET digest = ? WHERE id = ?")
                .bind(1, digest)
                .bind(2, id)
                .step();
        }
        // Moves on even past games that were skipped; otherwise a batch in which nothing was
        // updated would be read again for ever.
        after = games.back().first;
    }
    // Written in the same transaction as the digests, so a rollback takes back both and the next
    // opening starts over.
    Statement(database, "UPDATE digest_form SET form = ?").bind(1, static_cast<long long>(digestForm)).step();
}

void migrate(sqlite3* database) {
    // IMMEDIATE takes the write lock before the version is read. Of two servers starting on one
    // file, the second waits and then sees the version the first one committed.
    execute(database, "BEGIN IMMEDIATE");
    try {
        const auto& steps = migrations(Dialect::Sqlite);
        const int version = readVersion(database);
        if (version > static_cast<int>(steps.size())) {
            throw StoreError("the database is at schema version " + std::to_string(version) +
                             ", newer than this server knows (" + std::to_string(steps.size()) + ")");
        }
        // steps[n] is migration n + 1, so the version is also the index of the first one still to
        // run: at version 3 of 5, steps[3] and steps[4] run.
        for (auto step = static_cast<std::size_t>(version); step < steps.size(); ++step) {
            execute(database, steps[step]);
        }
        restampDigests(database);
        execute(database, "DELETE FROM schema_version");
        Statement(database, "INSERT INTO schema_version (version) VALUES (?)")
            .bind(1, static_cast<long long>(steps.size()))
            .step();
        execute(database, "COMMIT");
    } catch (...) {
        // Called directly and its result ignored: execute() could throw here and hide the error
        // that led to the rollback, and SQLite may already have rolled back by itself.
        sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Each write holds writing_, checks that the file has not been replaced, and runs one IMMEDIATE
// transaction on writer_. Each read borrows a connection through Reader. The two mutexes are never
// held together, so they have no order to keep.
class SqliteStore : public Store {
public:
    // opened() fills notes_ while writer_ is being initialised, which works only because notes_ is
    // declared before writer_. The migration finishes before the readers are opened, so they start
    // on the final schema.
    explicit SqliteStore(const std::string& file) : file_(file), writer_(opened(file, notes_)) {
        migrate(writer_.get());
        struct stat status {};
        // Remembers which file the path led to at opening; checkStillTheFileOpened compares
        // against it.
        if (::stat(file.c_str(), &status) == 0) {
            device_ = status.st_dev;
            inode_ = status.st_ino;
        }
        // Four connections mean at most four reads at once; a fifth waits in Reader until one is
        // given back.
        for (int i = 0; i < 4; ++i) {
            readers_.push_back(openDatabase(file));
        }
    }

    std::vector<std::string> openingNotes() const override { return notes_; }

    Stored add(const NewGame& game) override {
        std::lock_guard lock(writing_);
        throwIfReplaced();
        sqlite3* database = writer_.get();
        // The write lock is taken before the digest is looked up, so no other process can insert
        // the same game between the lookup and the insert.
        execute(database, "BEGIN IMMEDIATE");
        try {
            Stored stored;
            // A repeated game changes nothing: the caller gets the entry as first stored, with its
            // id and name, not the one it sent.
            if (auto existing = byDigest(database, game.entry.digest)) {
                stored = Stored{*existing, false};
            } else {
                const GameEntry& entry = game.entry;
                Statement insert(database,
                                 "INSERT INTO games (digest, name, game_mode, score, rows_removed, seconds, "
                                 "recorded_at, received_at, tape) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
                insert.bind(1, entry.digest)
                    .bind(2, entry.name)
                    .bind(3, static_cast<long long>(entry.gameMode))
                    .bind(4, static_cast<long long>(entry.score))
                    .bind(5, static_cast<long long>(entry.rows))
                    .bind(6, entry.seconds)
                    .bind(7, static_cast<long long>(entry.recordedAt))
                    .bind(8, static_cast<long long>(entry.receivedAt))
                    .bindBlob(9, game.tape)
                    .step();
                // The caller's entry is returned with the new id filled in. The row id is the last
                // insert of this connection, and writing_ keeps other inserts off it.
                stored = Stored{entry, true};
                stored.entry.id = sqlite3_last_insert_rowid(database);
                // Has to come before COMMIT: if the file is gone, the exception rolls the insert
                // back and the game is not reported as stored.
                checkStillTheFileOpened();
            }
            execute(database, "COMMIT");
            return stored;
        } catch (...) {
            sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::vector<GameEntry> table(std::optional<int> gameMode, int limit) override {
        Reader reader(*this);
        // Without a mode the first parameter is left unbound, which SQLite takes as NULL, so "? IS
        // NULL" holds for every row. The placeholder keeps the limit at parameter 2 in both forms.
        const std::string sql = std::string("SELECT ") + entryColumns + " FROM games" +
                                (gameMode ? " WHERE game_mode = ?" : " WHERE ? IS NULL") + " AND hidden = 0" +
                                " ORDER BY score DESC, id LIMIT ?";
        Statement query(reader.database(), sql.c_str());
        if (gameMode) {
            query.bind(1, static_cast<long long>(*gameMode));
        }
        query.bind(2, static_cast<long long>(limit));
        std::vector<GameEntry> entries;
        while (query.step()) {
            entries.push_back(readEntry(query));
        }
        return entries;
    }

    // Hidden games are found here and by digest too, with hidden set in the entry; the caller has
    // to look at it. Only table() and tape() filter them out.
    std::optional<GameEntry> game(long long id) override {
        Reader reader(*this);
        Statement query(reader.database(),
                        (std::string("SELECT ") + entryColumns + " FROM games WHERE id = ?").c_str());
        query.bind(1, id);
        if (!query.step()) {
            return std::nullopt;
        }
        return readEntry(query);
    }

    std::optional<GameEntry> gameByDigest(const std::string& digest) override {
        Reader reader(*this);
        return byDigest(reader.database(), digest);
    }

    std::optional<std::string> tape(long long id) override {
        Reader reader(*this);
        Statement query(reader.database(), "SELECT tape FROM games WHERE id = ? AND hidden = 0");
        query.bind(1, id);
        if (!query.step()) {
            return std::nullopt;
        }
        return query.text(0);
    }

    long long rank(const GameEntry& entry, std::optional<int> gameMode) override {
        static const std::string ofAll = rankQuery(Dialect::Sqlite, false);
        static const std::string ofMode = rankQuery(Dialect::Sqlite, true);
        Reader reader(*this);
        Statement query(reader.database(), (gameMode ? ofMode : ofAll).c_str());
        query.bind(1, static_cast<long long>(gameMode.value_or(rankingOfAll)))
            .bind(2, static_cast<long long>(entry.score))
            .bind(3, entry.id);
        // Parameters 1 to 3 are taken, so the four depths fill 4 to 11 in pairs: 4 and 5 for the
        // first range, 10 and 11 for the last.
        int parameter = 4;
        for (const RankCountRange& range : rankCountRanges(entry.score)) {
            query.bind(parameter, range.after).bind(parameter + 1, range.last);
            parameter += 2;
        }
        query.step();
        // The query counts the games placed before this one, so none before it gives rank 1.
        return query.integer(0) + 1;
    }

    int schemaVersion() override {
        Reader reader(*this);
        Statement query(reader.database(), "SELECT max(version) FROM schema_version");
        return query.step() ? static_cast<int>(query.integer(0)) : 0;
    }

    HideOutcome setHidden(long long id, bool hidden, const AuditRecord& action) override {
        std::lock_guard lock(writing_);
        throwIfReplaced();
        sqlite3* database = writer_.get();
        execute(database, "BEGIN IMMEDIATE");
        try {
            Statement current(database, "SELECT hidden FROM games WHERE id = ?");
            if (!current.bind(1, id).step()) {
                execute(database, "ROLLBACK");
                return HideOutcome::NoSuchGame;
            }
            // Has to be read before the UPDATE. The update and the audit row are written even if
            // nothing changes, so hiding a hidden game leaves another audit record and returns
            // AlreadySo.
            const bool already = (current.integer(0) != 0) == hidden;
            Statement(database, "UPDATE games SET hidden = ? WHERE id = ?")
                .bind(1, static_cast<long long>(hidden))
                .bind(2, id)
                .step();
            // Only the time, reason and actor come from the caller's record. The action word and
            // the game id are taken from the arguments, so the audit row matches what was done.
            Statement(database,
                      "INSERT INTO audit (at, action, game_id, reason, actor) VALUES (?, ?, ?, ?, ?)")
                .bind(1, static_cast<long long>(action.at))
                .bind(2, std::string(hidden ? "hide" : "show"))
                .bind(3, id)
                .bind(4, action.reason)
                .bind(5, action.actor)
                .step();
            checkStillTheFileOpened();
            execute(database, "COMMIT");
            return already ? HideOutcome::AlreadySo : HideOutcome::Changed;
        } catch (...) {
            sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::vector<AuditRecord> auditTrail(int limit) override {
        Reader reader(*this);
        Statement query(reader.database(),
                        "SELECT id, at, action, game_id, reason, actor FROM audit ORDER BY id DESC LIMIT ?");
        query.bind(1, static_cast<long long>(limit));
        std::vector<AuditRecord> records;
        while (query.step()) {
            // The selected columns stand in the order of AuditRecord's fields, which are filled by
            // position.
            records.push_back(AuditRecord{query.integer(0), query.integer(1), query.text(2), query.integer(3),
                                          query.text(4), query.text(5)});
        }
        return records;
    }

private:
    static Database opened(const std::string& file, std::vector<std::string>& notes) {
        std::error_code unknown;  // a folder this user may not enter: SQLite says so when it opens
        // Asked before opening, because opening creates the file and the question could no longer
        // be answered.
        if (!std::filesystem::exists(file, unknown) && !unknown) {
            notes.push_back("there was no database at " + file + ": created a new, empty one");
        }
        makeWritable(file, notes);
        return openDatabase(file);
    }

    void throwIfReplaced() const {
        if (replaced_) {
            throw StoreError("the database file " + file_ +
                                 " was deleted or replaced while the server ran; restart the server",
                             StoreFault::Replaced);
        }
    }

    // A game is acknowledged only into the file the server opened: one that
    // was deleted or replaced under it would lose the game at the next start.
    void checkStillTheFileOpened() {
        // Called with writing_ held, as it uses the writer's connection. SQLite reports whether
        // its open file has moved; the stat catches a path that is gone or leads to a file with
        // another device or inode.
        int moved = 0;
        sqlite3_file_control(writer_.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved);
        struct stat status {};
        if (moved != 0 || ::stat(file_.c_str(), &status) != 0 || status.st_dev != device_ ||
            status.st_ino != inode_) {
            // Never cleared: from here on every write, and every read that asks for a connection,
            // fails until the store is opened again.
            replaced_ = true;
        }
        throwIfReplaced();
    }

    // Takes the connection as an argument so that add() can look within its own transaction on the
    // writer, while gameByDigest() uses a reader.
    static std::optional<GameEntry> byDigest(sqlite3* database, const std::string& digest) {
        Statement query(database,
                        (std::string("SELECT ") + entryColumns + " FROM games WHERE digest = ?").c_str());
        query.bind(1, digest);
        if (!query.step()) {
            return std::nullopt;
        }
        return readEntry(query);
    }

    // A read connection for as long as it lives.
    class Reader {
    public:
        explicit Reader(SqliteStore& store) : store_(store) {
            // Checked before a connection is taken: the destructor does not run when a constructor
            // throws, so one taken earlier would not go back to the pool.
            store_.throwIfReplaced();
            std::unique_lock lock(store_.reading_);
            store_.readerFree_.wait(lock, [&] { return !store_.readers_.empty(); });
            // Moving leaves a null pointer in the list, which is popped at once, so the list holds
            // only free connections.
            database_ = std::move(store_.readers_.back());
            store_.readers_.pop_back();
        }
        // Callers declare their Statement after the Reader, so it is finalized first and the
        // connection returns with no read still open on it. The lock is released before the
        // notification, so the woken thread need not wait for it.
        ~Reader() {
            {
                std::lock_guard lock(store_.reading_);
                store_.readers_.push_back(std::move(database_));
            }
            store_.readerFree_.notify_one();
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        sqlite3* database() const { return database_.get(); }

    private:
        SqliteStore& store_;
        Database database_;
    };

    std::string file_;
    std::vector<std::string> notes_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    // Atomic because Reader checks it without holding writing_, while a writer may be setting it.
    std::atomic<bool> replaced_ = false;
    std::mutex writing_;
    Database writer_;
    // Guards only the list of free connections and is not held while a query runs; otherwise the
    // reads would go one at a time.
    std::mutex reading_;
    std::condition_variable readerFree_;
    std::vector<Database> readers_;
};

}  // namespace

// The constructor opens, repairs and migrates, so a failure comes out as an exception, not as a
// null pointer.
std::unique_ptr<Store> openSqliteStore(const std::string& file) {
    return std::make_unique<SqliteStore>(file);
}

}  // namespace brixfall::server
