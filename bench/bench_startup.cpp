// Start-up of the tool against the floor, a Qt window with an edit and a
// button: each program is started in turn, interleaved, on the X display of
// $DISPLAY (Xvfb), and timed from its start to the moment the X server maps
// its first window. The resident memory is read once the program has
// settled.
//
//   bench_startup RUNS FLOOR TOOL
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run
{
    double ms = 0;    // start to first window mapped
    long rssKb = 0;   // resident, settled
    long peakKb = 0;  // resident at most
};

long statusKb(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return 0;
}

// Waits until a top-level window is mapped; false after `timeoutMs`.
bool waitForMap(xcb_connection_t* c, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
            std::free(e);
            if (mapped)
                return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        ::poll(&p, 1, static_cast<int>(left));
    }
}

Run runOnce(xcb_connection_t* c, const char* program)
{
    Run run;
    const auto start = Clock::now();
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        std::perror(program);
        std::exit(1);
    }
    if (!waitForMap(c, 10000)) {
        std::fprintf(stderr, "%s showed no window\n", program);
        std::exit(1);
    }
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    run.rssKb = statusKb(pid, "VmRSS");
    run.peakKb = statusKb(pid, "VmHWM");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Unmaps and destroys of the killed program's windows are not wanted.
    xcb_flush(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c))
        std::free(e);
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s RUNS FLOOR TOOL\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<double> floorMs, toolMs, ratios, toolRss, toolPeak, floorRss;
    runOnce(c, argv[2]); // the first start of each fills the file cache
    runOnce(c, argv[3]);
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so that neither always follows the other.
        Run f, t;
        if (i % 2 == 0) {
            f = runOnce(c, argv[2]);
            t = runOnce(c, argv[3]);
        } else {
            t = runOnce(c, argv[3]);
            f = runOnce(c, argv[2]);
        }
        floorMs.push_back(f.ms);
        toolMs.push_back(t.ms);
        ratios.push_back(t.ms / f.ms);
        floorRss.push_back(f.rssKb / 1024.0);
        toolRss.push_back(t.rssKb / 1024.0);
        toolPeak.push_back(t.peakKb / 1024.0);
    }
    std::printf("floor: median %.1f ms to its window, RSS %.1f MB\n", median(floorMs),
                median(floorRss));
    std::printf("tool:  median %.1f ms to its window, RSS %.1f MB (peak %.1f MB)\n",
                median(toolMs), median(toolRss), median(toolPeak));
    std::printf("ratio: median of the pairs %.3f, of the medians %.3f\n", median(ratios),
                median(toolMs) / median(floorMs));
    xcb_disconnect(c);
    return 0;
}
