// SPDX-License-Identifier: MIT
#include "kwin.h"

#include "wait.h"

#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <future>
#include <stdexcept>

using namespace std::chrono_literals;

namespace wayland
{

namespace
{

const std::string display = "wayland-spin";

// Everything written to the pipe's other end, until it is closed.
std::string readAll(int fd)
{
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return all;
}

} // namespace

KWin::KWin(const KWinTools& tools, int width, int height, const std::string& scale)
    : width_(width), height_(height), desktop_("KWin", tools.dbusDaemon, tools.setpriv)
{
    const std::string dir = desktop_.runtimeDir();
    const std::string copy = dir + "/kwin_wayland";
    std::filesystem::copy_file(tools.kwin, copy);
    const std::vector<std::string> settings = {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1",
                                               "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"};
    // What this KWin can leave out of a session, of what a desktop's would start.
    const std::string help =
        harness::runToEnd(desktop_.command({copy, "--help"}, settings), 20s).output;
    std::vector<std::string> words = {copy,       "--virtual",
                                      "--width",  std::to_string(width),
                                      "--height", std::to_string(height),
                                      "--socket", display};
    if (scale != "1")
        words.insert(words.end(), {"--scale", scale});
    for (const char* leaveOut : {"--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"})
        if (help.find(leaveOut) != std::string::npos)
            words.push_back(leaveOut);
    desktop_.start(desktop_.command(words, settings), dir + "/" + display);

    // The fake input's client, as KWin's user: told what to do on our end of a socket pair.
    if (tools.input.empty())
        return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        throw std::runtime_error("socketpair");
    channel_ = ends[0];
    harness::Spawn input =
        desktop_.command({tools.input, std::to_string(ends[1])}, {"WAYLAND_DISPLAY=" + display});
    input.keepFromChild = channel_;
    input_ = std::make_unique<harness::Process>(input, desktop_.logDir());
    close(ends[1]);
    answered();
    // Its seat has a pointer and a keyboard, as a desktop's has, before any client starts.
    pointAt(0, 0);
    key(42, true); // Shift, which types nothing
    key(42, false);
}

KWin::~KWin()
{
    if (channel_ >= 0)
        close(channel_);
}

void KWin::answered() const
{
    std::string line;
    char c = 0;
    while (read(channel_, &c, 1) == 1 && c != '\n')
        line += c;
    if (line != "ok")
        throw std::runtime_error("KWin's fake input failed (" +
                                 (line.empty() ? std::string("no answer") : line) +
                                 "); it said: " + log() + input_->output());
}

void KWin::tell(const std::string& command) const
{
    if (channel_ < 0)
        throw std::runtime_error("this KWin was started without its fake input's client");
    const std::string line = command + "\n";
    if (write(channel_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("KWin's fake input is gone; it said: " + input_->output());
    answered();
}

void KWin::pointAt(int x, int y) const
{
    tell("move " + std::to_string(x) + " " + std::to_string(y));
}

void KWin::button(bool down) const
{
    tell(down ? "button 1" : "button 0");
}

void KWin::key(unsigned code, bool down) const
{
    tell("key " + std::to_string(code) + (down ? " 1" : " 0"));
}

std::vector<std::string> KWin::clientEnv() const
{
    return {"XDG_RUNTIME_DIR=" + desktop_.runtimeDir(), "WAYLAND_DISPLAY=" + display};
}

oracle::Image KWin::screenshot() const
{
    // KWin offers its screenshots a while after its socket is there: they are asked for until
    // it does. Where it draws without OpenGL (KWin 6 with no render node) it offers them and
    // cancels every one, or never offers them at all.
    std::string data, said;
    sd_bus_message* reply = nullptr;
    harness::waitUntil(
        [&]
        {
            int ends[2];
            if (pipe(ends) != 0)
                throw std::runtime_error("pipe");
            // Read while KWin writes: it may write before it answers, more than a pipe holds.
            auto bytes = std::async(std::launch::async, readAll, ends[0]);
            sd_bus_error error{}; // as SD_BUS_ERROR_NULL, which is C's compound literal
            const int done = sd_bus_call_method(
                desktop_.bus(), "org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                "org.kde.KWin.ScreenShot2", "CaptureArea", &error, &reply, "iiuua{sv}h", 0, 0,
                static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), 0, ends[1]);
            close(ends[1]);
            said = error.message != nullptr ? error.message : "";
            const bool notYet = sd_bus_error_has_names(
                &error, SD_BUS_ERROR_UNKNOWN_OBJECT, SD_BUS_ERROR_UNKNOWN_METHOD,
                SD_BUS_ERROR_UNKNOWN_INTERFACE, SD_BUS_ERROR_SERVICE_UNKNOWN);
            sd_bus_error_free(&error);
            data = bytes.get();
            if (done >= 0)
                return true;
            reply = sd_bus_message_unref(reply);
            return !notYet;
        },
        10s, 100ms);
    if (reply == nullptr)
        throw std::runtime_error("KWin took no screenshot: " + said);
    // What the picture is: its size, its rows' length, and its QImage format.
    uint32_t width = 0, height = 0, stride = 0, format = 0;
    sd_bus_message_enter_container(reply, 'a', "{sv}");
    while (sd_bus_message_enter_container(reply, 'e', "sv") > 0)
    {
        const char* key = nullptr;
        sd_bus_message_read(reply, "s", &key);
        const std::string name = key != nullptr ? key : "";
        uint32_t* into = name == "width"    ? &width
                         : name == "height" ? &height
                         : name == "stride" ? &stride
                         : name == "format" ? &format
                                            : nullptr;
        if (into != nullptr && sd_bus_message_enter_container(reply, 'v', "u") > 0)
        {
            sd_bus_message_read(reply, "u", into);
            sd_bus_message_exit_container(reply);
        }
        else
            sd_bus_message_skip(reply, "v");
        sd_bus_message_exit_container(reply);
    }
    sd_bus_message_unref(reply);
    // RGB32, ARGB32 and its premultiplied form: 0xAARRGGBB words, in memory B, G, R, A here.
    if (format < 4 || format > 6 || width != static_cast<uint32_t>(width_) ||
        height != static_cast<uint32_t>(height_) || stride < width * 4 ||
        data.size() < static_cast<std::size_t>(stride) * height)
        throw std::runtime_error("KWin's screenshot is not the " + std::to_string(width_) + "x" +
                                 std::to_string(height_) + " picture asked for (format " +
                                 std::to_string(format) + ", " + std::to_string(width) + "x" +
                                 std::to_string(height) + ", " + std::to_string(data.size()) +
                                 " bytes)");
    oracle::Image image = oracle::Image::filled(width_, height_, 0, 0, 0);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
        {
            const std::size_t from =
                static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
            const std::size_t to = image.offset(x, y);
            image.rgba[to] = static_cast<unsigned char>(data[from + 2]);
            image.rgba[to + 1] = static_cast<unsigned char>(data[from + 1]);
            image.rgba[to + 2] = static_cast<unsigned char>(data[from]);
            image.rgba[to + 3] = 255;
        }
    return image;
}

std::string KWin::log() const
{
    return desktop_.log();
}

} // namespace wayland
