// The PC speaker: a queue of square-wave tones, in foreground play until a
// music string switches it to background play for the rest of the run.
#pragma once

#include <string_view>

namespace brixfall::console {

void tone(double frequency, double ticks);
void playMusic(std::string_view music);
bool backgroundPlay();

}  // namespace brixfall::console
