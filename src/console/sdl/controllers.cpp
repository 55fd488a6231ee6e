/*
 * Turns SDL's device, button, axis and hat events into whole pad states for the console. An input
 * event only names the device to look at: its state is then read afresh from SDL and passed to
 * updatePad under the device's instance id. The open devices sit in one list, filled by
 * openControllers and by added events, emptied by removed events and closeControllers. SDL's game
 * controller subsystem has to be running from before openControllers until after closeControllers,
 * since the handles in the list belong to it.
 */
#include "console/sdl/controllers.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "console/pad.h"

namespace brixfall::console {

namespace {

// Exactly one of the two handles is set in a listed device. Nothing closes them by itself, so
// closeDevice has to come before an entry is dropped.
struct Device {
    SDL_JoystickID id = -1;
    SDL_GameController* controller = nullptr;  // or else
    SDL_Joystick* joystick = nullptr;          // a plain joystick
};

// Every one plugged in; each is a pad of the console.
std::vector<Device> devices;

// The pointer leads into the vector and holds only until a device is added or removed.
Device* deviceWithId(SDL_JoystickID id) {
    const auto found =
        std::find_if(devices.begin(), devices.end(), [id](const Device& d) { return d.id == id; });
    return found == devices.end() ? nullptr : &*found;
}

void reportDevice(const Device& device);

// `index` is a place in SDL's present list, which shifts as devices come and go; the instance id,
// known only once the device is open, is what identifies it from then on.
void openDevice(int index) {
    if (SDL_IsGameController(index)) {
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (controller == nullptr) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        if (deviceWithId(id) != nullptr) {
            // SDL counts the opens of a device, so this gives back only the extra one and the
            // listed handle stays usable.
            SDL_GameControllerClose(controller);  // opened again by a second event
            return;
        }
        devices.push_back({id, controller, nullptr});
        // Reported at once, so that a button already held counts without waiting for an event.
        reportDevice(devices.back());
        return;
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    if (deviceWithId(id) != nullptr) {
        SDL_JoystickClose(joystick);
        return;
    }
    devices.push_back({id, nullptr, joystick});
    reportDevice(devices.back());
}

void closeDevice(const Device& device) {
    if (device.controller != nullptr) SDL_GameControllerClose(device.controller);
    if (device.joystick != nullptr) SDL_JoystickClose(device.joystick);
}

void removeDevice(SDL_JoystickID id) {
    const auto found =
        std::find_if(devices.begin(), devices.end(), [id](const Device& d) { return d.id == id; });
    // SDL may announce one removal as a controller's and as a joystick's; the second finds nothing
    // here.
    if (found == devices.end()) return;
    closeDevice(*found);
    devices.erase(found);
    removePad(id);
}

// The buttons by their place on the pad (the hint set when the subsystem
// opens keeps SDL from swapping them by their labels).
constexpr std::array<std::pair<PadButton, SDL_GameControllerButton>, padButtonCount> controllerButtons{{
    {PadButton::Up, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {PadButton::Down, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {PadButton::Left, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {PadButton::Right, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {PadButton::South, SDL_CONTROLLER_BUTTON_A},
    {PadButton::East, SDL_CONTROLLER_BUTTON_B},
    {PadButton::West, SDL_CONTROLLER_BUTTON_X},
    {PadButton::North, SDL_CONTROLLER_BUTTON_Y},
    {PadButton::Start, SDL_CONTROLLER_BUTTON_START},
    {PadButton::Back, SDL_CONTROLLER_BUTTON_BACK},
    {PadButton::LeftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {PadButton::RightShoulder, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
}};

void hold(PadState& state, PadButton button, bool held) {
    state.held[static_cast<std::size_t>(button)] = held;
}

PadState controllerState(SDL_GameController* c) {
    PadState state;
    for (const auto& [button, sdl] : controllerButtons)
        hold(state, button, SDL_GameControllerGetButton(c, sdl) != 0);
    state.stickX = padAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    state.stickY = padAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    return state;
}

// A joystick SDL knows no mapping for: its hat, first two axes and first two buttons.
PadState joystickState(SDL_Joystick* j) {
    PadState state;
    // Without a hat all four directions read as released. A diagonal sets two bits: right and up
    // together hold both Right and Up.
    const Uint8 hat = SDL_JoystickNumHats(j) > 0 ? SDL_JoystickGetHat(j, 0) : Uint8{SDL_HAT_CENTERED};
    hold(state, PadButton::Up, (hat & SDL_HAT_UP) != 0);
    hold(state, PadButton::Down, (hat & SDL_HAT_DOWN) != 0);
    hold(state, PadButton::Left, (hat & SDL_HAT_LEFT) != 0);
    hold(state, PadButton::Right, (hat & SDL_HAT_RIGHT) != 0);
    const int buttons = SDL_JoystickNumButtons(j);
    // The counts are checked first, as a plain joystick may have fewer buttons or axes than are
    // read here.
    hold(state, PadButton::South, buttons > 0 && SDL_JoystickGetButton(j, 0) != 0);
    hold(state, PadButton::East, buttons > 1 && SDL_JoystickGetButton(j, 1) != 0);
    const int axes = SDL_JoystickNumAxes(j);
    state.stickX = axes > 0 ? padAxis(SDL_JoystickGetAxis(j, 0)) : 0;
    state.stickY = axes > 1 ? padAxis(SDL_JoystickGetAxis(j, 1)) : 0;
    return state;
}

void reportDevice(const Device& device) {
    updatePad(device.id, device.controller != nullptr ? controllerState(device.controller)
                                                      : joystickState(device.joystick));
}

// An event still queued for a device already removed finds no entry and is dropped.
void reportDevice(SDL_JoystickID id) {
    if (const Device* device = deviceWithId(id)) reportDevice(*device);
}

}  // namespace

// SDL's range reaches one further below zero than above; the clamp makes both ends exact: -32768
// becomes -32767 and gives -1.0, 32767 gives 1.0, 0 stays 0.
double padAxis(int axis) { return std::clamp(axis, -32767, 32767) / 32767.0; }

void openControllers() {
    SDL_GameControllerEventState(SDL_ENABLE);
    SDL_JoystickEventState(SDL_ENABLE);
    // Added events for these same devices may follow; openDevice recognises them by their ids.
    for (int index = 0; index < SDL_NumJoysticks(); ++index) openDevice(index);
}

// The desktop backend reads controllers every 8 ms while this is true and looks for them once a
// second otherwise.
bool controllersOpen() { return !devices.empty(); }

void closeControllers() {
    for (const Device& device : devices) {
        closeDevice(device);
        removePad(device.id);
    }
    devices.clear();
}

bool handleControllerEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_JOYDEVICEADDED:
        // SDL's joystick and controller device events have the same layout, so `cdevice` serves
        // for both.
        openDevice(event.cdevice.which);  // a device index here
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
        removeDevice(event.cdevice.which);  // an instance id here
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: reportDevice(event.cbutton.which); break;
    case SDL_CONTROLLERAXISMOTION: reportDevice(event.caxis.which); break;
    // A game controller reports its buttons as joystick events too; its
    // state is read through its mapping all the same.
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: reportDevice(event.jbutton.which); break;
    case SDL_JOYAXISMOTION: reportDevice(event.jaxis.which); break;
    case SDL_JOYHATMOTION: reportDevice(event.jhat.which); break;
    default: return false;
    }
    return true;
}

}  // namespace brixfall::console
