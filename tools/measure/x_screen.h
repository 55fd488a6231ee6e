// The X side of a measurement: finding a window by its title, fast reads of
// its pixels through shared memory (XShm) and key presses as if typed (XTest).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "pixels.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace brixfall::measure {

// One connection to the display named by DISPLAY.
class XConnection {
public:
    static std::unique_ptr<XConnection> open();
    explicit XConnection(Display* display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return display_; }
    Window root() const { return root_; }

    // The first mapped window whose title starts with `titlePrefix`.
    std::optional<Window> findWindow(std::string_view titlePrefix) const;
    // Where the window lies on the screen, clipped to the screen.
    std::optional<Area> areaOf(Window window) const;
    // Gives the window the keyboard (there is no window manager to do it).
    void focus(Window window) const;
    // Presses or releases the key named as X names it ("Left", "Return", "space").
    bool sendKey(std::string_view keyName, bool pressed) const;
    bool tap(std::string_view keyName) const { return sendKey(keyName, true) && sendKey(keyName, false); }

private:
    Display* display_;
    Window root_;
};

// A picture of one area of the screen, read into shared memory.
class ScreenGrab {
public:
    static std::unique_ptr<ScreenGrab> create(const XConnection& x, Area area);
    ScreenGrab(const XConnection& x, Area area);
    ~ScreenGrab();
    ScreenGrab(const ScreenGrab&) = delete;
    ScreenGrab& operator=(const ScreenGrab&) = delete;

    bool read();  // the current pixels of the area
    const Area& area() const { return area_; }
    // 32-bit pixels, row by row, `stride` pixels a row.
    const std::uint32_t* pixels() const { return reinterpret_cast<const std::uint32_t*>(image_->data); }
    int stride() const { return image_->bytes_per_line / 4; }
    std::size_t bytes() const { return static_cast<std::size_t>(image_->bytes_per_line) * area_.height; }
    bool sameAs(const std::vector<std::uint8_t>& earlier) const;
    void copyTo(std::vector<std::uint8_t>& copy) const;

private:
    const XConnection& x_;
    Area area_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool attached_ = false;
};

}  // namespace brixfall::measure
