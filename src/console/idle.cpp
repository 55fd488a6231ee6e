// The idle rule: the readings since the last change, and the quiet spell
// they make.
#include "idle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "device_state.h"
#include "screen.h"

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

// The latest readings since the last change, newest last, in a ring.
struct Recent {
    std::array<Seen, kept> ring{};
    std::size_t count = 0;
    std::size_t next = 0;
    std::uint64_t generation = 0;  // the screen's when the readings began
    bool answered = false;         // `answer` holds for the readings as they are
    std::optional<QuietSpell> answer;

    const Seen& fromNewest(std::size_t age) const { return ring[(next + kept - 1 - age) % kept]; }

    void forget() {
        count = 0;
        answered = false;
    }

    // A drawing since the readings began is a change too.
    void checkScreen() {
        const std::uint64_t shown = screenMemory().generation;
        if (shown == generation) return;
        generation = shown;
        forget();
    }
};

Recent recent;

bool repeatsWithPeriod(std::size_t period) {
    if (recent.count < repeats * period) return false;
    for (std::size_t age = 0; age < (repeats - 1) * period; ++age)
        if (!(recent.fromNewest(age) == recent.fromNewest(age + period))) return false;
    return true;
}

QuietSpell spellOf(std::size_t period) {
    QuietSpell spell;
    spell.until = std::numeric_limits<double>::infinity();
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
        case detail::Reading::Button: spell.readsStick = true; break;
        case detail::Reading::Key: break;
        }
    }
    return spell;
}

std::optional<QuietSpell> findSpell() {
    for (std::size_t period = 1; period <= longestPass; ++period)
        if (repeatsWithPeriod(period)) return spellOf(period);
    return std::nullopt;
}

}  // namespace

namespace detail {

void noteReading(Reading kind, long long value) {
    recent.checkScreen();
    recent.ring[recent.next] = Seen{kind, value};
    recent.next = (recent.next + 1) % kept;
    recent.count = std::min(recent.count + 1, kept);
    recent.answered = false;
}

void noteChange() { recent.forget(); }

}  // namespace detail

std::optional<QuietSpell> quietSpell() {
    recent.checkScreen();
    if (!recent.answered) {
        recent.answer = findSpell();
        recent.answered = true;
    }
    return recent.answer;
}

double nextTickAfter(double elapsed) { return detail::tickStart(detail::ticksAt(elapsed) + 1); }

}  // namespace brixfall::console
