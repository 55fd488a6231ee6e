/*
 * Answers the HTTP requests of the world table: it takes in game tapes, serves the ranked tables
 * and single games, and gives the operator health, metrics and a way to hide games. A request
 * first goes through answerAtOnce, which refuses, replies from memory, or returns nothing; in that
 * last case answerWaiting does the work that needs the store or a checker. That order matters,
 * because the read limit and the refusal of other methods sit in the first step. Table replies are
 * cached under a generation number that moves on when the games change, and cacheMutex_ guards
 * both the cache and this server's part of that number.
 */
#include "server/api.h"

#include <openssl/crypto.h>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <variant>

#include "console/cp437.h"
#include "server/digest.h"

namespace brixfall::server {
namespace {

using nlohmann::json;

// The position in this array is the game mode number: modeName indexes it, tableQuery searches it
// and submit takes its size as the upper bound. Reordering it would rename the modes of games
// already stored.
constexpr std::array modeNames{"classic", "hard", "bastard"};
// Counted in code page 437 bytes, one per glyph, before the name becomes UTF-8, where it may take
// more bytes.
constexpr std::size_t longestName = 20;
// Keep this in lower case: isTapeType lowers the letters of the request's type but not of this
// one.
constexpr std::string_view tapeType = "application/x-brixfall-replay";

// Names and messages may hold bytes that are not valid UTF-8. With the replace handler dump puts
// U+FFFD in their place; with the default one it would throw and the reply would turn into a 500.
Reply jsonReply(int status, const json& body) {
    Reply reply;
    reply.status = status;
    reply.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return reply;
}

Reply refusal(int status, std::string_view error, std::string_view message) {
    return jsonReply(status, {{"error", error}, {"message", message}});
}

// The game is stored, and its operator took it out of the table: sent again, it stays out.
Reply hiddenRefusal() {
    return refusal(410, "hidden", "this game was taken out of the world table by its operator");
}

// Zero or less stands for an unknown date and becomes JSON null. For example, 86400 gives
// "1970-01-02T00:00:00Z". gmtime_r fills the caller's own struct, so requests on several threads
// do not share a buffer.
json isoTime(std::int64_t seconds) {
    if (seconds <= 0) {
        return nullptr;
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text.data();
}

json entryJson(const GameEntry& entry) {
    const std::string id = std::to_string(entry.id);
    return {{"id", entry.id},
            {"name", entry.name},
            {"mode", modeName(entry.gameMode)},
            {"score", entry.score},
            {"rows", entry.rows},
            {"seconds", entry.seconds},
            {"recordedAt", isoTime(entry.recordedAt)},
            {"receivedAt", isoTime(entry.receivedAt)},
            {"tape", "/api/games/" + id + "/tape"}};
}

// Reads a whole positive number, for ids and also for limits. The number must fill the text: "12"
// gives 12, while "12a", "+12", " 12", "0" and the empty text give nothing. A number too large for
// long long is reported through error and is refused as well.
std::optional<long long> parseId(std::string_view text) {
    long long id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc{} || end != text.data() + text.size() || id <= 0) {
        return std::nullopt;
    }
    return id;
}

// The name as the game shows it: code page 437 glyphs; none typed is "Anonymous".
std::optional<std::string> shownName(std::string_view cp437) {
    // Trailing spaces go first, so padding does not count towards the length: 20 glyphs followed
    // by 5 spaces still pass. Leading spaces are kept.
    while (!cp437.empty() && cp437.back() == ' ') {
        cp437.remove_suffix(1);
    }
    // The name is typed after the game: the replay cannot prove it, so it is
    // held to what the table can show, the printable glyphs.
    if (cp437.size() > longestName || std::any_of(cp437.begin(), cp437.end(), [](char c) {
            // The cast is needed where char is signed: glyphs from 0x80 up would otherwise be
            // negative and be refused as control codes.
            return static_cast<unsigned char>(c) < 0x20;
        })) {
        return std::nullopt;
    }
    if (cp437.find_first_not_of(' ') == std::string_view::npos) {
        return "Anonymous";
    }
    return console::cp437ToUtf8(cp437);
}

// The log says each trouble of the store when it starts, not once per request.
void logStoreError(const StoreError& error) {
    // One memory for all threads, guarded by the mutex. A line is written when the message differs
    // from the last one logged, or when more than ten seconds have passed since that line. lastAt
    // moves only when something is written, so a lasting trouble shows up about every ten seconds
    // instead of falling silent.
    static std::mutex mutex;
    static std::string last;
    static std::chrono::steady_clock::time_point lastAt;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    if (error.what() != last || now - lastAt > std::chrono::seconds(10)) {
        std::fprintf(stderr, "brixfall-server: storage: %s\n", error.what());
        last = error.what();
        lastAt = now;
    }
}

// These words become metric labels, so changing one starts a new series. Unreachable leaves the
// switch and shares the final return, which also covers a value outside the enum.
std::string_view faultName(StoreFault fault) {
    switch (fault) {
    case StoreFault::Full: return "full";
    case StoreFault::Replaced: return "replaced";
    case StoreFault::Unreachable: break;
    }
    return "unreachable";
}

// Loopback, or one of the operator's addresses.
bool isOperatorAddress(const std::string& address, const std::vector<IpRange>& allowed) {
    // An address that cannot be parsed counts as not the operator's, so the doubtful case ends in
    // a refusal.
    const auto parsed = IpAddress::parse(address);
    if (!parsed) {
        return false;
    }
    // Parsed once, on the first call; C++ makes that initialisation safe between threads.
    static const std::array loopback{*IpRange::parse("127.0.0.0/8"), *IpRange::parse("::1/128")};
    const auto within = [&](const IpRange& range) { return range.contains(*parsed); };
    return std::any_of(loopback.begin(), loopback.end(), within) ||
           std::any_of(allowed.begin(), allowed.end(), within);
}

// Compared as digests of equal length, in time that does not depend on where they differ.
bool sameSecret(std::string_view given, std::string_view secret) {
    const std::string a = sha256Hex(given);
    const std::string b = sha256Hex(secret);
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string routeName(std::string_view method, std::string_view path);

// Logs the trouble and words it for the client by its kind, without the store's own error text.
// The 503 carries a Retry-After of five seconds, so a client can tell it from a lasting refusal.
Reply storageRefusal(const StoreError& error) {
    logStoreError(error);
    const char* message = "the world table cannot be reached just now; try again later";
    if (error.fault == StoreFault::Full) {
        message = "the world table's storage is full; try again later";
    } else if (error.fault == StoreFault::Replaced) {
        message = "the world table's database was replaced under the server; try again later";
    }
    Reply reply = refusal(503, "storage", message);
    reply.headers.emplace_back("Retry-After", "5");
    return reply;
}

// Compares the media type alone: parameters after ";" and blanks around it are dropped, and letter
// case is ignored. "Application/Octet-Stream ; x=1" passes; an empty type or one of blanks does
// not.
bool isTapeType(std::string_view contentType) {
    const std::string_view media = contentType.substr(0, contentType.find(';'));
    const auto first = media.find_first_not_of(" \t");
    const auto last = media.find_last_not_of(" \t");
    if (first == std::string_view::npos) {
        return false;
    }
    const std::string_view type = media.substr(first, last - first + 1);
    const auto same = [&](std::string_view wanted) {
        return type.size() == wanted.size() &&
               std::equal(type.begin(), type.end(), wanted.begin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    return same(tapeType) || same("application/octet-stream");
}

}  // namespace

// Gives the first header of that name, matched with exact case, or an empty string when there is
// none. A caller cannot tell a missing header from an empty one.
std::string Reply::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// A number outside the array gives "unknown" instead of reading past its end, so an odd stored
// mode can still be shown.
std::string modeName(int gameMode) {
    return gameMode >= 0 && gameMode < static_cast<int>(modeNames.size())
               ? modeNames[static_cast<std::size_t>(gameMode)]
               : "unknown";
}

// The limiters read options_, as the parameter has been moved from by then. Members are
// initialised in the order of their declaration, so options_ must be declared before submits_ and
// reads_. An empty now falls back to the system clock in seconds.
Api::Api(Store& store, Checker& checker, ApiOptions options, Now now, Identify identify)
    : store_(store),
      checker_(checker),
      options_(std::move(options)),
      now_(std::move(now)),
      identify_(identify),
      submits_(options_.submitsPerMinute, options_.submitBurst),
      reads_(options_.readsPerMinute, options_.readBurst) {
    if (!now_) {
        now_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    }
}

void Api::addCorsHeaders(const Request& request, Reply& reply) const {
    // Sent even when the origin does not match: the reply differs by Origin, and a shared cache
    // must not hand one origin's answer to another.
    reply.headers.emplace_back("Vary", "Origin");
    if (options_.siteOrigin.empty() || request.origin != options_.siteOrigin) {
        return;
    }
    reply.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
    // The browser's preflight asks which methods and headers it may use, and may keep the answer
    // for 600 seconds.
    if (request.method == "OPTIONS") {
        reply.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST");
        reply.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
        reply.headers.emplace_back("Access-Control-Max-Age", "600");
    }
}

// The limits count per network where the request names one, else per address. The result refers
// into the request and must not outlive it.
const std::string& Api::limitKey(const Request& request) {
    return request.network.empty() ? request.address : request.network;
}

void Api::finish(const Request& request, Reply& reply) const {
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    addCorsHeaders(request, reply);
}

Reply Api::handle(const Request& request) {
    if (std::optional<Reply> reply = answerAtOnce(request)) {
        return std::move(*reply);
    }
    return answerWaiting(request);
}

// An empty result is not a failure: it tells the caller to go on with answerWaiting. finish runs
// only on a reply that exists, so the common headers are added once, by whichever step answers.
std::optional<Reply> Api::answerAtOnce(const Request& request) {
    std::optional<Reply> reply;
    try {
        reply = routeAtOnce(request);
    } catch (const std::exception&) {
        reply = refusal(500, "server", "the server failed on this request");
    }
    if (reply) {
        finish(request, *reply);
    }
    return reply;
}

// Runs the part that may wait on the store or a checker. A store failure is counted and becomes a
// 503 worth trying again; other exceptions become a plain 500, and their text is not passed on to
// the client.
Reply Api::answerWaiting(const Request& request) {
    Reply reply;
    try {
        reply = routeWaiting(request);
    } catch (const StoreError& error) {
        metrics_.databaseError(faultName(error.fault));
        reply = storageRefusal(error);
    } catch (const std::exception&) {
        reply = refusal(500, "server", "the server failed on this request");
    }
    finish(request, reply);
    return reply;
}

namespace {

constexpr std::string_view gamesPath = "/api/games/";
constexpr std::string_view adminPath = "/api/admin/";

// "/api/games/ID" and "/api/games/ID/tape": the id, and whether the tape is asked.
std::optional<std::pair<long long, bool>> gameAddress(std::string_view path) {
    if (!path.starts_with(gamesPath)) {
        return std::nullopt;
    }
    std::string_view rest = path.substr(gamesPath.size());
    const bool wantsTape = rest.ends_with("/tape");
    if (wantsTape) {
        rest.remove_suffix(5);
    }
    const auto id = parseId(rest);
    return id ? std::optional(std::pair(*id, wantsTape)) : std::nullopt;
}

}  // namespace

// The order of the tests is the rule here. Submissions leave before the method test, which would
// refuse them, and have their own limit in submit. Admin paths leave before it too, since they
// also take POST. What follows the reads_ test costs the sender's network one read, including
// addresses that turn out not to exist.
std::optional<Reply> Api::routeAtOnce(const Request& request) {
    const std::string_view path = request.path;
    if (request.method == "OPTIONS") {
        Reply reply;
        reply.status = 204;
        // A 204 has no body, so it must not name a content type either.
        reply.contentType.clear();
        return reply;
    }
    if (path == "/api/games" && request.method == "POST") {
        return std::nullopt;
    }
    if (path.starts_with(adminPath)) {
        return refuseOperator(request, true);  // or on to answerWaiting
    }
    if (request.method != "GET" && request.method != "HEAD") {
        return refusal(405, "method", "this address answers GET (and POST /api/games)");
    }
    // The balancer's and the operator's own: not counted against the reads of a network.
    if (path == "/healthz") {
        return health(request);
    }
    if (path == "/readyz") {
        // A stopping server says so at once, without asking the store or the checkers.
        if (stopping_) {
            return refusal(503, "stopping", "this server is stopping");
        }
        return std::nullopt;
    }
    if (path == "/metrics") {
        if (auto refused = refuseOperator(request, false)) {
            return refused;
        }
        return metrics();
    }
    if (!reads_.allow(limitKey(request))) {
        return refusal(429, "rate", "too many requests from this address");
    }
    if (path == "/world" || path == "/world/") {
        Reply page;
        page.contentType = "text/html; charset=utf-8";
        page.body = worldPage(options_.siteUrl);
        page.headers.emplace_back(
            "Content-Security-Policy",
            "default-src 'self'; script-src 'unsafe-inline'; style-src 'unsafe-inline'");
        return page;
    }
    if (path == "/api/tables") {
        auto query = tableQuery(request);
        if (Reply* refused = std::get_if<Reply>(&query)) {
            return std::move(*refused);
        }
        // A fresh cached table ends the request here; otherwise the empty result passes it on to
        // tables.
        return cachedTable(std::get<TableQuery>(query));
    }
    // The read has been counted by now, so routeWaiting does not count it again.
    if (gameAddress(path)) {
        return std::nullopt;
    }
    return refusal(404, "not-found", "no such address");
}

// Relies on answerAtOnce having run: apart from the submission and the admin paths it does not
// look at the method, and it applies no read limit.
Reply Api::routeWaiting(const Request& request) {
    if (request.path == "/api/games" && request.method == "POST") {
        return submit(request);
    }
    if (request.path == "/readyz") {
        return ready();
    }
    if (request.path.starts_with(adminPath)) {
        return admin(request);
    }
    if (request.path == "/api/tables") {
        return tables(request);
    }
    if (const auto game = gameAddress(request.path)) {
        return game->second ? gameTape(game->first) : gameEntry(game->first);
    }
    return refusal(404, "not-found", "no such address");
}

// The tests run from cheap to costly: rate, type, size and identity come before the store is
// asked, and the checker comes last. A game is stored only after its replay matched and its name
// and mode fit the table.
Reply Api::submit(const Request& request) {
    if (!submits_.allow(limitKey(request))) {
        Reply reply = refusal(429, "rate", "too many games sent from this address; wait a little");
        // The cast cuts off the fraction and the 1 rounds up: 2.3 seconds become 3 and 0.4 become
        // 1, so the client is not told to come back too early.
        const auto wait = static_cast<long long>(submits_.secondsUntilNext(limitKey(request))) + 1;
        reply.headers.emplace_back("Retry-After", std::to_string(wait));
        return reply;
    }
    // Only a type that a page cannot send without asking first (no CORS-simple form post).
    if (!isTapeType(request.contentType)) {
        return refusal(415, "type", "a tape is sent as application/x-brixfall-replay");
    }
    if (request.body.size() > options_.bodyLimit) {
        return refusal(413, "too-large",
                       "a tape is at most " + std::to_string(options_.bodyLimit / 1024) + " KiB");
    }
    if (request.body.empty()) {
        return refusal(400, "unreadable", "the request holds no tape");
    }
    // An empty digest is how identify_ reports a tape it cannot read; its error text is then the
    // message.
    const TapeIdentity identity = identify_(request.body);
    if (identity.digest.empty()) {
        return refusal(400, "unreadable", identity.error);
    }
    const std::string& digest = identity.digest;
    // A game stored before is answered with its first entry: at once for its
    // own bytes, after a check for another tape of it (a forged one is refused).
    const auto known = store_.gameByDigest(digest);
    // Tested before the tapes are compared, so a hidden game sent again costs no check.
    if (known && known->hidden) {
        return hiddenRefusal();
    }
    // Equal bytes need no second check. When the store has no tape for the id the comparison is
    // false, and the sent tape goes to the checker like a differing one.
    if (known && store_.tape(known->id) == request.body) {
        return accepted(Stored{*known, false});
    }
    const auto checkStart = std::chrono::steady_clock::now();
    const CheckReport report = checker_.check(request.body, limitKey(request));
    metrics_.check(std::chrono::duration<double>(std::chrono::steady_clock::now() - checkStart).count());
    // Only Matches leaves the switch and goes on to be stored. Differs also tells where the replay
    // parted from the tape, through reading and tick.
    switch (report.verdict) {
    case CheckVerdict::Matches: break;
    case CheckVerdict::Differs:
        return jsonReply(422, {{"error", "differs"},
                               {"message", report.message},
                               {"reading", report.reading},
                               {"tick", report.tick}});
    case CheckVerdict::TooLong: return refusal(422, "too-long", report.message);
    case CheckVerdict::Unreadable: return refusal(400, "unreadable", report.message);
    case CheckVerdict::Busy: {
        Reply reply = refusal(503, "busy", report.message);
        reply.headers.emplace_back("Retry-After", "1");
        return reply;
    }
    }
    // The other tape passed its check, but the game is already in the table: the first entry
    // stands and nothing is stored.
    if (known) {
        return accepted(Stored{*known, false});
    }
    const auto name = shownName(report.name);
    if (!name || report.gameMode < 0 || report.gameMode >= static_cast<int>(modeNames.size())) {
        return refusal(422, "entry", "the tape's name or mode cannot stand in the table");
    }
    // The date is the player's clock, not proven by the replay: never one after the game arrived.
    const std::int64_t received = now_();
    NewGame game;
    // The leading 0 is no real id; the reply uses the entry that add returns. A player's date that
    // is unset or later than the arrival is stored as 0, which isoTime shows as null: received at
    // 1000, a recordedAt of 1500 becomes 0, while 900 is kept.
    game.entry = GameEntry{0,
                           *name,
                           report.gameMode,
                           report.score,
                           report.rows,
                           report.seconds,
                           report.recordedAt > 0 && report.recordedAt <= received ? report.recordedAt : 0,
                           received,
                           digest};
    game.tape = request.body;
    const Stored stored = store_.add(game);
    // Stepping the generation makes the tables cached so far miss on their next look. When nothing
    // was added the tables are unchanged and the cache may stay.
    if (stored.added) {
        std::lock_guard lock(cacheMutex_);
        ++generation_;
    }
    return accepted(stored);
}

// Shared by new and known games: 201 for one just added, 200 for one stored before. The hidden
// test is repeated here because the entry that add returns may be a hidden one. Ranks are given
// over all modes and within the game's own.
Reply Api::accepted(const Stored& stored) {
    const GameEntry& entry = stored.entry;
    if (entry.hidden) {
        return hiddenRefusal();
    }
    json ranks = {{"all", store_.rank(entry, std::nullopt)},
                  {modeName(entry.gameMode), store_.rank(entry, entry.gameMode)}};
    Reply reply = jsonReply(stored.added ? 201 : 200, {{"entry", entryJson(entry)}, {"ranks", ranks}});
    reply.headers.emplace_back("Location", "/api/games/" + std::to_string(entry.id));
    return reply;
}

std::variant<Api::TableQuery, Reply> Api::tableQuery(const Request& request) {
    // The key of the cache is the mode, with -1 for all, and the limit. "mode=hard&limit=10" gives
    // {1, 10}; leaving out the limit and asking for the default give the same key. Both parts are
    // bounded, and with them the number of tables the cache can hold.
    TableQuery query{std::nullopt, defaultTableLimit, {-1, 0}};
    if (const auto mode = request.query.find("mode"); mode != request.query.end() && mode->second != "all") {
        const auto found = std::find(modeNames.begin(), modeNames.end(), mode->second);
        if (found == modeNames.end()) {
            return refusal(400, "mode", "mode is all, classic, hard or bastard");
        }
        query.gameMode = static_cast<int>(found - modeNames.begin());
        query.key.first = *query.gameMode;
    }
    if (const auto asked = request.query.find("limit"); asked != request.query.end()) {
        const auto id = parseId(asked->second);
        // The range is tested while the number is still a long long, so the cast to int below
        // cannot cut it.
        if (!id || *id > largestTableLimit) {
            return refusal(400, "limit",
                           "limit is a whole number from 1 to " + std::to_string(largestTableLimit));
        }
        query.limit = static_cast<int>(*id);
    }
    query.key.second = query.limit;
    return query;
}

// This server's own changes and those it heard of from the others; nullopt
// while it cannot hear them: then no table answer is reused.
std::optional<std::uint64_t> Api::generation() {
    // The store is asked before the lock is taken, so other requests do not wait for the cache
    // meanwhile. With 3 changes of its own and 4 heard the generation is 7, and a new change on
    // either side moves it.
    const auto heard = store_.changesHeard();
    if (!heard) {
        return std::nullopt;
    }
    std::lock_guard lock(cacheMutex_);
    return generation_ + *heard;
}

std::optional<Reply> Api::cachedTable(const TableQuery& query) {
    // Must come before the lock below, as generation takes cacheMutex_ itself.
    const auto now = generation();
    if (!now) {
        return std::nullopt;
    }
    std::lock_guard lock(cacheMutex_);
    const auto cached = cache_.find(query.key);
    // Reused only with the same generation and while younger than the set age. An age of 0
    // milliseconds turns the cache off, since no entry is younger than that.
    if (cached == cache_.end() || cached->second.generation != *now ||
        std::chrono::steady_clock::now() - cached->second.at >=
            std::chrono::milliseconds(options_.tableCacheMilliseconds)) {
        return std::nullopt;
    }
    // Hits are counted here and misses in tables. A request that misses in the first step looks
    // again in the second, and would be counted twice if this function counted misses.
    metrics_.tableCache(true);
    Reply reply;
    reply.body = cached->second.body;
    return reply;
}

Reply Api::tables(const Request& request) {
    auto parsed = tableQuery(request);
    if (Reply* refused = std::get_if<Reply>(&parsed)) {
        return std::move(*refused);
    }
    const TableQuery& query = std::get<TableQuery>(parsed);
    // A second look: another request may have filled the cache since the first step missed.
    if (auto cached = cachedTable(query)) {
        return std::move(*cached);
    }
    metrics_.tableCache(false);
    // Taken before the read, so the age of a cached table includes the time the store needed.
    const auto now = std::chrono::steady_clock::now();
    const std::optional<std::uint64_t> generationRead =
        generation();  // before the read: a change during it drops it
    json entries = json::array();
    // The rank is the place in the order the store returns: the first entry gets 1, and equal
    // scores do not share a number.
    long long rank = 0;
    for (const GameEntry& entry : store_.table(query.gameMode, query.limit)) {
        json shown = entryJson(entry);
        shown["rank"] = ++rank;
        entries.push_back(std::move(shown));
    }
    Reply reply =
        jsonReply(200, {{"mode", query.gameMode ? modeName(*query.gameMode) : "all"}, {"entries", entries}});
    // Without a generation there is no telling whether the table is still current, so it is sent
    // but not kept.
    if (options_.tableCacheMilliseconds > 0 && generationRead) {
        std::lock_guard lock(cacheMutex_);
        cache_[query.key] = CachedTable{reply.body, now, *generationRead};
    }
    return reply;
}

Reply Api::gameEntry(long long id) {
    const auto entry = store_.game(id);
    // A hidden game gets the same answer as a number that was never given out; the admin address
    // does show it.
    if (!entry || entry->hidden) {
        return refusal(404, "not-found", "no game of that number");
    }
    json ranks = {{"all", store_.rank(*entry, std::nullopt)},
                  {modeName(entry->gameMode), store_.rank(*entry, entry->gameMode)}};
    return jsonReply(200, {{"entry", entryJson(*entry)}, {"ranks", ranks}});
}

Reply Api::gameTape(long long id) {
    auto tape = store_.tape(id);
    if (!tape) {
        return refusal(404, "not-found", "no game of that number");
    }
    Reply reply;
    reply.contentType = tapeType;
    reply.body = std::move(*tape);
    reply.headers.emplace_back("Content-Disposition",
                               "attachment; filename=\"game-" + std::to_string(id) + ".bxr\"");
    // Caches may keep a tape for 365 days without asking again, so the bytes behind an id must not
    // change.
    reply.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    return reply;
}

// ---- The operator's side: health, metrics, the admin API ----

namespace {

// Folds a path into one of a few fixed names for the metrics, so that ids in paths do not each
// open a new series: "/api/games/12/tape" becomes "tape". For the known paths the name is what
// follows the last slash, so "/api/tables" gives "tables".
std::string routeName(std::string_view method, std::string_view path) {
    if (path.starts_with(adminPath)) {
        return "admin";
    }
    if (path == "/api/games" && method == "POST") {
        return "submit";
    }
    if (const auto game = gameAddress(path)) {
        return game->second ? "tape" : "game";
    }
    for (const char* known : {"/api/tables", "/world", "/healthz", "/readyz", "/metrics"}) {
        if (path == known) {
            return std::string(known).substr(std::string_view(known).rfind('/') + 1);
        }
    }
    return path.starts_with("/api") ? "other" : "site";
}

json auditJson(const AuditRecord& record) {
    return {{"id", record.id},       {"at", isoTime(record.at)}, {"action", record.action},
            {"game", record.gameId}, {"reason", record.reason},  {"actor", record.actor}};
}

}  // namespace

void Api::answered(std::string_view method, std::string_view path, int status, double seconds) {
    metrics_.request(routeName(method, path), status, seconds);
}

// Asks neither the store nor the checkers: it tells that the process answers, while ready tells
// whether it can do its work.
Reply Api::health(const Request&) const { return jsonReply(200, {{"status", "alive"}}); }

// Goes through all the tests instead of stopping at the first failure, so the body names each
// trouble. The store's error is caught here because answerWaiting would turn it into the general
// storage refusal and the checkers would go unreported.
Reply Api::ready() {
    json body = {{"database", "ok"}, {"checkers", "ok"}};
    bool ready = true;
    try {
        store_.schemaVersion();
    } catch (const StoreError& error) {
        metrics_.databaseError(faultName(error.fault));
        body["database"] = error.what();
        ready = false;
    }
    if (!checker_.answers()) {
        body["checkers"] = "no checker answers";
        ready = false;
    }
    if (stopping_) {
        body["stopping"] = true;
        ready = false;
    }
    body["ready"] = ready;
    return jsonReply(ready ? 200 : 503, body);
}

Reply Api::metrics() {
    const ReplicaCounts replica = store_.replicaCounts();
    const auto heard = store_.changesHeard();
    std::vector<MetricLine> lines{
        {"brixfall_check_queue_length", "Tapes waiting for a checker.", "gauge",
         static_cast<double>(checker_.waiting())},
        {"brixfall_checker_restarts_total",
         "Checkers that ended (crashed, killed, over their time) and were started anew.", "counter",
         static_cast<double>(checker_.restarts())},
        {"brixfall_changes_heard",
         "1 while this server hears the other servers' changes (tables may be cached).", "gauge",
         heard ? 1.0 : 0.0},
        {"brixfall_stopping", "1 once the server was told to stop.", "gauge", stopping_ ? 1.0 : 0.0},
    };
    // Servers without a replica leave these lines out. The three reads lines are one metric with
    // different labels, so only the first carries the help text.
    if (replica.configured) {
        lines.push_back({"brixfall_replica_in_use",
                         "1 while reads go to the replica, 0 while they go to the primary.", "gauge",
                         replica.inUse ? 1.0 : 0.0});
        lines.push_back({"brixfall_replica_reads_total{went=\"replica\"}",
                         "Reads meant for the replica, by where they went and why.", "counter",
                         static_cast<double>(replica.replicaReads)});
        lines.push_back({"brixfall_replica_reads_total{went=\"primary\",why=\"behind\"}", "", "counter",
                         static_cast<double>(replica.behindReads)});
        lines.push_back({"brixfall_replica_reads_total{went=\"primary\",why=\"unreachable\"}", "", "counter",
                         static_cast<double>(replica.unreachableReads)});
    }
    Reply reply;
    reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
    reply.body = metrics_.render(lines);
    return reply;
}

// An empty result means the request may go on. The address is tested first, so a stranger learns
// nothing about the token. /metrics asks for the address alone, the admin API for both.
std::optional<Reply> Api::refuseOperator(const Request& request, bool needsToken) const {
    if (!isOperatorAddress(request.address, options_.operatorAddresses)) {
        return refusal(403, "operator", "this address is for the server's operator");
    }
    if (!needsToken) {
        return std::nullopt;
    }
    // Must come before the comparison: an unset token would otherwise equal a "Bearer " with
    // nothing after it.
    if (options_.adminToken.empty()) {
        return refusal(403, "operator",
                       "the admin API is off: the server was started without --admin-token-file");
    }
    constexpr std::string_view bearer = "Bearer ";
    const std::string_view given = request.authorization;
    if (!given.starts_with(bearer)) {
        Reply reply =
            refusal(401, "operator", "the admin API needs the operator's token (Authorization: Bearer)");
        // HTTP asks for this header with a 401, to name the scheme the client should use.
        reply.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"brixfall-admin\"");
        return reply;
    }
    if (!sameSecret(given.substr(bearer.size()), options_.adminToken)) {
        return refusal(403, "operator", "that is not the operator's token");
    }
    return std::nullopt;
}

// GET /api/admin/audit, GET /api/admin/games/ID, POST /api/admin/games/ID/hide or /show {"reason": "..."}.
Reply Api::admin(const Request& request) {
    // routeAtOnce has asked this already; asking again keeps the rule in force when answerWaiting
    // is called on its own.
    if (auto refused = refuseOperator(request, true)) {
        return std::move(*refused);
    }
    const std::string_view rest = std::string_view(request.path).substr(adminPath.size());
    if (rest == "audit" && request.method == "GET") {
        int limit = 100;
        if (const auto asked = request.query.find("limit"); asked != request.query.end()) {
            const auto parsed = parseId(asked->second);
            if (!parsed || *parsed > 1000) {
                return refusal(400, "limit", "limit is a whole number from 1 to 1000");
            }
            limit = static_cast<int>(*parsed);
        }
        json records = json::array();
        for (const AuditRecord& record : store_.auditTrail(limit)) {
            records.push_back(auditJson(record));
        }
        return jsonReply(200, {{"audit", records}});
    }
    std::string_view action;
    std::string_view address = rest;
    // Splits "games/12/hide" into the action "hide" and the address "games/12". The test looks at
    // rest, not at the shortened address, so at most one ending is removed: "games/12/show/hide"
    // leaves "games/12/show", which parseId refuses.
    for (const std::string_view each : {"/hide", "/show"}) {
        if (rest.ends_with(each)) {
            action = each.substr(1);
            address.remove_suffix(each.size());
        }
    }
    const auto id = address.starts_with("games/") ? parseId(address.substr(6)) : std::nullopt;
    if (!id) {
        return refusal(404, "not-found", "no such address");
    }
    if (action.empty()) {
        if (request.method != "GET") {
            return refusal(405, "method", "this address answers GET");
        }
        // Unlike gameEntry this shows a hidden game too, with its state, so the operator can look
        // before showing it again.
        const auto entry = store_.game(*id);
        if (!entry) {
            return refusal(404, "not-found", "no game of that number");
        }
        json shown = entryJson(*entry);
        shown["hidden"] = entry->hidden;
        return jsonReply(200, {{"entry", shown}});
    }
    if (request.method != "POST") {
        return refusal(405, "method", "this address answers POST");
    }
    // With false, bad JSON gives a discarded value instead of an exception. That value is not an
    // object, so it ends in the 400 below like a missing reason.
    const json body = json::parse(request.body, nullptr, false);
    const bool hasReason = body.is_object() && body.contains("reason") && body["reason"].is_string();
    const std::string reason = hasReason ? body["reason"].get<std::string>() : "";
    // The length counts bytes, not characters. Refusing control codes, line breaks among them,
    // keeps the reason on one line of the audit trail.
    if (reason.empty() || reason.size() > 500 || std::any_of(reason.begin(), reason.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20;
        })) {
        return refusal(400, "reason", "the body is {\"reason\": \"...\"}: one line of at most 500 bytes");
    }
    const bool hide = action == "hide";
    const HideOutcome outcome =
        store_.setHidden(*id, hide, AuditRecord{0, now_(), "", *id, reason, "api " + request.address});
    if (outcome == HideOutcome::NoSuchGame) {
        return refusal(404, "not-found", "no game of that number");
    }
    {
        // Stepped even when the game already was in the wanted state, which costs no more than a
        // fresh read of the tables. The block frees the lock before the reply is built.
        std::lock_guard lock(cacheMutex_);
        ++generation_;
    }
    return jsonReply(200, {{"game", *id}, {"hidden", hide}, {"changed", outcome == HideOutcome::Changed}});
}

}  // namespace brixfall::server
