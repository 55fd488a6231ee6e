// The PostgreSQL store, for a public server: a few connections shared by the
// request threads, each request one transaction on one of them. A database
// that stops answering (stalled, its host gone) must not hold the request
// threads: the database ends statements over their time itself, and a
// watchdog here cuts the connection of any call that outlives its bound, as
// a stopped server ends nothing itself. The store then answers at once that it
// is unreachable for a moment, and tries again after it.
#include <poll.h>
#include <sys/socket.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <pqxx/pqxx>
#include <thread>
#include <type_traits>

#include "server/checker.h"
#include "server/store.h"

namespace brixfall::server {
namespace {

constexpr const char* entryColumns =
    "id, name, game_mode, score, rows_removed, seconds, recorded_at, received_at, digest, hidden";
constexpr long long migrationLock = 0x4272697866616c6cLL;  // any fixed number, shared by every server

using Clock = std::chrono::steady_clock;
// A call that takes longer has lost its database; the database's own limits come a little before.
constexpr auto callBound = std::chrono::milliseconds(2000);
// After a call found the database gone, calls fail at once for this long before one tries again.
constexpr auto pauseAfterLoss = std::chrono::milliseconds(1000);
constexpr const char* connectionLimits =
    "connect_timeout=2&keepalives=1&keepalives_idle=10&keepalives_interval=2&keepalives_count=3"
    "&tcp_user_timeout=5000&options=-c%20statement_timeout%3D1500%20-c%20lock_timeout%3D1000"
    "%20-c%20idle_in_transaction_session_timeout%3D10000";

// The URL with the limits above; the operator's own parameters come after them, so theirs win.
std::string withLimits(const std::string& url) {
    const auto question = url.find('?');
    if (question == std::string::npos) {
        return url + "?" + connectionLimits;
    }
    return url.substr(0, question + 1) + connectionLimits + "&" + url.substr(question + 1);
}

StoreError postgresError(const pqxx::failure& failure) {
    const auto* sql = dynamic_cast<const pqxx::sql_error*>(&failure);
    const bool full = sql != nullptr && sql->sqlstate() == "53100";  // disk_full
    return StoreError(std::string("PostgreSQL: ") + failure.what(),
                      full ? StoreFault::Full : StoreFault::Unreachable);
}

// Cuts the socket of a call still running at its deadline (shutdown, not
// close: the descriptor stays the connection's), so that libpq returns.
class Watchdog {
public:
    struct Watch {
        int socket = -1;
        Clock::time_point deadline;
        bool fired = false;
    };
    Watchdog() : thread_([this] { run(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void watch(Watch& watch) {
        {
            std::lock_guard lock(mutex_);
            watches_.push_back(&watch);
        }
        changed_.notify_all();
    }
    // True when the watchdog had cut the call's connection.
    bool unwatch(Watch& watch) {
        std::lock_guard lock(mutex_);
        watches_.remove(&watch);
        return watch.fired;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            auto next = Clock::time_point::max();
            const auto now = Clock::now();
            for (auto each = watches_.begin(); each != watches_.end();) {
                if ((*each)->deadline <= now) {
                    ::shutdown((*each)->socket, SHUT_RDWR);
                    (*each)->fired = true;
                    each = watches_.erase(each);
                } else {
                    next = std::min(next, (*each)->deadline);
                    ++each;
                }
            }
            changed_.wait_until(lock, next);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Watch*> watches_;
    bool stopping_ = false;
    std::thread thread_;
};

GameEntry readEntry(const pqxx::row& row) {
    GameEntry entry;
    entry.id = row[0].as<long long>();
    entry.name = row[1].as<std::string>();
    entry.gameMode = row[2].as<int>();
    entry.score = row[3].as<int>();
    entry.rows = row[4].as<int>();
    entry.seconds = row[5].as<double>();
    entry.recordedAt = row[6].as<std::int64_t>();
    entry.receivedAt = row[7].as<std::int64_t>();
    entry.digest = row[8].as<std::string>();
    entry.hidden = row[9].as<bool>();
    return entry;
}

// Inside the migration's transaction (under its lock): see digestForm.
void restampDigests(pqxx::work& work) {
    if (work.exec1("SELECT form FROM digest_form")[0].as<int>() >= digestForm) {
        return;
    }
    long long after = 0;
    while (true) {
        const pqxx::result games = work.exec_params(
            "SELECT id, tape FROM games WHERE id > $1 ORDER BY id LIMIT $2", after, restampBatch);
        if (games.empty()) {
            break;
        }
        for (const pqxx::row& game : games) {
            const auto id = game[0].as<long long>();
            const std::string digest = identifyTape(pqxx::binarystring(game[1]).str()).digest;
            if (digest.empty() ||
                !work.exec_params("SELECT 1 FROM games WHERE digest = $1", digest).empty()) {
                continue;
            }
            work.exec_params("UPDATE games SET digest = $1 WHERE id = $2", digest, id);
        }
        after = games.back()[0].as<long long>();
    }
    work.exec_params("UPDATE digest_form SET form = $1", digestForm);
}

void migrate(pqxx::connection& connection) {
    pqxx::work work(connection);
    work.exec_params("SELECT pg_advisory_xact_lock($1)", migrationLock);
    work.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    const auto& steps = migrations(Dialect::Postgres);
    const int version = work.exec1("SELECT coalesce(max(version), 0) FROM schema_version")[0].as<int>();
    if (version > static_cast<int>(steps.size())) {
        throw StoreError("the database is at schema version " + std::to_string(version) +
                         ", newer than this server knows (" + std::to_string(steps.size()) + ")");
    }
    for (auto step = static_cast<std::size_t>(version); step < steps.size(); ++step) {
        work.exec(steps[step]);
    }
    restampDigests(work);
    work.exec("DELETE FROM schema_version");
    work.exec_params("INSERT INTO schema_version (version) VALUES ($1)", static_cast<int>(steps.size()));
    work.commit();
}

// A few connections to one database shared by the request threads: each call
// one transaction on one of them, within its bound; a broken connection is
// made anew next time.
class Pool {
public:
    Pool(std::string url, Watchdog& watchdog, int size) : url_(std::move(url)), watchdog_(watchdog) {
        for (int i = 0; i < size; ++i) {
            idle_.push_back(nullptr);
        }
    }
    const std::string& url() const { return url_; }
    void keep(std::unique_ptr<pqxx::connection> connection) { giveBack(std::move(connection)); }

    // Reads are single statements: no BEGIN and COMMIT around them.
    template <typename Transaction = pqxx::nontransaction, typename Work>
    std::invoke_result_t<Work&, pqxx::transaction_base&> run(Work&& work) {
        const auto deadline = Clock::now() + callBound;
        if (Clock::now().time_since_epoch().count() < lostUntil_.load()) {
            throw StoreError("PostgreSQL did not answer in time just now; trying again shortly");
        }
        std::unique_ptr<pqxx::connection> connection = take(deadline);
        Watchdog::Watch watch;
        try {
            if (!connection) {
                connection = std::make_unique<pqxx::connection>(url_);
            }
            watch.socket = connection->sock();
            watch.deadline = deadline;
            watchdog_.watch(watch);
            auto result = [&] {
                // Over before the connection goes back to the pool.
                Transaction transaction(*connection);
                return work(static_cast<pqxx::transaction_base&>(transaction));
            }();
            if (watchdog_.unwatch(watch)) {
                // Done, but on a connection cut at the last moment: not one to use again.
                connection.reset();
            }
            giveBack(std::move(connection));
            return result;
        } catch (const pqxx::failure& failure) {
            // Cut by the watchdog, or broken otherwise: the connection is not one to use again.
            const bool cut = watchdog_.unwatch(watch);
            const bool broken = cut || dynamic_cast<const pqxx::broken_connection*>(&failure) != nullptr;
            if (broken) {
                lost();
            }
            giveBack(broken ? nullptr : std::move(connection));
            if (cut) {
                throw StoreError("PostgreSQL did not answer within " + std::to_string(callBound.count()) +
                                 " ms");
            }
            throw postgresError(failure);
        } catch (...) {
            giveBack(watchdog_.unwatch(watch) ? nullptr : std::move(connection));
            throw;
        }
    }

private:
    // The database stopped answering: the connections waiting in the pool are
    // as likely held by it as the one that found out, so all are made anew.
    void lost() {
        lostUntil_ = (Clock::now() + pauseAfterLoss).time_since_epoch().count();
        std::lock_guard lock(mutex_);
        for (auto& connection : idle_) {
            connection.reset();
        }
    }

    std::unique_ptr<pqxx::connection> take(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!freed_.wait_until(lock, deadline, [&] { return !idle_.empty(); })) {
            throw StoreError("PostgreSQL: every connection is held by a call that has not come back");
        }
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }

    void giveBack(std::unique_ptr<pqxx::connection> connection) {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(connection));
        }
        // One slot came back, so waking one waiter is enough, and it wakes after the lock is
        // released.
        freed_.notify_one();
    }

    std::string url_;
    Watchdog& watchdog_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;  // a null one is made again on use
    std::atomic<Clock::rep> lostUntil_ = 0;
};

// "16/B374D848" as one number, to compare positions in the write-ahead log.
std::uint64_t walPosition(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) {
        return 0;
    }
    return (std::stoull(text.substr(0, slash), nullptr, 16) << 32) |
           std::stoull(text.substr(slash + 1), nullptr, 16);
}

// Hears, on a connection of its own, every game any server stores or hides
// (the trigger's NOTIFY, sent when its transaction commits), and where the
// primary's log stood just after it: a replica that has replayed that far
// holds the game.
class ChangeListener {
public:
    // trackPosition: also learn where the primary's log stood after each change (for a replica).
    ChangeListener(std::string url, bool trackPosition)
        : url_(std::move(url)), trackPosition_(trackPosition), thread_([this] { run(); }) {}
    ~ChangeListener() {
        stopping_ = true;
        thread_.join();
    }
    ChangeListener(const ChangeListener&) = delete;
    ChangeListener& operator=(const ChangeListener&) = delete;

    // nullopt also while a notice may be on its way in (bytes on the socket,
    // or being read): then nothing cached may be trusted. The order matters:
    // the socket, then the reading, then the count, as the listener sets them
    // the other way round.
    std::optional<std::uint64_t> heard() const {
        if (!live_) {
            return std::nullopt;
        }
        pollfd waiting{socket_.load(), POLLIN, 0};
        if (::poll(&waiting, 1, 0) != 0 || reading_) {
            return std::nullopt;
        }
        return heard_.load();
    }
    std::uint64_t lastChangeAt() const { return lastChangeAt_.load(); }
    // A change heard whose position is not known yet: no replica can be trusted for it.
    bool positionPending() const { return positionPending_.load(); }
    void changedAt(std::uint64_t position) {
        auto known = lastChangeAt_.load();
        while (position > known && !lastChangeAt_.compare_exchange_weak(known, position)) {}
    }

private:
    class Receiver : public pqxx::notification_receiver {
    public:
        Receiver(pqxx::connection_base& connection, ChangeListener& listener)
            : pqxx::notification_receiver(connection, "brixfall_games"), listener_(listener) {}
        void operator()(const std::string&, int) override { listener_.noticed(); }

    private:
        ChangeListener& listener_;
    };

    void noticed() {
        if (trackPosition_) {
            positionPending_ = true;
        }
        ++notified_;
        ++heard_;  // caches go at once; the log's position takes one more round trip
    }

    void run() {
        while (!stopping_) {
            try {
                pqxx::connection connection(url_);
                Receiver receiver(connection, *this);
                reading_ = true;
                socket_ = connection.sock();
                // Anything may have changed while it was not listening.
                noteChange(connection);
                live_ = true;
                reading_ = false;
                while (!stopping_) {
                    pollfd waiting{connection.sock(), POLLIN, 0};
                    if (::poll(&waiting, 1, 200) <= 0) {
                        continue;
                    }
                    reading_ = true;
                    notified_ = 0;
                    connection.get_notifs();  // consumes what came in, then tells the receiver
                    if (trackPosition_ && notified_ > 0) {
                        noteChange(connection);
                    }
                    reading_ = false;
                }
            } catch (const std::exception&) {
                live_ = false;
                reading_ = false;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
    }

    // Within reading_: notices that come in during the query wait in libpq until get_notifs.
    void noteChange(pqxx::connection& connection) {
        do {
            notified_ = 0;
            {
                pqxx::nontransaction query(connection);
                changedAt(walPosition(query.exec1("SELECT pg_current_wal_lsn()::text")[0].as<std::string>()));
            }
            positionPending_ = false;
            ++heard_;  // again after the position: a table read meanwhile is not kept
            connection.get_notifs();
        } while (trackPosition_ && notified_ > 0);
    }

    std::string url_;
    bool trackPosition_;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> live_ = false;
    std::atomic<bool> reading_ = false;
    std::atomic<int> socket_ = -1;
    int notified_ = 0;  // the listener's thread alone
    std::atomic<bool> positionPending_ = false;
    std::atomic<std::uint64_t> heard_ = 0;
    std::atomic<std::uint64_t> lastChangeAt_ = 0;
    std::thread thread_;
};

class PostgresStore : public Store {
public:
    PostgresStore(const std::string& url, const std::string& readUrl)
        : primary_(withLimits(url), watchdog_, 7) {
        try {
            auto first = std::make_unique<pqxx::connection>(primary_.url());
            migrate(*first);
            primary_.keep(std::move(first));
        } catch (const pqxx::failure& failure) {
            throw postgresError(failure);
        }
        listener_ = std::make_unique<ChangeListener>(primary_.url(), !readUrl.empty());
        if (!readUrl.empty()) {
            replica_ = std::make_unique<Pool>(withLimits(readUrl), watchdog_, 8);
        }
    }

    Stored add(const NewGame& game) override {
        Stored stored = primary_.run<pqxx::work>([&](pqxx::transaction_base& work) {
            const GameEntry& entry = game.entry;
            // Servers storing the same game at once take turns on its digest,
            // so the later one finds the first's row and takes no id.
            work.exec_params("SELECT pg_advisory_xact_lock($1)", digestLock(entry.digest));
            const pqxx::result known = work.exec_params(
                std::string("SELECT ") + entryColumns + " FROM games WHERE digest = $1", entry.digest);
            if (!known.empty()) {
                work.commit();
                return Stored{readEntry(known[0]), false};
            }
            const pqxx::result inserted = work.exec_params(
                "INSERT INTO games (digest, name, game_mode, score, rows_removed, seconds, recorded_at, "
                "received_at, tape) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) RETURNING id",
                entry.digest, entry.name, entry.gameMode, entry.score, entry.rows, entry.seconds,
                entry.recordedAt, entry.receivedAt, pqxx::binarystring(game.tape));
            Stored added{entry, true};
            added.entry.id = inserted[0][0].as<long long>();
            work.commit();
            return added;
        });
        if (stored.added && replica_) {
            noteOwnChange();
        }
        return stored;
    }

    std::vector<GameEntry> table(std::optional<int> gameMode, int limit) override {
        return read([&](pqxx::transaction_base& work) {
            const pqxx::result rows =
                gameMode
                    ? work.exec_params(std::string("SELECT ") + entryColumns +
                                           " FROM games WHERE game_mode = $1 AND NOT hidden"
                                           " ORDER BY score DESC, id LIMIT $2",
                                       *gameMode, limit)
                    : work.exec_params(std::string("SELECT ") + entryColumns +
                                           " FROM games WHERE NOT hidden ORDER BY score DESC, id LIMIT $1",
                                       limit);
            std::vector<GameEntry> entries;
            for (const auto& row : rows) {
                entries.push_back(readEntry(row));
            }
            return entries;
        });
    }

    std::optional<GameEntry> game(long long id) override {
        return read([&](pqxx::transaction_base& work) -> std::optional<GameEntry> {
            const pqxx::result rows =
                work.exec_params(std::string("SELECT ") + entryColumns + " FROM games WHERE id = $1", id);
            if (rows.empty()) {
                return std::nullopt;
            }
            return readEntry(rows[0]);
        });
    }

    std::optional<GameEntry> gameByDigest(const std::string& digest) override {
        return read([&](pqxx::transaction_base& work) -> std::optional<GameEntry> {
            const pqxx::result rows = work.exec_params(
                std::string("SELECT ") + entryColumns + " FROM games WHERE digest = $1", digest);
            if (rows.empty()) {
                return std::nullopt;
            }
            return readEntry(rows[0]);
        });
    }

    std::optional<std::string> tape(long long id) override {
        return read([&](pqxx::transaction_base& work) -> std::optional<std::string> {
            const pqxx::result rows =
                work.exec_params("SELECT tape FROM games WHERE id = $1 AND NOT hidden", id);
            if (rows.empty()) {
                return std::nullopt;
            }
            return pqxx::binarystring(rows[0][0]).str();
        });
    }

    long long rank(const GameEntry& entry, std::optional<int> gameMode) override {
        static const std::string ofAll = rankQuery(Dialect::Postgres, false);
        static const std::string ofMode = rankQuery(Dialect::Postgres, true);
        const auto ranges = rankCountRanges(entry.score);
        return primary_.run([&](pqxx::transaction_base& work) {
            const pqxx::row row =
                work.exec_params1(gameMode ? ofMode : ofAll, gameMode.value_or(rankingOfAll), entry.score,
                                  entry.id, ranges[0].after, ranges[0].last, ranges[1].after, ranges[1].last,
                                  ranges[2].after, ranges[2].last, ranges[3].after, ranges[3].last);
            return row[0].as<long long>() + 1;
        });
    }

    int schemaVersion() override {
        return primary_.run([](pqxx::transaction_base& work) {
            return work.exec1("SELECT max(version) FROM schema_version")[0].as<int>();
        });
    }

    HideOutcome setHidden(long long id, bool hidden, const AuditRecord& action) override {
        const HideOutcome outcome = primary_.run<pqxx::work>([&](pqxx::transaction_base& work) {
            const pqxx::result current =
                work.exec_params("SELECT hidden FROM games WHERE id = $1 FOR UPDATE", id);
            if (current.empty()) {
                return HideOutcome::NoSuchGame;
            }
            const bool already = current[0][0].as<bool>() == hidden;
            work.exec_params("UPDATE games SET hidden = $1 WHERE id = $2", hidden, id);
            work.exec_params(
                "INSERT INTO audit (at, action, game_id, reason, actor) VALUES ($1, $2, $3, $4, $5)",
                action.at, hidden ? "hide" : "show", id, action.reason, action.actor);
            work.commit();
            return already ? HideOutcome::AlreadySo : HideOutcome::Changed;
        });
        if (outcome == HideOutcome::Changed && replica_) {
            noteOwnChange();
        }
        return outcome;
    }

    std::vector<AuditRecord> auditTrail(int limit) override {
        return primary_.run([&](pqxx::transaction_base& work) {
            std::vector<AuditRecord> records;
            for (const auto& row : work.exec_params(
                     "SELECT id, at, action, game_id, reason, actor FROM audit ORDER BY id DESC LIMIT $1",
                     limit)) {
                records.push_back(AuditRecord{row[0].as<long long>(), row[1].as<std::int64_t>(),
                                              row[2].as<std::string>(), row[3].as<long long>(),
                                              row[4].as<std::string>(), row[5].as<std::string>()});
            }
            return records;
        });
    }

    std::optional<std::uint64_t> changesHeard() override { return listener_->heard(); }

    ReplicaCounts replicaCounts() const override {
        return ReplicaCounts{replica_ != nullptr, replicaInUse_.load(), replicaReads_.load(),
                             behindReads_.load(), unreachableReads_.load()};
    }

private:
    static long long digestLock(const std::string& digest) {
        return static_cast<long long>(std::hash<std::string>{}(digest));
    }

    // This server's own change, known at once (its NOTIFY comes back a moment later).
    void noteOwnChange() {
        try {
            listener_->changedAt(primary_.run([](pqxx::transaction_base& work) {
                return walPosition(work.exec1("SELECT pg_current_wal_lsn()::text")[0].as<std::string>());
            }));
        } catch (const StoreError&) {
            // Then the listener's own notice moves the position on.
        }
    }

    // On the replica when it has replayed every change heard of and answers;
    // on the primary otherwise.
    template <typename Work>
    std::invoke_result_t<Work&, pqxx::transaction_base&> read(Work&& work) {
        if (!replica_) {
            return primary_.run(work);
        }
        const bool heard = listener_->heard().has_value() && !listener_->positionPending();
        const std::uint64_t needed = listener_->lastChangeAt();
        try {
            std::optional<std::invoke_result_t<Work&, pqxx::transaction_base&>> answer;
            replica_->run([&](pqxx::transaction_base& query) {
                if (needed > replicaAt_.load() || !heard) {
                    const std::uint64_t at =
                        walPosition(query.exec1("SELECT coalesce(pg_last_wal_replay_lsn()::text, '')")[0]
                                        .as<std::string>());
                    replicaAt_ = at;
                    if (at < needed || !heard) {
                        return false;
                    }
                }
                answer = work(query);
                return true;
            });
            if (answer) {
                ++replicaReads_;
                replicaInUse_ = true;
                return std::move(*answer);
            }
            ++behindReads_;
        } catch (const StoreError&) {
            ++unreachableReads_;
        }
        replicaInUse_ = false;
        return primary_.run(work);
    }

    Watchdog watchdog_;
    Pool primary_;
    std::unique_ptr<Pool> replica_;
    std::unique_ptr<ChangeListener> listener_;
    std::atomic<std::uint64_t> replicaAt_ = 0;  // where the replica's replay stood when last asked
    std::atomic<bool> replicaInUse_ = false;
    std::atomic<std::uint64_t> replicaReads_ = 0;
    std::atomic<std::uint64_t> behindReads_ = 0;
    std::atomic<std::uint64_t> unreachableReads_ = 0;
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& url, const std::string& readUrl) {
    return std::make_unique<PostgresStore>(url, readUrl);
}
bool postgresBuiltIn() { return true; }

}  // namespace brixfall::server
