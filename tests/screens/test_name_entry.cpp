/*
 * Checks how a new name gets into the hall of fame: which row it takes, what the keys do to it,
 * what is drawn and what is stored if the program ends while it is being typed. The fixture fills
 * the global hallOfFame with twelve known entries and keeps a copy, so that moved rows can be told
 * from untouched ones. Most tests go through runEntry, which queues the keys before enterName
 * runs, and then read the table, the cells or the sound log.
 */
#include "screen_test.h"

#include <sstream>

#include "console/keyboard.h"
#include "screens/name_entry.h"

namespace brixfall {
namespace {

using testing::ScreenTest;

const std::string enter = "\r";
const std::string escape = "\x1b";
const std::string backspace = "\b";

std::vector<std::string> typed(std::string_view text) {
    std::vector<std::string> keys;
    for (char c : text) keys.emplace_back(1, c);
    return keys;
}

// Ordinary lookup has to find this operator in the namespace, because both operands come from std.
// The left list is a copy, so neither operand changes.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Cuts as well as pads, since resize does both: Bob gets 17 blanks, and a text of 22 characters
// would lose two.
std::string name20(std::string_view name) {
    std::string padded(name);
    padded.resize(20, ' ');
    return padded;
}

// The beeps of the run: tones of 500 Hz lasting one clock tick.
int beeps() {
    int count = 0;
    for (const auto& line : console::headlessSoundLog()) {
        std::istringstream fields(line);
        double start = 0, frequency = 0, seconds = 0;
        fields >> start >> frequency >> seconds;
        if (frequency == 500) ++count;
    }
    return count;
}

class NameEntry : public ScreenTest {
protected:
    // Places 1 to 12 hold 1200, 1100, ... 100, named after their place.
    void SetUp() override {
        ScreenTest::SetUp();
        for (int place = 1; place <= 12; ++place)
            hallOfFame[static_cast<std::size_t>(place - 1)] = {name20("Old" + std::to_string(place)),
                                                               "Classic ",
                                                               static_cast<std::int16_t>(1300 - 100 * place)};
        before = hallOfFame;
    }
    // Place counts from 1, so the new entry is expected at hallOfFame[place - 1]. Modes 0, 1 and 2
    // are stored as Classic, Hard and Bastard!.
    static NextScreen runEntry(int place, int score, int mode, const std::vector<std::string>& keys) {
        play(keys);
        return testing::runToEnd([&] { return enterName(place, score, static_cast<GameMode>(mode)); });
    }
    HallOfFame before;
};

TEST_F(NameEntry, MakesRoomAtThePlaceAndDropsTheLast) {
    // Place 4 held 900 and place 2 held 1100, so 1150 does not belong here by score: enterName
    // puts the entry where it is told and does not sort.
    const NextScreen next = runEntry(4, 1150, 2, typed("Bob") + std::vector{enter});
    EXPECT_TRUE(std::holds_alternative<MainMenu>(next));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(hallOfFame[k], before[k]) << k;
    EXPECT_EQ(hallOfFame[3], (HallOfFameEntry{name20("Bob"), "Bastard!", 1150}));
    // From here the old entries sit one row lower: index 4 has old index 3, index 11 has old index
    // 10, and old index 11 is gone.
    for (int k = 4; k < 12; ++k) EXPECT_EQ(hallOfFame[k], before[k - 1]) << k;
    EXPECT_TRUE(hallOfFameChanged);
}

TEST_F(NameEntry, PlaceOneAndPlaceTwelve) {
    runEntry(1, 5000, 1, typed("Top") + std::vector{enter});
    EXPECT_EQ(hallOfFame[0], (HallOfFameEntry{name20("Top"), "Hard    ", 5000}));
    for (int k = 1; k < 12; ++k) EXPECT_EQ(hallOfFame[k], before[k - 1]) << k;

    hallOfFame = before;
    runEntry(12, 150, 0, typed("Low") + std::vector{enter});
    for (int k = 0; k < 11; ++k) EXPECT_EQ(hallOfFame[k], before[k]) << k;
    EXPECT_EQ(hallOfFame[11], (HallOfFameEntry{name20("Low"), "Classic ", 150}));
}

TEST_F(NameEntry, ScoresBeyondSixteenBitsAreStoredAsTheLargest) {
    // A score is stored in 16 bits, where 40000 would wrap to -25536; the limit 32767 is kept
    // instead.
    runEntry(1, 40000, 0, {enter});
    EXPECT_EQ(hallOfFame[0].score, 32767);
}

TEST_F(NameEntry, DrawsTheBannerAndTableWithTheNewRowEmpty) {
    play({enter});
    testing::runToEnd([] { return enterName(3, 1150, GameMode::Bastard); });
    EXPECT_EQ(console::currentMode(), console::Mode::TextMode);
    EXPECT_TRUE(bannerDrawn);
    EXPECT_EQ(textAt(1, 15, 10), "Brixfall v");
    EXPECT_EQ(cell(2, 1).character, 177);
    // The last drawing before ENTER: the empty name with its cursor.
    EXPECT_EQ(textAt(12, 19, 23), "_" + std::string(22, ' '));
    EXPECT_EQ(textAt(12, 42, 8), "Bastard!");
    EXPECT_EQ(textAt(12, 57, 6), "  1150");
    // Place p is drawn on row 9 + p. Old2 keeps row 11, while Old3 has moved from row 12 to 13 to
    // make room.
    EXPECT_EQ(textAt(11, 19, 4), "Old2");
    EXPECT_EQ(textAt(13, 19, 4), "Old3");
}

struct TypingCase {
    const char* name;
    std::vector<std::string> keys;  // ENTER is added at the end
    std::string stored;             // 20 characters are made of it
    int beeps;
};

class NameTyping : public NameEntry, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(NameTyping, StoresTheNameAndBeepsAsTheKeysSay) {
    const TypingCase& c = GetParam();
    runEntry(5, 800, 0, c.keys + std::vector{enter});
    EXPECT_EQ(hallOfFame[4].name, name20(c.stored));
    EXPECT_EQ(beeps(), c.beeps);
    EXPECT_TRUE(hallOfFameChanged);
}

const std::string twenty = "ABCDEFGHIJKLMNOPQRST";

// Escape empties the name without ending the entry. Backspace beeps only when nothing is left to
// remove: after ab, two empty the name and the third beeps. On a full name the arrow keys beep
// just like letters, though they are silent on a shorter one. A name of blanks alone becomes
// Anonymous, but blanks before a letter are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameTyping,
    ::testing::Values(
        TypingCase{"enterAtOnce", {}, "Anonymous", 0}, TypingCase{"onlyBlanks", typed("   "), "Anonymous", 0},
        TypingCase{"escapeAfterLetters", typed("Zed") + std::vector{escape}, "Anonymous", 0},
        TypingCase{"backspaceAfterThree", typed("abc") + std::vector{backspace}, "ab", 0},
        TypingCase{"backspaceOnEmptyBeeps", {backspace, backspace}, "Anonymous", 2},
        TypingCase{"backspaceThenMore",
                   typed("ab") + std::vector{backspace, backspace, backspace} + typed("Q"), "Q", 1},
        TypingCase{"leadingBlanksStay", typed("  x"), "  x", 0},
        TypingCase{"twentyFit", typed(twenty), twenty, 0},
        TypingCase{"twentyFirstBeeps", typed(twenty + "UV"), twenty, 2},
        TypingCase{
            "arrowsAddNothing", {console::keyLeft, console::keyUp, std::string{'\0', ';'}}, "Anonymous", 0},
        TypingCase{"arrowsOnFullNameBeep", typed(twenty) + std::vector{console::keyLeft, console::keyRight},
                   twenty, 2},
        TypingCase{"backspaceOnFullNameRemoves", typed(twenty) + std::vector{backspace}, twenty.substr(0, 19),
                   0},
        TypingCase{"anyCharacterTaken", typed("a1 !~\x01\xE1\xFF"), "a1 !~\x01\xE1\xFF", 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(NameEntry, BeepsWhateverTheSoundOption) {
    gameSettings.sound = 0;
    runEntry(2, 1150, 0, {backspace, enter});
    EXPECT_EQ(beeps(), 1);
}

TEST_F(NameEntry, ShowsTheNameWithItsCursorAndNoCursorWhenFull) {
    runEntry(6, 750, 0, typed("Kim") + std::vector{enter});
    EXPECT_EQ(textAt(15, 19, 23), "Kim_" + std::string(19, ' '));
    EXPECT_TRUE(coloured(15, 19, 20, 15, 0));

    hallOfFame = before;
    runEntry(6, 750, 0, typed(twenty) + std::vector{enter});
    EXPECT_EQ(textAt(15, 19, 20), twenty);
    // The 20 letters fill columns 19 to 38, so a cursor would appear in column 39.
    EXPECT_EQ(textAt(15, 39, 3), "   ");
    EXPECT_EQ(rowText(15).find('_'), std::string::npos);
}

TEST_F(NameEntry, LeavesLightGreyOnBlackForTheMenu) {
    runEntry(6, 750, 0, {enter});
    console::locate(1, 1);
    console::printText("x");
    // The name is drawn in 15 on 0, so the entry must set the colour back before it returns.
    EXPECT_EQ(cell(1, 1), (console::TextCell{'x', 7, 0}));
}

class NameInProgress : public NameEntry {};

TEST_F(NameInProgress, ClosingTheWindowStoresWhatWasTyped) {
    for (const auto& [keys, stored] :
         {std::pair{typed("Ann"), std::string("Ann")}, std::pair{typed("  "), std::string("Anonymous")},
          std::pair{std::vector<std::string>{}, std::string("Anonymous")}}) {
        hallOfFame = before;
        hallOfFameChanged = false;
        play(keys, /*thenClose=*/true);
        // Set up before enterName, because the end of the program leaves that call by an
        // exception, with no Enter to store the name.
        console::onEndRequest(commitNameInProgress);
        EXPECT_THROW(enterName(3, 1150, GameMode::Hard), console::ProgramEnd);
        EXPECT_EQ(hallOfFame[2], (HallOfFameEntry{name20(stored), "Hard    ", 1150}));
        EXPECT_EQ(hallOfFame[3], before[2]);
        EXPECT_TRUE(hallOfFameChanged);
    }
}

TEST_F(NameInProgress, NothingWhenNoNameIsBeingTyped) {
    commitNameInProgress();
    EXPECT_EQ(hallOfFame, before);
    EXPECT_FALSE(hallOfFameChanged);

    // Nor after a name entry that has finished.
    runEntry(2, 1150, 0, typed("Al") + std::vector{enter});
    const HallOfFame after = hallOfFame;
    hallOfFameChanged = false;
    commitNameInProgress();
    EXPECT_EQ(hallOfFame, after);
    EXPECT_FALSE(hallOfFameChanged);

    // Nor after one that the end of a run cut short without an end request:
    // a later run in the same process must not store its name.
    play(typed("Cut"), /*thenClose=*/false, /*until=*/1);
    // The exception skips the normal end of enterName, so the mark of a name in progress has to be
    // cleared on that path too.
    EXPECT_THROW(enterName(5, 900, GameMode::Classic), console::ProgramEnd);
    // Copied after the throw: the entry may already have moved rows, and the check is only that
    // commitNameInProgress adds nothing to that.
    const HallOfFame cut = hallOfFame;
    hallOfFameChanged = false;
    commitNameInProgress();
    EXPECT_EQ(hallOfFame, cut);
    EXPECT_FALSE(hallOfFameChanged);
}

}  // namespace
}  // namespace brixfall
