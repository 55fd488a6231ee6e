#include "server/store.h"

namespace brixfall::server {

// Never edit a migration once released: add the next one.
const std::vector<std::string>& migrations(Dialect dialect) {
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
    };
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
    };
    return dialect == Dialect::Sqlite ? sqlite : postgres;
}

std::unique_ptr<Store> openStore(const std::string& where) {
    if (where.starts_with("postgresql://") || where.starts_with("postgres://")) {
        return openPostgresStore(where);
    }
    return openSqliteStore(where);
}

}  // namespace brixfall::server
