// PLACEHOLDER until the tape check (brixfall_replay) is in this tree: every
// tape is refused as unreadable. Replaced by tape_check.cpp.
#include "server/checker.h"

namespace brixfall::server {

CheckReport checkTapeHere(std::string_view) {
    CheckReport report;
    report.message = "this server was built without the tape check";
    return report;
}

}  // namespace brixfall::server
