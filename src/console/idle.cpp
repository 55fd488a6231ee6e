// The idle rule: the readings since the last change, and the quiet spell
// they make.
#include "idle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "device_state.h"
#include "keyrepeat.h"
#include "pad.h"
#include "screen.h"
#include "tape_deck.h"

namespace brixfall::console {

namespace {

constexpr std::size_t longestPass = 8;  // readings; a game pass with the joystick takes five
constexpr std::size_t repeats = 3;
constexpr std::size_t kept = longestPass * repeats;

struct Seen {
    detail::Reading kind = detail::Reading::Key;
    long long value = 0;
    bool operator==(const Seen&) const = default;
};

// The latest readings since the last change, newest last, in a ring, and
// for each period the run of readings, up to the newest, that equal the one
// that period before: readings repeated three times over with period p make
// a run of at least 2p.
struct Recent {
    std::array<Seen, kept> ring{};
    std::size_t count = 0;
    std::size_t next = 0;
    std::array<std::size_t, longestPass + 1> runs{};  // by period; 0 unused
    std::size_t period = 0;                           // the shortest that repeats; 0: none
    std::uint64_t generation = 0;                     // the screen's when the readings began
    bool answered = false;                            // `answer` holds for `period`
    std::optional<QuietSpell> answer;

    const Seen& fromNewest(std::size_t age) const { return ring[(next + kept - 1 - age) % kept]; }

    void forget() {
        count = 0;
        runs.fill(0);
        period = 0;
        answered = false;
    }

    // A drawing since the readings began is a change too.
    void checkScreen() {
        const std::uint64_t shown = screenMemory().generation;
        if (shown == generation) return;
        generation = shown;
        forget();
    }

    void add(const Seen& seen) {
        std::size_t shortest = 0;
        for (std::size_t p = 1; p <= longestPass; ++p) {
            runs[p] = count >= p && fromNewest(p - 1) == seen ? runs[p] + 1 : 0;
            if (shortest == 0 && runs[p] >= (repeats - 1) * p) shortest = p;
        }
        ring[next] = seen;
        next = (next + 1) % kept;
        count = std::min(count + 1, kept);
        // The same period over the same readings is the same spell.
        if (shortest != period) answered = false;
        period = shortest;
    }
};

Recent recent;

QuietSpell spellOf(std::size_t period) {
    QuietSpell spell;
    // A held pad button or key repeats, or ends its hold, by itself.
    spell.until = std::min(padDueAt(), keyRepeatDueAt());
    spell.pollsPerPass = static_cast<int>(period);
    for (std::size_t age = 0; age < period; ++age) {
        const Seen& seen = recent.fromNewest(age);
        switch (seen.kind) {
        case detail::Reading::Clock:
            spell.until = std::min(spell.until, detail::tickStart(seen.value + 1));
            break;
        case detail::Reading::SpeakerWait:
            spell.until = std::min(spell.until, detail::devices().speaker.queueEnd);
            break;
        case detail::Reading::StickX:
        case detail::Reading::StickY:
        case detail::Reading::Button:
        case detail::Reading::Key: break;  // only input changes them
        }
    }
    return spell;
}

}  // namespace

namespace detail {

void noteReading(Reading kind, long long value) {
    recent.checkScreen();
    recent.add(Seen{kind, value});
}

void noteChange() { recent.forget(); }

}  // namespace detail

std::optional<QuietSpell> quietSpell() {
    if (std::optional<QuietSpell> played; detail::tapeDecidesSpell(played)) return played;
    recent.checkScreen();
    if (!recent.answered) {
        recent.answer = recent.period == 0 ? std::nullopt : std::optional(spellOf(recent.period));
        recent.answered = true;
    }
    return recent.answer;
}

double nextTickAfter(double elapsed) { return detail::tickStart(detail::ticksAt(elapsed) + 1); }

}  // namespace brixfall::console
