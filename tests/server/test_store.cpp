// The stores, each on a real database: SQLite in a file, PostgreSQL started
// for the test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "databases.h"
#include "server/checker.h"
#include "server/store.h"
#include "tapes.h"

namespace brixfall::server {
namespace {

using testing::Backend;

// Builds a game whose digest follows from its tape text alone, so two calls with equal tapes count
// as the same game whatever name, mode or score they carry. Both times are fixed, so no game can
// be told from another by when it was recorded or received.
NewGame game(std::string name, int mode, int score, std::string tape) {
    NewGame made;
    made.entry.name = std::move(name);
    made.entry.gameMode = mode;
    made.entry.score = score;
    made.entry.rows = score / 10;
    made.entry.seconds = 301.5;
    made.entry.recordedAt = 1'800'000'000;
    made.entry.receivedAt = 1'800'000'400;
    // Read before the move on the next line; the other way round, the digest would be made from a
    // moved-from string.
    made.entry.digest = "digest of " + tape;
    made.tape = std::move(tape);
    return made;
}

std::vector<std::string> names(const std::vector<GameEntry>& entries) {
    std::vector<std::string> shown;
    for (const GameEntry& entry : entries) {
        shown.push_back(entry.name);
    }
    return shown;
}

class StoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name of a parameterized test ends in its backend, as in "SameTapeStoredOnce/Sqlite",
        // so the same test asks for a different database name on each backend. An empty answer
        // means there is no PostgreSQL to run against.
        where_ = testing::freshDatabase(GetParam(), std::string(test->name()));
        if (where_.empty()) {
            // Skipping in SetUp also keeps the test body from running, so the tests can call
            // open() without checking where_ again.
            GTEST_SKIP() << "PostgreSQL was not started for this run (tests/server/postgres.sh)";
        }
    }
    // Each call makes another Store on the same database, which lets a test stand for a restart or
    // for a second user of the data.
    std::unique_ptr<Store> open() { return openStore(where_); }
    std::string where_;
};

TEST_P(StoreTest, RanksByScoreThenArrivalInEachTable) {
    const auto store = open();
    // Bytes a text column would mangle: NUL, 0xFF, CR LF.
    const std::string binary("\0\xff\r\n tape", 9);
    // The order of adding is part of the test: Bob goes in before Ed at 700 and Ann before Cy at
    // 500, and their times are all equal, so arrival has to settle both ties.
    for (const NewGame& each :
         {game("Ann", 0, 500, "a"), game("Bob", 1, 700, "b"), game("Cy", 0, 500, binary),
          game("Di", 2, 100, "d"), game("Ed", 1, 700, "e")}) {
        EXPECT_TRUE(store->add(each).added);
    }
    // No mode means all modes in one table. The limit cuts after ordering, so mode 1 with limit 1
    // keeps Bob and drops Ed.
    const struct {
        std::optional<int> mode;
        int limit;
        std::vector<std::string> expected;
    } cases[] = {
        {std::nullopt, 12, {"Bob", "Ed", "Ann", "Cy", "Di"}},
        {std::nullopt, 2, {"Bob", "Ed"}},
        {0, 12, {"Ann", "Cy"}},
        {1, 1, {"Bob"}},
        {2, 12, {"Di"}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(names(store->table(each.mode, each.limit)), each.expected)
            << "mode " << each.mode.value_or(-1) << " limit " << each.limit;
    }
    // The order is Bob, Ed, Ann, Cy, Di, so index 3 is Cy: fourth over all modes, and second in
    // mode 0 behind Ann.
    const auto all = store->table(std::nullopt, 12);
    const GameEntry& cy = all[3];
    EXPECT_EQ(store->rank(cy, std::nullopt), 4);
    EXPECT_EQ(store->rank(cy, 0), 2);
    EXPECT_EQ(store->rank(all[1], 1), 2);  // Ed: after Bob, who came first with the same score
    EXPECT_EQ(store->tape(cy.id), binary);
    EXPECT_EQ(store->game(cy.id), cy);
    EXPECT_EQ(store->gameByDigest(cy.digest), cy);
    EXPECT_FALSE(store->game(cy.id + 1000));
    EXPECT_FALSE(store->tape(cy.id + 1000));
}

// Ranks are counted by score prefixes of 8 to 32 bits: scores on each side of
// those boundaries, equal scores, and the same score in other modes must rank
// exactly as the table orders them.
TEST_P(StoreTest, RanksAreTheTablesOrderAcrossEveryScoreBoundary) {
    const auto store = open();
    // The scores sit around 2^8, 2^16 and 2^24 and end at the largest int. The mode alternates
    // with the index: the two 255s at 2 and 12 tie within mode 0, while the two 5000s at 10 and 11
    // tie across modes.
    const std::vector<int> scores = {0,        1,        255,  256,  257, 65535, 65536,      65537,
                                     16777215, 16777216, 5000, 5000, 255, 0,     2147483647, 65536};
    for (std::size_t i = 0; i < scores.size(); ++i) {
        store->add(
            game("P" + std::to_string(i), static_cast<int>(i % 2), scores[i], "t" + std::to_string(i)));
    }
    for (const std::optional<int> mode :
         {std::optional<int>(), std::optional<int>(0), std::optional<int>(1)}) {
        const auto table = store->table(mode, 100);
        // Sixteen games alternate between two modes, so each mode has exactly 8; an odd number of
        // scores would break this halving.
        ASSERT_EQ(table.size(), mode ? scores.size() / 2 : scores.size());
        for (std::size_t at = 0; at < table.size(); ++at) {
            // The table serves as the reference: the row at index 0 must have rank 1, and so on
            // down, ties included.
            EXPECT_EQ(store->rank(table[at], mode), static_cast<long long>(at + 1))
                << table[at].name << " scoring " << table[at].score << " in mode " << mode.value_or(-1);
        }
    }
}

TEST_P(StoreTest, SameTapeStoredOnce) {
    const auto store = open();
    const Stored first = store->add(game("Ann", 0, 500, "a"));
    NewGame again = game("Someone else", 1, 9999, "a");  // the same digest: the first entry stands
    // The refused add answers with the entry already stored, so Ann and her 500 come back and the
    // 9999 is dropped.
    const Stored second = store->add(again);
    EXPECT_TRUE(first.added);
    EXPECT_FALSE(second.added);
    EXPECT_EQ(second.entry, first.entry);
    EXPECT_EQ(store->table(std::nullopt, 12).size(), 1u);
}

TEST_P(StoreTest, ReopeningKeepsEveryGame) {
    std::vector<GameEntry> before;
    {
        // The inner scope destroys this store before the next open(), so what is compared
        // afterwards has to come from the database.
        const auto store = open();
        for (int i = 0; i < 30; ++i) {
            // Multiplying by 37 scatters the scores, so table order differs from the order of
            // adding: game 13 scores 481, game 14 only 18.
            store->add(game("Player " + std::to_string(i), i % 3, i * 37 % 500, "tape " + std::to_string(i)));
        }
        before = store->table(std::nullopt, 100);
    }
    ASSERT_EQ(before.size(), 30u);
    const auto store = open();
    EXPECT_EQ(store->table(std::nullopt, 100), before);
    for (const GameEntry& entry : before) {
        // "Player " is 7 characters long, so the rest of the name is the number that was also put
        // in the tape text.
        EXPECT_EQ(store->tape(entry.id), "tape " + entry.name.substr(7));
    }
    EXPECT_FALSE(store->add(game("Again", 0, 1, "tape 3")).added);
}

TEST_P(StoreTest, MigratesAnEmptyDatabaseToTheLatestSchema) {
    const auto store = open();
    // The SQLite list gives the expected version on both backends, so the two dialects must keep
    // the same number of migrations.
    EXPECT_EQ(store->schemaVersion(), static_cast<int>(migrations(Dialect::Sqlite).size()));
    EXPECT_TRUE(store->table(std::nullopt, 12).empty());
    EXPECT_EQ(open()->schemaVersion(), store->schemaVersion());  // opening again changes nothing
}

TEST_P(StoreTest, MigratesADatabaseOfTheFirstSchemaKeepingItsGames) {
    const Dialect dialect = GetParam() == Backend::Sqlite ? Dialect::Sqlite : Dialect::Postgres;
    // Lays down by hand what a version 1 database holds: the version row and the first migration
    // only. The insert gives no seconds, which is why the migrated entry is expected to read 0.
    testing::runSql(
        GetParam(), where_,
        "CREATE TABLE schema_version (version INTEGER NOT NULL);"
        "INSERT INTO schema_version VALUES (1);" +
            migrations(dialect)[0] +
            "INSERT INTO games (digest, name, game_mode, score, rows_removed, recorded_at, received_at, "
            "tape) VALUES ('d1', 'Old timer', 2, 4242, 42, 0, 1700000000, 'x');");
    const auto store = open();
    EXPECT_EQ(store->schemaVersion(), static_cast<int>(migrations(dialect).size()));
    const auto entries = store->table(2, 12);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Old timer");
    EXPECT_EQ(entries[0].score, 4242);
    EXPECT_EQ(entries[0].seconds, 0);
    EXPECT_TRUE(store->add(game("New", 2, 5000, "n")).added);
    EXPECT_EQ(names(store->table(2, 12)), (std::vector<std::string>{"New", "Old timer"}));
    // The games stored before the ranks were counted are counted too.
    EXPECT_EQ(store->rank(store->table(2, 12)[1], 2), 2);
    EXPECT_EQ(store->rank(store->table(2, 12)[1], std::nullopt), 2);
}

// Games stored with digests of the tape's bytes: opening digests each anew
// as the game it holds, oldest first; a later copy of a game already there,
// and a row whose tape no longer reads, keep theirs, and nothing is lost.
TEST_P(StoreTest, DigestsOfTheBytesAreMadeDigestsOfTheGameOldestFirst) {
    const Dialect dialect = GetParam() == Backend::Sqlite ? Dialect::Sqlite : Dialect::Postgres;
    const std::string classic = testing::goldenTape("classic");
    // The copy is the classic game under another name. It must share the classic digest once
    // digests are made from the game, which sets up the collision between Thief and Ann.
    const std::string copy = testing::forged(classic, [](console::Tape& t) { t.outcome.name = "Thief"; });
    const std::string hard = testing::goldenTape("hard");
    // Writes the tape as a hex blob literal in the dialect's own form, so any byte survives the
    // SQL text. The byte 0x4e becomes "4e", high half first; unsigned char keeps the shift from
    // working on a negative value.
    auto literal = [&](const std::string& bytes) {
        std::string hex;
        for (unsigned char byte : bytes) {
            hex += "0123456789abcdef"[byte >> 4];
            hex += "0123456789abcdef"[byte & 15];
        }
        return dialect == Dialect::Sqlite ? "X'" + hex + "'" : "'\\x" + hex + "'::bytea";
    };
    auto row = [&](const std::string& digest, const std::string& name, const std::string& tape) {
        return "INSERT INTO games (digest, name, game_mode, score, rows_removed, recorded_at, received_at, "
               "tape) VALUES ('" +
               digest + "', '" + name + "', 0, 1386, 12, 0, 1700000000, " + literal(tape) + ");";
    };
    // The order of the rows sets their age, since received_at is the same in all four: Thief is
    // older than Ann and so gets the shared digest.
    testing::runSql(GetParam(), where_,
                    "CREATE TABLE schema_version (version INTEGER NOT NULL);"
                    "INSERT INTO schema_version VALUES (2);" +
                        migrations(dialect)[0] + migrations(dialect)[1] + row("bytes-thief", "Thief", copy) +
                        row("bytes-ann", "Ann", classic) + row("bytes-junk", "Junk", "not a tape") +
                        row("bytes-hard", "Anonymous", hard));
    // The second round opens a database whose digests are already converted and must find the same
    // result, so the conversion has to be harmless when repeated.
    for (int opening = 0; opening < 2; ++opening) {
        const auto store = open();
        const auto thief = store->gameByDigest(identifyTape(classic).digest);
        ASSERT_TRUE(thief) << opening;
        EXPECT_EQ(thief->name, "Thief") << "the first stored of the two";
        // Ann's new digest is already taken by Thief, so she stays under her old one. The empty
        // fallback entry turns a missing row into a failed name comparison instead of a read of an
        // empty optional.
        EXPECT_EQ(store->gameByDigest("bytes-ann").value_or(GameEntry{}).name, "Ann");
        EXPECT_EQ(store->gameByDigest("bytes-junk").value_or(GameEntry{}).name, "Junk");
        EXPECT_EQ(store->gameByDigest(identifyTape(hard).digest).value_or(GameEntry{}).name, "Anonymous");
        // The hard game had no rival, so its digest was replaced and the old one no longer finds
        // it.
        EXPECT_FALSE(store->gameByDigest("bytes-hard"));
        EXPECT_EQ(store->table(std::nullopt, 12).size(), 4u);
    }
}

TEST_P(StoreTest, RefusesADatabaseNewerThanItKnows) {
    // Opened only to create the schema; the store is gone again before the version is raised.
    open();
    testing::runSql(GetParam(), where_, "UPDATE schema_version SET version = 99");
    EXPECT_THROW(open(), StoreError);
}

// Request threads share the store's connections: games pour in while tables
// are read, and every game is there once at the end.
TEST_P(StoreTest, ManyThreadsAddingAndReadingAtOnce) {
    const auto store = open();
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                // The thread and round number make each tape unique, so an add that reports a
                // duplicate here is a failure.
                if (!store->add(game("P" + id, i % 3, t * 100 + i, "tape " + id)).added) {
                    ++failures;
                }
                const auto table = store->table(i % 3, 12);
                // front() needs a row, and there is one: this thread has just added a game in the
                // same mode, and nothing here hides games.
                const auto again = store->game(table.front().id);
                if (!again || store->rank(*again, std::nullopt) < 1) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    // Eight threads of 15 games store 120, so a limit of 100 is filled completely. The best score
    // is the last game of the last thread, 7 * 100 + 14 = 714.
    EXPECT_EQ(store->table(std::nullopt, 100).size(), 100u);
    EXPECT_EQ(store->table(std::nullopt, 100).front().score, 714);
}

// An operator hides an entry: it leaves the tables and the ranks of every
// other game (the counts follow), its tape is not served, and it comes back
// as it was when shown again; each action is in the audit table.
TEST_P(StoreTest, HiddenEntriesLeaveTablesAndRanksAndAreAudited) {
    const auto store = open();
    const GameEntry top = store->add(game("Rude", 0, 900, "r")).entry;
    const GameEntry same = store->add(game("Same", 0, 900, "s")).entry;
    const GameEntry low = store->add(game("Low", 1, 100, "l")).entry;
    // Asks for Same over all modes and in mode 0, then for Low over all modes and in mode 1. Same
    // has the score of Rude but came later, so hiding Rude lifts it from 2 to 1.
    const auto ranks = [&] {
        return std::vector<long long>{store->rank(same, std::nullopt), store->rank(same, 0),
                                      store->rank(low, std::nullopt), store->rank(low, 1)};
    };
    ASSERT_EQ(ranks(), (std::vector<long long>{2, 2, 3, 1}));

    // Each step starts from the state the one before left, so their order matters. A hidden game
    // still gets a rank, the place it would take among those shown: with Same hidden and Rude
    // back, Same ranks 2 while Low also ranks 2.
    const struct {
        long long id;
        bool hide;
        HideOutcome outcome;
        std::vector<std::string> all;
        std::vector<long long> ranks;
    } steps[] = {
        {top.id, true, HideOutcome::Changed, {"Same", "Low"}, {1, 1, 2, 1}},
        {top.id, true, HideOutcome::AlreadySo, {"Same", "Low"}, {1, 1, 2, 1}},
        {same.id, true, HideOutcome::Changed, {"Low"}, {1, 1, 1, 1}},
        {top.id, false, HideOutcome::Changed, {"Rude", "Low"}, {2, 2, 2, 1}},
        {same.id, false, HideOutcome::Changed, {"Rude", "Same", "Low"}, {2, 2, 3, 1}},
        {999, true, HideOutcome::NoSuchGame, {"Rude", "Same", "Low"}, {2, 2, 3, 1}},
    };
    std::int64_t at = 1'900'000'000;
    for (const auto& step : steps) {
        // The action and the game id are passed blank; the trail checked below has both, so
        // setHidden fills them in itself.
        const AuditRecord action{0, ++at, "", 0, "reason " + std::to_string(at), "test"};
        EXPECT_EQ(store->setHidden(step.id, step.hide, action), step.outcome) << at;
        EXPECT_EQ(names(store->table(std::nullopt, 12)), step.all) << at;
        EXPECT_EQ(ranks(), step.ranks) << at;
    }
    store->setHidden(top.id, true, AuditRecord{0, ++at, "", 0, "why", "test"});
    // Only the tape is withheld. Lookups by id and by digest still find the entry, marked as
    // hidden.
    EXPECT_EQ(store->tape(top.id), std::nullopt);
    EXPECT_TRUE(store->game(top.id)->hidden);
    EXPECT_TRUE(store->gameByDigest(top.digest)->hidden);
    EXPECT_EQ(names(store->table(0, 12)), (std::vector<std::string>{"Same"}));
    EXPECT_FALSE(store->add(game("Again", 0, 900, "r")).added);  // a hidden game is not stored again

    // Newest first. Five of the six steps wrote a record, the AlreadySo one among them, and the
    // hide after the loop makes six. Index 2 is therefore the fourth step, which showed Rude
    // again.
    const auto trail = store->auditTrail(100);
    ASSERT_EQ(trail.size(), 6u);  // the one of no such game is not written
    EXPECT_EQ(trail.front().action, "hide");
    EXPECT_EQ(trail.front().gameId, top.id);
    EXPECT_EQ(trail.front().reason, "why");
    EXPECT_EQ(trail.front().at, at);
    EXPECT_EQ(trail.back().reason, "reason 1900000001");
    EXPECT_EQ(trail[2].action, "show");
}

// The suffix chosen here becomes part of the test name, and through SetUp part of the database
// name, so the two must differ.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& param) {
                             return param.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST(SqliteStoreTest, AFileThatIsNoDatabaseIsAClearError) {
    const auto file = testing::scratchFolder() / "not-a-database.sqlite";
    testing::runSql(Backend::Sqlite, file.string(), "");  // creates it empty
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fputs("this is not a database, only a text that is long enough to be taken for one....", out);
        std::fclose(out);
    }
    // SQLite puts off reading a file until it is first used, so the error has to come from the
    // work openStore does after opening, not from the opening itself.
    EXPECT_THROW(openStore(file.string()), StoreError);
    // SQLite creates a missing file but not a missing folder, so this path cannot be opened.
    EXPECT_THROW(openStore((testing::scratchFolder() / "no-such-folder" / "w.sqlite").string()), StoreError);
}

}  // namespace
// Several servers on one PostgreSQL: the same game sent to each at once is
// stored once and takes one id, and each hears of the others' games.
TEST(PostgresServersTest, OneGameRacedToManyServersIsStoredOnceTakingOneId) {
    const std::string where = testing::freshDatabase(Backend::Postgres, "raced");
    if (where.empty()) {
        GTEST_SKIP() << "PostgreSQL was not started for this run (tests/server/postgres.sh)";
    }
    std::vector<std::unique_ptr<Store>> servers;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(openStore(where));
    }
    for (int round = 0; round < 10; ++round) {
        // Sized before the threads start, so each thread writes its own slot without a lock and
        // nothing is reallocated under them. The slots are read only after the joins.
        std::vector<Stored> answers(servers.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < servers.size(); ++i) {
            threads.emplace_back([&, i] {
                // The senders differ in name but share the tape text of the round, hence the
                // digest, so just one of the three adds may win.
                answers[i] = servers[i]->add(
                    game("Sender " + std::to_string(i), 0, 100 + round, "raced " + std::to_string(round)));
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(std::count_if(answers.begin(), answers.end(), [](const Stored& s) { return s.added; }), 1);
        const auto first =
            std::find_if(answers.begin(), answers.end(), [](const Stored& s) { return s.added; });
        for (const Stored& answer : answers) {
            // The losers must be given the winner's entry, with its name and id, not the one they
            // sent.
            EXPECT_EQ(answer.entry, first->entry) << "round " << round;
        }
        // Ids run from 1 to 10 without gaps. If each loser used up an id too, round 1 would see 4
        // or more instead of 2.
        EXPECT_EQ(first->entry.id, round + 1) << "ids taken by the losers of a race";
    }
}

TEST(PostgresServersTest, EachServerHearsOfAnothersGames) {
    const std::string where = testing::freshDatabase(Backend::Postgres, "heard");
    if (where.empty()) {
        GTEST_SKIP() << "PostgreSQL was not started for this run (tests/server/postgres.sh)";
    }
    const auto writer = openStore(where);
    const auto reader = openStore(where);
    // Polls every 5 ms for up to 20 seconds and then asks once more, so a condition met right at
    // the deadline still counts.
    const auto waitFor = [&](auto done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    // changesHeard may have no value at first. Waiting for one makes the counts below start from a
    // real number rather than from the fallback 0.
    ASSERT_TRUE(waitFor([&] { return reader->changesHeard().has_value(); }));
    // The order matters: the hide and the show both name id 1, the game stored by the first change
    // in a fresh database.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a game stored", [&] { writer->add(game("A", 0, 1, "heard a")); }},
        {"a game hidden",
         [&] {
             writer->setHidden(1, true, AuditRecord{0, 1, "", 0, "r", "t"});
         }},
        {"a game shown",
         [&] {
             writer->setHidden(1, false, AuditRecord{0, 2, "", 0, "r", "t"});
         }},
    };
    for (const auto& each : changes) {
        // Taken before the change; read afterwards, the count might already include it and the
        // wait would run out.
        const auto before = reader->changesHeard().value_or(0);
        each.change();
        EXPECT_TRUE(waitFor([&] { return reader->changesHeard().value_or(0) > before; })) << each.what;
    }
    // A game already there changes nothing to hear of.
    const auto before = reader->changesHeard();
    writer->add(game("A again", 0, 1, "heard a"));
    // That nothing arrives cannot be polled for, so a fixed pause gives a stray notice time to
    // show up before the counts are compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(reader->changesHeard(), before);
}

}  // namespace brixfall::server
