/*
 * Holds the SQL that builds the database in both dialects, the query that ranks a game, and the
 * choice of backend. The migrations keep a table of counts by score prefix, which triggers update
 * as games are stored, hidden or shown again. rankCountRanges() picks the slices of that table
 * that hold the better scores and rankQuery() adds them up, so a rank needs no count over every
 * better game. The prefix arithmetic in the SQL and in rankCountRanges() must stay the same.
 */
#include "server/store.h"

namespace brixfall::server {

// Never edit a migration once released: add the next one.
const std::vector<std::string>& migrations(Dialect dialect) {
    // Each element is one migration, its adjacent literals joined, so a comma ends a migration. In
    // rank_counts a game adds one at each depth from 0 to 3, under its own mode and under ranking
    // 3, which covers all modes. The table is filled from existing games before its trigger takes
    // over. Only inserts and changes of hidden move the counts: a delete or a changed score would
    // leave them stale. WHERE true keeps SQLite from reading ON CONFLICT as a join condition.
    static const std::vector<std::string> sqlite{
        "CREATE TABLE games ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " digest TEXT NOT NULL UNIQUE,"
        " name TEXT NOT NULL,"
        " game_mode INTEGER NOT NULL CHECK (game_mode BETWEEN 0 AND 2),"
        " score INTEGER NOT NULL,"
        " rows_removed INTEGER NOT NULL,"
        " recorded_at INTEGER NOT NULL,"
        " received_at INTEGER NOT NULL,"
        " tape BLOB NOT NULL);"
        "CREATE INDEX games_by_score ON games (score DESC, id);",

        "ALTER TABLE games ADD COLUMN seconds REAL NOT NULL DEFAULT 0;"
        "CREATE INDEX games_by_mode_score ON games (game_mode, score DESC, id);",

        // Digests of the game's identity, not of the tape's bytes: restampDigests makes them.
        "CREATE TABLE digest_form (form INTEGER NOT NULL);"
        "INSERT INTO digest_form (form) VALUES (1);",

        "CREATE TABLE rank_counts ("
        " ranking INTEGER NOT NULL, depth INTEGER NOT NULL, prefix INTEGER NOT NULL, games INTEGER NOT NULL,"
        " PRIMARY KEY (ranking, depth, prefix)) WITHOUT ROWID;"
        "INSERT INTO rank_counts (ranking, depth, prefix, games)"
        " SELECT ranking, depth, (score + 2147483648) >> (8 * depth), count(*)"
        " FROM (SELECT game_mode AS ranking, score FROM games UNION ALL SELECT 3, score FROM games)"
        " CROSS JOIN (SELECT 0 AS depth UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3)"
        " GROUP BY 1, 2, 3;"
        "CREATE TRIGGER games_count_ranks AFTER INSERT ON games BEGIN"
        " INSERT INTO rank_counts (ranking, depth, prefix, games)"
        " SELECT ranking, depth, (NEW.score + 2147483648) >> (8 * depth), 1"
        " FROM (SELECT NEW.game_mode AS ranking UNION ALL SELECT 3)"
        " CROSS JOIN (SELECT 0 AS depth UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3) WHERE true"
        " ON CONFLICT (ranking, depth, prefix) DO UPDATE SET games = games + 1;"
        " END;",
        // Hidden entries (left out of tables and ranks: the counts follow) and the operator's audit.
        "ALTER TABLE games ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;"
        "CREATE TABLE audit ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, action TEXT NOT NULL,"
        " game_id INTEGER NOT NULL, reason TEXT NOT NULL, actor TEXT NOT NULL);"
        "CREATE TRIGGER games_hide_ranks AFTER UPDATE OF hidden ON games WHEN NEW.hidden <> OLD.hidden BEGIN"
        " UPDATE rank_counts SET games = games + (CASE WHEN NEW.hidden THEN -1 ELSE 1 END)"
        " WHERE ranking IN (NEW.game_mode, 3) AND depth BETWEEN 0 AND 3"
        " AND prefix = (NEW.score + 2147483648) >> (8 * depth);"
        " END;",
    };
    // The same steps as the SQLite list, in the same order. Rows of rank_counts are to be locked
    // by ranking, then depth: the insert sorts for this, and the hide trigger first runs an
    // ordered SELECT FOR UPDATE, because an UPDATE promises no order. Otherwise two transactions
    // touching the same rows could deadlock. PostgreSQL delivers the notification only once the
    // change is committed.
    static const std::vector<std::string> postgres{
        "CREATE TABLE games ("
        " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
        " digest TEXT NOT NULL UNIQUE,"
        " name TEXT NOT NULL,"
        " game_mode INTEGER NOT NULL CHECK (game_mode BETWEEN 0 AND 2),"
        " score INTEGER NOT NULL,"
        " rows_removed INTEGER NOT NULL,"
        " recorded_at BIGINT NOT NULL,"
        " received_at BIGINT NOT NULL,"
        " tape BYTEA NOT NULL);"
        "CREATE INDEX games_by_score ON games (score DESC, id);",

        "ALTER TABLE games ADD COLUMN seconds DOUBLE PRECISION NOT NULL DEFAULT 0;"
        "CREATE INDEX games_by_mode_score ON games (game_mode, score DESC, id);",

        // Digests of the game's identity, not of the tape's bytes: restampDigests makes them.
        "CREATE TABLE digest_form (form INTEGER NOT NULL);"
        "INSERT INTO digest_form (form) VALUES (1);",

        "CREATE TABLE rank_counts ("
        " ranking INTEGER NOT NULL, depth INTEGER NOT NULL, prefix BIGINT NOT NULL, games BIGINT NOT NULL,"
        " PRIMARY KEY (ranking, depth, prefix));"
        "INSERT INTO rank_counts (ranking, depth, prefix, games)"
        " SELECT ranking, depth, (score::bigint + 2147483648) >> (8 * depth), count(*)"
        " FROM (SELECT game_mode AS ranking, score FROM games UNION ALL SELECT 3, score FROM games) AS "
        "each_game"
        " CROSS JOIN generate_series(0, 3) AS depth GROUP BY 1, 2, 3;"
        // The counts are taken in one order by every insert, so two never wait for each other.
        "CREATE FUNCTION games_count_ranks() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " INSERT INTO rank_counts (ranking, depth, prefix, games)"
        " SELECT ranking, depth, (NEW.score::bigint + 2147483648) >> (8 * depth), 1"
        " FROM (VALUES (NEW.game_mode), (3)) AS rankings (ranking) CROSS JOIN generate_series(0, 3) AS depth"
        " ORDER BY 1, 2"
        " ON CONFLICT (ranking, depth, prefix) DO UPDATE SET games = rank_counts.games + 1;"
        " RETURN NULL; END $$;"
        "CREATE TRIGGER games_count_ranks AFTER INSERT ON games"
        " FOR EACH ROW EXECUTE FUNCTION games_count_ranks();",
        // Hidden entries (left out of tables and ranks: the counts follow) and the operator's audit.
        // Every stored or hidden game is announced to the other servers, so they drop their table caches.
        "ALTER TABLE games ADD COLUMN hidden BOOLEAN NOT NULL DEFAULT false;"
        "CREATE TABLE audit ("
        " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, at BIGINT NOT NULL, action TEXT NOT NULL,"
        " game_id BIGINT NOT NULL, reason TEXT NOT NULL, actor TEXT NOT NULL);"
        "CREATE FUNCTION games_hide_ranks() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " PERFORM 1 FROM rank_counts WHERE ranking IN (NEW.game_mode, 3) AND depth BETWEEN 0 AND 3"
        " AND prefix = (NEW.score::bigint + 2147483648) >> (8 * depth) ORDER BY ranking, depth FOR UPDATE;"
        " UPDATE rank_counts SET games = games + (CASE WHEN NEW.hidden THEN -1 ELSE 1 END)"
        " WHERE ranking IN (NEW.game_mode, 3) AND depth BETWEEN 0 AND 3"
        " AND prefix = (NEW.score::bigint + 2147483648) >> (8 * depth);"
        " RETURN NULL; END $$;"
        "CREATE TRIGGER games_hide_ranks AFTER UPDATE OF hidden ON games"
        " FOR EACH ROW WHEN (NEW.hidden IS DISTINCT FROM OLD.hidden) EXECUTE FUNCTION games_hide_ranks();"
        "CREATE FUNCTION games_announce() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " PERFORM pg_notify('brixfall_games', ''); RETURN NULL; END $$;"
        "CREATE TRIGGER games_announce AFTER INSERT OR UPDATE OF hidden ON games"
        " FOR EACH STATEMENT EXECUTE FUNCTION games_announce();",
    };
    return dialect == Dialect::Sqlite ? sqlite : postgres;
}

// Splits the scores above this one into one range of prefixes per depth, lower end excluded, upper
// end included. Score 1000 has key 0x800003E8: depth 0 covers scores 1001 to 1023, depth 1 covers
// 1024 to 65535, depth 2 covers 65536 to 16777215 and depth 3 the rest, without gap or overlap.
std::array<RankCountRange, rankCountDepths> rankCountRanges(int score) {
    // Adding 2^31 in 64 bits maps the scores to 0 to 4294967295 in unchanged order, so prefixes
    // also compare correctly for negative scores.
    const auto key = static_cast<long long>(score) + 2147483648LL;
    std::array<RankCountRange, rankCountDepths> ranges{};
    for (int depth = 0; depth < rankCountDepths; ++depth) {
        const long long prefix = key >> (8 * depth);
        // Setting the low eight bits gives the last prefix under the same parent; what lies beyond
        // is counted at the next depth.
        ranges[static_cast<std::size_t>(depth)] = RankCountRange{prefix, prefix | 0xff};
    }
    return ranges;
}

// The result is the number of games ahead: equal scores with a lower id plus all higher scores, so
// the best game gets 0. Only the first part filters hidden games, as the triggers already take
// them out of the counts. Without ofOneMode the caller must bind 3 as parameter 1, or the ties
// count as none and the wrong counts are summed.
std::string rankQuery(Dialect dialect, bool ofOneMode) {
    const char mark = dialect == Dialect::Sqlite ? '?' : '$';
    const auto parameter = [&](int number) { return mark + std::to_string(number); };
    // 1 the ranking, 2 the score, 3 the id, then each depth's range.
    std::string sql = "SELECT (SELECT count(*) FROM games WHERE " +
                      (ofOneMode ? "game_mode = " + parameter(1) : parameter(1) + " = 3") +
                      " AND score = " + parameter(2) + " AND id < " + parameter(3) + " AND " +
                      (dialect == Dialect::Sqlite ? "hidden = 0" : "NOT hidden") + ")";
    for (int depth = 0; depth < rankCountDepths; ++depth) {
        // Parameters run in pairs, 4 and 5 for depth 0 up to 10 and 11 for depth 3. Without
        // coalesce one empty range would turn the whole sum into NULL.
        sql += " + (SELECT coalesce(sum(games), 0) FROM rank_counts WHERE ranking = " + parameter(1) +
               " AND depth = " + std::to_string(depth) + " AND prefix > " + parameter(4 + 2 * depth) +
               " AND prefix <= " + parameter(5 + 2 * depth) + ")";
    }
    return sql;
}

std::unique_ptr<Store> openStore(const std::string& where, const std::string& readWhere) {
    if (where.starts_with("postgresql://") || where.starts_with("postgres://")) {
        return openPostgresStore(where, readWhere);
    }
    // Whatever lacks a PostgreSQL scheme goes to SQLite as it stands, so a replica address given
    // with it is refused rather than ignored.
    if (!readWhere.empty()) {
        throw StoreError("a replica for reads (--read-db) needs a PostgreSQL --db");
    }
    return openSqliteStore(where);
}

}  // namespace brixfall::server
