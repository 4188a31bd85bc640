// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Preloaded into a program under test on an X display: at the first image the
// toolkit's backing store sends to the server (shared-memory put or pixmap
// copy), writes CLOCK_MONOTONIC in nanoseconds as 8 bytes to the descriptor
// named by BRISVANE_FIRST_PAINT_FD and ends the process. The program itself is
// unchanged and reads nothing of this.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

// The few libxcb types these calls need, as libxcb declares them; the headers
// are not needed for two pass-through functions.
struct xcb_connection_t;
struct xcb_void_cookie_t {
    unsigned int sequence;
};
using xcb_drawable_t = uint32_t;
using xcb_gcontext_t = uint32_t;
using xcb_shm_seg_t = uint32_t;

namespace {

// The toolkit's X plugin is loaded privately, so its libraries are not in the
// global scope that RTLD_NEXT searches: ask the loaded library by name.
template <typename F>
F Next(const char* library, const char* name)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    void* f = handle ? dlsym(handle, name) : nullptr;
    if (!f)
        _exit(3);
    return reinterpret_cast<F>(f);
}

[[noreturn]] void Report(xcb_connection_t* c)
{
    // The image has been handed to the server; make sure it went out.
    using Flush = int (*)(xcb_connection_t*);
    Next<Flush>("libxcb.so.1", "xcb_flush")(c);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const int64_t ns = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    const char* fd = std::getenv("BRISVANE_FIRST_PAINT_FD");
    if (fd) {
        const ssize_t written = write(std::atoi(fd), &ns, sizeof ns);
        (void)written;
    }
    _exit(0);
}

}  // namespace

extern "C" {

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t total_width, uint16_t total_height, uint16_t src_x, uint16_t src_y,
                                    uint16_t src_width, uint16_t src_height, int16_t dst_x, int16_t dst_y,
                                    uint8_t depth, uint8_t format, uint8_t send_event, xcb_shm_seg_t shmseg,
                                    uint32_t offset)
{
    using Fn = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t, uint16_t,
                                     uint16_t, uint16_t, uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t,
                                     uint8_t, xcb_shm_seg_t, uint32_t);
    static const Fn next = Next<Fn>("libxcb-shm.so.0", "xcb_shm_put_image");
    next(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x, dst_y, depth,
         format, send_event, shmseg, offset);
    Report(c);
}

xcb_void_cookie_t xcb_copy_area(xcb_connection_t* c, xcb_drawable_t src_drawable, xcb_drawable_t dst_drawable,
                                xcb_gcontext_t gc, int16_t src_x, int16_t src_y, int16_t dst_x, int16_t dst_y,
                                uint16_t width, uint16_t height)
{
    using Fn = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_drawable_t, xcb_drawable_t, xcb_gcontext_t, int16_t,
                                     int16_t, int16_t, int16_t, uint16_t, uint16_t);
    static const Fn next = Next<Fn>("libxcb.so.1", "xcb_copy_area");
    next(c, src_drawable, dst_drawable, gc, src_x, src_y, dst_x, dst_y, width, height);
    Report(c);
}

}  // extern "C"
