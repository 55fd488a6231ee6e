#include "console/sdl/controllers.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "console/backend.h"
#include "console/joystick.h"

namespace brixfall::console {

namespace {

struct Device {
    SDL_JoystickID id = -1;
    SDL_GameController* controller = nullptr;  // or else
    SDL_Joystick* joystick = nullptr;          // a plain joystick
};

// In the order they came; the first one is the PC's joystick.
std::vector<Device> devices;
int lastX = stickCentre, lastY = stickCentre;

Device* deviceWithId(SDL_JoystickID id) {
    const auto found =
        std::find_if(devices.begin(), devices.end(), [id](const Device& d) { return d.id == id; });
    return found == devices.end() ? nullptr : &*found;
}

void openDevice(int index) {
    if (SDL_IsGameController(index)) {
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (controller == nullptr) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        if (deviceWithId(id) != nullptr) {
            SDL_GameControllerClose(controller);  // opened again by a second event
            return;
        }
        devices.push_back({id, controller, nullptr});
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
}

void closeDevice(const Device& device) {
    if (device.controller != nullptr) SDL_GameControllerClose(device.controller);
    if (device.joystick != nullptr) SDL_JoystickClose(device.joystick);
}

void removeDevice(SDL_JoystickID id) {
    const auto found =
        std::find_if(devices.begin(), devices.end(), [id](const Device& d) { return d.id == id; });
    if (found == devices.end()) return;
    closeDevice(*found);
    devices.erase(found);
}

void readFirstDevice() {
    int x = stickCentre, y = stickCentre;
    if (!devices.empty()) {
        const Device& first = devices.front();
        if (first.controller != nullptr) {
            auto* c = first.controller;
            auto held = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
            x = combinedReading(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                                held(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                                held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
            y = combinedReading(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY),
                                held(SDL_CONTROLLER_BUTTON_DPAD_UP), held(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        } else {
            auto* j = first.joystick;
            const Uint8 hat = SDL_JoystickNumHats(j) > 0 ? SDL_JoystickGetHat(j, 0) : Uint8{SDL_HAT_CENTERED};
            const int axisX = SDL_JoystickNumAxes(j) > 0 ? SDL_JoystickGetAxis(j, 0) : 0;
            const int axisY = SDL_JoystickNumAxes(j) > 1 ? SDL_JoystickGetAxis(j, 1) : 0;
            x = combinedReading(axisX, (hat & SDL_HAT_LEFT) != 0, (hat & SDL_HAT_RIGHT) != 0);
            y = combinedReading(axisY, (hat & SDL_HAT_UP) != 0, (hat & SDL_HAT_DOWN) != 0);
        }
    }
    if (x != lastX || y != lastY) {
        lastX = x;
        lastY = y;
        setStick(x, y);
    }
}

bool isFirst(SDL_JoystickID id) { return !devices.empty() && devices.front().id == id; }

}  // namespace

int stickReading(int axis) {
    const int clamped = std::clamp(axis, -32767, 32767);
    // Rounded to the nearest unit, symmetric about the centre.
    const int units = (clamped * stickRange + (clamped >= 0 ? 16383 : -16383)) / 32767;
    return stickCentre + units;
}

int combinedReading(int axis, bool lower, bool higher) {
    if (lower && !higher) return stickCentre - stickRange;
    if (higher && !lower) return stickCentre + stickRange;
    return stickReading(axis);
}

void openControllers() {
    SDL_GameControllerEventState(SDL_ENABLE);
    SDL_JoystickEventState(SDL_ENABLE);
    for (int index = 0; index < SDL_NumJoysticks(); ++index) openDevice(index);
    readFirstDevice();
}

bool controllersOpen() { return !devices.empty(); }

void closeControllers() {
    for (const Device& device : devices) closeDevice(device);
    devices.clear();
    lastX = lastY = stickCentre;
}

bool handleControllerEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_JOYDEVICEADDED:
        openDevice(event.cdevice.which);  // a device index here
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
        removeDevice(event.cdevice.which);  // an instance id here
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_A && isFirst(event.cbutton.which)) pressButton();
        break;
    case SDL_JOYBUTTONDOWN: {
        const Device* device = deviceWithId(event.jbutton.which);
        // A game controller reports its buttons as controller events too.
        if (device != nullptr && device->joystick != nullptr && isFirst(event.jbutton.which) &&
            event.jbutton.button == 0) {
            pressButton();
        }
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONUP: break;
    default: return false;
    }
    readFirstDevice();
    return true;
}

}  // namespace brixfall::console
