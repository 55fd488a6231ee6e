// The desktop backend: the model's screen in an SDL window, its speaker
// through SDL audio, the keyboard and game controllers as the PC's devices.
#include "console/sdl/desktop.h"

#include <SDL.h>

#include <SDL_syswm.h>
#ifndef _WIN32
#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "console/backend.h"
#include "console/controls.h"
#include "console/controls_screen.h"
#include "console/files.h"
#include "console/idle.h"
#include "console/keyrepeat.h"
#include "console/pad.h"
#include "console/program.h"
#include "console/render.h"
#include "console/scaling.h"
#include "console/screen.h"
#include "console/sdl/controllers.h"
#include "console/sdl/desktop_settings.h"
#include "console/sdl/desktop_view.h"
#include "console/sdl/frame.h"
#include "console/sdl/icon.h"
#include "console/sdl/keymap.h"
#include "console/sdl/presentation.h"
#include "console/sdl/speaker_output.h"
#include "console/sdl/windows_desktop.h"

namespace brixfall::console {

namespace {

constexpr const char* windowTitle = "Brixfall v1.54";
constexpr const char* iconFile = "BRIXFALL.ICO";
constexpr std::size_t largestIconFile = 1 << 20;

// While the program is busy, a look at the window's events at most this
// often (seconds); while it idles it sleeps in the event wait itself.
constexpr double pumpInterval = 0.001;
// Game controllers are read on this schedule while one is plugged in (about
// the report rate of a pad), and looked for this often while none is. SDL
// would otherwise read them every millisecond, and keep its event wait from
// sleeping.
constexpr double controllerInterval = 0.008;
constexpr double controllerSearchInterval = 1.0;
// A window's move or resize is saved once it has rested this long, not at
// every step of a drag.
constexpr double settleTime = 0.5;
// Without a window there is no event wait to sleep in.
constexpr double longestSleepWithoutWindow = 0.02;
constexpr unsigned long timerSlackNanoseconds = 1'000'000;
// Pushed to wake the event wait: a signal's end request has come.
constexpr Uint32 wakeEvent = SDL_USEREVENT;

using Clock = std::chrono::steady_clock;

struct Desktop {
    Clock::time_point started = Clock::now();
    double timeOfDayAtStart = 0;

    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // the window's pixels as last drawn into
    int surfaceWidth = 0, surfaceHeight = 0;
    RgbImage rendered;    // the screen's picture, brought up to date where it changed
    RgbImage shownImage;  // the picture the window shows
    std::vector<std::uint32_t> scaled;
    bool fullScreen = true;
    Scaling scaling = Scaling::Sharp;
    bool failed = false;

    // The desktop settings: as the file has them, and what this run changes.
    std::optional<std::filesystem::path> settingsFile;
    DesktopSettingsFile fileSettings;  // as last read or written
    bool fullScreenSwitched = false;
    // The window's frame (its inside where nothing decorates it) when not
    // full screen: the place saved, and the one SDL_CreateWindow takes.
    PictureRect windowPlace;
    PictureRect placeAsked;  // where it was put; a place it differs from was the player's
    double settlesAt = std::numeric_limits<double>::infinity();  // then the change is saved
    // Full screen as a window of the screen's size, where nothing carries
    // out a request for full screen (X without a window manager).
    bool coveringScreen = false;
    // The window's size as the display has it, which is not always what SDL
    // asked for (a full-screen request nobody carried out); 0: not known.
    int shownWidth = 0, shownHeight = 0;

    // On X11 the wait polls the display connection itself: it costs no
    // requests to the server, and nothing but input, signals or the deadline
    // wakes it. Events Xlib has read already must be handled first.
    int xConnection = -1;
#ifndef _WIN32
    Display* xDisplay = nullptr;
    ::Window xWindow = 0;
#endif
    int xWaitSet = -1;  // epoll: the connection and the signal pipe
    bool xEventsHandled = false;

    std::uint64_t shownGeneration = 0;
    bool shownOnce = false;
    bool damaged = false;  // the window needs drawing again though the screen is the same
    double lastPresent = -1;
    double frameInterval = 1.0 / 60;
    int presented = 0;
    long sentPixels = 0;
    int wakeUps = 0;
    bool capture = false;
    RgbImage captured;

    double lastPump = -1;
    double lastControllerRead = -1;
    bool finished = false;

    // The keyboard: what the text event after a key press is to the program.
    enum class TextAfter { Typed, Pressed, Repeated, Dropped };
    TextAfter textAfter = TextAfter::Typed;
    SDL_Keycode textKey = 0;  // the key pressed, for TextAfter::Pressed
    // The Controls screen: opened by its key, shown while the program waits.
    std::unique_ptr<ControlsScreen> controlsScreen;
    std::unique_ptr<PadCapture> controlsCapture;
};

Desktop desktop;

double secondsSinceStart() { return std::chrono::duration<double>(Clock::now() - desktop.started).count(); }

#ifndef _WIN32
double localTimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    std::time_t const whole = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&whole, &local);
    const auto fraction = now - std::chrono::system_clock::from_time_t(whole);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           std::clamp(std::chrono::duration<double>(fraction).count(), 0.0, 0.999999);
}

void sleepFor(double seconds) {
    if (!(seconds > 0)) return;
    const auto nanoseconds = static_cast<long>(std::min(seconds, 1.0) * 1e9);
    const timespec pause{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);  // a signal cuts it short
}
#endif

// ---- signals ------------------------------------------------------------

// A signal may come to any thread, and a wait goes on through one that
// interrupts it; so the handler writes a byte down a pipe. The wait on the
// X connection watches the pipe itself; for SDL's own event wait a thread
// reads it and pushes an event that wakes the wait.
std::mutex eventsLock;  // SDL's event queue is open (pushes race SDL_Quit otherwise)
bool eventsOpen = false;

#ifdef _WIN32
// Windows runs a console's Ctrl+C handler on a thread of its own, where the
// event may be pushed at once.
void pushWakeEvent() {
    const std::lock_guard guard(eventsLock);
    if (!eventsOpen) return;
    SDL_Event event{};
    event.type = wakeEvent;
    SDL_PushEvent(&event);
}

void watchSignals() { installEndSignals(pushWakeEvent); }
void passSignalsToSdlWait() {}
#else
int wakePipe[2] = {-1, -1};

void wakeFromSignal() {
    if (wakePipe[1] < 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);  // a full pipe wakes already
}

void drainWakePipe() {
    std::array<char, 64> bytes{};
    while (read(wakePipe[0], bytes.data(), bytes.size()) > 0) {}
}

void passSignalsOn() {
    while (true) {
        pollfd wake{wakePipe[0], POLLIN, 0};
        if (::poll(&wake, 1, -1) < 0 && errno != EINTR) return;
        drainWakePipe();
        const std::lock_guard guard(eventsLock);
        if (!eventsOpen) continue;
        SDL_Event event{};
        event.type = wakeEvent;
        SDL_PushEvent(&event);
    }
}

void watchSignals() {
    static std::once_flag made;
    std::call_once(made, [] {
        if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    });
    installEndSignals(wakeFromSignal);
}

// Started only where SDL's event wait is used.
void passSignalsToSdlWait() {
    static std::once_flag started;
    std::call_once(started, [] {
        if (wakePipe[0] >= 0) std::thread(passSignalsOn).detach();
    });
}
#endif

void setEventsOpen(bool open) {
    const std::lock_guard guard(eventsLock);
    eventsOpen = open;
}

// ---- the window ---------------------------------------------------------

void setWindowIcon() {
    std::ifstream in(resolveName(iconFile), std::ios::binary);
    if (!in) return;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(64 * 1024);
    std::istreambuf_iterator<char> from(in), end;
    for (; from != end && bytes.size() < largestIconFile; ++from)
        bytes.push_back(static_cast<std::uint8_t>(*from));
    auto icon = parseIcon(bytes);
    if (!icon) return;  // a damaged icon only costs the window its picture
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels.data(), icon->width, icon->height,
                                                              32, icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(desktop.window, surface);
    SDL_FreeSurface(surface);
}

void readRefreshRate() {
    SDL_DisplayMode mode{};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(desktop.window));
    if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 24) {
        desktop.frameInterval = 1.0 / mode.refresh_rate;
    }
}

// Only the displays the desktop announces are tried (and the console's own
// as the last resort), unless SDL_VIDEODRIVER names others. Gives what was
// tried, for the message when none opens.
std::string chooseVideoDrivers() {
#ifdef _WIN32
    return {};  // the system's own windows, always there
#endif
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr) return {};
    std::string drivers, tried;
    for (auto [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        drivers += std::string(driver) + ",";
        tried += std::string(tried.empty() ? "" : ", ") + variable + "=" + value;
    }
    drivers += "KMSDRM";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    return tried.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : "cannot open " + tried;
}

// With no display SDL falls back on drivers that show nothing; the game
// would then run unseen. They serve only when asked for by name (tests).
bool invisibleFallback() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return true;
    std::string_view const name(driver);
    if (name != "offscreen" && name != "dummy" && name != "evdev") return false;
    const char* wanted = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return wanted == nullptr || std::string_view(wanted).find(name) == std::string_view::npos;
}

// ---- window creation and the desktop settings ---------------------------

// The settings file, with this run's environment over it.
DesktopSettings readDesktopSettings() {
    desktop.settingsFile = desktopSettingsPath(std::getenv);
    if (desktop.settingsFile) desktop.fileSettings = loadDesktopSettings(*desktop.settingsFile);
    std::vector<std::string> messages;
    const DesktopSettings settings = withEnvironment(desktop.fileSettings.settings, std::getenv, messages);
    for (const std::string& message : messages) std::fprintf(stderr, "brixfall: %s\n", message.c_str());
    useControls(settings.controls);
    return settings;
}

// A place counts when a good part of the window would be on some display;
// a display unplugged since leaves the window centred instead.
bool onSomeDisplay(const SDL_Rect& window) {
    constexpr int seen = 64;
    for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
        SDL_Rect bounds{}, common{};
        if (SDL_GetDisplayBounds(display, &bounds) == 0 && SDL_IntersectRect(&window, &bounds, &common) &&
            common.w >= std::min(seen, window.w) && common.h >= std::min(seen, window.h))
            return true;
    }
    return false;
}

PictureRect windowPlaceFrom(const DesktopSettings& settings, const SDL_DisplayMode& screen) {
    const PictureRect suits = windowedSize(screen.w, screen.h);
    PictureRect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                      settings.windowWidth > 0 ? std::min(settings.windowWidth, screen.w) : suits.width,
                      settings.windowHeight > 0 ? std::min(settings.windowHeight, screen.h) : suits.height};
    if (settings.windowX && settings.windowY &&
        onSomeDisplay(SDL_Rect{*settings.windowX, *settings.windowY, place.width, place.height})) {
        place.x = *settings.windowX;
        place.y = *settings.windowY;
    }
    return place;
}

struct Borders {
    int top = 0, left = 0;
};

// The frame's share above and left of the window's inside, as far as SDL
// knows it (nothing while no window manager has said).
Borders frameBorders() {
    Borders borders;
    int bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(desktop.window, &borders.top, &borders.left, &bottom, &right) != 0)
        return {};
    return borders;
}

// Where the window is, while it is a plain window (not full screen, not
// maximised): SDL tells where its inside is; the place kept is the frame's,
// as a window manager puts a new window's frame where it is asked to.
void noteWindowPlace() {
    if (desktop.window == nullptr || desktop.fullScreen) return;
    if ((SDL_GetWindowFlags(desktop.window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0) return;
    PictureRect place;
    SDL_GetWindowPosition(desktop.window, &place.x, &place.y);
    SDL_GetWindowSize(desktop.window, &place.width, &place.height);
    const Borders borders = frameBorders();
    place.x -= borders.left;
    place.y -= borders.top;
    desktop.windowPlace = place;
}

// SDL places a window's inside, taking off the borders it knows; given the
// frame's place plus those same borders, it asks for the frame's place.
void putWindowAt(const PictureRect& place) {
    SDL_SetWindowSize(desktop.window, place.width, place.height);
    const Borders borders = frameBorders();
    if (SDL_WINDOWPOS_ISCENTERED(place.x) || SDL_WINDOWPOS_ISCENTERED(place.y))
        SDL_SetWindowPosition(desktop.window, place.x, place.y);
    else
        SDL_SetWindowPosition(desktop.window, place.x + borders.left, place.y + borders.top);
}

void showPointerOnlyInAWindow() { SDL_ShowCursor(desktop.fullScreen ? SDL_DISABLE : SDL_ENABLE); }

bool createWindowAsSet(const DesktopSettings& settings) {
    SDL_DisplayMode screen{};
    if (SDL_GetDesktopDisplayMode(0, &screen) != 0) screen.w = 640, screen.h = 480;
    desktop.windowPlace = desktop.placeAsked = windowPlaceFrom(settings, screen);
    desktop.fullScreen = settings.fullScreen;
    desktop.scaling = settings.scaling;
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (desktop.fullScreen) {
        // Made at the desktop's size, so that it covers the screen even where
        // no window manager carries out the full-screen request.
        desktop.window =
            SDL_CreateWindow(windowTitle, 0, 0, screen.w, screen.h, flags | SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        const PictureRect& place = desktop.windowPlace;
        desktop.window = SDL_CreateWindow(windowTitle, place.x, place.y, place.width, place.height, flags);
    }
    if (desktop.window == nullptr) return false;
    SDL_SetWindowMinimumSize(desktop.window, smallestWindowWidth, smallestWindowHeight);
    if (!desktop.fullScreen) {
        noteWindowPlace();
        desktop.placeAsked = desktop.windowPlace;  // centred, as the desktop worked it out
    }
    showPointerOnlyInAWindow();
    return true;
}

// Written when the player changed something: full screen or not, or the
// window's size or place. The environment's choices are for one run only.
void saveWindowState() {
    desktop.settlesAt = std::numeric_limits<double>::infinity();
    if (!desktop.settingsFile || desktop.window == nullptr) return;
    noteWindowPlace();
    DesktopSettings saved = desktop.fileSettings.settings;
    if (desktop.fullScreenSwitched) saved.fullScreen = desktop.fullScreen;
    const PictureRect& place = desktop.windowPlace;
    if (place != desktop.placeAsked) {
        saved.windowWidth = place.width;
        saved.windowHeight = place.height;
        saved.windowX = place.x;
        saved.windowY = place.y;
    }
    saved = savableDesktopSettings(saved);
    if (saved != desktop.fileSettings.settings)
        saveDesktopSettings(*desktop.settingsFile, desktop.fileSettings, saved);
}

void saveOnceSettled(double now) { desktop.settlesAt = now + settleTime; }

void saveIfSettled(double now) {
    if (now >= desktop.settlesAt) saveWindowState();
}

#ifdef _WIN32
void findXConnection() {}
void readShownSize() { desktop.shownWidth = desktop.shownHeight = 0; }
bool fullScreenIsCarriedOut() { return true; }
#else
void findXConnection() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(desktop.window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    const int set = epoll_create1(EPOLL_CLOEXEC);
    if (set < 0) return;
    epoll_event connection{EPOLLIN, {.u32 = 0}};
    epoll_event signal{EPOLLIN, {.u32 = 1}};
    const int fd = ConnectionNumber(info.info.x11.display);
    if (epoll_ctl(set, EPOLL_CTL_ADD, fd, &connection) != 0 ||
        (wakePipe[0] >= 0 && epoll_ctl(set, EPOLL_CTL_ADD, wakePipe[0], &signal) != 0)) {
        close(set);
        return;
    }
    desktop.xConnection = fd;
    desktop.xWaitSet = set;
    desktop.xDisplay = info.info.x11.display;
    desktop.xWindow = info.info.x11.window;
}

// The size the X server gave the window, whatever SDL asked for; elsewhere
// SDL's window pixels are taken as they are.
void readShownSize() {
    XWindowAttributes attributes{};
    const bool read = desktop.xDisplay != nullptr &&
                      XGetWindowAttributes(desktop.xDisplay, desktop.xWindow, &attributes) != 0;
    desktop.shownWidth = read ? attributes.width : 0;
    desktop.shownHeight = read ? attributes.height : 0;
}

// Whether something carries out a request for full screen: on X, a window
// manager that says it does; elsewhere the compositor.
bool fullScreenIsCarriedOut() {
    if (desktop.xDisplay == nullptr) return true;
    Display* display = desktop.xDisplay;
    const ::Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (check == None || supported == None || fullScreen == None) return false;
    const auto property = [&](Atom name, Atom type, auto&& use) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(display, root, name, 0, 4096, False, type, &actualType, &format,
                                             &count, &after, &data) == Success &&
                          actualType == type && format == 32;
        const bool result = read && use(reinterpret_cast<const unsigned long*>(data), count);
        if (data != nullptr) XFree(data);
        return result;
    };
    const auto any = [](const unsigned long*, unsigned long count) { return count > 0; };
    const auto holdsFullScreen = [&](const unsigned long* atoms, unsigned long count) {
        return std::find(atoms, atoms + count, fullScreen) != atoms + count;
    };
    return property(check, XA_WINDOW, any) && property(supported, XA_ATOM, holdsFullScreen);
}
#endif

bool createWindow() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS,
                "1");  // the model's own handlers turn signals into an end request
    SDL_SetHint(SDL_HINT_APP_NAME, "Brixfall");
#ifdef _WIN32
    // Sizes in the screen's own pixels, as on X11: Windows would otherwise
    // blow a window up on a high-resolution screen and blur the picture.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
    std::string const tried = chooseVideoDrivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (!tried.empty()) SDL_SetError("%s", tried.c_str());
        return false;
    }
    setEventsOpen(true);
    if (invisibleFallback()) {
        SDL_SetError("no X11 or Wayland display found");
        return false;
    }
    // X11 takes the changed pixels straight through shared memory; the
    // default detour through OpenGL costs a whole frame each time (and, with
    // a GL that renders on the CPU, a lot of it).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::string_view(driver) == "x11")
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!createWindowAsSet(readDesktopSettings())) return false;
    if (SDL_GetWindowSurface(desktop.window) == nullptr) return false;
    findXConnection();
    readShownSize();
    setWindowIcon();
    readRefreshRate();
    SDL_StartTextInput();
    return true;
}

void openDevices() {
    // The south face button by its place, whatever its label (A on one
    // maker's pads, B on another's).
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // Read on the backend's own schedule: with SDL's, its event wait turns
    // into polling every millisecond while a controller is open.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) openControllers();
    openSpeakerOutput(secondsSinceStart);  // without a device the program plays silently
}

void closeWindow() {
    saveWindowState();
    closeSpeakerOutput();
    closeControllers();
    if (desktop.window != nullptr) SDL_DestroyWindow(desktop.window);
    desktop.window = nullptr;
    desktop.surface = nullptr;
#ifndef _WIN32
    if (desktop.xWaitSet >= 0) close(desktop.xWaitSet);
    desktop.xDisplay = nullptr;
#endif
    desktop.xWaitSet = desktop.xConnection = -1;
    setEventsOpen(false);
    SDL_Quit();
}

void openWindow() {
    if (createWindow()) {
        openDevices();
        return;
    }
    const char* error = SDL_GetError();
    std::fprintf(stderr, "Brixfall needs a graphical display (X11 or Wayland): %s\n",
                 error != nullptr && *error != '\0' ? error : "none found");
    std::fflush(stderr);
    closeWindow();
    desktop.failed = true;
    endProgramWithStatus(1);
}

// ---- full-screen switching ----------------------------------------------

// Full screen as the system does it; where nothing would carry out the
// request, a window without borders over the whole screen.
bool enterFullScreen() {
    if (fullScreenIsCarriedOut())
        return SDL_SetWindowFullscreen(desktop.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(desktop.window)), &screen) != 0)
        return false;
    SDL_SetWindowBordered(desktop.window, SDL_FALSE);
    SDL_SetWindowPosition(desktop.window, screen.x, screen.y);
    SDL_SetWindowSize(desktop.window, screen.w, screen.h);
    desktop.coveringScreen = true;
    return true;
}

bool leaveFullScreen() {
    if (desktop.coveringScreen) {
        SDL_SetWindowBordered(desktop.window, SDL_TRUE);
        desktop.coveringScreen = false;
    } else if (SDL_SetWindowFullscreen(desktop.window, 0) != 0) {
        return false;
    }
    putWindowAt(desktop.windowPlace);  // back where the window was
    return true;
}

void switchFullScreen() {
    if (desktop.window == nullptr) return;
    desktop.xEventsHandled = false;
    const bool wanted = !desktop.fullScreen;
    if (wanted) noteWindowPlace();
    if (!(wanted ? enterFullScreen() : leaveFullScreen())) return;
    desktop.fullScreen = wanted;
    desktop.fullScreenSwitched = true;
    showPointerOnlyInAWindow();
    readShownSize();
    desktop.damaged = true;
    saveOnceSettled(secondsSinceStart());
}

// ---- presenting ---------------------------------------------------------

// The picture goes straight into the window's own pixels, and only the part
// that changed is sent: a falling piece costs a few hundred pixels a step,
// not a whole screen, on a GPU and on a software display alike.
void copyToSurface(SDL_Surface* surface, const PictureRect& area) {
    const std::uint32_t* from = desktop.scaled.data();
    auto* to = static_cast<std::uint8_t*>(surface->pixels) +
               static_cast<std::ptrdiff_t>(area.y) * surface->pitch + area.x * surface->format->BytesPerPixel;
    SDL_ConvertPixels(area.width, area.height, SDL_PIXELFORMAT_RGB888, from, area.width * 4,
                      surface->format->format, to, surface->pitch);
}

// The part of the window's pixels the display shows.
void readBack(SDL_Surface* surface, int width, int height) {
    desktop.capture = false;
    RgbImage frame{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))};
    if (SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_RGB888, frame.pixels.data(), width * 4) != 0) {
        frame = RgbImage{};
    }
    for (auto& pixel : frame.pixels) pixel &= 0x00FFFFFFu;
    desktop.captured = std::move(frame);
}

// Shows one changed part of the picture: what differs from what the window
// shows is copied over, scaled into the window and named in `sent`.
void showArea(SDL_Surface* surface, const DisplayPlan& plan, const PictureRect& area, bool whole,
              std::vector<SDL_Rect>& sent) {
    const PictureRect changed = whole ? area : changedArea(desktop.shownImage, desktop.rendered, area);
    if (isEmpty(changed)) return;
    copyArea(desktop.rendered, desktop.shownImage, changed);
    const PictureRect shown = shownArea(plan, desktop.shownImage.width, desktop.shownImage.height, changed);
    if (isEmpty(shown)) return;
    if (surface->format->format == SDL_PIXELFORMAT_RGB888 && surface->pitch % 4 == 0) {
        // The window's own pixel format: drawn straight into its pixels.
        const auto pitch = static_cast<std::size_t>(surface->pitch / 4);
        auto* first = static_cast<std::uint32_t*>(surface->pixels) +
                      static_cast<std::size_t>(shown.y) * pitch + static_cast<std::size_t>(shown.x);
        drawPictureArea(desktop.shownImage, plan, shown,
                        {first, pitch * static_cast<std::size_t>(shown.height - 1) +
                                    static_cast<std::size_t>(shown.width)},
                        pitch);
    } else {
        desktop.scaled.resize(static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height));
        drawPictureArea(desktop.shownImage, plan, shown, desktop.scaled);
        copyToSurface(surface, shown);
    }
    sent.push_back({shown.x, shown.y, shown.width, shown.height});
}

void resizePicture(RgbImage& image, const PictureArea& size) {
    if (image.width == size.width && image.height == size.height) return;
    image = RgbImage{size.width, size.height,
                     std::vector<std::uint32_t>(static_cast<std::size_t>(size.width) *
                                                static_cast<std::size_t>(size.height))};
}

// Only what changed is rendered, scaled and sent, unless the window needs it
// all (a new mode or size, a damaged window). False when the window has no
// pixels to draw into just now.
// The program's screen, or the Controls screen over it.
const ScreenMemory& shownMemory() {
    return desktop.controlsScreen ? desktop.controlsScreen->screen() : screenMemory();
}

bool drawFrame() {
    SDL_Surface* surface = SDL_GetWindowSurface(desktop.window);  // a new one after a resize
    if (surface == nullptr) return false;
    const ScreenMemory& memory = shownMemory();
    const PictureArea size = pictureArea(memory);
    const bool whole = desktop.damaged || surface != desktop.surface || surface->w != desktop.surfaceWidth ||
                       surface->h != desktop.surfaceHeight || size.width != desktop.shownImage.width ||
                       size.height != desktop.shownImage.height;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    ScreenChanges changes = desktop.controlsScreen ? ScreenChanges{true, {}} : takeScreenChanges();
    changes.whole = changes.whole || whole;
    resizePicture(desktop.rendered, size);
    resizePicture(desktop.shownImage, size);
    // SDL's pixels may be larger than the window really is: the picture fits what shows.
    const int width = desktop.shownWidth > 0 ? std::min(surface->w, desktop.shownWidth) : surface->w;
    const int height = desktop.shownHeight > 0 ? std::min(surface->h, desktop.shownHeight) : surface->h;
    const DisplayPlan plan = displayPlan(width, height, size.width, size.height, desktop.scaling);
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    std::vector<SDL_Rect> sent;
    for (const PictureArea& area : changedAreas(memory, changes)) {
        renderArea(memory, area, desktop.rendered);
        showArea(surface, plan, {area.x, area.y, area.width, area.height}, whole, sent);
    }
    if (desktop.capture) readBack(surface, width, height);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    desktop.xEventsHandled = false;  // sending waits for the server, and Xlib reads what comes meanwhile
    desktop.sentPixels = whole ? static_cast<long>(surface->w) * surface->h : 0;
    if (!whole)
        for (const SDL_Rect& rect : sent) desktop.sentPixels += static_cast<long>(rect.w) * rect.h;
    if (whole) {
        SDL_UpdateWindowSurface(desktop.window);
    } else if (!sent.empty()) {
        SDL_UpdateWindowSurfaceRects(desktop.window, sent.data(), static_cast<int>(sent.size()));
    }
    desktop.surface = surface;
    desktop.surfaceWidth = surface->w;
    desktop.surfaceHeight = surface->h;
    return true;
}

bool framePending() {
    return desktop.window != nullptr &&
           (!desktop.shownOnce || desktop.damaged || shownMemory().generation != desktop.shownGeneration);
}

// At most once per display refresh, and only when something changed.
void presentIfDue(double now) {
    if (!framePending() || now - desktop.lastPresent < desktop.frameInterval) return;
    desktop.lastPresent = now;
    std::uint64_t const generation = shownMemory().generation;
    if (!drawFrame()) return;  // tried again at the next refresh
    desktop.shownGeneration = generation;
    desktop.shownOnce = true;
    desktop.damaged = false;
    ++desktop.presented;
}

// ---- events -------------------------------------------------------------

// A key press: the player's controls may make it another key; a key that
// types comes back as a text event, which then counts as this press.
void openControlsScreen();
void finishControlsScreen();

void handleKey(const SDL_KeyboardEvent& key) {
    using TextAfter = Desktop::TextAfter;
    desktop.textAfter = TextAfter::Typed;
    const SDL_Keycode sym = key.keysym.sym;
    if (togglesFullScreen(sym, key.keysym.mod)) {
        if (key.repeat == 0) switchFullScreen();
        return;
    }
    if (opensControls(sym)) {
        if (key.repeat == 0 && !desktop.controlsScreen) openControlsScreen();
        return;
    }
    const std::optional<std::string_view> name = playerKeyName(sym);
    if (desktop.controlsScreen) {
        if (name && key.repeat == 0) desktop.controlsScreen->key(*name);
        desktop.textAfter = TextAfter::Dropped;
        // The keys after the last one are the program's again.
        if (desktop.controlsScreen->state() != ControlsScreen::State::Asking) finishControlsScreen();
        return;
    }
    std::optional<std::string> text = name ? controlledKey(*name) : std::nullopt;
    if (text) {
        desktop.textAfter = TextAfter::Dropped;  // the key's own typing is not the program's
    } else if (!(text = keyTextFor(sym, key.keysym.mod))) {
        desktop.textAfter = key.repeat != 0 ? TextAfter::Repeated : TextAfter::Pressed;
        desktop.textKey = sym;
        return;
    }
    if (key.repeat != 0)
        systemRepeat(std::move(*text));
    else
        pressKey(sym, std::move(*text));
}

void handleText(const char* utf8) {
    using TextAfter = Desktop::TextAfter;
    const TextAfter after = std::exchange(desktop.textAfter, TextAfter::Typed);
    if (desktop.controlsScreen || after == TextAfter::Dropped) return;
    std::vector<std::string> keys = keyTextsFromInput(utf8);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (after == TextAfter::Repeated)
            systemRepeat(std::move(keys[i]));
        else if (after == TextAfter::Pressed && i == 0)
            pressKey(desktop.textKey, std::move(keys[i]));
        else
            pushKey(std::move(keys[i]));
    }
}

void handleKeyUp(const SDL_KeyboardEvent& key) {
    desktop.textAfter = Desktop::TextAfter::Typed;
    releaseKey(key.keysym.sym);
}

void handleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: requestEnd(); break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        readRefreshRate();
        desktop.damaged = true;
        break;
    case SDL_WINDOWEVENT_MOVED: saveOnceSettled(secondsSinceStart()); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        readShownSize();
        saveOnceSettled(secondsSinceStart());
        desktop.damaged = true;
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        readShownSize();
        desktop.damaged = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED: desktop.damaged = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: releaseKeys(); break;
    default: break;
    }
}

// Returns whether the event may have brought the program something.
bool handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: requestEnd(); return true;
    case SDL_KEYDOWN: handleKey(event.key); return true;
    case SDL_KEYUP: handleKeyUp(event.key); return true;
    case SDL_TEXTINPUT: handleText(event.text.text); return true;
    case SDL_WINDOWEVENT: handleWindowEvent(event.window); return false;
    case wakeEvent: return true;
    default: return handleControllerEvent(event);
    }
}

void handleQueuedEvents() {
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handleEvent(event);
}

void pumpEvents() {
    SDL_PumpEvents();
    desktop.xEventsHandled = true;
    handleQueuedEvents();
}

// ---- the backend --------------------------------------------------------

void readControllers(double now) {
    desktop.lastControllerRead = now;
    SDL_GameControllerUpdate();
    handleQueuedEvents();
}

double nextControllerRead() {
    return desktop.lastControllerRead + (controllersOpen() ? controllerInterval : controllerSearchInterval);
}

// Milliseconds to wait for a deadline (seconds; infinity: none): -1 for
// none. Waits count whole milliseconds and may return up to one early: one
// more, so that a wait does not end just before the moment only to begin again.
int timeoutFor(double deadline, double now) {
    if (std::isinf(deadline)) return -1;
    return static_cast<int>(std::min(std::ceil((deadline - now) * 1000) + 1, 3.6e6));
}

#ifdef _WIN32
void waitOnX(double) {}
#else
// On X11: wait on the display connection and the signal pipe. Xlib may hold
// events it read while the frame was sent; those are handled first.
void waitOnX(double deadline) {
    if (!desktop.xEventsHandled) pumpEvents();
    const double now = secondsSinceStart();
    if (deadline <= now) return;
    std::array<epoll_event, 2> ready{};
    const int count = epoll_wait(desktop.xWaitSet, ready.data(), 2, timeoutFor(deadline, now));
    ++desktop.wakeUps;
    // None: the deadline, or a signal whose request is acted on after the wait.
    for (int i = 0; i < count; ++i) {
        if (ready[static_cast<std::size_t>(i)].data.u32 == 1)
            drainWakePipe();
        else
            pumpEvents();
    }
}
#endif

// Elsewhere SDL's own event wait.
void waitOnSdl(double deadline) {
    passSignalsToSdlWait();
    const double now = secondsSinceStart();
    if (deadline > now) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeoutFor(deadline, now)) != 0) handleEvent(event);
        ++desktop.wakeUps;
    }
    pumpEvents();
}

// Until the deadline (seconds; infinity: none) or the next event, whichever
// comes first; then the events are handled and a due frame shown.
void waitForEvents(double deadline) {
    if (desktop.xConnection >= 0)
        waitOnX(deadline);
    else
        waitOnSdl(deadline);
    desktop.lastPump = secondsSinceStart();
    saveIfSettled(desktop.lastPump);
    presentIfDue(desktop.lastPump);
}

// What the backend itself must do by a moment: the next frame, the next
// look at the controllers.
double backendDue() {
    double due = std::min(nextControllerRead(), desktop.settlesAt);
    if (framePending()) due = std::min(due, desktop.lastPresent + desktop.frameInterval);
    return due;
}

// The program spins in passes that change nothing: sleep to the moment one
// may (idle.h), the backend's own next moment, or an event.
void sleepThrough(const QuietSpell& spell) {
    const double deadline = std::min(spell.until, backendDue());
    if (desktop.window == nullptr) {
        sleepFor(std::min(deadline - secondsSinceStart(), longestSleepWithoutWindow));
        return;
    }
    waitForEvents(deadline);
}

// ---- the Controls screen ------------------------------------------------

// The player's new controls, in use at once and saved in desktop.ini.
void keepControls(const Controls& controls) {
    useControls(controls);
    if (!desktop.settingsFile) return;
    DesktopSettings saved = desktop.fileSettings.settings;
    saved.controls = controls;
    saveDesktopSettings(*desktop.settingsFile, desktop.fileSettings, saved);
}

// From the key on, the keys and the pad's buttons are the screen's.
void openControlsScreen() {
    releaseKeys();
    desktop.controlsScreen = std::make_unique<ControlsScreen>(controlsInUse());
    desktop.controlsCapture = std::make_unique<PadCapture>([](PadButton button) {
        if (desktop.controlsScreen) desktop.controlsScreen->button(button);
    });
    desktop.damaged = true;
}

void finishControlsScreen() {
    desktop.controlsCapture.reset();
    if (desktop.controlsScreen->state() == ControlsScreen::State::Saved)
        keepControls(desktop.controlsScreen->controls());
    desktop.controlsScreen.reset();
    desktop.damaged = true;
}

// The screen runs here, inside the program's poll: the program waits, and
// finds on its return only that time has passed, as after any stall.
void runControlsScreen() {
    while (desktop.controlsScreen && desktop.controlsScreen->state() == ControlsScreen::State::Asking &&
           !endIsRequested()) {
        const double now = secondsSinceStart();
        if (now >= nextControllerRead()) readControllers(now);
        waitForEvents(backendDue());
    }
    // A pad's last button ends the screen here, not inside the pad's capture.
    if (desktop.controlsScreen) finishControlsScreen();
}

class DesktopBackend;
DesktopBackend* active = nullptr;  // the one installed last owns the window

class DesktopBackend final : public Backend {
public:
    DesktopBackend() {
        if (desktop.window != nullptr) closeWindow();
        desktop = Desktop{};
        desktop.timeOfDayAtStart = localTimeOfDay();
        active = this;
        watchSignals();
        // A wait that ends a little after its moment costs nothing (the next
        // tick is read a millisecond late at most), and lets the kernel wake
        // the process along with other work.
#ifndef _WIN32
        prctl(PR_SET_TIMERSLACK, timerSlackNanoseconds);
#endif
    }
    ~DesktopBackend() override {
        if (active != this) return;
        finish(0);
        active = nullptr;
    }
    DesktopBackend(const DesktopBackend&) = delete;
    DesktopBackend& operator=(const DesktopBackend&) = delete;

    double startTimeOfDay() override { return desktop.timeOfDayAtStart; }
    double elapsedSeconds() override { return secondsSinceStart(); }

    void poll(Poll) override {
        const double now = secondsSinceStart();
        if (desktop.window != nullptr) {
            if (now >= nextControllerRead()) readControllers(now);
            if (now - desktop.lastPump >= pumpInterval) {
                desktop.lastPump = now;
                pumpEvents();
            }
            saveIfSettled(now);
            presentIfDue(now);
            if (desktop.controlsScreen) runControlsScreen();
        }
        if (const std::optional<QuietSpell> spell = quietSpell()) sleepThrough(*spell);
    }

    // A waiting screen wakes for input, a due frame, a pad's, or a signal.
    void waitForInput() override {
        if (desktop.window == nullptr) {
            sleepFor(longestSleepWithoutWindow);
            return;
        }
        const double now = secondsSinceStart();
        if (now >= nextControllerRead()) readControllers(now);
        presentIfDue(now);
        // A held pad button or key repeats by itself.
        waitForEvents(std::min({backendDue(), padDueAt(), keyRepeatDueAt()}));
        if (desktop.controlsScreen) runControlsScreen();
    }

    void scheduleTone(double start, double frequency, double seconds) override {
        scheduleSpeakerTone(start, frequency, seconds);
    }

    void modeSelected(Mode) override {
        if (desktop.window == nullptr && !desktop.failed) openWindow();
        desktop.damaged = true;
    }

    void finish(int) override {
        if (active != this || desktop.finished) return;
        desktop.finished = true;
        if (desktop.window != nullptr || SDL_WasInit(0) != 0) closeWindow();
    }
};

}  // namespace

void useDesktopBackend() {
#ifdef _WIN32
    printToStartingConsole();
#endif
    useBackend(std::make_unique<DesktopBackend>());
}

DesktopView desktopView() {
    DesktopView view;
    view.windowOpen = desktop.window != nullptr;
    view.fullScreen = desktop.fullScreen && view.windowOpen;
    view.audioOpen = speakerOutputOpen();
    view.presented = desktop.presented;
    view.framePending = framePending();
    view.wakeUps = desktop.wakeUps;
    view.sentPixels = desktop.sentPixels;
    if (desktop.window != nullptr) {
        SDL_GetWindowSizeInPixels(desktop.window, &view.outputWidth, &view.outputHeight);
        view.title = SDL_GetWindowTitle(desktop.window);
    }
    return view;
}

void captureNextFrame() {
    desktop.capture = true;
    desktop.damaged = true;
}

const RgbImage& capturedFrame() { return desktop.captured; }

}  // namespace brixfall::console
