// Starts a program on the X display and reports how long it took until its
// top-level window was mapped and painted, then the program's peak RSS.
//
//   first_paint_probe SETTLE_MS PROGRAM [ARGS...]
//
// "Painted" means that the corners of the window show its #2d2d2d background:
// an X window without a window manager holds no pixels of its own until the
// client has drawn into it, so this is the moment the user would see it. The
// program is left running for SETTLE_MS after that, its peak RSS (VmHWM) is
// read, and it is terminated. Figures go to stdout as key=value lines.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "process_snapshot.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned long kBackground = 0x2d2d2d;
constexpr auto kGiveUpAfter = std::chrono::seconds(30);

// A window that is unmapped again between our map event and our read makes
// XGetImage fail; that is an ordinary "not yet", not a reason to abort.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

bool pixel_is_background(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const bool match = (XGetPixel(image, 0, 0) & 0xffffff) == kBackground;
    XDestroyImage(image);
    return match;
}

bool corners_painted(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return false;
    }
    const int right = attributes.width - 4;
    const int bottom = attributes.height - 4;
    return pixel_is_background(display, window, 3, 3) &&
           pixel_is_background(display, window, right, 3) &&
           pixel_is_background(display, window, 3, bottom) &&
           pixel_is_background(display, window, right, bottom);
}

// Waits for the first top-level window that is not override-redirect (Qt's
// own helper windows never map; menus and tooltips are override-redirect).
Window wait_for_map(Display* display, Clock::time_point deadline) {
    const int fd = ConnectionNumber(display);
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                return event.xmap.window;
            }
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval timeout{0, 10000};
        select(fd + 1, &readable, nullptr, nullptr, &timeout);
    }
    return None;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SETTLE_MS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const int settle_ms = std::atoi(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 2;
    }
    XSetErrorHandler(ignore_x_error);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::perror("posix_spawnp");
        return 2;
    }
    const Clock::time_point deadline = start + kGiveUpAfter;
    const Window window = wait_for_map(display, deadline);
    const Clock::time_point mapped = Clock::now();
    bool painted = false;
    while (window != None && Clock::now() < deadline) {
        if (corners_painted(display, window)) {
            painted = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Clock::time_point shown = Clock::now();

    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    const long peak_rss_kib = status_field_kib(child, "VmHWM");
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);

    auto ms = [&](Clock::time_point at) {
        return std::chrono::duration<double, std::milli>(at - start).count();
    };
    std::printf("mapped_ms=%.1f\nfirst_paint_ms=%.1f\npeak_rss_kib=%ld\n", ms(mapped), ms(shown),
                peak_rss_kib);
    return painted ? 0 : 1;
}
