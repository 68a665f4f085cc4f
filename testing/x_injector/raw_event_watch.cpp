#include "testing/x_injector/raw_event_watch.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/thread_name.hpp"

namespace vokta::testing::x_injector {

namespace {
Display* as_display(void* display) { return static_cast<Display*>(display); }
}  // namespace

std::unique_ptr<RawEventWatch> RawEventWatch::open(const std::string& display) {
    Display* opened = XOpenDisplay(display.c_str());
    if (opened == nullptr) return nullptr;
    int opcode = 0;
    int first_event = 0;
    int first_error = 0;
    int major = 2;
    int minor = 2;
    if (XQueryExtension(opened, "XInputExtension", &opcode, &first_event, &first_error) == 0 ||
        XIQueryVersion(opened, &major, &minor) != Success) {
        XCloseDisplay(opened);
        return nullptr;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(opened, DefaultRootWindow(opened), &mask, 1);
    XSync(opened, False);
    int stop[2] = {-1, -1};
    if (::pipe2(stop, O_CLOEXEC) != 0) {
        XCloseDisplay(opened);
        return nullptr;
    }
    return std::unique_ptr<RawEventWatch>(new RawEventWatch(opened, opcode, stop[0], stop[1]));
}

RawEventWatch::RawEventWatch(void* display, int opcode, int stop_read, int stop_write)
    : display_(display), opcode_(opcode), stop_read_(stop_read), stop_write_(stop_write) {
    reader_ = std::thread([this] { run(); });
}

RawEventWatch::~RawEventWatch() {
    const char byte = 0;
    (void)::write(stop_write_, &byte, 1);
    reader_.join();
    ::close(stop_read_);
    ::close(stop_write_);
    XCloseDisplay(as_display(display_));
}

void RawEventWatch::run() {
    (void)platform::set_current_thread_name("raw-event-watch");
    Display* d = as_display(display_);
    for (;;) {
        // Events Xlib has already read off the socket would not wake the poll.
        while (XPending(d) > 0) {
            XEvent event{};
            XNextEvent(d, &event);
            const Clock::time_point seen_at = Clock::now();
            if (event.type != GenericEvent || event.xcookie.extension != opcode_) continue;
            if (XGetEventData(d, &event.xcookie) == 0) continue;
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            switch (event.xcookie.evtype) {
                case XI_RawKeyPress: record(Kind::KeyDown, static_cast<unsigned>(raw->detail), seen_at); break;
                case XI_RawButtonPress: record(Kind::ButtonDown, static_cast<unsigned>(raw->detail), seen_at); break;
                case XI_RawMotion: record(Kind::Motion, 0, seen_at); break;
                default: break;
            }
            XFreeEventData(d, &event.xcookie);
        }
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {stop_read_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if ((fds[1].revents & POLLIN) != 0) return;
        if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) return;
    }
}

void RawEventWatch::record(Kind kind, unsigned detail, Clock::time_point seen_at) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({kind, detail, seen_at});
        if (events_.size() > kKept) events_.pop_front();
    }
    arrived_.notify_all();
}

std::optional<RawEventWatch::Clock::time_point> RawEventWatch::wait_for(Kind kind, std::optional<unsigned> detail,
                                                                        Clock::time_point after,
                                                                        std::chrono::milliseconds timeout) {
    std::optional<Clock::time_point> found;
    const auto matches = [&] {
        // Newest last: scan back only as far as `after`.
        for (auto it = events_.rbegin(); it != events_.rend() && it->seen_at > after; ++it) {
            if (it->kind == kind && (!detail || it->detail == *detail)) found = it->seen_at;
        }
        return found.has_value();
    };
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, matches);
    return found;
}

}  // namespace vokta::testing::x_injector
