/*
 * Turns the text of an input script into ScriptEvents ordered by time, and writes a key back in
 * the script's own notation. parseScript cuts the text into lines, takes the time and the event
 * word, and hands the remainder to parseEvent, which chooses by that word and builds the events. A
 * helper that finds a line wrong throws LineError; parseScript catches it and returns its message
 * with the line number. Taps are shortened before the sort, because shortenTaps needs each press
 * directly before its release.
 */
#include "script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "../cp437.h"
#include "../keys.h"
#include "../text.h"

namespace brixfall::console {

namespace {

constexpr std::string_view blanks = " \t";

bool isBlank(char c) { return blanks.find(c) != std::string_view::npos; }

// The next blank-separated word; `rest` keeps what follows its one blank.
std::string_view takeWord(std::string_view& rest) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    std::string_view word = rest.substr(0, end);
    // Only one blank goes with the word, since further blanks may be data: after "char" followed
    // by two blanks, `rest` is still one blank, which is the key.
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    return word;
}

// Everything from a "#" that starts a word to the end of the line.
std::string_view withoutComment(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '#' && (i == 0 || isBlank(text[i - 1]))) return text.substr(0, i);
    return text;
}

// A time is a plain decimal number. A sign is refused here, so "++1", which arrives as "+1" once
// parseScript has cut the first plus, is a bad time.
std::optional<double> parseSeconds(std::string_view text) {
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    double value = 0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Unread characters make the word wrong: fixed format stops at the "e" of "1e3". from_chars
    // also accepts "inf" and "nan", which could not be placed in time order, hence the isfinite
    // test.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Carries only the reason; the helpers do not know the line number, so parseScript puts it in
// front.
struct LineError {
    std::string message;
};

ScriptEvent keyEvent(double time, std::string key) {
    ScriptEvent event;
    event.time = time;
    event.kind = ScriptEvent::Kind::Key;
    event.key = std::move(key);
    return event;
}

ScriptEvent padEvent(double time, PadButton button, bool down) {
    ScriptEvent event;
    event.time = time;
    event.kind = ScriptEvent::Kind::Pad;
    event.padButton = button;
    event.padDown = down;
    return event;
}

// `pad NAME` (a tap: pressed, and let go after padTapSeconds), `pad NAME down`, `pad NAME up`.
std::vector<ScriptEvent> padEvents(double time, std::string_view arguments) {
    std::string lower;
    for (char c : takeWord(arguments)) lower += lowerLetter(c);
    const std::string_view how = takeWord(arguments);
    PadButton button{};
    if (!padButtonNamed(lower, button))
        throw LineError{"pad needs one of up down left right a b x y start back, got '" + lower + "'"};
    // Both words have been taken off `arguments` by now, so whatever is left is surplus.
    if (!trimmed(arguments, blanks).empty())
        throw LineError{"unexpected '" + std::string(trimmed(arguments, blanks)) + "' after pad " + lower};
    // A tap at 2 gives a press at 2 and a release at 2.05, side by side in the list as shortenTaps
    // expects.
    if (how.empty()) return {padEvent(time, button, true), padEvent(time + padTapSeconds, button, false)};
    if (sameLetters(how, "down")) return {padEvent(time, button, true)};
    if (sameLetters(how, "up")) return {padEvent(time, button, false)};
    throw LineError{"pad " + lower + " takes down, up or nothing, got '" + std::string(how) + "'"};
}

// A tap is let go before the script next presses or lets go the same button.
void shortenTaps(std::vector<ScriptEvent>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        ScriptEvent& release = events[i];
        if (release.kind != ScriptEvent::Kind::Pad || release.padDown || i == 0) continue;
        const ScriptEvent& tap = events[i - 1];
        // The exact comparison of doubles works because padEvents computed the release with the
        // same sum. A release written on its own line at another distance from the press keeps its
        // time.
        const bool fromTap = tap.kind == ScriptEvent::Kind::Pad && tap.padDown &&
                             tap.padButton == release.padButton && release.time == tap.time + padTapSeconds;
        if (!fromTap) continue;
        // The whole list is searched because it is not sorted yet. Each hit lowers release.time,
        // so the earliest one wins: with taps of one button at 1.00 and 1.03, the first release
        // moves from 1.05 to 1.03. The stable sort then leaves it before the second press, which
        // stands later in the list.
        for (const ScriptEvent& later : events) {
            if (later.kind == ScriptEvent::Kind::Pad && later.padButton == release.padButton &&
                later.time > tap.time && later.time < release.time && &later != &release)
                release.time = later.time;
        }
    }
}

// A key's `down` or `up` after its name, or nothing for a tap.
std::optional<ScriptEvent::Hold> holdNamed(std::string_view word) {
    if (word.empty()) return ScriptEvent::Hold::Tap;
    if (sameLetters(word, "down")) return ScriptEvent::Hold::Down;
    if (sameLetters(word, "up")) return ScriptEvent::Hold::Up;
    return std::nullopt;
}

ScriptEvent heldKeyEvent(double time, std::string key, ScriptEvent::Hold hold) {
    ScriptEvent event = keyEvent(time, std::move(key));
    event.hold = hold;
    return event;
}

// One line's events (a `text` line gives several), or the reason it is wrong.
std::vector<ScriptEvent> parseEvent(double time, std::string_view word, std::string_view rest) {
    // Key names are tried first, so a word that names a key is never taken as one of the event
    // words below.
    if (const auto named = keyNamed(word)) {
        const auto hold = holdNamed(trimmed(withoutComment(rest), blanks));
        if (!hold)
            throw LineError{"unexpected '" + std::string(trimmed(withoutComment(rest), blanks)) + "' after " +
                            std::string(named->name) + " (down, up or nothing)"};
        return {heldKeyEvent(time, std::string(named->text), *hold)};
    }
    if (sameLetters(word, "char")) {
        // `rest` is used with no comment cut off, so "char #" gives the key "#". The single
        // character is tried before the held forms.
        std::string key = cp437(rest);
        if (key.size() == 1) return {keyEvent(time, key)};
        // "char C down", "char C up": one character, a blank, the word.
        for (const auto& [ending, hold] : {std::pair{std::string_view(" down"), ScriptEvent::Hold::Down},
                                           std::pair{std::string_view(" up"), ScriptEvent::Hold::Up}}) {
            // Something must remain in front of the ending: "x down" has 6 bytes against 5 and
            // leaves "x", while " down" alone leaves no character and is passed over.
            if (rest.size() <= ending.size() ||
                !sameLetters(rest.substr(rest.size() - ending.size()), ending))
                continue;
            key = cp437(rest.substr(0, rest.size() - ending.size()));
            if (key.size() == 1) return {heldKeyEvent(time, key, hold)};
        }
        throw LineError{"char needs exactly one character, got '" + std::string(rest) + "'"};
    }
    if (sameLetters(word, "text")) {
        // A "#" is text here too, so no comment can follow on such a line. The keys all get the
        // same time and keep their order through the stable sort.
        std::string keys = cp437(rest);
        if (keys.empty()) throw LineError{"text needs at least one character"};
        std::vector<ScriptEvent> events;
        for (char c : keys) events.push_back(keyEvent(time, std::string(1, c)));
        return events;
    }
    std::string_view arguments = withoutComment(rest);
    if (sameLetters(word, "code")) {
        // This is also how a script gives the key with code 0, as parseScript refuses a raw NUL
        // byte.
        auto code = wholeNumber(trimmed(arguments, blanks), 0, 255);
        if (!code)
            throw LineError{"code needs a number from 0 to 255, got '" +
                            std::string(trimmed(arguments, blanks)) + "'"};
        return {keyEvent(time, std::string(1, static_cast<char>(*code)))};
    }
    if (sameLetters(word, "stick")) {
        // Each takeWord shortens `arguments`, so X must be taken before Y. A missing number comes
        // out as an empty word.
        auto x = wholeNumber(takeWord(arguments), 0, 200);
        auto y = wholeNumber(takeWord(arguments), 0, 200);
        if (!x || !y || !trimmed(arguments, blanks).empty())
            throw LineError{"stick needs X and Y from 0 to 200 (centre 100)"};
        ScriptEvent event;
        event.time = time;
        event.kind = ScriptEvent::Kind::Stick;
        event.x = *x;
        event.y = *y;
        return {event};
    }
    if (sameLetters(word, "pad")) return padEvents(time, arguments);
    for (auto [name, kind] :
         {std::pair{"button", ScriptEvent::Kind::Button}, std::pair{"close", ScriptEvent::Kind::Close}})
        if (sameLetters(word, name)) {
            if (!trimmed(arguments, blanks).empty())
                throw LineError{"unexpected '" + std::string(trimmed(arguments, blanks)) + "' after " + name};
            ScriptEvent event;
            event.time = time;
            event.kind = kind;
            return {event};
        }
    throw LineError{"unknown event '" + std::string(word) + "'"};
}

}  // namespace

std::string scriptKeyName(std::string_view key) {
    for (const NamedKey& named : namedKeys)
        if (named.text == key) return std::string(named.name);
    if (key.size() == 1) {
        const auto code = static_cast<unsigned char>(key[0]);
        // Codes 33 to 126 can be written as they are. A blank without a name becomes "code 32",
        // which stays visible at the end of a line.
        if (code > ' ' && code < 127) return "char " + std::string(key);
        return "code " + std::to_string(code);
    }
    // Only the desktop makes other extended keys; name their bytes.
    std::string name = "bytes";
    // Without the cast, a byte such as 200 would print as a negative number where char is signed.
    for (char c : key) name.append(" ").append(std::to_string(static_cast<unsigned char>(c)));
    return name;
}

std::optional<std::vector<ScriptEvent>> parseScript(std::string_view text, std::string& error) {
    std::vector<ScriptEvent> events;
    double previous = 0;
    int lineNumber = 0;
    // `start` may equal the size, which gives one last empty line after a final newline; it is
    // skipped like any blank line. On the last line `end` is the size, so `start` passes it and
    // the loop ends.
    for (std::size_t start = 0; start <= text.size();) {
        ++lineNumber;
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > longestScriptLine) {
            error = "line " + std::to_string(lineNumber) + ": longer than " +
                    std::to_string(longestScriptLine) + " bytes";
            return std::nullopt;
        }
        if (line.find('\0') != std::string_view::npos) {
            error = "line " + std::to_string(lineNumber) + ": a NUL byte (code 0 is written \"code 0\")";
            return std::nullopt;
        }
        std::string_view rest = line;
        std::string_view timeWord = takeWord(rest);
        // Blank and comment lines still count for line numbers but leave `previous` alone.
        if (timeWord.empty() || timeWord.front() == '#') continue;
        try {
            bool relative = timeWord.front() == '+';
            auto seconds = parseSeconds(relative ? timeWord.substr(1) : timeWord);
            if (!seconds) throw LineError{"bad time '" + std::string(timeWord) + "'"};
            // "+0.5" after a line at 1.5 means 2.0. It counts from the time written on the last
            // event line, not from the later release of a tap there.
            double time = relative ? previous + *seconds : *seconds;
            std::string_view word = takeWord(rest);
            if (word.empty() || word.front() == '#') throw LineError{"missing event after the time"};
            auto lineEvents = parseEvent(time, word, rest);
            events.insert(events.end(), lineEvents.begin(), lineEvents.end());
            previous = time;
        } catch (const LineError& bad) {
            error = "line " + std::to_string(lineNumber) + ": " + bad.message;
            return std::nullopt;
        }
    }
    shortenTaps(events);
    // Lines may stand in any time order. Stability matters: events with equal times must stay as
    // written, or the characters of a text line could change places.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
    return events;
}

}  // namespace brixfall::console
