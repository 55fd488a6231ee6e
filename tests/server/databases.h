// Fresh databases for the server's tests: a SQLite file in a folder of its
// own, or a database of its own on the PostgreSQL that the test run started
// (tests/server/postgres.sh; its socket folder in BRIXFALL_TEST_POSTGRES_HOST).
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <string>
#include <vector>

namespace brixfall::server::testing {

enum class Backend { Sqlite, Postgres };

// Where a fresh, empty database named after `name` is: a file, or a postgresql:// URL.
// Empty when the backend is not there to test (PostgreSQL not started).
std::string freshDatabase(Backend backend, const std::string& name);

// Runs SQL on the database as it is, apart from the server's store.
void runSql(Backend backend, const std::string& where, const std::string& sql);

std::filesystem::path scratchFolder();
// The processes whose parent is `parent` (a server's checkers, a PostgreSQL's backends).
std::vector<pid_t> childrenOf(pid_t parent);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace brixfall::server::testing
