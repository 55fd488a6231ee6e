// An online copy of the SQLite store while the server runs. PostgreSQL has
// pg_dump and pg_restore for the same (docs/server.md).
#pragma once

#include <string>

namespace brixfall::server {

// Copies the database `from` into `to` as one consistent snapshot, which a
// running server's writes never wait for; the copy is on the disk and in
// place (renamed over `to`) before this returns. Throws StoreError with the reason.
void backupSqlite(const std::string& from, const std::string& to);

}  // namespace brixfall::server
