// The server as it runs: brixfall-server started on a loopback port with a
// SQLite file, its checker processes, real tapes over HTTP; restarted, and
// killed in the middle of a flood.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <zlib.h>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "databases.h"
#include "server/store.h"
#include "server_process.h"
#include "support/forged_tapes.h"
#include "tapes.h"

namespace brixfall::server {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

using testing::Answer;
using testing::get;
using testing::post;
using testing::RawConnection;
using testing::residentKiB;
using testing::serverFolder;
using testing::ServerProcess;

// Fetches a table and parses it, asking by default for up to 100 entries so that the tests, none
// of which stores more than 60 games, see the whole table at once. A missing answer is recorded as
// a failure and gives a null json, so that a comparison afterwards fails too instead of reading an
// empty result. The status is not looked at here.
json table(httplib::Client& client, const std::string& query = "limit=100") {
    const auto answer = client.Get(("/api/tables?" + query).c_str());
    EXPECT_TRUE(answer);
    return answer ? json::parse(answer->body) : json();
}

// Posts the tape under the one media type made for it. The Result is handed back unjudged and is
// false when no HTTP answer came at all, so test it before reading a status where the server may
// be gone, as in the kill test.
httplib::Result send(httplib::Client& client, const std::string& tape) {
    return client.Post("/api/games", tape, "application/x-brixfall-replay");
}

// Follows one game from its submission through the table and the tape download, then reads the
// server's log. The log check at the end counts requests by path and status, so a request added to
// this test changes the numbers expected there.
TEST(HttpServerTest, ATapeSentIsInTheTableAndItsTapeComesBackByteForByte) {
    ServerProcess server(serverFolder("send") / "world.sqlite",
                         {"--site-origin", "https://brixfall.example"});
    auto client = server.client();
    const std::string tape = testing::goldenTape("hard");
    const auto sent = send(client, tape);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 201) << sent->body;
    const json entry = json::parse(sent->body)["entry"];
    EXPECT_EQ(entry["score"], 1100);
    // The database is new, so its first game ranks 1 both among all games and within its own mode;
    // the answer carries one rank for each of the two.
    EXPECT_EQ(json::parse(sent->body)["ranks"], (json{{"all", 1}, {"hard", 1}}));

    EXPECT_EQ(table(client)["entries"][0]["id"], entry["id"]);
    // The entry names the path of its own tape, and the test follows it instead of building it.
    // The log lines expected below show that path as /api/games/1/tape, so the first game of a new
    // database has id 1.
    const auto back = client.Get(entry["tape"].get<std::string>().c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get_header_value("Content-Type"), "application/x-brixfall-replay");
    EXPECT_EQ(back->body, tape);

    // The origin given with --site-origin is echoed back in the CORS header. Another origin is
    // still answered 200, as the log count below confirms, but without the header, and it is the
    // browser that then keeps the answer from the page.
    const auto cors = client.Get("/api/tables", {{"Origin", "https://brixfall.example"}});
    EXPECT_EQ(cors->get_header_value("Access-Control-Allow-Origin"), "https://brixfall.example");
    const auto other = client.Get("/api/tables", {{"Origin", "https://elsewhere.example"}});
    EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));

    // 64 * 1024 + 1 is 65537 bytes, one more than 64 KiB. The content is no tape either, so the
    // 413 also shows that the size is judged before the bytes are read as a tape.
    const auto large = send(client, std::string(64 * 1024 + 1, 'x'));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    EXPECT_EQ(json::parse(large->body)["error"], "too-large");

    // The server is ended before its log is read, so no line can still be on its way while the
    // lines are counted.
    server.end(SIGTERM);
    const auto lines = server.logLines();
    const std::vector<std::string> expected = {" POST /api/games 201 ", " GET /api/tables 200 ",
                                               " GET /api/games/1/tape 200 ", " POST /api/games 413 "};
    // The three table reads are the one made by table() and the two with an Origin header. The
    // accepted game, the tape download and the refused large body appear once each.
    for (const std::string& wanted : expected) {
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.find(wanted) != std::string::npos; }),
            wanted == " GET /api/tables 200 " ? 3 : 1)
            << wanted;
    }
}

// The attack on the table: someone's game fetched from the server, changed
// where the replay cannot tell, resealed and sent again under another name.
// Each copy is the first entry (200, its id) or refused, never a new entry.
TEST(HttpServerTest, AStolenGameIsTheFirstEntryOrRefusedNeverANewOne) {
    // Every stolen copy is a submission from the same address, so the submit limit is set to 0 to
    // keep it out of the way; a 429 would fail the status checks below.
    ServerProcess server(serverFolder("stolen") / "world.sqlite", {"--submits-per-minute", "0"});
    auto client = server.client();
    const char* const games[] = {"classic",  "hard",     "bastard",        "falling-tones",
                                 "joystick", "midnight", "browser-classic"};
    for (const char* name : games) {
        const auto first = send(client, testing::goldenTape(name));
        ASSERT_TRUE(first);
        ASSERT_EQ(first->status, 201) << name << ": " << first->body;
        // The Location of the first answer identifies the stored game. A copy answered 200 must
        // point to this same place, which shows that it was recognised as this game and not as
        // some other one.
        const std::string location = first->get_header_value("Location");
        // What a thief takes: the tape as the server hands it out.
        const auto taken = client.Get(json::parse(first->body)["entry"]["tape"].get<std::string>().c_str());
        ASSERT_TRUE(taken);
        for (const brixfall::testing::StolenCopy& copy : brixfall::testing::stolenCopies(taken->body)) {
            const auto answer = send(client, copy.bytes);
            ASSERT_TRUE(answer) << name << ", " << copy.how;
            const std::string says = std::string(name) + ", " + copy.how + ": " + answer->body;
            EXPECT_NE(answer->status, 201) << says;
            if (answer->status == 200) {
                EXPECT_EQ(answer->get_header_value("Location"), location) << says;
            } else {
                EXPECT_TRUE(answer->status == 400 || answer->status == 422) << answer->status << " " << says;
            }
            // The copy itself says what its change does to the replay. One that replays the same
            // must be recognised (200), one marked as refused must fail as a bad tape (400), and
            // for other copies the general rule above is enough: 200 with the first Location, 400
            // or 422.
            if (copy.replays == brixfall::testing::StolenCopy::Replays::Same) {
                EXPECT_EQ(answer->status, 200) << says;
            }
            if (copy.replays == brixfall::testing::StolenCopy::Replays::Refused) {
                EXPECT_EQ(answer->status, 400) << says;
            }
        }
    }
    // Seven games were sent, so seven entries must be left however many copies followed. This
    // catches a copy that was stored although its answer did not say so.
    EXPECT_EQ(table(client)["entries"].size(), std::size(games));
}

// Started as root, the server becomes nobody, who cannot enter root's own
// folders: a build and a site kept in one must still check games and be
// served (with the headers that isolate the page).
TEST(HttpServerTest, ARootServerBuiltInAFolderItsUserCannotEnterStillChecksGamesAndServesTheSite) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a server started as root changes its user";
    }
    // The database lies outside the closed folder because the server goes on writing to it after
    // it has become nobody. Only the program and the site are put where that user cannot reach
    // them.
    const fs::path database = serverFolder("private-build") / "world.sqlite";
    const fs::path hidden = testing::scratchFolder() / "root-only";
    fs::create_directories(hidden / "site");
    // Replacing the permissions with owner_all gives mode 0700, so no other user can even pass
    // through the folder. The test itself still runs as root and can fill it afterwards.
    fs::permissions(hidden, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(BRIXFALL_SERVER_BINARY, hidden / "brixfall-server", fs::copy_options::overwrite_existing);
    testing::writeBytes(hidden / "site" / "index.html", "<title>Brixfall</title>");
    // The third argument runs the copied program in the closed folder instead of the usual build.
    // The 201 below then needs a checker to work from there, and the page needs the site folder to
    // be readable from there.
    ServerProcess server(database, {"--site", (hidden / "site").string()},
                         (hidden / "brixfall-server").string());
    auto client = server.client();
    const auto sent = send(client, testing::goldenTape("hard"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 201) << sent->body;
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<title>Brixfall</title>");
    // Browsers make a page cross-origin isolated only when it comes with both of these headers,
    // and without that isolation they withhold SharedArrayBuffer from it.
    EXPECT_EQ(page->get_header_value("Cross-Origin-Opener-Policy"), "same-origin");
    EXPECT_EQ(page->get_header_value("Cross-Origin-Embedder-Policy"), "require-corp");
}

// The burst lets two games through at once, and at one a minute the next place comes free only
// after about 60 seconds. Four games sent in a row therefore give 201, 201, 429, 429, provided
// that the four take less than that minute.
TEST(HttpServerTest, TooManyGamesFromOneAddressAreRefused) {
    ServerProcess server(serverFolder("rate") / "world.sqlite",
                         {"--submits-per-minute", "1", "--submit-burst", "2"});
    auto client = server.client();
    std::vector<int> statuses;
    for (const char* name : {"classic", "hard", "bastard", "midnight"}) {
        statuses.push_back(send(client, testing::goldenTape(name))->status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{201, 201, 429, 429}));
    EXPECT_EQ(table(client)["entries"].size(), 2u);
    // The same address has used up its submissions and can still read: the two are counted apart.
    EXPECT_EQ(client.Get("/api/tables")->status, 200);
}

// The braces around the first server matter, since its object must be gone before a second one
// opens the same file. The whole JSON of the table is compared, so ids, order and every shown
// field have to survive and not just the number of games.
TEST(HttpServerTest, ARestartKeepsEveryGame) {
    const fs::path database = serverFolder("restart") / "world.sqlite";
    json before;
    {
        ServerProcess server(database, {"--submits-per-minute", "0"});
        auto client = server.client();
        for (const char* name : {"classic", "hard", "bastard", "midnight", "joystick"}) {
            ASSERT_EQ(send(client, testing::goldenTape(name))->status, 201) << name;
        }
        before = table(client);
    }
    ASSERT_EQ(before["entries"].size(), 5u);
    ServerProcess server(database);
    auto client = server.client();
    EXPECT_EQ(table(client), before);
    // A game sent before the restart is answered 200 and not 201, so recognising a known game
    // rests on what is stored in the file and not on the memory of the process that took it.
    EXPECT_EQ(send(client, testing::goldenTape("classic"))->status, 200);
}

// Connections past a network's share are answered 503 at once, and so are
// all past the server's; another network's client is served meanwhile, and
// reads come back once the holders go.
TEST(HttpServerTest, PastItsConnectionsANetworkIsAnsweredBusyAtOnceAndOthersAreServed) {
    const struct {
        std::vector<std::string> options;
        std::string newcomer;
        int status;
    } cases[] = {
        {{"--connections-per-network", "3"}, "127.0.0.1", 503},
        {{"--connections-per-network", "3"}, "127.0.0.2", 200},
        {{"--connections-per-network", "3", "--ipv4-prefix", "8"}, "127.0.0.2", 503},
        {{"--max-connections", "3"}, "127.0.0.2", 503},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.newcomer + " " + each.options[0] + " " + each.options.back());
        ServerProcess server(serverFolder("connections") / "world.sqlite", each.options);
        std::vector<std::unique_ptr<RawConnection>> idle;
        for (int i = 0; i < 3; ++i) {
            idle.push_back(std::make_unique<RawConnection>(server.port()));
        }
        // A connect can succeed before the server has accepted the connection and counted it.
        // Without this pause the newcomer might be served because the three were not yet held
        // against the limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // accepted
        const auto start = std::chrono::steady_clock::now();
        RawConnection newcomer(server.port(), each.newcomer);
        const Answer answer = newcomer.ask(get("/api/tables"));
        EXPECT_EQ(answer.status, each.status) << answer.body;
        // The 503 has to come at once. A server that let the newcomer wait until an idle
        // connection timed out could give the same status, but not within 2 seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        // Destroying the connections closes them, and the pause gives the server time to notice.
        // The same newcomer is then answered 200 in all four cases, so a closed connection gives
        // its place back.
        idle.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(RawConnection(server.port(), each.newcomer).ask(get("/api/tables")).status, 200);
    }
}

// Packs bytes with zlib at its highest level. The tests send the result as it is under several
// coding names, also ones that do not match it, because the server is expected to refuse by the
// header and never look at the body.
std::string deflated(const std::string& bytes) {
    // compressBound gives the largest size the packed form can take, so the buffer is long enough
    // for any input. compress2 then writes the real length into size, and the string is cut down
    // to it.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), 9);
    packed.resize(size);
    return packed;
}

// Ends with its own line break, so other header lines can simply be appended to it, as the tests
// below do.
constexpr const char* tapeType = "Content-Type: application/x-brixfall-replay\r\n";

// A compressed body is never unpacked, whatever its coding says: 415 from
// the head alone, and the server's memory stays where it was.
TEST(HttpServerTest, ACompressedBodyIsRefusedUnopened) {
    ServerProcess server(serverFolder("compressed") / "world.sqlite",
                         {"--submits-per-minute", "0", "--quiet"});
    const std::string bomb = deflated(std::string(16 << 20, '\0'));  // 16 MiB in some 16 KB
    const std::string tape = testing::goldenTape("hard");
    // The resident size is taken after the bodies are built and before the first request, so the
    // comparison at the end measures only what the requests cost the server. Five of the cases
    // carry 16 MiB once unpacked, 80 MiB together, against an allowance of 32 MiB.
    const long before = residentKiB(server.pid());
    const struct {
        std::string coding;
        const std::string& body;
        int status;
    } cases[] = {
        {"gzip", bomb, 415},           {"deflate", bomb, 415}, {"br", bomb, 415},       {"x-gzip", bomb, 415},
        {"identity, gzip", bomb, 415}, {"GZIP", tape, 415},    {"identity", tape, 201}, {"", tape, 200},
    };
    // The order of the cases counts. The tape named GZIP is refused although it is not compressed,
    // so the header alone decides. The tape named identity is then stored with 201, and the same
    // tape without any coding header finds itself known and gets 200.
    for (const auto& each : cases) {
        RawConnection connection(server.port());
        const std::string coding = each.coding.empty() ? "" : "Content-Encoding: " + each.coding + "\r\n";
        const Answer answer = connection.ask(post(each.body, tapeType + coding));
        EXPECT_EQ(answer.status, each.status) << each.coding << ": " << answer.body;
    }
    EXPECT_LT(residentKiB(server.pid()) - before, 32 * 1024) << "KiB more resident after the bombs";
}

// Ranges are not answered: a request for thousands of them (each the whole
// file) gets the file once, 200, on the site and the API alike.
TEST(HttpServerTest, ARangeRequestGetsTheWholeFileOnce) {
    const fs::path folder = serverFolder("ranges");
    fs::create_directories(folder / "site");
    testing::writeBytes(folder / "site" / "index.html", "<title>Brixfall</title>");
    testing::writeBytes(folder / "site" / "game.wasm", std::string(1 << 20, 'w'));
    ServerProcess server(folder / "world.sqlite", {"--site", (folder / "site").string(), "--quiet"});
    auto client = server.client();
    ASSERT_EQ(send(client, testing::goldenTape("hard"))->status, 201);
    std::string many = "bytes=0-";
    // The loop grows the header in steps of three bytes from the 8 of "bytes=0-" to 7802, which
    // makes 2599 ranges. Answered literally for the 1 MiB file, that would be about 2.5 GiB. The
    // header must stay below the server's bound on heads, or the answer would be 431 and say
    // nothing about ranges.
    while (many.size() < 7800) {
        many += ",0-";
    }
    const long before = residentKiB(server.pid());
    // The plain answer is fetched first and serves as the measure for the ranged ones. The paths
    // cover a site file, a page, a stored tape and the JSON table, each of which must ignore
    // Range.
    for (const char* path : {"/game.wasm", "/world", "/api/games/1/tape", "/api/tables"}) {
        const Answer whole = RawConnection(server.port()).ask(get(path));
        ASSERT_EQ(whole.status, 200) << path;
        // Besides the long list there is an ordinary range, a suffix, a reversed one and an
        // unknown unit. All get 200 and the full length, so the server neither honours a good
        // range (206) nor complains about a bad one (416).
        for (const std::string& range :
             std::vector<std::string>{many, "bytes=0-9", "bytes=-5", "bytes=5-1", "lines=1-2"}) {
            const Answer answer = RawConnection(server.port()).ask(get(path, "Range: " + range + "\r\n"));
            EXPECT_EQ(answer.status, 200) << path << ' ' << range.substr(0, 20);
            EXPECT_EQ(answer.body.size(), whole.body.size()) << path << ' ' << range.substr(0, 20);
        }
    }
    EXPECT_LT(residentKiB(server.pid()) - before, 32 * 1024) << "KiB more resident after the ranges";
}

// Headers past the bound, in bytes or in number: 431 and the connection
// closed, the rest of the flood never read.
TEST(HttpServerTest, AHeaderFloodIsRefused) {
    ServerProcess server(serverFolder("headers") / "world.sqlite", {"--quiet"});
    // Builds count short headers with different names, so that none can be merged with another as
    // a repetition. For 100000 of them this comes to 1188890 bytes, while 63 or 64 stay small and
    // test only the bound on the number.
    const auto headers = [](int count) {
        std::string made;
        for (int i = 0; i < count; ++i) {
            made += "X-" + std::to_string(i) + ": v\r\n";
        }
        return made;
    };
    const long before = residentKiB(server.pid());
    // 63 added headers pass and 64 do not. Whatever header get() writes itself counts as well, so
    // one more there would move this edge and turn the last case into a 431.
    const struct {
        std::string what;
        std::string headers;
        int status;
    } cases[] = {
        {"a hundred thousand headers", headers(100000), 431},
        {"one long header", "X-Long: " + std::string(100000, 'a') + "\r\n", 431},
        {"one header past the number", headers(64), 431},
        {"as many as allowed", headers(63), 200},
    };
    for (const auto& each : cases) {
        // The connection is kept in a variable because its end is part of the test: after a 431
        // the server has to close it, since the unread rest of the flood could otherwise be taken
        // for the next request.
        RawConnection connection(server.port());
        connection.send(get("/api/tables", each.headers));
        const Answer answer = connection.read();
        EXPECT_EQ(answer.status, each.status) << each.what;
        if (each.status == 431) {
            EXPECT_TRUE(connection.closedWithin(std::chrono::seconds(5))) << each.what;
        }
    }
    EXPECT_LT(residentKiB(server.pid()) - before, 16 * 1024) << "KiB more resident after the floods";
}

// Requests whose body could be read two ways are refused, never guessed at.
TEST(HttpServerTest, AnAmbiguousBodyIsRefused) {
    ServerProcess server(serverFolder("ambiguous") / "world.sqlite", {"--quiet"});
    // The head stops before the blank line, so that each case can add its own length or transfer
    // headers and then end the head itself.
    const std::string head = "POST /api/games HTTP/1.1\r\nHost: world\r\n" + std::string(tapeType);
    // With lengths 5 and 6 one reader takes "abcde" and sees "f" as the start of the next request,
    // while another takes all six bytes, so neither may be chosen. The error tells the stages
    // apart: "request" means that the framing was refused, while "unreadable" means that the body
    // was clear, was read as "abcde" and turned out to be no tape. A repeated equal length and
    // plain chunks are of that second kind.
    const struct {
        std::string what;
        std::string request;
        std::string error;
    } cases[] = {
        {"two lengths", head + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nabcdef", "request"},
        {"two lengths in one", head + "Content-Length: 5, 6\r\n\r\nabcdef", "request"},
        {"a length and chunks", head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "request"},
        {"another transfer coding", head + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", "request"},
        {"the same length twice", head + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nabcde", "unreadable"},
        {"chunks", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n", "unreadable"},
    };
    for (const auto& each : cases) {
        const Answer answer = RawConnection(server.port()).ask(each.request);
        EXPECT_EQ(answer.status, 400) << each.what;
        // The body is parsed only after a 400. With another status the comparison gets a null json
        // and fails, instead of throwing on an answer that may not be JSON.
        EXPECT_EQ(answer.status == 400 ? json::parse(answer.body)["error"] : json(), each.error) << each.what;
    }
}

// Only the tape's own type (or plain bytes) is taken: a page elsewhere cannot
// post a form or text without a preflight that the server's CORS refuses.
TEST(HttpServerTest, ASubmissionOfAnotherTypeIsRefused) {
    ServerProcess server(serverFolder("types") / "world.sqlite", {"--submits-per-minute", "0", "--quiet"});
    const std::string tape = testing::goldenTape("classic");
    // The first three are the types a page may post across origins without a preflight. The empty
    // one stands for no Content-Type header at all. All cases use one tape: as octet-stream it is
    // new (201), and under its own type, here in other letter case and with a parameter, it is
    // known (200). Had a refused case stored it, the 201 would already be a 200.
    const struct {
        std::string type;
        int status;
    } cases[] = {
        {"text/plain", 415},
        {"application/x-www-form-urlencoded", 415},
        {"multipart/form-data; boundary=x", 415},
        {"", 415},
        {"application/octet-stream", 201},
        {"Application/X-Brixfall-Replay; charset=binary", 200},
    };
    for (const auto& each : cases) {
        const std::string type = each.type.empty() ? "" : "Content-Type: " + each.type + "\r\n";
        const Answer answer = RawConnection(server.port()).ask(post(tape, type));
        EXPECT_EQ(answer.status, each.status) << each.type << ": " << answer.body;
    }
}

// A client that asks to be told before it sends its body (curl does past
// 1 KiB) is told at once, and its game taken.
TEST(HttpServerTest, AClientWaitingToContinueIsToldAtOnce) {
    ServerProcess server(serverFolder("continue") / "world.sqlite", {"--quiet"});
    const std::string tape = testing::goldenTape("hard");
    const std::string request = post(tape, std::string(tapeType) + "Expect: 100-continue\r\n");
    RawConnection connection(server.port());
    // The body is the last part of the request, so cutting off the tape's length leaves exactly
    // the head with its blank line. The tape follows only after the interim answer, as a waiting
    // client would do it.
    connection.send(request.substr(0, request.size() - tape.size()));
    // The 100 is read as an answer of its own and must come within 2 seconds, without a single
    // byte of the body. The next read on the same connection then gets the real answer.
    const Answer goOn = connection.read(std::chrono::seconds(2));
    EXPECT_EQ(goOn.status, 100);
    connection.send(tape);
    EXPECT_EQ(connection.read().status, 201);
}

// A check that takes longer than a request's deadline still gets its answer:
// the deadlines are the client's, not the server's own work.
TEST(HttpServerTest, AnAnswerThatTakesTheServerLongStillArrives) {
    ServerProcess server(serverFolder("long-check") / "world.sqlite",
                         {"--checkers", "1", "--head-seconds", "0.5", "--idle-seconds", "0.5", "--quiet"});
    // The first game makes sure that the one checker process exists, so that it can be found among
    // the server's children and stopped below.
    ASSERT_EQ(RawConnection(server.port()).ask(post(testing::goldenTape("classic"), tapeType)).status, 201);
    const std::vector<pid_t> checkers = testing::childrenOf(server.pid());
    ASSERT_EQ(checkers.size(), 1u) << "the checker process";
    const pid_t checker = checkers.front();
    ::kill(checker, SIGSTOP);
    // The checker is stopped by now, so this game cannot be decided before it is let go on. With a
    // single checker configured there is no other to take over the work.
    RawConnection waiting(server.port());
    waiting.send(post(testing::goldenTape("hard"), tapeType));
    // 1.5 seconds is three times the 0.5 seconds allowed for a head and for idling. If either
    // clock ran on while the server owes an answer, the connection would be closed and the read
    // below would not see a 201.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(checker, SIGCONT);
    EXPECT_EQ(waiting.read().status, 201);
}

// The site serves its own folder and nothing else: no link out of it, no
// "..", no NUL that cuts a name short.
TEST(HttpServerTest, TheSiteServesNothingOutsideItsFolder) {
    const fs::path folder = serverFolder("site-links");
    const fs::path site = folder / "site";
    fs::create_directories(site / "inner");
    testing::writeBytes(site / "index.html", "index");
    testing::writeBytes(site / "inner" / "page.txt", "inner");
    // The file lies beside the site folder, so a single step up reaches it. A wrong answer would
    // therefore carry the word "secret", which the loop below looks for.
    testing::writeBytes(folder / "secret.txt", "secret");
    fs::create_symlink("inner/page.txt", site / "link-inside");
    fs::create_symlink("../secret.txt", site / "link-out");
    fs::create_symlink("/etc/passwd", site / "passwd");
    fs::create_directory_symlink("..", site / "up");
    ServerProcess server(folder / "world.sqlite", {"--site", site.string(), "--quiet"});
    // Links are judged by where they lead: the one to inner/page.txt is served, while the relative
    // one, the absolute one and the folder link that leave the site are not. The dots and slashes
    // are tried plain and percent-encoded, since the path must be judged after decoding. A folder
    // without an index page is 404, with or without the final slash.
    const struct {
        std::string path;
        int status;
        std::string body;
    } cases[] = {
        {"/", 200, "index"},
        {"/inner/page.txt", 200, "inner"},
        {"/inner/", 404, ""},
        {"/inner", 404, ""},
        {"/link-inside", 200, "inner"},
        {"/link-out", 404, ""},
        {"/passwd", 404, ""},
        {"/up/secret.txt", 404, ""},
        {"/../secret.txt", 404, ""},
        {"/%2e%2e/secret.txt", 404, ""},
        {"/inner/..%2f..%2fsecret.txt", 404, ""},
        {"/index.html%00.txt", 404, ""},
        {"/%00", 404, ""},
    };
    for (const auto& each : cases) {
        const Answer answer = RawConnection(server.port()).ask(get(each.path));
        EXPECT_EQ(answer.status, each.status) << each.path;
        if (each.status == 200) {
            EXPECT_EQ(answer.body, each.body) << each.path;
            if (each.body == "index") {  // a folder's page goes out as a page
                EXPECT_NE(answer.head.find("Content-Type: text/html"), std::string::npos) << answer.head;
            }
        } else {
            // Several of the refused paths contain the word themselves, so this also fails if a
            // 404 page repeats the path it was asked for.
            EXPECT_EQ(answer.body.find("secret"), std::string::npos) << each.path;
        }
    }
}

// Limits are a network's: addresses of one network share them, and a
// forwarded address is believed only from a trusted proxy, as its last entry.
TEST(HttpServerTest, LimitsAreCountedPerNetworkAndForwardedAddressesOnlyFromTrustedProxies) {
    // With a burst of 2 and one read a minute, twenty quick requests that share one budget get 2
    // answers, and twenty with a budget each get 20. A case that took longer than a minute would
    // earn a further read and miss its number.
    const std::vector<std::string> reads = {"--reads-per-minute", "1", "--read-burst", "2", "--quiet"};
    const auto numbered = [](const std::string& before, const std::string& after) {
        return [=](int i) { return before + std::to_string(i) + after; };
    };
    const auto same = [](const std::string& text) { return [=](int) { return text; }; };
    const struct {
        std::string what;
        std::vector<std::string> options;
        std::function<std::string(int)> from, forwarded;
        int answered;
    } cases[] = {
        {"twenty addresses", {}, numbered("127.0.0.", ""), same(""), 20},
        {"twenty addresses of one /8", {"--ipv4-prefix", "8"}, numbered("127.0.0.", ""), same(""), 2},
        {"forwarded, not trusted", {}, same("127.0.0.1"), numbered("203.0.113.", ""), 2},
        {"forwarded by a trusted proxy",
         {"--trusted-proxy", "127.0.0.1"},
         same("127.0.0.1"),
         numbered("203.0.113.", ""),
         20},
        {"a client's own entries passed over",
         {"--trusted-proxy", "127.0.0.0/8"},
         same("127.0.0.1"),
         numbered("10.0.0.", ", 198.51.100.7"),
         2},
        {"a chain of trusted proxies",
         {"--trusted-proxy", "127.0.0.0/8"},
         same("127.0.0.1"),
         numbered("203.0.113.", ", 127.0.0.9"),
         20},
        {"one IPv6 /64",
         {"--trusted-proxy", "127.0.0.1"},
         same("127.0.0.1"),
         numbered("2001:db8:0:1::", ""),
         2},
        {"twenty IPv6 /64s",
         {"--trusted-proxy", "127.0.0.1"},
         same("127.0.0.1"),
         numbered("2001:db8:0:", "::1"),
         20},
    };
    for (const auto& each : cases) {
        std::vector<std::string> options = reads;
        options.insert(options.end(), each.options.begin(), each.options.end());
        // Each case gets a server of its own, so the budgets start full and an address used in an
        // earlier case brings nothing along.
        ServerProcess server(serverFolder("networks") / "world.sqlite", options);
        int answered = 0;
        for (int i = 1; i <= 20; ++i) {
            const std::string forwarded = each.forwarded(i);
            RawConnection connection(server.port(), each.from(i));
            const Answer answer = connection.ask(
                get("/api/tables", forwarded.empty() ? "" : "X-Forwarded-For: " + forwarded + "\r\n"));
            answered += answer.status == 200 ? 1 : 0;
            // A refusal must be a 429. Any other status, such as a 400 for a forwarded address the
            // server could not read, would otherwise pass for a limit that worked.
            EXPECT_TRUE(answer.status == 200 || answer.status == 429) << each.what << ' ' << answer.status;
        }
        EXPECT_EQ(answered, each.answered) << each.what;
    }
}

// Slow and idle clients hold no thread and not for long: each is closed once
// its time is up, and reads are answered all the while.
TEST(HttpServerTest, SlowAndIdleConnectionsAreClosedInTimeAndReadsGoOnMeanwhile) {
    ServerProcess server(serverFolder("slow") / "world.sqlite", {"--head-seconds", "2", "--idle-seconds", "2",
                                                                 "--min-bytes-per-second", "100", "--quiet"});
    const std::string slowHead = get("/api/tables", "X-Pad: " + std::string(200, 'a') + "\r\n");
    // The body is split off at the blank line: the head goes out at once, so the clock for the
    // head is met, and only the 200 bytes after it trickle. At four bytes a second they would need
    // 50 seconds.
    const std::string slowBody = post(std::string(200, 'b'), tapeType);
    const struct {
        std::string kind;
        std::string trickled;  // a byte at a time
        std::string first;     // sent at once
    } kinds[] = {
        {"a head byte by byte", slowHead, ""},
        {"a body byte by byte", slowBody.substr(slowBody.find("\r\n\r\n") + 4),
         slowBody.substr(0, slowBody.find("\r\n\r\n") + 4)},
        {"idle", "", ""},
        {"idle after a read", "", get("/api/tables")},
    };
    // One held connection together with its place in the bytes it trickles. The pointer refers to
    // a string in kinds, which outlives the list, and the idle kinds point to an empty string, so
    // nothing more is ever sent for them.
    struct Attacker {
        std::unique_ptr<RawConnection> connection;
        const std::string* trickled;
        std::size_t at = 0;
        std::string kind;
    };
    std::vector<Attacker> attackers;
    for (const auto& kind : kinds) {
        for (int i = 0; i < 50; ++i) {
            const int n = static_cast<int>(attackers.size());
            auto connection = std::make_unique<RawConnection>(
                server.port(), "127.1." + std::to_string(n / 200) + "." + std::to_string(n % 200 + 1));
            connection->send(kind.first);
            attackers.push_back({std::move(connection), &kind.trickled, 0, kind.kind});
        }
    }
    std::atomic<bool> trickling = true;
    // Sends one byte per connection each round and then waits 250 ms. The list is complete before
    // the thread starts and is not resized after that, so the references into it stay valid.
    std::thread trickle([&] {
        while (trickling) {
            for (Attacker& attacker : attackers) {
                if (attacker.at < attacker.trickled->size()) {
                    attacker.connection->send(attacker.trickled->substr(attacker.at++, 1));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    int answered = 0, asked = 0;
    // The reads go on for 5 seconds, longer than the slowest kind is allowed: 2 seconds plus 200
    // bytes at 100 a second makes 4. Each read opens a new connection, so it also shows that new
    // clients are still accepted while 200 are being held.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         std::chrono::steady_clock::now() < until; ++asked) {
        answered += RawConnection(server.port()).ask(get("/api/tables")).status == 200 ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(answered, asked);
    // By now each has had its time: the head 2 s, the body 2 s and 200 bytes at 100 a second, idle 2 s.
    for (Attacker& attacker : attackers) {
        EXPECT_TRUE(attacker.connection->closedWithin(std::chrono::seconds(3))) << attacker.kind;
    }
    // The trickling stops only after the closings were checked. Stopped earlier, the slow senders
    // would turn into idle ones and might be closed for that reason instead.
    trickling = false;
    trickle.join();
}

// SIGTERM: no new connection, the idle ones closed, the request under way
// answered, then exit status 0.
TEST(HttpServerTest, SigtermFinishesTheRequestUnderWayAndExitsZero) {
    ServerProcess server(serverFolder("sigterm") / "world.sqlite", {"--quiet"});
    RawConnection idle(server.port());
    RawConnection sending(server.port());
    const std::string request = post(testing::goldenTape("hard"), tapeType);
    // The last 100 bytes are held back, so at the signal the server is in the middle of reading a
    // body and cannot have begun its answer.
    sending.send(request.substr(0, request.size() - 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(server.pid(), SIGTERM);
    // The closing of the idle connection shows that the server has acted on the signal. Only after
    // that is the rest of the body sent, so the 201 below is given during the drain and not before
    // it.
    EXPECT_TRUE(idle.closedWithin(std::chrono::seconds(5)));
    sending.send(request.substr(request.size() - 100));
    EXPECT_EQ(sending.read().status, 201);
    // The signal was sent above, so 0 is passed here and only the wait status is of interest.
    const int status = server.end(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// With a stop notice, SIGTERM first turns /readyz to 503 while requests are
// still answered (each closing its connection), then the drain as above.
TEST(HttpServerTest, DuringItsStopNoticeTheServerIsNotReadyButStillAnswers) {
    ServerProcess server(serverFolder("notice") / "world.sqlite",
                         {"--quiet", "--stop-notice-seconds", "1.5"});
    // Ready before the signal, so the 503 in the cases below comes from the notice and not from a
    // server that never was ready.
    EXPECT_EQ(RawConnection(server.port()).ask(get("/readyz")).status, 200);
    ::kill(server.pid(), SIGTERM);
    // The pause lets the signal take effect. About 1.2 of the 1.5 seconds are left for the four
    // requests, the game to be checked among them; later ones would meet the drain.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const struct {
        std::string request;
        int status;
    } cases[] = {
        {get("/readyz"), 503},
        {get("/healthz"), 200},
        {get("/api/tables"), 200},
        {post(testing::goldenTape("hard"), tapeType), 201},
    };
    for (const auto& each : cases) {
        // Each request comes on a new connection, so the server must go on accepting during the
        // notice. The balancer has to be given this time, because it goes on sending until its own
        // checks have seen the 503.
        RawConnection connection(server.port());
        const Answer answer = connection.ask(each.request);
        EXPECT_EQ(answer.status, each.status) << each.request.substr(0, 20);
        EXPECT_NE(answer.head.find("Connection: close"), std::string::npos) << answer.head;
    }
    const int status = server.end(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The operator's token comes from a file only the server may read; it is
// never in the log, and with it the admin API hides an entry; the command
// line does the same on the machine. Both are in the audit table.
TEST(HttpServerTest, TheOperatorHidesAndShowsEntriesWithTheTokenOrOnTheMachine) {
    const fs::path folder = serverFolder("operator");
    const std::string token = "secret-token-of-the-operator-0123456789";
    const fs::path tokenFile = folder / "admin-token";
    testing::writeBytes(tokenFile, token + "\n");
    // Runs the server program as a command and collects what it prints on both streams. The pair
    // holds the exit status and the command with its output, so a failed check shows what was run.
    // The token is given only as a file path, and the search for its text below relies on the
    // command line not containing it.
    const auto run = [&](const std::vector<std::string>& options) {
        std::string command = std::string(BRIXFALL_SERVER_BINARY) + " --port 0 --db '" +
                              (folder / "world.sqlite").string() + "'";
        for (const std::string& option : options) command += " '" + option + "'";
        std::string output;
        std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        const int status = ::pclose(pipe);
        return std::pair(WEXITSTATUS(status), command + ": " + output);
    };
    // A file that others may read is refused at the start with status 2, and the message must not
    // show what was in it. The permissions are narrowed again before the real server starts, which
    // would otherwise refuse as well.
    fs::permissions(tokenFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const auto [refusedExit, refusedSaid] = run({"--admin-token-file", tokenFile.string()});
    EXPECT_EQ(refusedExit, 2) << refusedSaid;
    EXPECT_NE(refusedSaid.find("may be read by anyone"), std::string::npos) << refusedSaid;
    EXPECT_EQ(refusedSaid.find("secret-token"), std::string::npos) << refusedSaid;
    fs::permissions(tokenFile, fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::string> log;
    {
        ServerProcess server(folder / "world.sqlite", {"--admin-token-file", tokenFile.string()});
        const Answer stored = RawConnection(server.port()).ask(post(testing::goldenTape("hard"), tapeType));
        ASSERT_EQ(stored.status, 201);
        // Builds the request to hide game 1. The argument is a whole header line with its line
        // break, or nothing, so one function serves the missing, the wrong and the right token.
        const auto hideRequest = [&](const std::string& authorization) {
            const std::string body = R"({"reason": "offensive name"})";
            return "POST /api/admin/games/1/hide HTTP/1.1\r\nHost: world\r\nContent-Type: "
                   "application/json\r\n" +
                   authorization + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        };
        // No token gives 401 and a wrong one 403. The wrong one is the right token with a "-"
        // added, so comparing only the beginning would let it in. The entry is read in between to
        // show that neither attempt hid it, and afterwards both the entry and its tape are gone
        // from view.
        EXPECT_EQ(RawConnection(server.port()).ask(hideRequest("")).status, 401);
        EXPECT_EQ(
            RawConnection(server.port()).ask(hideRequest("Authorization: Bearer " + token + "-\r\n")).status,
            403);
        EXPECT_EQ(RawConnection(server.port()).ask(get("/api/games/1")).status, 200);
        EXPECT_EQ(
            RawConnection(server.port()).ask(hideRequest("Authorization: Bearer " + token + "\r\n")).status,
            200);
        EXPECT_EQ(RawConnection(server.port()).ask(get("/api/games/1")).status, 404);
        EXPECT_EQ(RawConnection(server.port()).ask(get("/api/games/1/tape")).status, 404);
        server.end(SIGTERM);
        log = server.logLines();
    }
    for (const std::string& line : log) {
        EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
    }
    // These depend on each other and on the game having been hidden through the API. The first
    // command shows it, the second finds nothing to change and still ends with 0, and the last two
    // are refused with 2, for a missing reason and an unknown game.
    const struct {
        std::vector<std::string> options;
        int exit;
        const char* said;
    } commands[] = {
        {{"--show", "1", "--reason", "appeal granted"}, 0, "game 1 is now shown"},
        {{"--show", "1", "--reason", "again"}, 0, "game 1 was already shown"},
        {{"--hide", "1"}, 2, "need --reason"},
        {{"--hide", "7", "--reason", "no such game"}, 2, "there is no game 7"},
    };
    for (const auto& each : commands) {
        const auto [exit, said] = run(each.options);
        EXPECT_EQ(exit, each.exit) << said;
        EXPECT_NE(said.find(each.said), std::string::npos) << said;
    }
    const auto store = openStore((folder / "world.sqlite").string());
    const auto audit = store->auditTrail(10);
    // The newest record comes first: [2] is the hiding over the API, [1] the showing, and [0] the
    // second showing, which is recorded although it changed nothing. The refused requests and
    // commands left no record, or there would be more than three.
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[2].action, "hide");
    EXPECT_EQ(audit[2].actor, "api 127.0.0.1");
    EXPECT_EQ(audit[1].reason, "appeal granted");
    EXPECT_TRUE(audit[1].actor.starts_with("command line (uid ")) << audit[1].actor;
    EXPECT_EQ(store->table(std::nullopt, 10).size(), 1u);
}

// Killed without warning while games pour in: every game it answered 201 is
// there after the restart, and no game is there twice.
TEST(HttpServerTest, KilledDuringAFloodLosesNoAcknowledgedGame) {
    const std::vector<std::string> tapes = testing::recordedGames(60);
    const fs::path database = serverFolder("kill") / "world.sqlite";
    std::set<long long> acknowledged;
    {
        ServerProcess server(database, {"--submits-per-minute", "0", "--quiet"});
        std::mutex mutex;
        std::atomic<std::size_t> next = 0;
        std::vector<std::thread> senders;
        for (int i = 0; i < 6; ++i) {
            senders.emplace_back([&] {
                auto client = server.client();
                // The shared counter hands each tape to exactly one sender, since next++ gives
                // every caller a different number. After the kill the senders run quickly through
                // the remaining tapes without an answer and end by themselves.
                for (std::size_t at = next++; at < tapes.size(); at = next++) {
                    const auto answer = send(client, tapes[at]);
                    if (answer && answer->status == 201) {
                        // Only the answers of 201 are noted, under the lock because six threads
                        // share the set. A game whose answer was lost in the kill is not noted,
                        // although it may have been stored.
                        std::lock_guard lock(mutex);
                        acknowledged.insert(json::parse(answer->body)["entry"]["id"].get<long long>());
                    }
                }
            });
        }
        // The kill comes once 30 of the 60 tapes have been taken up, so that some are surely
        // answered and others still to be sent. The two checks on the number acknowledged confirm
        // it.
        while (next < tapes.size() / 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server.end(SIGKILL);
        for (std::thread& sender : senders) {
            sender.join();
        }
    }
    ASSERT_GT(acknowledged.size(), 5u);
    ASSERT_LT(acknowledged.size(), tapes.size());  // it was killed before the end

    ServerProcess server(database, {"--submits-per-minute", "0"});
    auto client = server.client();
    const json after = table(client);
    std::set<long long> stored;
    std::set<std::string> digests;
    for (const json& entry : after["entries"]) {
        stored.insert(entry["id"].get<long long>());
    }
    for (const long long id : acknowledged) {
        // Every acknowledged game must be stored, but not the other way round: a game may have
        // been committed just before the kill cut off its answer.
        EXPECT_TRUE(stored.contains(id)) << "game " << id << " was answered 201 and is gone";
    }
    // The set drops repeated ids, so equal sizes mean that no id is in the table twice.
    EXPECT_EQ(stored.size(), after["entries"].size());
    // Sending them all again: the stored ones are known (200), the rest arrive once now.
    std::size_t known = 0;
    for (const std::string& tape : tapes) {
        const auto answer = send(client, tape);
        ASSERT_TRUE(answer);
        known += answer->status == 200 ? 1 : 0;
        EXPECT_TRUE(answer->status == 200 || answer->status == 201) << answer->status;
    }
    // A tape is answered 200 exactly when its game survived the kill, so the number known must
    // match the table read before. After this round all 60 are there once, which also rules out a
    // second copy of a game under a new id.
    EXPECT_EQ(known, stored.size());
    EXPECT_EQ(table(client)["entries"].size(), tapes.size());
}

// ---- Storage and checks under attack and failure ----

std::size_t linesWith(const std::vector<std::string>& lines, const std::string& wanted) {
    // Counts the lines that contain the text; a line counts once, however often the text is in it.
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(wanted) != std::string::npos;
    }));
}

struct PostAnswer {
    int status = 0;  // 0: no answer
    json body;
};

// A tape posted from a loopback address of its own, on a connection of its own.
PostAnswer postFrom(const std::string& source, int port, const std::string& tape) {
    // The source address decides which network the server counts the sender under, so a test can
    // play several clients from one machine.
    RawConnection connection(port, source);
    connection.send(post(tape, "Connection: close\r\nContent-Type: application/x-brixfall-replay\r\n"));
    // 30 seconds, because a tape may have to wait in the check queue behind others before it is
    // answered.
    const Answer answer = connection.read(std::chrono::seconds(30));
    // A negative status, from a read that got no answer, becomes 0. The body is parsed without
    // exceptions and gives a discarded value if it is not JSON: this runs in bare threads, where
    // an exception would end the whole test program.
    return {std::max(answer.status, 0), json::parse(answer.body, nullptr, false)};
}

std::string renamed(const std::string& tape, const std::string& name) {
    // Changes the name in the tape's outcome and seals it anew. The tests use the name as an
    // instruction to the fake checker, which acts differently for TERM, KILL, SLOW and HOLD, while
    // other names are checked normally.
    return testing::forged(tape, [&](console::Tape& forged) { forged.outcome.name = name; });
}

// A checker ended by a signal is the server's trouble: the tape is checked
// again on a fresh checker (201), or answered 503, never refused for it.
TEST(HttpServerTest, AKilledCheckerIsNeverHeldAgainstTheTape) {
    const struct { int signal; } fromOutside[] = {{SIGTERM}, {SIGKILL}};
    for (const auto& each : fromOutside) {
        // Time enough for a fresh checker to start and check on a loaded machine.
        ServerProcess server(serverFolder("killed-checker") / "world.sqlite",
                             {"--checkers", "1", "--check-cpu-seconds", "30", "--submits-per-minute", "0"});
        auto client = server.client();
        ASSERT_EQ(send(client, testing::goldenTape("hard"))->status, 201);  // the checker is started
        const std::vector<pid_t> checkers = testing::childrenOf(server.pid());
        ASSERT_EQ(checkers.size(), 1u);
        ::kill(checkers[0], SIGSTOP);  // held inside the next check
        // The signal is sent while the game below is waiting on the stopped checker, 300 ms after
        // the thread starts. A stopped process acts on SIGTERM only once it is continued, so
        // SIGCONT has to follow; SIGKILL works either way.
        std::thread killer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(checkers[0], each.signal);
            ::kill(checkers[0], SIGCONT);
        });
        const auto sent = send(client, testing::goldenTape("classic"));
        killer.join();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->status, 201) << strsignal(each.signal) << ": " << sent->body;
        server.end(SIGTERM);
        // Exactly one checker was lost for the game, and the log gives the signal's number. The
        // 201 above shows that the second try, on a fresh checker, decided.
        EXPECT_EQ(
            linesWith(server.logLines(), "a checker was ended by signal " + std::to_string(each.signal)), 1u);
    }
    // Checkers that end themselves so on every try, then a game checked on a
    // fresh one; and one over its CPU time, which must come before the wall
    // clock's cap (a few times the CPU time) even on a loaded machine.
    const struct {
        std::string cpuSeconds;
        std::vector<std::string> names;
        int status;
        std::string error;
    } cases[] = {{"30", {"TERM", "KILL"}, 503, "busy"}, {"0.3", {"SLOW"}, 422, "too-long"}};
    // For TERM and KILL the checker dies on every try, so the server gives up with 503, which
    // blames itself and invites another attempt. SLOW uses up 0.3 seconds of CPU and gets 422,
    // since there the tape is the cause. The same game under its own name then goes through, so
    // the lost checkers did no lasting harm.
    for (const auto& each : cases) {
        ServerProcess server(serverFolder("killed-checker") / "world.sqlite",
                             {"--check-program", BRIXFALL_FAKE_WORKER, "--check-cpu-seconds", each.cpuSeconds,
                              "--submits-per-minute", "0"});
        auto client = server.client();
        for (const std::string& name : each.names) {
            const auto sent = send(client, renamed(testing::goldenTape("bastard"), name));
            ASSERT_TRUE(sent) << name;
            EXPECT_EQ(sent->status, each.status) << name << ": " << sent->body;
            EXPECT_EQ(json::parse(sent->body)["error"], each.error) << name;
        }
        if (each.status == 503) {
            const auto sent = send(client, testing::goldenTape("bastard"));
            ASSERT_TRUE(sent);
            EXPECT_EQ(sent->status, 201) << sent->body;
        }
    }
}

// One address floods the check queue with tapes that each hold the checker
// a while; a game from another address is checked next after the one being
// checked, neither refused nor kept waiting behind the flood. The checker
// notes each tape as its check begins: the order is the server's own.
TEST(HttpServerTest, ASenderFloodingTheCheckQueueCannotHoldItAgainstAnother) {
    // In the first case one address may fill all six places of the queue, and the game from
    // elsewhere must still get in. In the second it may hold only two, so more of the flood is
    // turned away at the door.
    const struct {
        std::string queue;
        std::string perNetwork;
    } cases[] = {{"6", "6"}, {"6", "2"}};
    for (const auto& each : cases) {
        const fs::path folder = serverFolder("queue-share");
        // The fake checker writes the name of each tape into this file as it begins. The path
        // travels in the environment, which the server inherits when it is started, so the
        // variable is set just before that and removed again right after.
        const fs::path begun = folder / "checks-begun";
        ::setenv("BRIXFALL_FAKE_WORKER_LOG", begun.c_str(), 1);
        ServerProcess server(
            folder / "world.sqlite",
            {"--check-program", BRIXFALL_FAKE_WORKER, "--checkers", "1", "--check-queue", each.queue,
             "--check-queue-per-network", each.perNetwork, "--submits-per-minute", "0", "--quiet"});
        ::unsetenv("BRIXFALL_FAKE_WORKER_LOG");
        // Reads the file afresh at each call, since the checker keeps adding to it. While the file
        // does not exist yet the list is empty, which the waiting loop below takes as "not begun".
        const auto checksBegun = [&] {
            std::vector<std::string> names;
            std::ifstream in(begun);
            for (std::string line; std::getline(in, line);) {
                names.push_back(line);
            }
            return names;
        };
        const std::string hold = renamed(testing::goldenTape("hard"), "HOLD");
        std::atomic<int> checked = 0;
        std::atomic<int> answered = 0;
        std::vector<std::thread> flood;
        constexpr int floodTapes = 12;
        for (int i = 0; i < floodTapes; ++i) {
            flood.emplace_back([&] {
                // A HOLD tape that reaches the checker is refused with 422 in the end, and one
                // that finds no place in the queue gets 503 at once. The two counters tell these
                // apart: checked counts the first kind, answered counts both.
                const PostAnswer answer = postFrom("127.0.0.2", server.port(), hold);
                EXPECT_TRUE(answer.status == 422 || answer.status == 503) << answer.status;
                checked += answer.status == 422 ? 1 : 0;
                ++answered;
            });
        }
        // The flood is in (past what the queue holds for it, answered 503) and being checked.
        const int held = std::stoi(each.perNetwork) + 1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // held is the share of the queue plus the one being checked, 7 or 3. Of the 12 tapes, 5 or
        // 9 must therefore be turned away before the queue is as full as it gets, and only then is
        // the game sent.
        while ((answered < floodTapes - held || checksBegun().empty()) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(answered, floodTapes - held) << "the flood was not in within 60 s";
        // Counted just before the game is sent. Without this number the check further down could
        // not tell flood tapes that were begun earlier from those that were let past the game.
        const std::size_t begunBefore = checksBegun().size();
        EXPECT_GE(begunBefore, 1u) << "the flood was not being checked within 60 s";
        const PostAnswer game = postFrom("127.0.0.3", server.port(), testing::goldenTape("classic"));
        EXPECT_EQ(game.status, 201) << game.body.dump();
        for (std::thread& thread : flood) {
            thread.join();
        }
        const std::vector<std::string> order = checksBegun();
        // The position of the first name other than HOLD, which equals the number of flood tapes
        // begun before the game. With one begun when it was sent, the order HOLD, game, HOLD gives
        // 1; if the first check ended while the game was on its way it may be 2, and 3 fails.
        const auto gameAt = static_cast<std::size_t>(
            std::find_if(order.begin(), order.end(), [](const std::string& name) { return name != "HOLD"; }) -
            order.begin());
        ASSERT_LT(gameAt, order.size()) << "the game was never checked";
        // The one being checked when it came went before it; one more, only if
        // that one ended while the game was on its way.
        EXPECT_LE(gameAt, begunBefore + 1) << "the flood's tapes checked first: " << gameAt;
        // Three is what the smaller share guarantees: one being checked and two waiting. The flood
        // is put behind the game but not thrown out.
        EXPECT_GE(checked, 3) << "the flood was checked too, after it";
        EXPECT_GT(order.size(), gameAt + 1) << "the flood was checked too, after it";
    }
}

// The database file deleted, or another put in its place, under the running
// server: no game is acknowledged into a file that is gone; it says so in its
// log, and the next start says it made a new database.
TEST(HttpServerTest, ADatabaseFileDeletedOrReplacedUnderTheServerAcknowledgesNothingMore) {
    // On Linux a process can go on writing to a file whose name was removed or given to another,
    // and nothing fails; the data is gone with the last open handle. The server therefore has to
    // notice the change itself. The replacement is a real SQLite database made beside the old one
    // and renamed over it, so there is at no time a moment without a file.
    const struct {
        std::string what;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"deleted", [](const fs::path& file) { fs::remove(file); }},
        {"replaced",
         [](const fs::path& file) {
             testing::runSql(testing::Backend::Sqlite, (file.string() + ".other"), "CREATE TABLE t (x)");
             fs::rename(file.string() + ".other", file);
         }},
    };
    for (const auto& each : cases) {
        const fs::path database = serverFolder("deleted-db") / "world.sqlite";
        ServerProcess server(database, {"--submits-per-minute", "0"});
        auto client = server.client();
        ASSERT_EQ(send(client, testing::goldenTape("hard"))->status, 201);
        each.change(database);
        // Two games are sent, so that the server must keep refusing after the first one. The log
        // check below still expects a single line: the trouble is reported once and not for each
        // request.
        for (const char* name : {"classic", "bastard"}) {
            const auto sent = send(client, testing::goldenTape(name));
            ASSERT_TRUE(sent);
            EXPECT_EQ(sent->status, 503) << each.what << ": " << sent->body;
            EXPECT_NE(json::parse(sent->body)["message"].get<std::string>().find("replaced"),
                      std::string::npos);
        }
        server.end(SIGTERM);
        EXPECT_EQ(linesWith(server.logLines(), "was deleted or replaced while the server ran"), 1u)
            << each.what;
        if (each.what == "deleted") {
            // After the deletion nothing is at the path, so the next start has to create a
            // database. It says so, because an empty table would otherwise look like a normal
            // start.
            ServerProcess again(database);
            again.end(SIGTERM);
            EXPECT_EQ(linesWith(again.logLines(), "there was no database at " + database.string() +
                                                      ": created a new, empty one"),
                      1u);
        }
    }
}

// A -wal or -shm that a start left read-only: this user's own is made
// writable again and the server starts with every game; another user's is
// named in a clear refusal to start.
TEST(HttpServerTest, AReadOnlyWalOrShmLeftBehindIsRepairedOrNamed) {
    const fs::path database = serverFolder("read-only-wal") / "world.sqlite";
    {
        ServerProcess server(database, {"--submits-per-minute", "0"});
        auto client = server.client();
        ASSERT_EQ(send(client, testing::goldenTape("hard"))->status, 201);
        server.end(SIGKILL);  // leaves the -wal and -shm
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        ASSERT_TRUE(fs::exists(database.string() + suffix)) << suffix;
        // Mode 0440 on both files, so nobody may write them. SQLite needs both in its WAL mode,
        // and the stored game may still be only in the -wal, which is why the files must be
        // repaired and not removed.
        fs::permissions(database.string() + suffix, fs::perms::owner_read | fs::perms::group_read);
    }
    {
        ServerProcess server(database);
        auto client = server.client();
        // The game from before the kill is read and a second one is written, so both files are in
        // use again. The server is then killed once more, which leaves them behind for the part
        // that follows.
        EXPECT_EQ(table(client)["entries"].size(), 1u);
        EXPECT_EQ(send(client, testing::goldenTape("classic"))->status, 201);
        server.end(SIGKILL);
        EXPECT_EQ(linesWith(server.logLines(), "-wal was read-only; made it writable again"), 1u);
    }
    if (::geteuid() != 0) {
        return;  // only root can leave a file of another user
    }
    ASSERT_EQ(::chown((database.string() + "-shm").c_str(), 0, 0), 0);
    // With root as owner and mode 0600, the server's own user, nobody, can neither write the file
    // nor change its permissions, so there is nothing to repair and the start must be refused.
    fs::permissions(database.string() + "-shm", fs::perms::owner_read | fs::perms::owner_write);
    const struct {
        fs::path database;
        std::string says;
    } refusals[] = {
        {database, "cannot write " + database.string() + "-shm (owner uid 0"},
        // A folder the server's user may not enter at all.
        {testing::scratchFolder() / "root-only-db" / "world.sqlite", "cannot open "},
    };
    fs::create_directories(testing::scratchFolder() / "root-only-db");
    fs::permissions(testing::scratchFolder() / "root-only-db", fs::perms::owner_all);
    for (const auto& each : refusals) {
        // Run as a plain command, since here the server is expected to print its reason and end
        // with status 2 instead of serving. Reading until the output ends also waits for that
        // exit.
        const std::string command =
            std::string(BRIXFALL_SERVER_BINARY) + " --db '" + each.database.string() + "' --port 0 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string said;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            said += buffer;
        }
        EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 2) << said;
        EXPECT_NE(said.find(each.says), std::string::npos) << said;
    }
}

// A mounted file system of its own, of a few hundred KiB, to fill.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        // Mounting is tried only as root, and the result is kept so that a test can skip itself
        // and the destructor unmounts only what was mounted. The mode 0777 lets the server create
        // its files there after it has given up root.
        mounted_ =
            ::geteuid() == 0 &&
            std::system(("mount -t tmpfs -o size=640k,mode=0777 tmpfs '" + folder.string() + "'").c_str()) ==
                0;
    }
    ~SmallDisk() {
        if (mounted_) {
            std::system(("umount -l '" + folder_.string() + "'")
                            .c_str());  // lazily: a checker of a killed server may still be ending
        }
    }
    // A copy would unmount the same folder a second time when it is destroyed.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    // Fills what is left with one file.
    void fill() const {
        // Writes blocks of 4 KiB until the stream fails, which it does once the file system takes
        // no more. The size left therefore need not be known.
        std::ofstream filler(folder_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {}
    }
    void makeRoom() const { fs::remove(folder_ / "filler"); }

private:
    fs::path folder_;
    bool mounted_ = false;
};

// A full disk is said as such, in the answer and the log; every game
// acknowledged before is kept, and games are taken again once there is room.
TEST(HttpServerTest, AFullDiskIsSaidAsSuchAndLosesNoAcknowledgedGame) {
    const fs::path folder = serverFolder("full-disk") / "disk";
    // Declared before the servers, so it is destroyed after them and the folder is unmounted only
    // when they are gone.
    const SmallDisk disk(folder);
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const std::vector<std::string> tapes = testing::recordedGames(8);
    std::set<long long> acknowledged;
    {
        ServerProcess server(folder / "world.sqlite", {"--submits-per-minute", "0"});
        auto client = server.client();
        for (std::size_t i = 0; i < 3; ++i) {
            const auto sent = send(client, tapes[i]);
            ASSERT_EQ(sent->status, 201);
            acknowledged.insert(json::parse(sent->body)["entry"]["id"].get<long long>());
        }
        disk.fill();
        int full = 0;
        // Five more games meet the full disk. Some may still fit into space that SQLite's files
        // already hold, so both answers are accepted for each, and the count afterwards makes sure
        // that at least one was refused for the lack of room.
        for (std::size_t i = 3; i < tapes.size(); ++i) {
            const auto sent = send(client, tapes[i]);
            ASSERT_TRUE(sent);
            if (sent->status == 201) {  // what SQLite still had room for in its files
                acknowledged.insert(json::parse(sent->body)["entry"]["id"].get<long long>());
                continue;
            }
            EXPECT_EQ(sent->status, 503) << sent->body;
            EXPECT_EQ(json::parse(sent->body)["message"],
                      "the world table's storage is full; try again later");
            ++full;
        }
        EXPECT_GT(full, 0);
        disk.makeRoom();
        // The last tape is sent again, and the 201 means that it was not stored before: its
        // earlier refusal left nothing behind. The same running server takes it, without a
        // restart.
        const auto later = send(client, tapes.back());
        ASSERT_TRUE(later);
        EXPECT_EQ(later->status, 201) << later->body;
        acknowledged.insert(json::parse(later->body)["entry"]["id"].get<long long>());
        server.end(SIGKILL);
        EXPECT_GE(linesWith(server.logLines(), "storage: SQLite: database or disk is full"), 1u);
    }
    ServerProcess server(folder / "world.sqlite");
    auto client = server.client();
    const json after = table(client);
    std::set<long long> stored;
    for (const json& entry : after["entries"]) {
        stored.insert(entry["id"].get<long long>());
    }
    // The sets must be equal here, where the flood test asks only that nothing acknowledged is
    // missing. The games were sent one at a time and each answer was seen, so a stored game that
    // had been answered 503 would be an error too.
    EXPECT_EQ(stored, acknowledged);
}

// A PostgreSQL of the test's own (tests/server/postgres.sh), to stop and let go on.
class OwnPostgres {
public:
    // The script's success alone is not enough: the postmaster.pid file must exist as well, since
    // stop() takes the process number from it.
    explicit OwnPostgres(const fs::path& folder) : folder_(folder) {
        started_ = std::system(("'" BRIXFALL_SOURCE_DIR "/tests/server/postgres.sh' start '" +
                                folder.string() + "' >/dev/null")
                                   .c_str()) == 0 &&
                   fs::exists(folder / "data" / "postmaster.pid");
    }
    ~OwnPostgres() {
        // The processes are continued before the script shuts them down, because a stopped process
        // does not act on a request to end.
        resume();
        std::system(
            ("'" BRIXFALL_SOURCE_DIR "/tests/server/postgres.sh' stop '" + folder_.string() + "'").c_str());
    }
    OwnPostgres(const OwnPostgres&) = delete;
    OwnPostgres& operator=(const OwnPostgres&) = delete;

    bool started() const { return started_; }
    std::string url() const {
        // PostgreSQL refuses to run as root, so under root the user is nobody, and otherwise the
        // account of the test. A host that is an absolute path means to libpq the folder of a Unix
        // socket, hence the canonical path.
        const passwd* account = ::getpwuid(::geteuid());
        const std::string user = ::geteuid() == 0 ? "nobody" : (account ? account->pw_name : "");
        return "postgresql://" + user + "@/postgres?host=" + fs::canonical(folder_).string();
    }
    // Stops its backends (the processes under the postmaster), and the postmaster too if asked.
    void stop(bool postmasterToo) {
        // The first line of postmaster.pid is the process number of the postmaster, whose children
        // include the backends. They are noted in stopped_ so that resume() continues the same
        // processes.
        std::ifstream file(folder_ / "data" / "postmaster.pid");
        pid_t postmaster = 0;
        file >> postmaster;
        stopped_ = testing::childrenOf(postmaster);
        if (postmasterToo) {
            stopped_.push_back(postmaster);
        }
        for (const pid_t pid : stopped_) {
            ::kill(pid, SIGSTOP);
        }
    }
    void resume() {
        for (const pid_t pid : stopped_) {
            ::kill(pid, SIGCONT);
        }
        // Emptied, so that a second call does nothing. The destructor calls resume() again, and by
        // then the numbers might belong to other processes.
        stopped_.clear();
    }

private:
    fs::path folder_;
    bool started_ = false;
    std::vector<pid_t> stopped_;
};

// PostgreSQL stopped (SIGSTOP) under the running server: every request is
// answered within a few seconds (503 while nothing answers), none hangs, and
// once it goes on the server takes games again by itself.
TEST(HttpServerTest, AStalledPostgresIsAnsweredQuicklyAndRecoveredFromByItself) {
    OwnPostgres postgres(testing::scratchFolder() / "stalled-postgres");
    if (!postgres.started()) {
        GTEST_SKIP() << "PostgreSQL is not installed";
    }
    // The table cache is turned off, since a cached table could be answered 200 while the database
    // stands still and the count of refusals below would not hold.
    ServerProcess server(postgres.url(), {"--submits-per-minute", "0", "--table-cache-ms", "0"});
    auto client = server.client();
    ASSERT_EQ(send(client, testing::goldenTape("hard"))->status, 201);
    const struct {
        std::string what;
        bool postmasterToo;
        std::string tape;
    } cases[] = {{"its backends stopped", false, "classic"}, {"all of it stopped", true, "bastard"}};
    for (const auto& each : cases) {
        postgres.stop(each.postmasterToo);
        int refused = 0;
        for (int i = 0; i < 3; ++i) {
            const auto start = std::chrono::steady_clock::now();
            // The three requests run one after the other in the order written, a table, a lookup
            // and a game. The limit of 10 seconds is for all three together, so no single one may
            // use it up.
            const httplib::Result answers[] = {client.Get("/api/tables"), client.Get("/api/games/1"),
                                               send(client, testing::goldenTape(each.tape))};
            for (const auto& answer : answers) {
                ASSERT_TRUE(answer) << each.what;
                EXPECT_TRUE(answer->status == 200 || answer->status == 201 || answer->status == 503)
                    << each.what << ": " << answer->status;
                refused += answer->status == 503 ? 1 : 0;
            }
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
                << each.what << ": three requests";
        }
        // With everything stopped nothing can answer, so all 9 requests of the three rounds get
        // 503. With only the backends stopped the postmaster can still start new ones, so the
        // server may recover on a new connection and one refusal is enough.
        EXPECT_GE(refused, each.postmasterToo ? 9 : 1) << each.what;
        postgres.resume();
        int status = 0;
        // Tries for at least 10 seconds before giving up. A 200 counts as well as a 201, because
        // the game may have been stored by an earlier request whose answer was a 503.
        for (int tries = 0; tries < 100 && status != 200 && status != 201; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            status = send(client, testing::goldenTape(each.tape))->status;
        }
        EXPECT_TRUE(status == 200 || status == 201) << each.what << ": " << status;
    }
    // One game from before and one from each case: the repeated sending during and after the
    // stalls stored nothing twice.
    EXPECT_EQ(table(client)["entries"].size(), 3u);
    server.end(SIGTERM);
    EXPECT_GE(linesWith(server.logLines(), "storage: PostgreSQL"), 1u);
}

}  // namespace
}  // namespace brixfall::server

#ifdef BRIXFALL_DESKTOP_GAME
namespace brixfall::server {
namespace {

// What a run of the game left behind. The status stays -1 until the command has ended, a value no
// exit status can have.
struct Ran {
    int status = -1;
    std::string out;
};

// The desktop game with the arguments, its desktop.ini in `config`; what it printed.
Ran runGame(const std::vector<std::string>& arguments, const fs::path& config) {
    // XDG_CONFIG_HOME points the game to the test's own folder, so that a desktop.ini of whoever
    // runs the tests has no influence. The arguments are put in single quotes for the shell and so
    // must not contain any themselves.
    std::string command = "XDG_CONFIG_HOME='" + config.string() + "' '" BRIXFALL_DESKTOP_GAME "'";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    Ran ran;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[512];
    // Reading to the end of the output comes before pclose, so that a long output cannot fill the
    // pipe and leave the game waiting to write.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        ran.out += buffer;
    }
    ran.status = WEXITSTATUS(::pclose(pipe));
    return ran;
}

// A world's answer reaches the terminal as text: whatever a server puts in
// a name or a message, no control byte of it does.
TEST(DesktopSendTest, AWorldsAnswerIsShownWithItsControlBytesEscaped) {
    // A small HTTP server inside the test stands in for the world, because the real one cannot be
    // told to put such bytes in its answers. It accepts the first game and refuses the second, so
    // both the name and the message are tried.
    httplib::Server world;
    std::atomic<int> asked = 0;
    world.Post("/api/games", [&](const httplib::Request&, httplib::Response& response) {
        // The name would set the window's title and then switch the text to red. The message would
        // clear the screen, return to the start of the line and use U+009B, which is a control
        // character made of the two bytes c2 9b and is easily missed by a check for bytes below
        // 0x20.
        const json accepted = {
            {"entry", {{"name", "\x1b]0;owned\x07\x1b[31mEve"}, {"mode", "classic"}, {"score", 1}}},
            {"ranks", {{"all", 1}, {"classic", 1}}}};
        const json refused = {{"error", "differs"}, {"message", "\x1b[2J\rgone\xc2\x9b"}};
        response.status = asked++ == 0 ? 201 : 422;
        response.set_content((response.status == 201 ? accepted : refused).dump(), "application/json");
    });
    // The port is bound before the thread starts, so its number is known here and can go into the
    // URL.
    const int port = world.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { world.listen_after_bind(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    const std::string tape = std::string(BRIXFALL_SOURCE_DIR) + "/tests/e2e/tapes/classic.bxr";
    const fs::path folder = serverFolder("send-escaped");
    const Ran stored = runGame({"/send", tape, url}, folder);
    const Ran refused = runGame({"/send", tape, url}, folder);
    world.stop();
    serving.join();
    // In the expected text each control byte has become a backslash, an x and two hex digits,
    // while the rest stands as it was sent. For U+009B both of its bytes are written out.
    EXPECT_EQ(stored.out, "World rank 1, Classic rank 1: \\x1b]0;owned\\x07\\x1b[31mEve, 1\n");
    EXPECT_EQ(refused.out, "The world table refused it: \\x1b[2J\\x0dgone\\xc2\\x9b\n");
}

// Runs the desktop game against a real server through its whole range of results. The exit status
// groups them: 0 when the table has the game, 1 when the table refused it or could not be reached,
// 2 when there was nothing to send or nowhere to send it.
TEST(DesktopSendTest, SendsAKeptGameOnlyToTheTableAskedAndSaysWhatItAnswered) {
    const fs::path folder = serverFolder("send-desktop");
    ServerProcess server(folder / "world.sqlite", {"--submits-per-minute", "0"});
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string tapes = std::string(BRIXFALL_SOURCE_DIR) + "/tests/e2e/tapes/";
    testing::writeBytes(folder / "cut.bxr", testing::goldenTape("bastard").substr(0, 100));
    fs::create_directories(folder / "with-url" / "brixfall");
    // The address is written with a final slash, as one case also does on the command line, so
    // that both ways of giving it must cope with the slash. The file lies in a folder named
    // brixfall below the configuration folder.
    testing::writeBytes(folder / "with-url" / "brixfall" / "desktop.ini", "world_url = " + url + "/\n");
    // The order matters, as all cases share one table. The classic game enters first and is then
    // recognised as sent before. The hard game, sent to the address in desktop.ini, comes second
    // overall, as its 1100 points are fewer than 1386, and first in its own mode. The midnight
    // game has no address in one case and an address where nothing listens in the other.
    const struct {
        std::vector<std::string> arguments;
        fs::path config;
        int status;
        std::string says;
    } cases[] = {
        {{"/send", tapes + "classic.bxr", url}, folder, 0, "World rank 1, Classic rank 1: Ann, 1386\n"},
        {{"/send", tapes + "classic.bxr", url + "/"},
         folder,
         0,
         "World rank 1, Classic rank 1 (sent before): Ann, 1386\n"},
        {{"/send", tapes + "hard.bxr"},
         folder / "with-url",
         0,
         "World rank 2, Hard rank 1: Anonymous, 1100\n"},
        {{"/send", (folder / "cut.bxr").string(), url}, folder, 1, "The world table refused it: "},
        {{"/send", tapes + "midnight.bxr"}, folder, 2, "brixfall: no world table to send to"},
        {{"/send", (folder / "none.bxr").string(), url}, folder, 2, "brixfall: cannot read the tape"},
        {{"/send", tapes + "midnight.bxr", "http://127.0.0.1:1"},
         folder,
         1,
         "The world table at http://127.0.0.1:1 cannot be reached"},
    };
    for (const auto& each : cases) {
        const Ran ran = runGame(each.arguments, each.config);
        EXPECT_EQ(ran.status, each.status) << ran.out;
        // rfind with position 0 can match only at the very start, so this asks whether the output
        // begins with the text. What follows, such as the server's reason for a refusal, is left
        // open.
        EXPECT_EQ(ran.out.rfind(each.says, 0), 0u) << ran.out;
    }
    auto client = server.client();
    // Only the classic and the hard game are in the table. The midnight game is not, so neither a
    // missing address nor one that cannot be reached made the program turn to this server instead.
    EXPECT_EQ(table(client)["entries"].size(), 2u);
}

}  // namespace
}  // namespace brixfall::server
#endif
