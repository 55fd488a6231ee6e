// Built where libpqxx is missing: the server then knows SQLite alone.
#include "server/store.h"

namespace brixfall::server {

std::unique_ptr<Store> openPostgresStore(const std::string&, const std::string&) {
    throw StoreError("this server was built without PostgreSQL (libpqxx was not found)");
}
bool postgresBuiltIn() { return false; }

}  // namespace brixfall::server
