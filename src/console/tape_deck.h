// The tape at the readings: what each reading records, or answers from a
// tape being played. Shared by the console's own .cpp files only.
#pragma once

#include <cstdint>
#include <optional>

#include "device_state.h"
#include "idle.h"

namespace brixfall::console::detail {

enum class DeckMode : std::uint8_t { Off, Recording, Playing };
extern DeckMode deckMode;

long long tapeReadingOnDeck(Reading kind, long long live);

// Every reading passes its live answer through here: kept on the tape when
// it is news, or replaced by the tape's answer in playback. Off, it costs a
// comparison.
inline long long tapeReading(Reading kind, long long live) {
    return deckMode == DeckMode::Off ? live : tapeReadingOnDeck(kind, live);
}
inline bool tapePlaying() { return deckMode == DeckMode::Playing; }

void tapeSeed(std::uint32_t seed);                // the random generator was seeded
void tapeTone(double frequency, double seconds);  // a tone was queued

// In playback the tape, not the program's readings, says when a backend may
// sleep: true with the spell (or none) when it decides.
bool tapeDecidesSpell(std::optional<QuietSpell>& spell);

}  // namespace brixfall::console::detail
