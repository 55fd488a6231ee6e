/*
 * Describes a gamepad to the kernel through one open file descriptor and keeps the device for as
 * long as the object lives. The description has to be complete before the device is created, and
 * closing the descriptor comes last.
 */
#include "virtual_pad.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace brixfall::measure {

namespace {

constexpr std::array buttons{BTN_SOUTH,  BTN_EAST,  BTN_NORTH, BTN_WEST,   BTN_TL,    BTN_TR,
                             BTN_SELECT, BTN_START, BTN_MODE,  BTN_THUMBL, BTN_THUMBR};
constexpr std::array axes{ABS_X, ABS_Y, ABS_RX, ABS_RY};

bool describePad(int fd) {
    bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd, UI_SET_EVBIT, EV_ABS) == 0;
    // After the first failed ioctl the later ones are skipped, so errno still tells the reason
    // when create() builds its message.
    for (const int button : buttons) ok = ok && ioctl(fd, UI_SET_KEYBIT, button) == 0;
    for (const int axis : axes) {
        uinput_abs_setup setup{};
        setup.code = static_cast<__u16>(axis);
        setup.absinfo.minimum = -32768;
        setup.absinfo.maximum = 32767;
        ok = ok && ioctl(fd, UI_SET_ABSBIT, axis) == 0 && ioctl(fd, UI_ABS_SETUP, &setup) == 0;
    }
    uinput_setup device{};
    device.id.bustype = BUS_USB;
    device.id.vendor = 0x045e;  // shaped like a common USB pad, which SDL knows how to map
    device.id.product = 0x028e;
    device.id.version = 1;
    // The struct starts zeroed and the copy leaves the last byte alone, so the name stays
    // terminated.
    std::strncpy(device.name, "Measurement virtual pad", UINPUT_MAX_NAME_SIZE - 1);
    return ok && ioctl(fd, UI_DEV_SETUP, &device) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
}

}  // namespace

std::unique_ptr<VirtualPad> VirtualPad::create(std::string& error) {
    const int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("/dev/uinput: ") + std::strerror(errno);
        return nullptr;
    }
    if (!describePad(fd)) {
        error = std::string("/dev/uinput refused the pad: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // From here the pad owns the descriptor; the failing paths above must close it themselves.
    return std::make_unique<VirtualPad>(fd);
}

VirtualPad::~VirtualPad() {
    ioctl(fd_, UI_DEV_DESTROY);
    ::close(fd_);
}

}  // namespace brixfall::measure
