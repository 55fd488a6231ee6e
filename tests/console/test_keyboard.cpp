/*
 * Checks the key queue through pushKey and pollKey, and how waitForKey lets time pass until a key,
 * the time limit or a close request ends the wait. Each test starts on a fresh console. The
 * waiting tests then install a headless backend with their own events or limit, which has to come
 * before waitForKey because nothing else would end the wait.
 */
#include <gtest/gtest.h>

#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/keyboard.h"
#include "console/program.h"
#include "console/reset.h"
#include "console/screen.h"
#include "support/fresh_console.h"

namespace brixfall::console {
namespace {

struct Keyboard : ::testing::Test {
    void SetUp() override { testing::freshConsole(); }
    void TearDown() override { resetDevices(); }
};

TEST_F(Keyboard, DownArrowIsTwoCharactersAndNotTheLetterP) {
    pushKey(keyDown);
    std::string key = pollKey();
    ASSERT_EQ(key.size(), 2u);
    EXPECT_EQ(key[0], '\0');
    EXPECT_EQ(key[1], 'P');
    EXPECT_NE(key, "P");
    EXPECT_EQ(pollKey(), "");
}

TEST_F(Keyboard, QueueKeepsFifteenKeysInOrderAndDropsTheSixteenth) {
    // Pushes 'a' to 'p', sixteen keys. The full queue refuses the newest, so 'p' is missing below
    // and 'a' is still first.
    for (char c = 'a'; c < 'a' + 16; ++c) pushKey(std::string(1, c));
    std::string taken;
    for (std::string key = pollKey(); !key.empty(); key = pollKey()) taken += key;
    EXPECT_EQ(taken, "abcdefghijklmno");
    pushKey("z");  // room again once the queue is read
    EXPECT_EQ(pollKey(), "z");
}

TEST_F(Keyboard, WaitForKeyIdlesUntilTheKeyComesAndLeavesItWaiting) {
    HeadlessConfig config;
    ScriptEvent key;
    key.time = 2.5;
    key.key = "x";
    config.events = {key};
    useHeadlessBackend(config);
    waitForKey();
    // Time moves in steps, so the wait may end up to one step away from 2.5.
    EXPECT_NEAR(headlessNow(), 2.5, headlessStep);
    EXPECT_EQ(pollKey(), "x");
}

TEST_F(Keyboard, WaitForKeyWithNobodyTypingEndsTheRunWhenTheTimeRunsOut) {
    HeadlessConfig config;
    config.until = 3;
    useHeadlessBackend(config);
    // Caught by hand, not with EXPECT_THROW, because the exit status carried by the exception
    // matters too.
    try {
        waitForKey();
        FAIL() << "waitForKey returned without a key";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, timeoutStatus);
    }
    EXPECT_LE(headlessNow(), 3.0);
}

TEST_F(Keyboard, ClosingTheWindowWhileWaitingRunsTheHandlerAndEnds) {
    HeadlessConfig config;
    ScriptEvent close;
    close.time = 1;
    close.kind = ScriptEvent::Kind::Close;
    config.events = {close};
    useHeadlessBackend(config);
    int handled = 0;
    onEndRequest([&] { ++handled; });
    EXPECT_THROW(waitForKey(), ProgramEnd);
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace brixfall::console
