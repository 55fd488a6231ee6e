// The browser backend. The program runs in a Web Worker of its own where the
// page is isolated (a wait is then a real wait), else on the page's main
// thread, yielding to the browser at every wait (page_thread.h). Either way
// no loop spins while nothing can change. The page's side is web/page.js;
// what is the page's (its layout, sound, pads, requests) runs on its main
// thread, and the program's own drawing on the canvas runs where the
// program does.
#include "console/web/web_backend.h"

#include <emscripten.h>
#ifdef __EMSCRIPTEN_PTHREADS__
#include <emscripten/threading.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "console/backend.h"
#include "console/controls.h"
#include "console/cp437.h"
#include "console/files.h"
#include "console/idle.h"
#include "console/keyrepeat.h"
#include "console/pad.h"
#include "console/render.h"
#include "console/result_pending.h"
#include "console/screen.h"
#include "console/tape.h"
#include "console/web/browser_keys.h"
#include "console/web/canvas_layout.h"
#include "console/web/changed_area.h"
#include "console/web/page_thread.h"
#include "console/web/rgba.h"
#include "console/web/tone_timeline.h"
#include "console/web/web_storage.h"

// ---- the canvas ---------------------------------------------------------

#ifndef __EMSCRIPTEN_PTHREADS__

// The page draws (web/screen.js), when the program runs on its thread.
EM_JS(void, canvasSize, (int width, int height), { brixfallPage.canvasSize(width, height); });

EM_JS(void, canvasShow,
      (const std::uint8_t* rgba, int width, int height, int x, int y, int boxWidth, int boxHeight), {
          const bytes = HEAPU8.subarray(rgba, rgba + boxWidth * boxHeight * 4);
          brixfallPage.show(new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length), width,
                            height, x, y, boxWidth, boxHeight);
      });

#else

namespace {

// The box the program in its worker hands the page's painter (web/painter.js
// reads these words, in this order): the painter copies it, stores its
// sequence in `taken`, and draws it while the program goes on.
struct PaintedBox {
    std::int32_t sequence = 0;  // counts the boxes handed over
    std::int32_t taken = 0;     // the last one the painter copied
    std::int32_t canvasWidth = 0, canvasHeight = 0;
    std::int32_t width = 0, height = 0, x = 0, y = 0, boxWidth = 0, boxHeight = 0;
    std::int32_t pixels = 0;  // where its RGBA is
};

alignas(8) PaintedBox paintedBox;
std::vector<std::uint8_t> paintedPixels;
bool painterLate = false;  // it kept the program waiting once, and has not caught up since

std::int32_t loadWord(const std::int32_t& word) { return __atomic_load_n(&word, __ATOMIC_SEQ_CST); }

// Whether the painter took the last box, waiting for it up to 0.25 s (a
// painter that is not there yet, or stuck, slows the program down once).
bool painterTookLast() {
    const double until = emscripten_get_now() + 250;
    for (;;) {
        const std::int32_t taken = loadWord(paintedBox.taken);
        if (taken == loadWord(paintedBox.sequence)) {
            painterLate = false;
            return true;
        }
        const double left = until - emscripten_get_now();
        if (painterLate || left <= 0) {
            painterLate = true;
            return false;
        }
        emscripten_futex_wait(&paintedBox.taken, static_cast<std::uint32_t>(taken), left);
    }
}

void canvasSize(int width, int height) {
    paintedBox.canvasWidth = width;
    paintedBox.canvasHeight = height;
}

}  // namespace

#endif

namespace {

// ---- the page's side, run on its main thread ----------------------------

void pageArea(double* size) {
    MAIN_THREAD_EM_ASM(
        {
            const area = brixfallPage.area();
            HEAPF64.set(area.slice(0, 3), $0 >> 3);
        },
        size);
}

void pageLayout(double shownWidth, double shownHeight, int smooth) {
    MAIN_THREAD_EM_ASM({ brixfallPage.layout($0, $1, $2 != 0); }, shownWidth, shownHeight, smooth);
}

// 0: no sound yet (the page has had no key or click), 1: playing, 2: resting
// or on its way (started again when `forTone`).
int pageAudioState(double* audioTime, int forTone) {
    return MAIN_THREAD_EM_ASM_INT(
        {
            const state = brixfallPage.audioState($1 != 0);
            HEAPF64[$0 >> 3] = state.time;
            return state.code;
        },
        audioTime, forTone);
}

void pageTone(double start, double seconds, double frequency, int joined, double previousEnd) {
    MAIN_THREAD_EM_ASM({ brixfallPage.tone($0, $1, $2, $3 != 0, $4); }, start, seconds, frequency, joined,
                       previousEnd);
}

// Every connected pad in the standard layout: its index, the held buttons
// (a bit per PadButton, in its order) and the left stick, four numbers a pad.
int pageReadPads(double* readings, int most) {
    return MAIN_THREAD_EM_ASM_INT(
        {
            const pads = brixfallPage.readPads().slice(0, $1);
            for (let i = 0; i < pads.length; ++i) {
                HEAPF64.set([ pads[i].index, pads[i].buttons, pads[i].x, pads[i].y ], ($0 >> 3) + 4 * i);
            }
            return pads.length;
        },
        readings, most);
}

// The scaling the page asks for: 0 sharp, 1 whole, 2 fill.
int pageScaling() {
    return MAIN_THREAD_EM_ASM_INT({ return brixfallPage.scaling(); });
}

void pageRunEnded(const char* lines) {
    MAIN_THREAD_EM_ASM({ brixfallPage.runEnded(UTF8ToString($0)); }, lines);
}

// 0: nothing asked yet, 1: play again, 2: merge the imported file, 3: watch a tape.
int pageTakeRequest() {
    return MAIN_THREAD_EM_ASM_INT({ return brixfallPage.takeRequest(); });
}

// The file of the tape to watch, into `path` (of `size` bytes).
void pageRequestedTape(char* path, int size) {
    MAIN_THREAD_EM_ASM({ stringToUTF8(brixfallPage.requestedTape(), $0, $1); }, path, size);
}

void pageRunStarted(int merging, int watching) {
    MAIN_THREAD_EM_ASM({ brixfallPage.runStarted($0 != 0, $1 != 0); }, merging, watching);
}

// Whether an end the page asked for waits for a game's result to be stored.
void pageEndWaits(int waits) {
    MAIN_THREAD_ASYNC_EM_ASM({ brixfallPage.endWaits($0 != 0); }, waits);
}

// The screen at its own size as RGBA, for a picture of it; the page copies it.
void pageScreenshot(const std::uint8_t* rgba, int width, int height) {
    MAIN_THREAD_EM_ASM({ brixfallPage.screenshotTaken(HEAPU8.slice($0, $0 + $1 * $2 * 4), $1, $2); }, rgba,
                       width, height);
}

}  // namespace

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

    bool endWhenFree = false;  // the page asked for the run's end once no result is on its way

    bool padsConnected = false;
    std::vector<std::pair<int, PadState>> pads;  // as last given to the console

    Controls controls;  // the player's, from the page's panel; each run starts with them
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
    if (layout.canvasWidth <= 0 || layout.canvasHeight <= 0) return;
    canvasSize(layout.canvasWidth, layout.canvasHeight);
    pageLayout(layout.shownWidth, layout.shownHeight, layout.smooth ? 1 : 0);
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

// Puts the `box` of the picture on the page's canvas.
void showBox(const RgbImage& picture, PixelBox box) {
#ifdef __EMSCRIPTEN_PTHREADS__
    // A box the painter has not taken is replaced: the whole picture then
    // goes, so nothing it missed stays missing.
    if (!painterTookLast()) box = {0, 0, picture.width, picture.height};
    toRgba(picture, box, paintedPixels);
    paintedBox.width = picture.width;
    paintedBox.height = picture.height;
    paintedBox.x = box.x;
    paintedBox.y = box.y;
    paintedBox.boxWidth = box.width;
    paintedBox.boxHeight = box.height;
    paintedBox.pixels = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(paintedPixels.data()));
    __atomic_add_fetch(&paintedBox.sequence, 1, __ATOMIC_SEQ_CST);
    emscripten_futex_wake(&paintedBox.sequence, 1);
#else
    toRgba(picture, box, page.rgba);
    canvasShow(page.rgba.data(), picture.width, picture.height, box.x, box.y, box.width, box.height);
#endif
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
    showBox(page.shown, changed);
}

// ---- input --------------------------------------------------------------

// A key by the player's controls, on the program's thread (where the
// console knows whether a name is being typed).
void deliverKey(const std::optional<std::string_view>& name, std::optional<std::string> text, bool repeat,
                int held) {
    if (name)
        if (auto mapped = controlledKey(*name)) text = std::move(mapped);
    if (!text) return;
    if (repeat)
        systemRepeat(std::move(*text));
    else
        pressKey(held, std::move(*text));
}

// A key of the page by its KeyboardEvent.code, for its release.
int heldKey(std::string_view code) {
    return static_cast<int>(std::hash<std::string_view>{}(code)&0x7FFFFFFF);
}

// The page's copy of the controls, for what the page keeps from the browser.
Controls pageControls;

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

// An end the page asked for while a game's result was on its way comes once it is stored.
void endIfFree() {
    if (page.endWhenFree && !resultPending()) {
        page.endWhenFree = false;
        requestEnd();
    }
}

// The one place the program's thread gives the page back: the screen is
// shown, then the page sleeps until `due` (elapsed seconds; never when
// infinite) or until input or a request wakes it.
void sleepUntil(double due) {
    present();
    // A held button or key repeats by itself; a pad's presses are only seen by reading it.
    due = std::min({due, padDueAt(), keyRepeatDueAt()});
    if (page.padsConnected) due = std::min(due, elapsed() + padInterval);
    // Whole milliseconds, rounded up: the page's timers cut a fraction off,
    // and a wait that ends before its moment only begins again.
    const double milliseconds = due == never ? -1.0 : std::max(0.0, std::ceil((due - elapsed()) * 1000.0));
    sleepForPage(milliseconds);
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
        endIfFree();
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

    void waitForInput() override {
        endIfFree();
        sleepUntil(never);
    }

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
    page.endWhenFree = false;
    useBrowserStorage();
    useBackend(std::make_unique<WebBackend>());
    useControls(page.controls);
}

namespace {

NextRun askedRun(int request) {
    NextRun next;
    if (request == 2) {
        next.merge = true;
        next.arguments = {"/addhof", "/IMPORT/BRIXFALL.HOF"};
    } else if (request == 3) {
        std::array<char, 1024> path{};
        pageRequestedTape(path.data(), static_cast<int>(path.size()));
        next.watch = true;
        next.arguments = {"/replay", path.data()};
    }
    return next;
}

}  // namespace

NextRun waitForNextRun(std::string_view lines) {
    int request = pageTakeRequest();
    if (request == 0) {
        present();
        pageRunEnded(std::string(lines).c_str());
    }
    while (request == 0) {
        sleepForPage(-1);
        request = pageTakeRequest();
    }
    const NextRun next = askedRun(request);
    pageRunStarted(next.merge ? 1 : 0, next.watch ? 1 : 0);
    return next;
}

NextRun firstRun() {
    const NextRun first = askedRun(pageTakeRequest());
    if (first.watch) pageRunStarted(0, 1);
    return first;
}

}  // namespace brixfall::console

// ---- what the page calls, on its main thread ----------------------------

extern "C" {

// A keydown (`repeat`: the browser's own repeat of a held key): bit 0 when
// the page keeps the key from the browser, bit 1 when it switches full
// screen. The answer needs nothing of the program.
EMSCRIPTEN_KEEPALIVE int brixfallKey(const char* key, const char* code, int ctrl, int alt, int meta,
                                     int repeat) {
    using namespace brixfall::console;
    KeyAnswer answer = answerKey({key, ctrl != 0, alt != 0, meta != 0});
    const std::optional<std::string_view> name =
        answer.togglesFullScreen ? std::nullopt : playerKeyOf(key, code);
    // A key set to an action is the game's, whatever the browser would do with it.
    if (name && actionOfKey(pageControls, *name)) answer.keptFromBrowser = true;
    if (answer.text || name)
        toProgram([name, text = std::move(answer.text), repeat = repeat != 0,
                   held = heldKey(code)]() mutable { deliverKey(name, std::move(text), repeat, held); });
    return (answer.keptFromBrowser ? 1 : 0) | (answer.togglesFullScreen ? 2 : 0);
}

// The name the controls give a key (KeyboardEvent.key and .code); empty for none.
EMSCRIPTEN_KEEPALIVE const char* brixfallPlayerKey(const char* key, const char* code) {
    static std::string name;
    const auto named = brixfall::console::playerKeyOf(key, code);
    name = named ? std::string(*named) : std::string();
    return name.c_str();
}

// A keyup, by KeyboardEvent.code; with none, every key (the page lost the keyboard).
EMSCRIPTEN_KEEPALIVE void brixfallKeyUp(const char* code) {
    using namespace brixfall::console;
    if (*code == '\0') {
        toProgram([] { releaseKeys(); });
        return;
    }
    toProgram([held = heldKey(code)] { releaseKey(held); });
}

// The player's controls from the page's panel, in desktop.ini's lines: in use
// from now on and in every run after. Gives what is wrong with the text, a
// line each (empty when nothing is).
EMSCRIPTEN_KEEPALIVE const char* brixfallSetControls(const char* text) {
    using namespace brixfall::console;
    static std::string messages;
    const ParsedControls parsed = parseControls(text);
    pageControls = parsed.controls;
    toProgram([controls = parsed.controls] {
        page.controls = controls;
        useControls(controls);
    });
    messages.clear();
    for (const std::string& message : parsed.messages) messages += message + '\n';
    return messages.c_str();
}

// The value of every setting of the controls that `text` gives, a line
// each as desktop.ini writes it ("key_left = Left, A"), then a line "!"
// and what is wrong with the text: for the panel to show.
EMSCRIPTEN_KEEPALIVE const char* brixfallControlsValues(const char* text) {
    using namespace brixfall::console;
    static std::string lines;
    const ParsedControls parsed = parseControls(text);
    lines.clear();
    for (const std::string_view setting : controlsSettings())
        lines.append(setting).append(" = ").append(controlsValue(parsed.controls, setting)).append("\n");
    for (const std::string& message : parsed.messages) lines += "!" + message + '\n';
    return lines.c_str();
}

EMSCRIPTEN_KEEPALIVE void brixfallPadsConnected(int connected) {
    using namespace brixfall::console;
    toProgram([connected] {
        page.padsConnected = connected != 0;
        readPads();
    });
}

// The page's on-screen pad (web/touch.js): one more pad, its buttons a bit
// per PadButton as a Gamepad API pad's; -1 when the player switched it off.
EMSCRIPTEN_KEEPALIVE void brixfallTouchPad(int buttons) {
    using namespace brixfall::console;
    toProgram(
        [buttons] {
            // Beyond the Gamepad API's indexes, so it is never one of the browser's pads.
            constexpr int touchPad = 1000;
            if (buttons < 0) {
                removePad(touchPad);
                return;
            }
            PadState state;
            for (std::size_t b = 0; b < padButtonCount; ++b) state.held[b] = (buttons & (1 << b)) != 0;
            updatePad(touchPad, state);
        },
        true);
}

EMSCRIPTEN_KEEPALIVE void brixfallAudioChanged() {
    brixfall::console::toProgram([] { brixfall::console::page.audioChanged = true; });
}

// The page's area changed size, or went full screen.
EMSCRIPTEN_KEEPALIVE void brixfallRelayout() {
    using namespace brixfall::console;
    toProgram([] {
        page.relayout = true;
        present();
    });
}

// The player asked for something that ends the run first (an import, or the
// page being left): it ends as a closed window ends it, saving what changed.
EMSCRIPTEN_KEEPALIVE void brixfallEndRun() {
    brixfall::console::toProgram([] { brixfall::console::requestEnd(); });
}

// The same once no game's result is on its way (result_pending.h); the page
// hears whether the run goes on until then (brixfallPage.endWaits).
EMSCRIPTEN_KEEPALIVE void brixfallEndRunWhenFree() {
    using namespace brixfall::console;
    toProgram([] {
        page.endWhenFree = resultPending();
        if (!page.endWhenFree) requestEnd();
        pageEndWaits(page.endWhenFree ? 1 : 0);
    });
}

// Where the program leaves the boxes for the page's painter (web/painter.js);
// 0 when the program runs on the page's thread, which draws them itself.
EMSCRIPTEN_KEEPALIVE void* brixfallPaintedBox() {
#ifdef __EMSCRIPTEN_PTHREADS__
    return &paintedBox;
#else
    return nullptr;
#endif
}

// A picture of the screen at its own size, for the page
// (brixfallPage.screenshotTaken).
EMSCRIPTEN_KEEPALIVE void brixfallTakeScreenshot() {
    using namespace brixfall::console;
    toProgram([] {
        static std::vector<std::uint8_t> pixels;
        const RgbImage image = renderScreen(screenMemory());
        toRgba(image, pixels);
        pageScreenshot(pixels.data(), image.width, image.height);
    });
}

// What the tape in the file at `path` holds, for the page's list, as one
// line of tab-separated fields: "tape", when it was recorded (Unix seconds),
// the mode (0 to 2), the score, the rows, its length in seconds and the name
// it earned; or "refused" and the one line that says why it cannot be played.
EMSCRIPTEN_KEEPALIVE const char* brixfallDescribeTape(const char* path) {
    using namespace brixfall::console;
    static std::string line;
    const FileContents file = readFile(path, tapeSizeLimit + 1);
    if (file.outcome != ReadOutcome::Read) {
        line = "refused\tthe file cannot be read";
        return line.c_str();
    }
    const auto decoded = decodeTape(file.bytes);
    if (const auto* error = std::get_if<TapeError>(&decoded)) {
        line = "refused\t" + error->message;
        return line.c_str();
    }
    const Tape& tape = std::get<Tape>(decoded);
    line = "tape\t" + std::to_string(tape.header.recordedAt) + '\t' + std::to_string(tape.outcome.gameMode) +
           '\t' + std::to_string(tape.outcome.score) + '\t' + std::to_string(tape.outcome.rows) + '\t' +
           std::to_string(tapeSeconds(tape)) + '\t' + cp437ToUtf8(tape.outcome.name);
    return line.c_str();
}

}  // extern "C"
