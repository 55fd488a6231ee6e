// What the server needs to know of a checked tape, and who checks it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brixfall::server {

enum class CheckVerdict {
    Matches,     // played to exactly the end it records
    Differs,     // read, but the program went elsewhere
    Unreadable,  // not a tape, damaged, another version
    TooLong,     // the check ran over its CPU time
    Busy,        // every checker busy and the queue full: try again later
};

struct CheckReport {
    CheckVerdict verdict = CheckVerdict::Unreadable;
    std::string message;     // one line
    long long reading = -1;  // Differs: the first reading that differed
    long long tick = -1;     // Differs: the clock there
    // Matches: the game as the tape recorded it and the replay reached it.
    std::string name;  // code page 437, trailing blanks cut; may be empty
    int gameMode = 0;
    int score = 0;
    int rows = 0;
    double seconds = 0;
    std::int64_t recordedAt = 0;  // Unix seconds, 0 unknown
    bool operator==(const CheckReport&) const = default;
};

class Checker {
public:
    virtual ~Checker() = default;
    // `network` is the sender's network: checks are shared out fairly between networks.
    virtual CheckReport check(std::string_view tape, const std::string& network) = 0;
    // Whether a checker answers a tape now (a busy one is working, so it does).
    virtual bool answers() { return true; }
    // Tapes waiting for a checker, and checkers ended (crashed, killed, over their time) and started anew.
    virtual int waiting() const { return 0; }
    virtual long long restarts() const { return 0; }
};

// Which game a tape holds: SHA-256 of console::gameIdentity, what the replay
// proves and nothing else (not the name typed after the game, the date, the
// encoding), so a game sent again under another name or re-encoded is still
// the one game. Decoding is cheap, O(1) a run, and needs no program state:
// the server does it in its own threads.
struct TapeIdentity {
    std::string digest;  // SHA-256, hex; empty when the bytes are no tape
    std::string error;   // why not, one line
};
TapeIdentity identifyTape(std::string_view bytes);

// The check a worker runs in its own process (tape_check.cpp).
CheckReport checkTapeHere(std::string_view tape);

// The report as one line of JSON between a worker and the server, and back.
std::string reportToJson(const CheckReport& report);
CheckReport reportFromJson(std::string_view json);

}  // namespace brixfall::server
