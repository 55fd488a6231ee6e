/*
 * Talks to the X server over one connection: it searches the window tree for a title, works out
 * where that window lies on the root, and sends it the focus and keys. A grab then copies an area
 * of the root window into a segment shared with the server, and compares it with an earlier copy.
 * The grab keeps a reference to the connection, so the connection must outlive it. Pixels are
 * meaningful only after a successful read().
 */
#include "x_screen.h"

#include <cstring>
#include <string>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace brixfall::measure {

namespace {

// A window without a name gives an empty title. Xlib allocates the name, so it is copied and freed
// here.
std::string titleOf(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) return {};
    std::string title = name;
    XFree(name);
    return title;
}

bool isViewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Depth first, the window itself before its children; the loop ends at the first match. A window
// that vanished meanwhile fails its query and counts as no match, and the search goes on with its
// siblings.
std::optional<Window> searchTree(Display* display, Window window, std::string_view titlePrefix) {
    if (titleOf(display, window).starts_with(titlePrefix) && isViewable(display, window)) return window;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) found = searchTree(display, children[i], titlePrefix);
    if (children != nullptr) XFree(children);
    return found;
}

// Windows of other programs come and go while they are looked at; a request
// about one that has just gone fails, and the caller sees the failure.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::unique_ptr<XConnection> XConnection::open() {
    // The handler holds for the whole process. Xlib's default one would end the program on the
    // first failed request, such as one about a window just closed.
    XSetErrorHandler(ignoreError);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XShmQueryExtension(display) || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<XConnection>(display);
}

XConnection::XConnection(Display* display) : display_(display), root_(DefaultRootWindow(display)) {}

XConnection::~XConnection() { XCloseDisplay(display_); }

std::optional<Window> XConnection::findWindow(std::string_view titlePrefix) const {
    return searchTree(display_, root_, titlePrefix);
}

std::optional<Area> XConnection::areaOf(Window window) const {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's own corner 0,0 is
    // translated to root coordinates instead.
    XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child);
    const Area screen{0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                      DisplayHeight(display_, DefaultScreen(display_))};
    // Growing by 0 only clips: a window 200 wide at x = -50 becomes x = 0, width 150.
    const Area area = grown({x, y, attributes.width, attributes.height}, 0, screen);
    if (area.width == 0 || area.height == 0) return std::nullopt;
    return area;
}

void XConnection::focus(Window window) const {
    if (const auto area = areaOf(window)) {
        XWarpPointer(display_, None, root_, 0, 0, 0, 0, area->x + area->width / 2,
                     area->y + area->height / 2);
    }
    // If the window later goes away, the focus falls back to the pointer root. The sync waits
    // until the server has handled the requests, so keys sent afterwards find the focus already
    // moved.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

bool XConnection::sendKey(std::string_view keyName, bool pressed) const {
    const KeySym symbol = XStringToKeysym(std::string(keyName).c_str());
    // False comes back, with nothing sent, both for a name X does not know and for a symbol that
    // no key of the current keyboard carries.
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
    if (code == 0) return false;
    XTestFakeKeyEvent(display_, code, pressed ? True : False, CurrentTime);
    XFlush(display_);
    return true;
}

// Builds the grab step by step: the image first, as its row length decides the segment's size,
// then the segment, then the server's attachment. The destructor copes with each half-built state,
// so a failing step can simply return null.
std::unique_ptr<ScreenGrab> ScreenGrab::create(const XConnection& x, Area area) {
    Display* display = x.display();
    const int screen = DefaultScreen(display);
    auto grab = std::make_unique<ScreenGrab>(x, area);
    // The image keeps a pointer to the segment, which XShmGetImage reads.
    grab->image_ = XShmCreateImage(display, DefaultVisual(display, screen),
                                   static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                   &grab->segment_, static_cast<unsigned>(area.width),
                                   static_cast<unsigned>(area.height));
    // pixels() and stride() take four bytes a pixel, so other layouts are refused.
    if (grab->image_ == nullptr || grab->image_->bits_per_pixel != 32) return nullptr;
    grab->segment_.shmid = shmget(IPC_PRIVATE, grab->bytes(), IPC_CREAT | 0600);
    if (grab->segment_.shmid < 0) return nullptr;
    void* memory = shmat(grab->segment_.shmid, nullptr, 0);
    // Marked for removal even when shmat failed, so an early return leaves no segment behind in
    // the system.
    shmctl(grab->segment_.shmid, IPC_RMID, nullptr);  // freed once both sides let go
    if (memory == reinterpret_cast<void*>(-1)) return nullptr;
    grab->segment_.shmaddr = grab->image_->data = static_cast<char*>(memory);
    grab->segment_.readOnly = False;
    if (!XShmAttach(display, &grab->segment_)) return nullptr;
    XSync(display, False);
    grab->attached_ = true;
    return grab;
}

ScreenGrab::ScreenGrab(const XConnection& x, Area area) : x_(x), area_(area) {}

// Undoes create() in reverse: the server lets go first, and the sync makes sure it has, before
// this side unmaps the memory.
ScreenGrab::~ScreenGrab() {
    if (attached_) {
        XShmDetach(x_.display(), &segment_);
        XSync(x_.display(), False);
    }
    if (image_ == nullptr) return;
    if (image_->data != nullptr) shmdt(image_->data);
    // Cleared so that the image holds no pointer to unmapped memory when it is destroyed.
    image_->data = nullptr;
    XDestroyImage(image_);
}

bool ScreenGrab::read() {
    return XShmGetImage(x_.display(), x_.root(), image_, area_.x, area_.y, AllPlanes) != 0;
}

// A copy of another size counts as different. Equal bytes settle the common case quickly;
// otherwise changedArea decides, which ignores the byte above the colour, so 0xff000000 and
// 0x00000000 are the same pixel.
bool ScreenGrab::sameAs(const std::vector<std::uint8_t>& earlier) const {
    if (earlier.size() != bytes()) return false;
    if (std::memcmp(earlier.data(), image_->data, bytes()) == 0) return true;
    const auto* before = reinterpret_cast<const std::uint32_t*>(earlier.data());
    return !changedArea(before, pixels(), stride(), area_.width, area_.height);
}

// Takes whole rows, with any padding at their ends, so that the size matches what sameAs()
// expects.
void ScreenGrab::copyTo(std::vector<std::uint8_t>& copy) const {
    const auto* data = reinterpret_cast<const std::uint8_t*>(image_->data);
    copy.assign(data, data + bytes());
}

}  // namespace brixfall::measure
