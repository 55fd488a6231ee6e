// The API's answers, on a fake checker (fake_checker.h) and a real SQLite file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "databases.h"
#include "fake_checker.h"
#include "server/api.h"
#include "tapes.h"

namespace brixfall::server {
namespace {

using nlohmann::json;

// Calls Api::handle directly, with no network between, and compares the replies with what a fresh
// SQLite store holds afterwards. The first tests post short texts such as "game Ann|0|500|50"
// (name, mode, score, rows), which a fake checker judges; the last ones post real tapes that are
// checked in this process. The derived fixtures keep the store and checker of their base and put
// an Api with other options on top, and single tests do the same midway. The rate limiter and the
// address parsing are tested by themselves, without an Api.
class ApiTest : public ::testing::Test {
protected:
    explicit ApiTest(ApiOptions options = {}) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The database is named after the running test, so tests do not see each other's games and
        // ids start afresh.
        store_ =
            openStore(testing::freshDatabase(testing::Backend::Sqlite, std::string("api_") + test->name()));
        options.siteOrigin = "https://brixfall.example";
        // 0 switches the submit limit off, so a test can post as often as it likes from one
        // address.
        options.submitsPerMinute = 0;
        // A fixed clock makes the times in the replies exact: 1'800'000'500 is
        // 2027-01-15T08:08:20Z.
        api_ = std::make_unique<Api>(
            *store_, checker_, options, [] { return 1'800'000'500; }, testing::fakeIdentify);
    }

    Reply post(std::string body, std::string address = "10.0.0.1") {
        return api_->handle(Request{"POST",
                                    "/api/games",
                                    {},
                                    std::move(body),
                                    std::move(address),
                                    "",
                                    "",
                                    "application/x-brixfall-replay"});
    }
    Reply get(std::string path, std::map<std::string, std::string> query = {}, std::string origin = "") {
        return api_->handle(
            Request{"GET", std::move(path), std::move(query), "", "10.0.0.1", std::move(origin)});
    }
    static json body(const Reply& reply) { return json::parse(reply.body); }
    // The names in table order. It uses EXPECT, not ASSERT, because ASSERT can only leave
    // functions that return void.
    std::vector<std::string> tableNames(std::map<std::string, std::string> query = {}) {
        const Reply reply = get("/api/tables", std::move(query));
        EXPECT_EQ(reply.status, 200) << reply.body;
        std::vector<std::string> names;
        // The parsed reply needs a name of its own: looping over a part of a temporary would leave
        // the loop with a dangling reference.
        const json table = body(reply);
        for (const json& entry : table["entries"]) {
            names.push_back(entry["name"].get<std::string>());
        }
        return names;
    }

    // The store and the checker are declared before api_, which is built on them, so that it is
    // destroyed first.
    std::unique_ptr<Store> store_;
    testing::FakeChecker checker_;
    std::unique_ptr<Api> api_;
};

TEST_F(ApiTest, AGameThatPlaysToItsEndIsStoredWithItsRankInEachTable) {
    EXPECT_EQ(post("game Ann|0|500|50").status, 201);
    EXPECT_EQ(post("game Bob|1|900|90").status, 201);
    const Reply reply = post("game Cy|0|500|49");
    ASSERT_EQ(reply.status, 201) << reply.body;
    const json answer = body(reply);
    // Bob's 900 leads the table of all modes, then Ann, then Cy: rank 3. Bob played mode 1, so the
    // classic table holds only Ann and Cy: rank 2.
    EXPECT_EQ(answer["ranks"], (json{{"all", 3}, {"classic", 2}}));  // below Ann: the same score, later
    const json& entry = answer["entry"];
    EXPECT_EQ(entry["name"], "Cy");
    EXPECT_EQ(entry["mode"], "classic");
    EXPECT_EQ(entry["score"], 500);
    EXPECT_EQ(entry["rows"], 49);
    // The recorded time comes with the game, the received time from the fixture's clock, here 500
    // s (8 min 20 s) later.
    EXPECT_EQ(entry["recordedAt"], "2027-01-15T08:00:00Z");
    EXPECT_EQ(entry["receivedAt"], "2027-01-15T08:08:20Z");
    const std::string id = std::to_string(entry["id"].get<long long>());
    EXPECT_EQ(entry["tape"], "/api/games/" + id + "/tape");
    EXPECT_EQ(reply.header("Location"), "/api/games/" + id);

    const Reply tape = get("/api/games/" + id + "/tape");
    EXPECT_EQ(tape.status, 200);
    EXPECT_EQ(tape.contentType, "application/x-brixfall-replay");
    // The tape comes back byte for byte as it was posted.
    EXPECT_EQ(tape.body, "game Cy|0|500|49");
    const Reply game = get("/api/games/" + id);
    // A later lookup must agree with the reply to the submit, in the entry as well as in the
    // ranks.
    EXPECT_EQ(body(game)["entry"], entry);
    EXPECT_EQ(body(game)["ranks"], answer["ranks"]);
}

TEST_F(ApiTest, TheSameBytesAgainAreStoredOnceAndNotCheckedAgain) {
    const Reply first = post("game Ann|2|500|50");
    // Another address sends the second copy, so it is the bytes that make it a duplicate, not the
    // sender.
    const Reply again = post("game Ann|2|500|50", "10.9.9.9");
    EXPECT_EQ(first.status, 201);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(body(again)["entry"], body(first)["entry"]);
    // One check for two posts: the copy is recognised before the checker is asked.
    EXPECT_EQ(checker_.checks, 1);
    EXPECT_EQ(tableNames(), std::vector<std::string>{"Ann"});
}

TEST_F(ApiTest, EveryRefusalHasItsStatusAndStoresNothing) {
    // Two cases sit just over a limit: 64 KiB plus one byte, and a name of 21 letters where 20 are
    // accepted. "unreadable" and "too-large" are told apart from a game that was read but cannot
    // become an entry (422).
    const struct {
        std::string tape;
        int status;
        std::string error;
    } cases[] = {
        {"differs", 422, "differs"},
        {"slow", 422, "too-long"},
        {"garbage", 400, "unreadable"},
        {"", 400, "unreadable"},
        {"busy", 503, "busy"},
        {std::string(64 * 1024 + 1, 'x'), 413, "too-large"},
        {"game " + std::string(21, 'A') + "|0|5|1", 422, "entry"},  // longer than the game's names
        {"game Ann|3|500|50", 422, "entry"},                        // no such mode
        {"game A\x01|0|500|50", 422, "entry"},                      // a control code is no glyph of the table
        {"game A\tB|0|500|50", 422, "entry"},
    };
    for (const auto& each : cases) {
        const Reply reply = post(each.tape);
        // Only the first 40 characters go into the message, or the oversized case would fill the
        // log.
        EXPECT_EQ(reply.status, each.status) << each.tape.substr(0, 40);
        EXPECT_EQ(body(reply)["error"], each.error) << each.tape.substr(0, 40);
    }
    // A tape that differs also reports where: the reading and the tick of the checker's report are
    // passed on in the reply.
    const json differs = body(post("differs"));
    EXPECT_EQ(differs["reading"], 1234);
    EXPECT_EQ(differs["tick"], 99);
    EXPECT_EQ(post("busy").header("Retry-After"), "1");
    // Looked at after all the posts, so a single refused game that was stored anyway would show
    // here.
    EXPECT_TRUE(tableNames().empty());
}

TEST_F(ApiTest, NamesAreTheGamesGlyphsAsText) {
    // Some literals are split because a hex escape takes in all hex digits after it: in "\x81ber"
    // the letters b and e would become part of the number. One byte may turn into several: 0x81 is
    // shown as the two bytes c3 bc.
    const struct {
        std::string cp437;
        std::string shown;
    } cases[] = {
        {"<b>&\"'</b>", "<b>&\"'</b>"},  // text, never HTML: the page puts it in with textContent
        {"\x81"
         "ber \x9b\xfe\x7f",
         "\xc3\xbc"
         "ber \xc2\xa2\xe2\x96\xa0\xe2\x8c\x82"},  // code page 437 glyphs in UTF-8
        {"", "Anonymous"},
        {"   ", "Anonymous"},
        {"  Lead  ", "  Lead"},                              // the blanks the player typed in front stay
        {std::string(20, 'N'), std::string(20, 'N')},        // the most the game lets a player type
        {std::string(20, 'N') + " ", std::string(20, 'N')},  // and the blanks after it
    };
    for (const auto& each : cases) {
        // A fresh database for each name, so the table below holds just that one. The Api has to
        // be rebuilt right after, as the old one was built on the store replaced here.
        store_ = openStore(testing::freshDatabase(testing::Backend::Sqlite, "api_names"));
        api_ = std::make_unique<Api>(*store_, checker_, ApiOptions{}, nullptr, testing::fakeIdentify);
        const Reply reply = post("game " + each.cp437 + "|0|10|1");
        ASSERT_EQ(reply.status, 201) << reply.body;
        EXPECT_EQ(body(reply)["entry"]["name"], each.shown);
        EXPECT_EQ(tableNames(), std::vector<std::string>{each.shown});
    }
    const std::string page = get("/world").body;
    // The page must use textContent and must not contain the two other words anywhere, not even in
    // a script comment.
    EXPECT_NE(page.find("textContent"), std::string::npos);
    EXPECT_EQ(page.find("innerHTML"), std::string::npos);
    EXPECT_EQ(page.find("insertAdjacentHTML"), std::string::npos);
}

TEST_F(ApiTest, TablesByModeAndLength) {
    // Game i has mode i % 3 and score i * 10, so P0 to P19 rise from 0 to 190 and each mode gets
    // six or seven of them.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(post("game P" + std::to_string(i) + "|" + std::to_string(i % 3) + "|" +
                       std::to_string(i * 10) + "|1")
                      .status,
                  201);
    }
    // 20 games are stored, but a query without a limit returns 12.
    EXPECT_EQ(tableNames().size(), 12u);
    EXPECT_EQ(tableNames().front(), "P19");
    // Classic holds the multiples of 3, so P18 and P15 lead it; hard holds those with remainder 1,
    // with P19 on top. Bastard has only six games, so a limit of 100 returns them all.
    const struct {
        std::map<std::string, std::string> query;
        std::vector<std::string> names;
    } cases[] = {
        {{{"mode", "all"}, {"limit", "3"}}, {"P19", "P18", "P17"}},
        {{{"mode", "classic"}, {"limit", "2"}}, {"P18", "P15"}},
        {{{"mode", "hard"}, {"limit", "1"}}, {"P19"}},
        {{{"mode", "bastard"}, {"limit", "100"}}, {"P17", "P14", "P11", "P8", "P5", "P2"}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(tableNames(each.query), each.names) << each.query.begin()->second;
    }
    const json ranked = body(get("/api/tables", {{"limit", "2"}}));
    // Ranks count from 1, so the second entry has rank 2.
    EXPECT_EQ(ranked["entries"][1]["rank"], 2);
    // Modes are matched with their case, and a limit must be a whole number from 1 to 100 with
    // nothing after it. Bad values are refused with 400 rather than replaced by a default.
    for (const std::map<std::string, std::string>& bad :
         {std::map<std::string, std::string>{{"mode", "Classic"}},
          {{"limit", "0"}},
          {{"limit", "101"}},
          {{"limit", "12x"}},
          {{"limit", "-1"}}}) {
        EXPECT_EQ(get("/api/tables", bad).status, 400) << bad.begin()->second;
    }
}

TEST_F(ApiTest, AnArrivingGameShowsInTheNextTableAtOnce) {
    EXPECT_TRUE(tableNames().empty());  // now cached
    post("game Ann|0|10|1");
    // The submit has to drop the cached empty table; otherwise this read would still return no
    // names.
    EXPECT_EQ(tableNames(), std::vector<std::string>{"Ann"});
}

TEST_F(ApiTest, UnknownAddressesAndMethods) {
    // 405 is for a known path with a method it does not take. A plain GET of the submit path is
    // answered 404 all the same, while PUT on it gets 405.
    const struct {
        std::string method, path;
        int status;
    } cases[] = {
        {"GET", "/api/games/999", 404},  {"GET", "/api/games/999/tape", 404},
        {"GET", "/api/games/x", 404},    {"GET", "/api/games/1/tapes", 404},
        {"GET", "/api/games/-1", 404},   {"GET", "/etc/passwd", 404},
        {"DELETE", "/api/games/1", 405}, {"PUT", "/api/games", 405},
        {"GET", "/api/games", 404},      {"GET", "/world", 200},
    };
    for (const auto& each : cases) {
        const Reply reply = api_->handle(Request{each.method, each.path, {}, "", "10.0.0.1", ""});
        EXPECT_EQ(reply.status, each.status) << each.method << ' ' << each.path;
    }
}

TEST_F(ApiTest, CorsOnlyForTheSite) {
    // The origin must match as a whole: the third one begins with the site's address but is
    // another host, and gets no permission.
    const struct {
        std::string origin;
        std::string allowed;
    } cases[] = {
        {"https://brixfall.example", "https://brixfall.example"},
        {"https://evil.example", ""},
        {"https://brixfall.example.evil", ""},
        {"", ""},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(get("/api/tables", {}, each.origin).header("Access-Control-Allow-Origin"), each.allowed)
            << each.origin;
        const Reply preflight =
            api_->handle(Request{"OPTIONS", "/api/games", {}, "", "10.0.0.1", each.origin});
        // The preflight itself succeeds for any of the origins. What a browser goes by are the
        // headers, which are present only for the site.
        EXPECT_EQ(preflight.status, 204);
        EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), each.allowed) << each.origin;
        // Both headers come together or not at all.
        EXPECT_EQ(preflight.header("Access-Control-Allow-Methods").empty(), each.allowed.empty());
    }
}

class RateLimitedApiTest : public ApiTest {
protected:
    // The base fixture has the limit switched off, so the Api is built again with one: three
    // submits at once, then one a minute. The store and the checker stay the same.
    RateLimitedApiTest() {
        ApiOptions options;
        options.submitsPerMinute = 1;
        options.submitBurst = 3;
        api_ = std::make_unique<Api>(*store_, checker_, options, nullptr, testing::fakeIdentify);
    }
};

TEST_F(RateLimitedApiTest, TooManyFromOneAddressAreRefusedOthersGoOn) {
    // These three use up the burst. The next token would take a minute, far longer than the posts
    // need, so the fourth is refused.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(post("game A" + std::to_string(i) + "|0|10|1").status, 201);
    }
    const Reply refused = post("game A3|0|10|1");
    EXPECT_EQ(refused.status, 429);
    // At least one second, so that a client that obeys the header does not come straight back.
    EXPECT_GE(std::stoi(refused.header("Retry-After")), 1);
    EXPECT_EQ(post("differs").status, 429);  // before any check: a flood costs no checking
    // The second address has a bucket of its own, untouched by the first one's posts.
    EXPECT_EQ(post("game B|0|10|1", "10.0.0.2").status, 201);
    EXPECT_EQ(get("/api/tables").status, 200);  // reads have their own limit (none here)
    // Three checks for the first address and one for the second; the two refused posts did not
    // reach the checker.
    EXPECT_EQ(checker_.checks, 4);
}

// The operator's side: the admin API needs the token and an operator's
// address, every action is audited, and a hidden entry is nowhere a player looks.
class OperatorApiTest : public ApiTest {
protected:
    static constexpr const char* token = "a token of the operator's, 32 chars";
    OperatorApiTest() {
        ApiOptions options;
        options.submitsPerMinute = 0;
        options.adminToken = token;
        options.operatorAddresses = {*IpRange::parse("192.0.2.0/24")};
        // This clock stands at 08:15:00, 15 minutes after 1'800'000'000, which the audit entries
        // must show.
        api_ = std::make_unique<Api>(
            *store_, checker_, options, [] { return 1'800'000'900; }, testing::fakeIdentify);
    }
    // The defaults are a rightful operator: the token, sent from loopback. A test replaces only
    // the argument it is about.
    Reply operatorAsks(const std::string& method, const std::string& path, const std::string& body = "",
                       const std::string& authorization = std::string("Bearer ") + token,
                       const std::string& address = "127.0.0.1") {
        Request request{method, path, {}, body, address, "", "", "application/json"};
        request.authorization = authorization;
        return api_->handle(request);
    }
};

TEST_F(OperatorApiTest, WithoutTheTokenOrFromAnotherAddressNothingChanges) {
    // A player's submit, without a token, gives the tests below something to hide.
    const long long id = body(post("game Rude|0|900|90"))["entry"]["id"];
    const std::string hide = "/api/admin/games/" + std::to_string(id) + "/hide";
    const std::string reason = R"({"reason": "offensive name"})";
    // 401 means that no bearer credentials came at all; 403 that they came but do not match, or
    // came from an address outside the operator's. The wrong token differs from the right one in
    // the case of a single letter, and both a shorter and a longer text are tried.
    const struct {
        const char* what;
        std::string authorization;
        std::string address;
        int status;
    } cases[] = {
        {"no token", "", "127.0.0.1", 401},
        {"another scheme", std::string("Basic ") + token, "127.0.0.1", 401},
        {"a wrong token", "Bearer a token of the operator's, 32 chaRs", "127.0.0.1", 403},
        {"a prefix of it", "Bearer a token", "127.0.0.1", 403},
        {"the token and more", std::string("Bearer ") + token + "x", "127.0.0.1", 403},
        {"an empty token", "Bearer ", "127.0.0.1", 403},
        {"the token from a player's address", std::string("Bearer ") + token, "10.0.0.1", 403},
        {"the token from an IPv6 player", std::string("Bearer ") + token, "2001:db8::1", 403},
    };
    for (const auto& each : cases) {
        const Reply reply = operatorAsks("POST", hide, reason, each.authorization, each.address);
        EXPECT_EQ(reply.status, each.status) << each.what << ": " << reply.body;
        // The header that asks for credentials must come with 401 and with no other status in the
        // list.
        EXPECT_EQ(reply.status == 401, !reply.header("WWW-Authenticate").empty()) << each.what;
        // Reading the audit is guarded just like changing something, with the same status in each
        // case.
        EXPECT_EQ(operatorAsks("GET", "/api/admin/audit", "", each.authorization, each.address).status,
                  each.status)
            << each.what;
    }
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"Rude"}));
    // Refused attempts leave no trace in the audit, which records only actions that were carried
    // out.
    EXPECT_TRUE(store_->auditTrail(10).empty());
    // From the operator's own network and from IPv6 loopback, with the token.
    EXPECT_EQ(operatorAsks("GET", "/api/admin/audit", "", std::string("Bearer ") + token, "192.0.2.7").status,
              200);
    EXPECT_EQ(operatorAsks("GET", "/api/admin/audit", "", std::string("Bearer ") + token, "::1").status, 200);
}

TEST_F(OperatorApiTest, TheAdminApiIsOffWithoutAToken) {
    // The same store under an Api with default options, so no admin token is set.
    api_ = std::make_unique<Api>(*store_, checker_, ApiOptions{}, nullptr, testing::fakeIdentify);
    // The first game in a fresh database has id 1, so the 403 below is not for want of a game.
    post("game Ann|0|10|1");
    // Without a configured token even a request with no credentials gets 403, where the Api of the
    // fixture answers 401. No header a client could send would help.
    for (const std::string authorization : {"", "Bearer ", "Bearer x"}) {
        EXPECT_EQ(operatorAsks("POST", "/api/admin/games/1/hide", R"({"reason": "r"})", authorization).status,
                  403)
            << authorization;
    }
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"Ann"}));
}

TEST_F(OperatorApiTest, AHiddenEntryIsOutOfTablesRanksAndLookupsUntilShown) {
    const long long rude = body(post("game Rude|0|900|90"))["entry"]["id"];
    const long long ann = body(post("game Ann|0|500|50"))["entry"]["id"];
    const std::string game = "/api/games/" + std::to_string(rude);
    // Reading the table here puts it into the cache, so hiding must clear it for the next read to
    // change.
    ASSERT_EQ(tableNames(), (std::vector<std::string>{"Rude", "Ann"}));  // and cached

    const Reply hidden = operatorAsks("POST", "/api/admin/games/" + std::to_string(rude) + "/hide",
                                      R"({"reason": "offensive name"})");
    ASSERT_EQ(hidden.status, 200) << hidden.body;
    // The reply tells whether the action changed the entry's state; here it was visible before.
    EXPECT_EQ(body(hidden)["changed"], true);
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"Ann"}));
    // The table of one mode is asked for as well, as it must lose the entry just like the table of
    // all.
    EXPECT_EQ(tableNames({{"mode", "classic"}}), (std::vector<std::string>{"Ann"}));
    EXPECT_EQ(get(game).status, 404);
    EXPECT_EQ(get(game + "/tape").status, 404);  // the tape carries the name too
    // With Rude's 900 out of the count, Ann moves from rank 2 to rank 1, and back to 2 once it is
    // shown again.
    EXPECT_EQ(body(get("/api/games/" + std::to_string(ann)))["ranks"]["all"], 1);
    // Only the difference matters: the two posts above have been counted already.
    const int checks = checker_.checks;
    // The bytes are still known, so the post neither stores the game anew nor brings it back. 410
    // sets this apart from a first submit (201) and a visible duplicate (200).
    EXPECT_EQ(post("game Rude|0|900|90").status, 410);  // sent again: still out, not checked
    EXPECT_EQ(checker_.checks, checks);
    // The operator still sees it, marked.
    const Reply seen = operatorAsks("GET", "/api/admin/games/" + std::to_string(rude));
    EXPECT_EQ(body(seen)["entry"]["hidden"], true);
    EXPECT_EQ(body(seen)["entry"]["name"], "Rude");

    EXPECT_EQ(
        operatorAsks("POST", "/api/admin/games/" + std::to_string(rude) + "/show", R"({"reason": "appeal"})")
            .status,
        200);
    // Showing it puts the entry back at its old place, with its score and tape unchanged.
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"Rude", "Ann"}));
    EXPECT_EQ(get(game + "/tape").status, 200);
    EXPECT_EQ(body(get("/api/games/" + std::to_string(ann)))["ranks"]["all"], 2);

    const json audit = body(operatorAsks("GET", "/api/admin/audit"))["audit"];
    // Just the hide and the show: the operator's lookup of the game and the refused post are not
    // in the audit.
    ASSERT_EQ(audit.size(), 2u);
    // The newest action comes first, so the show is at 0 and the hide at 1.
    EXPECT_EQ(audit[0]["action"], "show");
    EXPECT_EQ(audit[0]["reason"], "appeal");
    EXPECT_EQ(audit[1]["action"], "hide");
    EXPECT_EQ(audit[1]["reason"], "offensive name");
    EXPECT_EQ(audit[1]["game"], rude);
    // The actor is recorded as the way in and the address it came from.
    EXPECT_EQ(audit[1]["actor"], "api 127.0.0.1");
    EXPECT_EQ(audit[1]["at"], "2027-01-15T08:15:00Z");
}

TEST_F(OperatorApiTest, ActionsNeedAGameAndAReason) {
    // It gets id 1 in the fresh database, which the paths below count on.
    post("game Ann|0|10|1");
    // A reason must be a text that is not empty, stays on one line and has fewer than 501
    // characters. An id that is unknown or no number gives 404, a known path with the wrong method
    // 405.
    const struct {
        std::string method, path, body;
        int status;
    } cases[] = {
        {"POST", "/api/admin/games/1/hide", "", 400},
        {"POST", "/api/admin/games/1/hide", "not json", 400},
        {"POST", "/api/admin/games/1/hide", R"({"reason": ""})", 400},
        {"POST", "/api/admin/games/1/hide", R"({"reason": 7})", 400},
        {"POST", "/api/admin/games/1/hide", "{\"reason\": \"two\\nlines\"}", 400},
        {"POST", "/api/admin/games/1/hide", R"({"reason": ")" + std::string(501, 'x') + "\"}", 400},
        {"POST", "/api/admin/games/99/hide", R"({"reason": "r"})", 404},
        {"POST", "/api/admin/games/x/hide", R"({"reason": "r"})", 404},
        {"GET", "/api/admin/games/1/hide", "", 405},
        {"POST", "/api/admin/games/1", R"({"reason": "r"})", 405},
        {"GET", "/api/admin/nothing", "", 404},
        {"GET", "/api/admin/games/99", "", 404},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(operatorAsks(each.method, each.path, each.body).status, each.status)
            << each.method << ' ' << each.path << ' ' << each.body;
    }
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"Ann"}));
    // An action that fails must not be in the audit either, even though the operator had the right
    // to try it.
    EXPECT_TRUE(store_->auditTrail(10).empty());
}

TEST_F(OperatorApiTest, HealthReadinessAndMetrics) {
    EXPECT_EQ(get("/healthz").status, 200);
    const Reply ready = get("/readyz");
    EXPECT_EQ(ready.status, 200) << ready.body;
    // The numbers below come from here: two posts that reach the checker make two checks, and of
    // the two table reads the first is a miss and the second a hit.
    post("game Ann|0|10|1");
    post("differs");
    get("/api/tables");
    get("/api/tables");
    // Requests are counted by this call and not by handle(), so "submit" stands at 1 although two
    // games were posted. 0.003 s lies between the bounds 0.0025 and 0.005: the first bucket stays
    // 0, and the later ones, which include the smaller, show 1.
    api_->answered("POST", "/api/games", 201, 0.003);
    api_->answered("GET", "/api/games/1/tape", 200, 0.0001);
    // A path outside the API is counted under the one route "site", so file names do not become
    // labels.
    api_->answered("GET", "/index.html", 200, 0.0001);

    // No token is sent: for the metrics the address alone decides, as the two requests further
    // down confirm.
    const Reply metrics = operatorAsks("GET", "/metrics", "", "");
    ASSERT_EQ(metrics.status, 200);
    EXPECT_TRUE(metrics.contentType.starts_with("text/plain; version=0.0.4")) << metrics.contentType;
    for (const char* line : {
             "brixfall_requests_total{route=\"submit\",status=\"201\"} 1",
             "brixfall_requests_total{route=\"tape\",status=\"200\"} 1",
             "brixfall_requests_total{route=\"site\",status=\"200\"} 1",
             "brixfall_request_duration_seconds_bucket{route=\"submit\",le=\"0.0025\"} 0",
             "brixfall_request_duration_seconds_bucket{route=\"submit\",le=\"0.005\"} 1",
             "brixfall_request_duration_seconds_bucket{route=\"submit\",le=\"+Inf\"} 1",
             "brixfall_request_duration_seconds_count{route=\"submit\"} 1",
             "brixfall_check_duration_seconds_count 2",
             "brixfall_table_cache_total{result=\"hit\"} 1",
             "brixfall_table_cache_total{result=\"miss\"} 1",
             "brixfall_database_errors_total{kind=\"unreachable\"} 0",
             "brixfall_check_queue_length 0",
             "brixfall_checker_restarts_total 0",
             "# TYPE brixfall_request_duration_seconds histogram",
         }) {
        // The newline at the end makes the value match as a whole; without it, "1" would also be
        // found in "12".
        EXPECT_NE(metrics.body.find(std::string(line) + "\n"), std::string::npos) << line << "\n"
                                                                                  << metrics.body;
    }
    // Every line a comment or "name{labels} value".
    std::istringstream lines(metrics.body);
    for (std::string line; std::getline(lines, line);) {
        // The labels are optional, and the value may use only the characters of a number, an
        // exponent or "Inf".
        EXPECT_TRUE(
            line.starts_with("# HELP ") || line.starts_with("# TYPE ") ||
            std::regex_match(line,
                             std::regex(R"([a-z_]+(\{[a-z_]+="[^"]*"(,[a-z_]+="[^"]*")*\})? [-+0-9.eInf]+)")))
            << line;
    }
    EXPECT_EQ(get("/metrics").status, 403);  // from a player's address
    EXPECT_EQ(operatorAsks("GET", "/metrics", "", "", "192.0.2.200").status, 200);

    // A server about to stop reports that it is not ready, so that no new requests are sent to it,
    // but it stays healthy while it finishes.
    api_->stopping();
    EXPECT_EQ(get("/readyz").status, 503);
    EXPECT_EQ(get("/healthz").status, 200);
}

TEST(RateLimiterTest, RefillsAtItsRateUpToItsBurst) {
    RateLimiter limiter(60, 2);  // one a second, two at once
    // The times are made up and passed in, so the test covers hours without waiting.
    const auto start = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    // Two tokens go at 0. At 0.5 only half a token is back; the refusal takes nothing, so at 1.0
    // there is a whole one. At 1.1 a tenth is not enough. By 100 the bucket holds 2, not about 99,
    // so the third request there is refused.
    const struct {
        double at;
        bool allowed;
    } steps[] = {{0, true},    {0, true},   {0, false},  {0.5, false}, {1.0, true},
                 {1.1, false}, {100, true}, {100, true}, {100, false}};
    for (const auto& step : steps) {
        const auto now = start + std::chrono::duration_cast<RateLimiter::Clock::duration>(
                                     std::chrono::duration<double>(step.at));
        EXPECT_EQ(limiter.allow("a", now), step.allowed) << "at " << step.at;
    }
    // A rate of 0 means no limit, whatever the burst.
    EXPECT_TRUE(RateLimiter(0, 1).allow("a"));  // no limit
    // Thousands of addresses, each seen once: the table forgets the full buckets.
    for (int i = 0; i < 5000; ++i) {
        // The limiter takes its key as plain text, so these need not be real addresses.
        EXPECT_TRUE(limiter.allow("10.1." + std::to_string(i), start + std::chrono::hours(2)));
    }
    const auto later = start + std::chrono::hours(2);
    // From 100 s to two hours the bucket of "a" has filled up again. Forgetting a full bucket
    // changes nothing, because a new one starts full too: two requests pass and the third does
    // not.
    EXPECT_TRUE(limiter.allow("a", later));
    EXPECT_TRUE(limiter.allow("a", later));
    EXPECT_FALSE(limiter.allow("a", later));
}

TEST(NetworkTest, AnAddressIsKnownByItsNetwork) {
    // The bits beyond the prefix become zero: with 24 bits the final 7 turns into 0, and 64 bits
    // keep the first four groups of an IPv6 address. An IPv4 address written in IPv6 form is cut
    // by the IPv4 length. A text with a prefix, a host name or an incomplete address is no
    // address.
    const struct {
        std::string address;
        int ipv4Bits, ipv6Bits;
        std::string network;  // empty: not an address
    } cases[] = {
        {"203.0.113.7", 32, 64, "203.0.113.7/32"},
        {"203.0.113.7", 24, 64, "203.0.113.0/24"},
        {"::ffff:203.0.113.7", 32, 64, "203.0.113.7/32"},  // IPv4 through an IPv6 socket
        {"2001:db8:1:2:3:4:5:6", 32, 64, "2001:db8:1:2::/64"},
        {"2001:db8:1:2:3:4:5:6", 32, 48, "2001:db8:1::/48"},
        {"2001:db8:1:2:3:4:5:6", 32, 128, "2001:db8:1:2:3:4:5:6/128"},
        {"::1", 32, 64, "::/64"},
        {"", 32, 64, ""},
        {"203.0.113", 32, 64, ""},
        {"203.0.113.7/32", 32, 64, ""},
        {"localhost", 32, 64, ""},
        {std::string(100, '1'), 32, 64, ""},
    };
    for (const auto& each : cases) {
        const auto address = IpAddress::parse(each.address);
        EXPECT_EQ(address ? networkOf(*address, NetworkOptions{each.ipv4Bits, each.ipv6Bits, {}}) : "",
                  each.network)
            << each.address;
    }
    // A range without a slash is a single address. An IPv4 range holds no IPv6 address, not even
    // with a prefix of 0, and a prefix that is over 32 or no number gives no range at all.
    const struct {
        std::string range, address;
        bool contains;
    } ranges[] = {
        {"10.0.0.0/8", "10.200.1.1", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.1.2.4", false},
        {"2001:db8::/32", "2001:db8:ff::1", true},
        {"2001:db8::/32", "2001:db9::1", false},
        {"0.0.0.0/0", "::1", false},
        {"10.0.0.0/33", "10.0.0.1", false},
        {"10.0.0.0/x", "10.0.0.1", false},
    };
    for (const auto& each : ranges) {
        const auto range = IpRange::parse(each.range);
        // A range that did not parse counts as containing nothing. The addresses in the list must
        // all parse, since their result is used without a look.
        EXPECT_EQ(range && range->contains(*IpAddress::parse(each.address)), each.contains)
            << each.range << ' ' << each.address;
    }
}

}  // namespace
}  // namespace brixfall::server

namespace brixfall::server {
namespace {

// The real check, in this process: one at a time, as a worker runs it.
class CheckHere : public Checker {
public:
    // Runs on the calling thread, so post() returns only when the tape has been checked; the
    // second argument has no use without a queue.
    CheckReport check(std::string_view tape, const std::string&) override { return checkTapeHere(tape); }
};

class RealTapeApiTest : public ::testing::Test {
protected:
    RealTapeApiTest() {
        // The prefix keeps these databases apart from those of ApiTest, even for a test of the
        // same name.
        store_ = openStore(testing::freshDatabase(
            testing::Backend::Sqlite,
            std::string("real_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ApiOptions options;
        options.submitsPerMinute = 0;
        // Unlike in ApiTest, no clock and no fake identification are passed in, so the Api works
        // with its own defaults on real tapes.
        api_ = std::make_unique<Api>(*store_, checker_, options);
    }
    Reply post(std::string body) {
        return api_->handle(Request{
            "POST", "/api/games", {}, std::move(body), "10.0.0.1", "", "", "application/x-brixfall-replay"});
    }

    std::unique_ptr<Store> store_;
    CheckHere checker_;
    std::unique_ptr<Api> api_;
};

TEST_F(RealTapeApiTest, RecordedGamesAreStoredAsTheyEnded) {
    // The results each tape must yield, listed by falling score; the last check relies on that
    // order. The "hard" tape shows up as Anonymous.
    const struct {
        std::string tape, name, mode;
        int score, rows;
    } cases[] = {
        {"classic", "Ann", "classic", 1386, 12},
        {"hard", "Anonymous", "hard", 1100, 4},
        {"bastard", "Zed", "bastard", 678, 1},
        {"midnight", "Mid", "classic", 278, 2},
    };
    for (const auto& each : cases) {
        const Reply reply = post(testing::goldenTape(each.tape));
        ASSERT_EQ(reply.status, 201) << each.tape << ": " << reply.body;
        const json entry = json::parse(reply.body)["entry"];
        EXPECT_EQ(entry["name"], each.name) << each.tape;
        EXPECT_EQ(entry["mode"], each.mode) << each.tape;
        EXPECT_EQ(entry["score"], each.score) << each.tape;
        EXPECT_EQ(entry["rows"], each.rows) << each.tape;
        EXPECT_GT(entry["seconds"].get<double>(), 5) << each.tape;
    }
    const json table = json::parse(api_->handle(Request{"GET", "/api/tables", {}, "", "10.0.0.1", ""}).body);
    std::vector<int> scores;
    for (const json& entry : table["entries"]) {
        scores.push_back(entry["score"].get<int>());
    }
    // The table of all modes sorts by score alone, so the four games stand in the order of the
    // cases above.
    EXPECT_EQ(scores, (std::vector<int>{1386, 1100, 678, 278}));
}

TEST_F(RealTapeApiTest, ForgedTapesAreRefusedAndTheSameGameUnderAnotherNameIsTheFirstOne) {
    const std::string good = testing::goldenTape("classic");
    // The original has to be stored first: the cases that expect 200 are answered with this entry.
    ASSERT_EQ(post(good).status, 201);
    // An edit to the result, the keys or the mode no longer fits the game as it is played again,
    // which gives 422. Bytes that cannot be decoded give 400 before any game is played. The name
    // and the date are not part of what makes a game the same, so a tape that changes only these
    // is a duplicate.
    const struct {
        std::string what, bytes;
        int status;
        std::string error;
    } cases[] = {
        {"a score edited", testing::forged(good, [](console::Tape& t) { t.outcome.score += 10; }), 422,
         "differs"},
        {"the rows edited", testing::forged(good, [](console::Tape& t) { t.outcome.rows = 40; }), 422,
         "differs"},
        {"a key moved", testing::forged(good, testing::moveAKey), 422, "differs"},
        {"another mode", testing::forged(good, [](console::Tape& t) { t.header.settings.gameMode = 2; }), 422,
         "differs"},
        {"a tape of another format version",
         [&] {
             std::string b = good;
             b[3] = 2;
             return b;
         }(),
         400, "unreadable"},
        {"cut short", good.substr(0, good.size() / 2), 400, "unreadable"},
        {"the same game, another name",
         testing::forged(good, [](console::Tape& t) { t.outcome.name = "Thief"; }), 200, ""},
        {"the same game, another date",
         testing::forged(good, [](console::Tape& t) { t.header.recordedAt += 999; }), 200, ""},
        {"the same bytes", good, 200, ""},
    };
    for (const auto& each : cases) {
        const Reply reply = post(each.bytes);
        EXPECT_EQ(reply.status, each.status) << each.what << ": " << reply.body;
        const json answer = json::parse(reply.body);
        if (each.status == 200) {
            // Whoever sends the game again under another name gets the first entry back, with the
            // name it was stored under.
            EXPECT_EQ(answer["entry"]["name"], "Ann") << each.what;
        } else {
            EXPECT_EQ(answer["error"], each.error) << each.what;
            EXPECT_FALSE(answer["message"].get<std::string>().empty()) << each.what;
        }
        // Here the reply must say at which reading the games part. The exact place depends on the
        // tape, so only its presence and sign are checked.
        if (each.what == "a key moved") {
            EXPECT_GE(answer["reading"].get<long long>(), 0) << reply.body;
        }
    }
    const json differs = json::parse(post(cases[0].bytes).body);
    // The first case added 10 to the score of 1386; the message must name both the played score
    // and the claimed one.
    EXPECT_NE(differs["message"].get<std::string>().find("the score is 1386, the tape's 1396"),
              std::string::npos)
        << differs;
    // After all these posts the store still holds one game, the original.
    EXPECT_EQ(store_->table(std::nullopt, 100).size(), 1u);
}

TEST_F(RealTapeApiTest, ADateAfterTheGameArrivedIsNoDate) {
    const std::string tape = testing::goldenTape("joystick");
    const std::int64_t recorded = std::get<console::Tape>(console::decodeTape(tape)).header.recordedAt;
    // The tape must carry a date of its own, or the missing one below would prove nothing.
    ASSERT_GT(recorded, 0);
    // 4'000'000'000 is a time in the year 2096. The game is still accepted with 201; only its date
    // is left out of the entry.
    const Reply future =
        post(testing::forged(tape, [](console::Tape& t) { t.header.recordedAt = 4'000'000'000; }));
    ASSERT_EQ(future.status, 201) << future.body;
    EXPECT_TRUE(json::parse(future.body)["entry"]["recordedAt"].is_null());
    // This has to be another game: the same one would be a duplicate and return the entry without
    // a date.
    const Reply kept = post(testing::goldenTape("midnight"));  // a date before it arrived stays
    ASSERT_EQ(kept.status, 201) << kept.body;
    EXPECT_FALSE(json::parse(kept.body)["entry"]["recordedAt"].is_null());
}

TEST_F(RealTapeApiTest, ANameTheGameCannotShowIsRefused) {
    // A refused tape is not stored, so "bastard" can serve the first three cases: only the third
    // is accepted. The fourth needs "classic", or it would come back as a duplicate with 200.
    const struct {
        std::string name;
        int status;
        std::string shown;
        const char* game = "bastard";  // a game is stored once: each one taken is another
    } cases[] = {
        {std::string("Z\x07", 2), 422, ""},
        {std::string("\x1b[31mZ", 6), 422, ""},
        {"", 201, "Anonymous"},  // no name typed
        {std::string(20, 'W'), 201, std::string(20, 'W'),
         "classic"},  // the longest the game lets a player type
    };
    for (const auto& each : cases) {
        // Only the name in the tape is changed, so the game itself still plays to the same end and
        // the name alone decides the answer.
        const Reply reply = post(testing::forged(testing::goldenTape(each.game),
                                                 [&](console::Tape& t) { t.outcome.name = each.name; }));
        EXPECT_EQ(reply.status, each.status) << reply.body;
        // An empty `shown` marks the refused cases, which have no entry to look into.
        if (!each.shown.empty()) {
            EXPECT_EQ(json::parse(reply.body)["entry"]["name"], each.shown);
        }
    }
}

}  // namespace
}  // namespace brixfall::server
