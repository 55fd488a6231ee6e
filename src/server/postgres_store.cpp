// The PostgreSQL store, for a public server: a few connections shared by the
// request threads, each request one transaction on one of them. A database
// that stops answering (stalled, its host gone) must not hold the request
// threads: the database ends statements over their time itself, and a
// watchdog here cuts the connection of any call that outlives its bound, as
// a stopped server ends nothing itself. The store then answers at once that it
// is unreachable for a moment, and tries again after it.
#include <sys/socket.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <pqxx/pqxx>
#include <thread>
#include <type_traits>

#include "server/checker.h"
#include "server/store.h"

namespace brixfall::server {
namespace {

constexpr const char* entryColumns =
    "id, name, game_mode, score, rows_removed, seconds, recorded_at, received_at, digest";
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

class PostgresStore : public Store {
public:
    explicit PostgresStore(const std::string& url) : url_(withLimits(url)) {
        try {
            auto first = std::make_unique<pqxx::connection>(url_);
            migrate(*first);
            idle_.push_back(std::move(first));
            for (int i = 1; i < 8; ++i) {
                idle_.push_back(std::make_unique<pqxx::connection>(url_));
            }
        } catch (const pqxx::failure& failure) {
            throw postgresError(failure);
        }
    }

    Stored add(const NewGame& game) override {
        return run<pqxx::work>([&](pqxx::transaction_base& work) {
            const GameEntry& entry = game.entry;
            const pqxx::result inserted = work.exec_params(
                "INSERT INTO games (digest, name, game_mode, score, rows_removed, seconds, recorded_at, "
                "received_at, tape) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
                "ON CONFLICT (digest) DO NOTHING RETURNING id",
                entry.digest, entry.name, entry.gameMode, entry.score, entry.rows, entry.seconds,
                entry.recordedAt, entry.receivedAt, pqxx::binarystring(game.tape));
            Stored stored;
            if (inserted.empty()) {
                stored.entry = readEntry(work.exec_params1(
                    std::string("SELECT ") + entryColumns + " FROM games WHERE digest = $1", entry.digest));
            } else {
                stored = Stored{entry, true};
                stored.entry.id = inserted[0][0].as<long long>();
            }
            work.commit();
            return stored;
        });
    }

    std::vector<GameEntry> table(std::optional<int> gameMode, int limit) override {
        return run([&](pqxx::transaction_base& work) {
            const pqxx::result rows =
                gameMode ? work.exec_params(
                               std::string("SELECT ") + entryColumns +
                                   " FROM games WHERE game_mode = $1 ORDER BY score DESC, id LIMIT $2",
                               *gameMode, limit)
                         : work.exec_params(std::string("SELECT ") + entryColumns +
                                                " FROM games ORDER BY score DESC, id LIMIT $1",
                                            limit);
            std::vector<GameEntry> entries;
            for (const auto& row : rows) {
                entries.push_back(readEntry(row));
            }
            return entries;
        });
    }

    std::optional<GameEntry> game(long long id) override {
        return run([&](pqxx::transaction_base& work) -> std::optional<GameEntry> {
            const pqxx::result rows =
                work.exec_params(std::string("SELECT ") + entryColumns + " FROM games WHERE id = $1", id);
            if (rows.empty()) {
                return std::nullopt;
            }
            return readEntry(rows[0]);
        });
    }

    std::optional<GameEntry> gameByDigest(const std::string& digest) override {
        return run([&](pqxx::transaction_base& work) -> std::optional<GameEntry> {
            const pqxx::result rows = work.exec_params(
                std::string("SELECT ") + entryColumns + " FROM games WHERE digest = $1", digest);
            if (rows.empty()) {
                return std::nullopt;
            }
            return readEntry(rows[0]);
        });
    }

    std::optional<std::string> tape(long long id) override {
        return run([&](pqxx::transaction_base& work) -> std::optional<std::string> {
            const pqxx::result rows = work.exec_params("SELECT tape FROM games WHERE id = $1", id);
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
        return run([&](pqxx::transaction_base& work) {
            const pqxx::row row =
                work.exec_params1(gameMode ? ofMode : ofAll, gameMode.value_or(rankingOfAll), entry.score,
                                  entry.id, ranges[0].after, ranges[0].last, ranges[1].after, ranges[1].last,
                                  ranges[2].after, ranges[2].last, ranges[3].after, ranges[3].last);
            return row[0].as<long long>() + 1;
        });
    }

    int schemaVersion() override {
        return run([](pqxx::transaction_base& work) {
            return work.exec1("SELECT max(version) FROM schema_version")[0].as<int>();
        });
    }

private:
    // One transaction on a connection of the pool, within the call's bound; a
    // broken connection is made anew next time. Reads are single statements:
    // no BEGIN and COMMIT around them.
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
        freed_.notify_one();
    }

    std::string url_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;  // a null one is made again on use
    std::atomic<Clock::rep> lostUntil_ = 0;
    Watchdog watchdog_;
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& url) {
    return std::make_unique<PostgresStore>(url);
}
bool postgresBuiltIn() { return true; }

}  // namespace brixfall::server
