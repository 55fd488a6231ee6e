// The device half of the console model, shared by its own .cpp files only.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <random>
#include <string>

#include "backend.h"
#include "controls.h"
#include "pad_model.h"

namespace brixfall::console::detail {

struct SpeakerState {
    bool background = false;
    double queueEnd = 0;  // elapsed seconds when everything queued has sounded
    int octave = 4;
    int length = 4;               // 1/length of a whole note
    int tempo = 120;              // quarter notes a minute
    double sounding = 7.0 / 8.0;  // part of a note that sounds
};

// The end of the program: the handler an end request runs, and the last step.
struct EndState {
    std::function<void()> handler;
    bool handlerRunning = false;
    bool handlerDone = false;
    bool shutDown = false;
};

// The key the console's own repeat repeats: the last one pressed, while held.
struct RepeatingKey {
    bool held = false;
    int id = 0;
    std::string text;
    double pressedAt = 0;
    long long repeats = 0;  // given so far
    double nextAt = never;
};

struct DeviceState {
    std::deque<std::string> keys;
    Controls controls;
    RepeatingKey repeating;
    int stickX = 100;
    int stickY = 100;
    bool buttonLatched = false;
    PadModel pad;
    SpeakerState speaker;
    std::mt19937 random;
    EndState end;
};

DeviceState& devices();

// Set from signal handlers too, so a lock-free atomic and nothing else.
extern std::atomic<bool> endRequested;
static_assert(std::atomic<bool>::is_always_lock_free);

// One turn of a loop the program may spin in: the backend lets time pass and
// delivers input, then an end request is acted upon.
void spin(Poll kind);

// Time-driven work of a held key; cheap when none repeats.
void keyRepeatTick();

// What the program read after a spin, for the idle rule (idle.h). Every spin
// is followed by exactly one reading.
enum class Reading { Key, Clock, StickX, StickY, Button, SpeakerWait };
void noteReading(Reading kind, long long value);
// Anything that ends a quiet spell: a key taken, a tone queued, input.
void noteChange();

// The clock's reading at an elapsed time, and the first elapsed time at
// which it reads `ticks` or more.
long long ticksAt(double elapsed);
double tickStart(long long ticks);

}  // namespace brixfall::console::detail
