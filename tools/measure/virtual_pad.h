// A gamepad made through the kernel's uinput device, so that a program sees
// one connected (SDL then polls it every millisecond).
#pragma once

#include <memory>
#include <string>

namespace brixfall::measure {

class VirtualPad {
public:
    // None, with the reason in `error`, when /dev/uinput cannot be used.
    static std::unique_ptr<VirtualPad> create(std::string& error);
    explicit VirtualPad(int fd) : fd_(fd) {}
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

private:
    int fd_;
};

}  // namespace brixfall::measure
