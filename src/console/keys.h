// The named keys of the PC keyboard and the key texts pollKey gives for them:
// one character for an ordinary key, the character 0 and a code letter for
// an extended key. The keyboard model, the desktop's key map and the
// runner's scripts all take their keys from this one table.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace brixfall::console {

// clang-format off
enum class Key {
    Enter, Esc, Space, Backspace, Tab,
    Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
// clang-format on

struct NamedKey {
    Key key;
    std::string_view name;  // as the runner's scripts write it
    std::string_view text;  // as pollKey returns it
};

namespace detail {
// The character 0 and the code letter.
consteval std::string_view extended(const char (&text)[3]) { return {text, 2}; }
}  // namespace detail

inline constexpr std::array<NamedKey, 27> namedKeys{{
    {Key::Enter, "Enter", "\r"},
    {Key::Esc, "Esc", "\x1b"},
    {Key::Space, "Space", " "},
    {Key::Backspace, "Backspace", "\b"},
    {Key::Tab, "Tab", "\t"},
    {Key::Up, "Up", detail::extended("\0H")},
    {Key::Down, "Down", detail::extended("\0P")},
    {Key::Left, "Left", detail::extended("\0K")},
    {Key::Right, "Right", detail::extended("\0M")},
    {Key::Home, "Home", detail::extended("\0G")},
    {Key::End, "End", detail::extended("\0O")},
    {Key::PgUp, "PgUp", detail::extended("\0I")},
    {Key::PgDn, "PgDn", detail::extended("\0Q")},
    {Key::Ins, "Ins", detail::extended("\0R")},
    {Key::Del, "Del", detail::extended("\0S")},
    {Key::F1, "F1", detail::extended("\0;")},
    {Key::F2, "F2", detail::extended("\0<")},
    {Key::F3, "F3", detail::extended("\0=")},
    {Key::F4, "F4", detail::extended("\0>")},
    {Key::F5, "F5", detail::extended("\0?")},
    {Key::F6, "F6", detail::extended("\0@")},
    {Key::F7, "F7", detail::extended("\0A")},
    {Key::F8, "F8", detail::extended("\0B")},
    {Key::F9, "F9", detail::extended("\0C")},
    {Key::F10, "F10", detail::extended("\0D")},
    {Key::F11, "F11", detail::extended("\0\x85")},
    {Key::F12, "F12", detail::extended("\0\x86")},
}};
static_assert(
    [] {
        for (std::size_t i = 0; i < namedKeys.size(); ++i)
            if (static_cast<std::size_t>(namedKeys[i].key) != i) return false;
        return true;
    }(),
    "the table runs in the order of Key");

constexpr std::string_view keyText(Key key) { return namedKeys[static_cast<std::size_t>(key)].text; }

// The key of that name in any case ("esc", "PGUP"), or nothing.
std::optional<NamedKey> keyNamed(std::string_view name);

}  // namespace brixfall::console
