// What a backend gives the console model: time, input, a place to show the
// screen and to sound the speaker. The program never sees a backend.
#pragma once

#include <memory>
#include <string>

#include "screen.h"

namespace brixfall::console {

enum class Poll { Keyboard, Clock, Joystick, Button };

class Backend {
public:
    virtual ~Backend() = default;

    // Time of day at the start of the run, in seconds since midnight.
    virtual double startTimeOfDay() = 0;
    // Seconds since the run started; never decreases.
    virtual double elapsedSeconds() = 0;

    // Called by every console call the program may spin on, before it
    // answers: deliver input that is due, show the screen if it changed,
    // and let time pass (a fixed step, or a short sleep).
    virtual void poll(Poll kind) = 0;
    // Called while the program idles for a key: return when input may have come.
    virtual void waitForInput() = 0;

    // A tone the speaker queue scheduled: start in elapsed seconds.
    virtual void scheduleTone(double start, double frequency, double seconds) = 0;

    // The program read the clock (in ticks) or took a key: for a backend
    // that keeps a trace of the run.
    virtual void clockRead(long long ticks) { (void)ticks; }
    virtual void keyTaken(const std::string& key) { (void)key; }

    // The program selected a display mode (the first call opens the window).
    virtual void modeSelected(Mode mode) { (void)mode; }
    // The run is over.
    virtual void finish(int status) { (void)status; }
};

// Plugged in once at start, before the first console call.
void useBackend(std::unique_ptr<Backend> backend);
// The backend in use; without one the program stops with a message.
Backend& backend();

// Input from the backend into the model.
void pushKey(std::string key);  // dropped when the queue is full
bool keyQueueFull();            // a backend may hold keys back instead
void setStick(int x, int y);    // 0 to 200, centre 100
void pressButton();
void requestEnd();  // also safe from a signal handler
bool endIsRequested();

}  // namespace brixfall::console
