/*
 * Gives each server test an empty database and the means to prepare it and look around it.
 * freshDatabase turns a test's name into a SQLite file under scratchFolder or a PostgreSQL
 * database reached through postgresUrl, and the string it returns is what runSql takes as `where`,
 * with the same backend. An empty string means PostgreSQL is not available, so callers check for
 * it before going on.
 */
#include "databases.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <pqxx/pqxx>
#include <stdexcept>

namespace brixfall::server::testing {
namespace {

std::string postgresUrl(const std::string& database) {
    // postgres.sh starts it as nobody when run as root, as the user otherwise.
    const char* host = std::getenv("BRIXFALL_TEST_POSTGRES");
    if (host == nullptr ||
        !std::filesystem::exists(std::filesystem::path(host) / "data" / "postmaster.pid")) {
        return {};
    }
    const passwd* account = ::getpwuid(::geteuid());
    const std::string user = ::geteuid() == 0 ? "nobody" : (account ? account->pw_name : "");
    // The socket's own folder: the given one may be a link to it (postgres.sh).
    return "postgresql://" + user + "@/" + database + "?host=" + std::filesystem::canonical(host).string();
}

}  // namespace

std::filesystem::path scratchFolder() {
    // Made on first use, removed when the test program ends.
    struct Scratch {
        std::filesystem::path folder;
        ~Scratch() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    };
    // The lambda's result is built directly in `scratch`, so the destructor runs once, at program
    // end; a temporary copy would delete the folder at once.
    static const Scratch scratch = [] {
        auto made =
            std::filesystem::temp_directory_path() / ("brixfall-server-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return Scratch{made};
    }();
    return scratch.folder;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process that ended since the listing leaves a stream that fails to open, and so adds
        // nothing.
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("PPid:") && std::stoi(line.substr(5)) == parent) {
                pids.push_back(std::stoi(name));
            }
        }
    }
    return pids;
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string freshDatabase(Backend backend, const std::string& name) {
    std::string plain = name;
    // "top-10" becomes "top_10", so names that differ only in punctuation share one database.
    for (char& c : plain) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    if (backend == Backend::Sqlite) {
        const auto file = scratchFolder() / (plain + ".sqlite");
        // A leftover write-ahead log must not meet the new file; removing a file that isn't there
        // is no error.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(file.string() + suffix);
        }
        return file.string();
    }
    const std::string admin = postgresUrl("postgres");
    if (admin.empty()) {
        return {};
    }
    pqxx::connection connection(admin);
    // PostgreSQL refuses to create or drop a database inside a transaction block.
    pqxx::nontransaction work(connection);
    std::string database = "t_" + plain;
    // PostgreSQL folds unquoted names to lower case but takes the URL's name literally, so "Top10"
    // must be t_top10 in both.
    for (char& c : database) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    work.exec("DROP DATABASE IF EXISTS " + database);
    work.exec("CREATE DATABASE " + database);
    return postgresUrl(database);
}

void runSql(Backend backend, const std::string& where, const std::string& sql) {
    if (backend == Backend::Postgres) {
        pqxx::connection connection(where);
        // If exec throws, the transaction is rolled back uncommitted.
        pqxx::work work(connection);
        work.exec(sql);
        work.commit();
        return;
    }
    sqlite3* database = nullptr;
    sqlite3_open(where.c_str(), &database);
    char* error = nullptr;
    const int result = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error);
    // Copied before sqlite3_free releases the text, and thrown only once the database is closed.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(database);
    if (result != SQLITE_OK) {
        throw std::runtime_error("SQLite: " + message);
    }
}

}  // namespace brixfall::server::testing
