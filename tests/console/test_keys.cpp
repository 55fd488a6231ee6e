/*
 * Pins down the key table: the exact characters a program receives for a key, and the lookup of
 * keys by name. The table is walked whole for uniqueness, while texts and lookups are checked on
 * chosen samples.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/keys.h"
#include "console/text.h"

namespace brixfall::console {
namespace {

TEST(Keys, ArrowsAreTheCharacterZeroAndTheirCodeLetter) {
    struct Case {
        Key key;
        int code;
    };
    // As characters the codes are H, P, K and M, so only the leading zero tells Down from a typed
    // P.
    const Case cases[] = {{Key::Up, 72}, {Key::Down, 80}, {Key::Left, 75}, {Key::Right, 77}};
    for (const Case& c : cases) {
        const std::string_view text = keyText(c.key);
        ASSERT_EQ(text.size(), 2u);
        EXPECT_EQ(text[0], '\0');
        EXPECT_EQ(static_cast<unsigned char>(text[1]), c.code);
    }
    EXPECT_EQ(keyText(Key::Backspace), "\x08");
    EXPECT_EQ(keyText(Key::Enter), "\x0D");
    EXPECT_EQ(keyText(Key::Esc), "\x1B");
    EXPECT_EQ(keyText(Key::Space), "\x20");
}

TEST(Keys, EveryNameAndEveryTextBelongsToOneKey) {
    std::set<std::string> names, texts;
    for (const NamedKey& named : namedKeys) {
        // Names are compared in upper case because the lookup ignores case: "Esc" and "ESC" would
        // clash. The insert reports false for a duplicate.
        EXPECT_TRUE(names.insert(upperCase(named.name)).second) << named.name;
        EXPECT_TRUE(texts.insert(std::string(named.text)).second) << named.name;
        const bool extended = named.text.size() == 2 && named.text[0] == '\0';
        EXPECT_TRUE(named.text.size() == 1 || extended) << named.name;
    }
}

TEST(Keys, NamesAreFoundInAnyCaseAndNothingElseIs) {
    struct Case {
        std::string_view name;
        std::optional<Key> key;
    };
    // The misses are near ones: "Es" would pass a prefix match, "Enter " a trimming one.
    const Case cases[] = {
        {"Esc", Key::Esc}, {"esc", Key::Esc}, {"PGDN", Key::PgDn}, {"f12", Key::F12}, {"F1", Key::F1},
        {"F13", {}},       {"Escape", {}},    {"Es", {}},          {"", {}},          {"Enter ", {}},
    };
    for (const Case& c : cases) {
        const auto named = keyNamed(c.name);
        EXPECT_EQ(named ? std::optional<Key>(named->key) : std::nullopt, c.key) << c.name;
    }
}

}  // namespace
}  // namespace brixfall::console
