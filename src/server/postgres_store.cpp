// The PostgreSQL store, for a public server: a few connections shared by the
// request threads, each request one transaction on one of them.
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <type_traits>

#include "server/checker.h"
#include "server/store.h"

namespace brixfall::server {
namespace {

constexpr const char* entryColumns =
    "id, name, game_mode, score, rows_removed, seconds, recorded_at, received_at, digest";
constexpr long long migrationLock = 0x4272697866616c6cLL;  // any fixed number, shared by every server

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
    explicit PostgresStore(std::string url) : url_(std::move(url)) {
        try {
            auto first = std::make_unique<pqxx::connection>(url_);
            migrate(*first);
            idle_.push_back(std::move(first));
            for (int i = 1; i < 8; ++i) {
                idle_.push_back(std::make_unique<pqxx::connection>(url_));
            }
        } catch (const pqxx::failure& failure) {
            throw StoreError(std::string("PostgreSQL: ") + failure.what());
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
        return run([&](pqxx::transaction_base& work) {
            const pqxx::row row =
                gameMode ? work.exec_params1(
                               "SELECT count(*) FROM games WHERE game_mode = $1 AND "
                               "(score > $2 OR (score = $2 AND id < $3))",
                               *gameMode, entry.score, entry.id)
                         : work.exec_params1(
                               "SELECT count(*) FROM games WHERE score > $1 OR (score = $1 AND id < $2)",
                               entry.score, entry.id);
            return row[0].as<long long>() + 1;
        });
    }

    int schemaVersion() override {
        return run([](pqxx::transaction_base& work) {
            return work.exec1("SELECT max(version) FROM schema_version")[0].as<int>();
        });
    }

private:
    // One transaction on a connection of the pool; a broken connection is made anew next time.
    // Reads are single statements: no BEGIN and COMMIT around them.
    template <typename Transaction = pqxx::nontransaction, typename Work>
    std::invoke_result_t<Work&, pqxx::transaction_base&> run(Work&& work) {
        std::unique_ptr<pqxx::connection> connection = take();
        try {
            if (!connection) {
                connection = std::make_unique<pqxx::connection>(url_);
            }
            auto result = [&] {
                // Over before the connection goes back to the pool.
                Transaction transaction(*connection);
                return work(static_cast<pqxx::transaction_base&>(transaction));
            }();
            giveBack(std::move(connection));
            return result;
        } catch (const pqxx::broken_connection& failure) {
            giveBack(nullptr);
            throw StoreError(std::string("PostgreSQL: ") + failure.what());
        } catch (const pqxx::failure& failure) {
            giveBack(std::move(connection));
            throw StoreError(std::string("PostgreSQL: ") + failure.what());
        } catch (...) {
            giveBack(std::move(connection));
            throw;
        }
    }

    std::unique_ptr<pqxx::connection> take() {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return !idle_.empty(); });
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
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& url) {
    return std::make_unique<PostgresStore>(url);
}
bool postgresBuiltIn() { return true; }

}  // namespace brixfall::server
