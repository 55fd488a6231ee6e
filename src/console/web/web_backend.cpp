// The browser backend. The program runs on the page's main thread; every
// wait yields to the browser through Asyncify, so the page stays alive and
// no loop spins while nothing can change.
#include "console/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "console/backend.h"
#include "console/idle.h"
#include "console/pad.h"
#include "console/render.h"
#include "console/screen.h"
#include "console/web/browser_keys.h"
#include "console/web/canvas_layout.h"
#include "console/web/changed_area.h"
#include "console/web/rgba.h"
#include "console/web/tone_timeline.h"

// ---- the page's side (web/page.js) --------------------------------------

// Sleeps until `milliseconds` have passed (never, when negative) or the page
// wakes the program for input or a request.
EM_ASYNC_JS(void, pageSleep, (double milliseconds), { await brixfallPage.sleep(milliseconds); });

// The box (x, y, boxWidth, boxHeight) of the picture, as RGBA: all that
// changed since the last.
EM_JS(void, pageShow,
      (const std::uint8_t* rgba, int width, int height, int x, int y, int boxWidth, int boxHeight), {
          brixfallPage.show(HEAPU8.subarray(rgba, rgba + boxWidth * boxHeight * 4), width, height,
                            [ x, y, boxWidth, boxHeight ]);
      });

EM_JS(void, pageArea, (double* size), {
    const area = brixfallPage.area();
    HEAPF64[size >> 3] = area[0];
    HEAPF64[(size >> 3) + 1] = area[1];
    HEAPF64[(size >> 3) + 2] = area[2];
});

EM_JS(void, pageLayout,
      (int canvasWidth, int canvasHeight, double shownWidth, double shownHeight, int smooth),
      { brixfallPage.layout(canvasWidth, canvasHeight, shownWidth, shownHeight, smooth != 0); });

// 0: no sound yet (the page has had no key or click), 1: playing, 2: resting
// or on its way (started again when `forTone`).
EM_JS(int, pageAudioState, (double* audioTime, int forTone), {
    const state = brixfallPage.audioState(forTone != 0);
    HEAPF64[audioTime >> 3] = state.time;
    return state.code;
});

EM_JS(void, pageTone, (double start, double seconds, double frequency, int joined, double previousEnd),
      { brixfallPage.tone(start, seconds, frequency, joined != 0, previousEnd); });

// Every connected pad in the standard layout: its index, the held buttons
// (a bit per PadButton, in its order) and the left stick, four numbers a pad.
EM_JS(int, pageReadPads, (double* readings, int most), {
    const pads = brixfallPage.readPads().slice(0, most);
    for (let i = 0; i < pads.length; ++i) {
        HEAPF64.set([ pads[i].index, pads[i].buttons, pads[i].x, pads[i].y ], (readings >> 3) + 4 * i);
    }
    return pads.length;
});

// The scaling the page asks for: 0 sharp, 1 whole, 2 fill.
EM_JS(int, pageScaling, (), { return brixfallPage.scaling(); });

EM_JS(void, pageRunEnded, (const char* lines), { brixfallPage.runEnded(UTF8ToString(lines)); });

// 0: nothing asked yet, 1: play again, 2: merge the imported file.
EM_JS(int, pageTakeRequest, (), { return brixfallPage.takeRequest(); });

EM_JS(void, pageRunStarted, (int merging), { brixfallPage.runStarted(merging != 0); });

namespace brixfall::console {

namespace {

// Busy stretches (start-up, drawing) still let the page handle its events
// this often.
constexpr double busyYieldInterval = 0.008;
// With a pad connected, the Gamepad API has to be read: this often.
constexpr double padInterval = 1.0 / 60;
// After a wake-up a hair past the moment, so the clock has surely moved on.
constexpr double wakeMargin = 0.0002;
constexpr double never = std::numeric_limits<double>::infinity();

double millisecondsNow() { return emscripten_get_now(); }

double localTimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t whole = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&whole, &local);
    const auto fraction = now - std::chrono::system_clock::from_time_t(whole);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           std::clamp(std::chrono::duration<double>(fraction).count(), 0.0, 0.999999);
}

struct Page {
    double startedMs = millisecondsNow();
    double timeOfDayAtStart = localTimeOfDay();
    double lastReading = 0;  // the elapsed time last given to the program
    double lastYield = 0;

    std::uint64_t shownGeneration = 0;
    bool shownOnce = false;
    bool relayout = true;            // the page's area or the picture's size changed
    RgbImage rendered;               // the screen as last rendered
    RgbImage shown;                  // the picture on the page
    std::vector<std::uint8_t> rgba;  // the box sent last

    ToneTimeline timeline;
    int audioState = 0;
    bool audioChanged = false;  // the page's sound started, rested or went on since last asked
    struct Tone {
        double start, frequency, seconds;
    };
    std::vector<Tone> waitingTones;  // queued while the sound was on its way

    bool padsConnected = false;
    std::vector<std::pair<int, PadState>> pads;  // as last given to the console
};

Page page;

double elapsed() { return (millisecondsNow() - page.startedMs) / 1000.0; }

// ---- the screen ---------------------------------------------------------

Scaling pageScalingChoice() {
    constexpr Scaling choices[] = {Scaling::Sharp, Scaling::Whole, Scaling::Fill};
    const int chosen = pageScaling();
    return chosen >= 0 && chosen < 3 ? choices[chosen] : Scaling::Sharp;
}

void applyLayout(int pictureWidth, int pictureHeight) {
    double area[3] = {0, 0, 1};
    pageArea(area);
    const CanvasLayout layout =
        canvasLayout(area[0], area[1], area[2], pictureWidth, pictureHeight, pageScalingChoice());
    pageLayout(layout.canvasWidth, layout.canvasHeight, layout.shownWidth, layout.shownHeight,
               layout.smooth ? 1 : 0);
}

void resizePicture(RgbImage& image, const PictureArea& size) {
    if (image.width == size.width && image.height == size.height) return;
    image = RgbImage{size.width, size.height,
                     std::vector<std::uint32_t>(static_cast<std::size_t>(size.width) *
                                                static_cast<std::size_t>(size.height))};
}

void copyBox(const RgbImage& from, const PixelBox& box, RgbImage& to) {
    for (int y = box.y; y < box.y + box.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(from.width) + box.x;
        std::copy_n(from.pixels.begin() + static_cast<std::ptrdiff_t>(at), box.width,
                    to.pixels.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

// Renders only what the program drew since the last time, and sends the
// page only the pixels that came out different.
void present() {
    const ScreenMemory& memory = screenMemory();
    if (!memory.opened) return;
    if (page.shownOnce && memory.generation == page.shownGeneration && !page.relayout) return;
    const PictureArea size = pictureArea(memory);
    ScreenChanges changes = takeScreenChanges();
    const bool whole = !page.shownOnce || page.relayout || size.width != page.shown.width ||
                       size.height != page.shown.height;
    changes.whole = changes.whole || whole;
    resizePicture(page.rendered, size);
    resizePicture(page.shown, size);
    PixelBox drawn;
    for (const PictureArea& area : changedAreas(memory, changes)) {
        renderArea(memory, area, page.rendered);
        drawn = joined(drawn, {area.x, area.y, area.width, area.height});
    }
    // After a new layout the page needs it all; otherwise only what came out different.
    PixelBox changed{0, 0, size.width, size.height};
    if (whole) {
        applyLayout(size.width, size.height);
        page.relayout = false;
    } else {
        changed = changedArea(page.shown, page.rendered, drawn);
    }
    page.shownGeneration = memory.generation;
    page.shownOnce = true;
    if (changed.empty()) return;
    copyBox(page.rendered, changed, page.shown);
    toRgba(page.shown, changed, page.rgba);
    pageShow(page.rgba.data(), size.width, size.height, changed.x, changed.y, changed.width, changed.height);
}

// ---- input --------------------------------------------------------------

void deliverKey(std::string text) { pushKey(std::move(text)); }

// The pads go to the console, which makes them keys or the joystick by what
// the program is doing.
void readPads() {
    if (!page.padsConnected && page.pads.empty()) return;
    constexpr int mostPads = 8;
    double readings[4 * mostPads] = {};
    const int count = page.padsConnected ? pageReadPads(readings, mostPads) : 0;
    std::vector<std::pair<int, PadState>> now;
    for (int i = 0; i < count; ++i) {
        const double* reading = readings + 4 * i;
        PadState state;
        const auto buttons = static_cast<unsigned>(reading[1]);
        for (std::size_t b = 0; b < padButtonCount; ++b) state.held[b] = (buttons & (1u << b)) != 0;
        state.stickX = reading[2];
        state.stickY = reading[3];
        now.emplace_back(static_cast<int>(reading[0]), state);
    }
    if (now == page.pads) return;
    for (const auto& [pad, state] : page.pads) {
        const bool kept =
            std::any_of(now.begin(), now.end(), [pad = pad](const auto& p) { return p.first == pad; });
        if (!kept) removePad(pad);
    }
    for (const auto& [pad, state] : now) updatePad(pad, state);
    page.pads = std::move(now);
}

// ---- sound --------------------------------------------------------------

void placeTone(double audioTime, double start, double frequency, double seconds) {
    const PlacedTone placed = page.timeline.place({elapsed(), audioTime}, start, seconds);
    pageTone(placed.start, placed.seconds, frequency, placed.joined ? 1 : 0, placed.previousEnd.value_or(-1));
}

// Tones wait while the sound is on its way; once it plays, the timeline
// starts afresh, so the first of them starts now and the rest keep their
// distances. Gives the audio clock's time while the sound plays.
std::optional<double> updateAudio(bool forTone = false) {
    double audioTime = 0;
    const int state = pageAudioState(&audioTime, forTone ? 1 : 0);
    if (state == 1 && page.audioState != 1) page.timeline.restart();
    page.audioState = state;
    if (state != 1) return std::nullopt;
    for (const Page::Tone& tone : page.waitingTones)
        placeTone(audioTime, tone.start, tone.frequency, tone.seconds);
    page.waitingTones.clear();
    return audioTime;
}

// ---- waiting ------------------------------------------------------------

// The one place the program's thread gives the page back: the screen is
// shown, then the page sleeps until `due` (elapsed seconds; never when
// infinite) or until input or a request wakes it.
void sleepUntil(double due) {
    present();
    // A held button repeats by itself; a pad's presses are only seen by reading it.
    due = std::min(due, padDueAt());
    if (page.padsConnected) due = std::min(due, elapsed() + padInterval);
    // Whole milliseconds, rounded up: the page's timers cut a fraction off,
    // and a wait that ends before its moment only begins again.
    const double milliseconds = due == never ? -1.0 : std::max(0.0, std::ceil((due - elapsed()) * 1000.0));
    pageSleep(milliseconds);
    page.lastYield = elapsed();
    readPads();
    // Asking the page about its sound on every waking costs more than the
    // waking itself: only a change of its state, or tones waiting, need it.
    if (page.audioChanged || !page.waitingTones.empty()) {
        page.audioChanged = false;
        updateAudio();
    }
}

class WebBackend final : public Backend {
public:
    double startTimeOfDay() override { return page.timeOfDayAtStart; }
    double elapsedSeconds() override {
        // Never decreasing, whatever the browser's clock does.
        page.lastReading = std::max(page.lastReading, elapsed());
        return page.lastReading;
    }

    void poll(Poll) override {
        const double now = elapsed();
        readPads();
        // Passes that change nothing sleep to the moment one may (idle.h); a
        // spell whose moment has come ends with the next reading.
        const std::optional<QuietSpell> spell = quietSpell();
        if (spell && spell->until + wakeMargin > now) {
            sleepUntil(spell->until + wakeMargin);
        } else if (now - page.lastYield >= busyYieldInterval) {
            sleepUntil(now);
        }
    }

    void waitForInput() override { sleepUntil(never); }

    void scheduleTone(double start, double frequency, double seconds) override {
        if (const auto audioTime = updateAudio(true)) {
            placeTone(*audioTime, start, frequency, seconds);
        } else if (page.audioState == 2) {
            page.waitingTones.push_back({start, frequency, seconds});
        }
        // Before the first key or click the browser plays nothing: the tone is lost.
    }

    void modeSelected(Mode) override { page.relayout = true; }

    void finish(int) override { present(); }
};

}  // namespace

void useWebBackend() {
    // The clock and the devices go on from one run to the next, as the PC's would.
    page.lastYield = elapsed();
    useBackend(std::make_unique<WebBackend>());
}

NextRun waitForNextRun(std::string_view lines) {
    int request = pageTakeRequest();
    if (request == 0) {
        present();
        pageRunEnded(std::string(lines).c_str());
    }
    while (request == 0) {
        pageSleep(-1);
        request = pageTakeRequest();
    }
    NextRun next;
    if (request == 2) {
        next.merge = true;
        next.arguments = {"/addhof", "/IMPORT/BRIXFALL.HOF"};
    }
    pageRunStarted(next.merge ? 1 : 0);
    return next;
}

}  // namespace brixfall::console

// ---- what the page calls ------------------------------------------------

extern "C" {

// A keydown: bit 0 when the page keeps the key from the browser, bit 1 when
// it switches full screen.
EMSCRIPTEN_KEEPALIVE int brixfallKey(const char* key, int ctrl, int alt, int meta) {
    using namespace brixfall::console;
    const KeyAnswer answer = answerKey({key, ctrl != 0, alt != 0, meta != 0});
    if (answer.text) deliverKey(std::move(*answer.text));
    return (answer.keptFromBrowser ? 1 : 0) | (answer.togglesFullScreen ? 2 : 0);
}

EMSCRIPTEN_KEEPALIVE void brixfallPadsConnected(int connected) {
    brixfall::console::page.padsConnected = connected != 0;
    brixfall::console::readPads();
}

// The page's on-screen pad (web/touch.js): one more pad, its buttons a bit
// per PadButton as a Gamepad API pad's; -1 when the player switched it off.
EMSCRIPTEN_KEEPALIVE void brixfallTouchPad(int buttons) {
    using namespace brixfall::console;
    // Beyond the Gamepad API's indexes, so it is never one of the browser's pads.
    constexpr int touchPad = 1000;
    if (buttons < 0) {
        removePad(touchPad);
        return;
    }
    PadState state;
    for (std::size_t b = 0; b < padButtonCount; ++b) state.held[b] = (buttons & (1 << b)) != 0;
    updatePad(touchPad, state);
}

EMSCRIPTEN_KEEPALIVE void brixfallAudioChanged() { brixfall::console::page.audioChanged = true; }

// The page's area changed size, or went full screen.
EMSCRIPTEN_KEEPALIVE void brixfallRelayout() {
    brixfall::console::page.relayout = true;
    brixfall::console::present();
}

// The player asked for something that ends the run first (an import, or the
// page being left): it ends as a closed window ends it, saving what changed.
EMSCRIPTEN_KEEPALIVE void brixfallEndRun() { brixfall::console::requestEnd(); }

// The screen at its native size as RGBA: width and height go to `size`.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* brixfallScreenPixels(int* size) {
    using namespace brixfall::console;
    static std::vector<std::uint8_t> pixels;
    const RgbImage image = renderScreen(screenMemory());
    toRgba(image, pixels);
    size[0] = image.width;
    size[1] = image.height;
    return pixels.data();
}

}  // extern "C"
