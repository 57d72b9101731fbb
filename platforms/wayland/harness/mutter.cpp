// SPDX-License-Identifier: MIT
#include "mutter.h"

#include "files.h"
#include "wait.h"

#include <systemd/sd-bus.h>

#include <cstdarg>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace wayland
{

namespace
{

const char* const remoteDesktop = "org.gnome.Mutter.RemoteDesktop";
const char* const screenCast = "org.gnome.Mutter.ScreenCast";
const char* const sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
const std::string display = "wayland-spin";
const std::string screenshotReader = "spin-screenshot"; // the screen cast reader's node

// A D-Bus answer, let go of when this goes.
struct Reply
{
    sd_bus_message* message = nullptr;
    ~Reply()
    {
        sd_bus_message_unref(message);
    }
};

std::string readObjectPath(sd_bus_message* message)
{
    const char* path = nullptr;
    if (sd_bus_message_read(message, "o", &path) < 0 || path == nullptr)
        throw std::runtime_error("mutter's answer holds no object path");
    return path;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos)
            all.push_back(line.substr(first));
    }
    return all;
}

} // namespace

Mutter::Mutter(const MutterTools& tools, int width, int height, Scaling scaling)
    : tools_(tools), width_(width), height_(height),
      desktop_("mutter", tools.dbusDaemon, tools.setpriv)
{
    const std::string dir = desktop_.runtimeDir();
    desktop_.start(desktop_.command({tools_.pipewire}), dir + "/pipewire-0");
    // Its settings from GLib's key file (the session's own; GNOME's defaults otherwise).
    std::vector<std::string> settings;
    if (scaling == fractionalScales)
    {
        const std::string folder = dir + "/settings/glib-2.0/settings";
        std::filesystem::create_directories(folder);
        harness::writeWhole(
            folder + "/keyfile",
            {"[org/gnome/mutter]\n", "experimental-features=['scale-monitor-framebuffer']\n"});
        settings = {"GSETTINGS_BACKEND=keyfile", "XDG_CONFIG_HOME=" + dir + "/settings"};
    }
    // Xwayland off where this mutter can turn it off (it may have none to turn off).
    const bool hasX11 = harness::runToEnd(desktop_.command({tools_.mutter, "--help"}), 20s)
                            .output.find("--no-x11") != std::string::npos;
    harness::Spawn what = desktop_.command(
        {tools_.mutter, "--wayland", "--headless", "--virtual-monitor",
         std::to_string(width) + "x" + std::to_string(height), "--wayland-display=" + display},
        settings);
    if (hasX11)
        what.argv.push_back("--no-x11");
    harness::Process& mutter = desktop_.start(what, dir + "/" + display);
    sd_bus* const bus = desktop_.bus();

    // Its remote desktop, once it offers one; the monitor's screen cast in the same session.
    std::string why;
    const bool offered = harness::waitUntil(
        [&]
        {
            sd_bus_error error{}; // as SD_BUS_ERROR_NULL, which is C's compound literal
            Reply reply;
            const int done =
                sd_bus_call_method(bus, remoteDesktop, "/org/gnome/Mutter/RemoteDesktop",
                                   remoteDesktop, "CreateSession", &error, &reply.message, "");
            why = error.message != nullptr ? error.message : "";
            sd_bus_error_free(&error);
            if (done >= 0)
                session_ = readObjectPath(reply.message);
            return done >= 0 || !mutter.running();
        },
        20s, 100ms);
    if (!offered || session_.empty())
        throw std::runtime_error("mutter offers no remote desktop (" + why +
                                 "); it said: " + log());
    char* id = nullptr;
    sd_bus_error error{}; // as SD_BUS_ERROR_NULL, which is C's compound literal
    if (sd_bus_get_property_string(bus, remoteDesktop, session_.c_str(), sessionInterface,
                                   "SessionId", &error, &id) < 0)
    {
        sd_bus_error_free(&error);
        throw std::runtime_error("mutter's remote desktop session has no id");
    }
    const std::string sessionId = id;
    free(id);
    Reply cast;
    if (sd_bus_call_method(bus, screenCast, "/org/gnome/Mutter/ScreenCast", screenCast,
                           "CreateSession", &error, &cast.message, "a{sv}", 1,
                           "remote-desktop-session-id", "s", sessionId.c_str()) < 0)
    {
        const std::string said = error.message != nullptr ? error.message : "";
        sd_bus_error_free(&error);
        throw std::runtime_error("mutter will not cast its screen: " + said);
    }
    const std::string castSession = readObjectPath(cast.message);
    Reply monitor;
    const std::string castInterface = std::string(screenCast) + ".Session";
    if (sd_bus_call_method(bus, screenCast, castSession.c_str(), castInterface.c_str(),
                           "RecordMonitor", &error, &monitor.message, "sa{sv}", "", 0) < 0)
    {
        const std::string said = error.message != nullptr ? error.message : "";
        sd_bus_error_free(&error);
        throw std::runtime_error("mutter will not cast its monitor: " + said);
    }
    stream_ = readObjectPath(monitor.message);
    bool streaming = false;
    sd_bus_slot* added = nullptr;
    const std::string streamInterface = std::string(screenCast) + ".Stream";
    sd_bus_match_signal(
        bus, &added, nullptr, stream_.c_str(), streamInterface.c_str(), "PipeWireStreamAdded",
        [](sd_bus_message*, void* flag, sd_bus_error*)
        {
            *static_cast<bool*>(flag) = true;
            return 0;
        },
        &streaming);
    call(sessionInterface, session_, "Start", "");
    harness::waitUntil(
        [&]
        {
            while (sd_bus_process(bus, nullptr) > 0)
                ;
            return streaming;
        },
        10s, 20ms);
    sd_bus_slot_unref(added);
    if (!streaming)
        throw std::runtime_error("mutter's screen cast never started; it said: " + log());

    // Its seat has a pointer and a keyboard, as a desktop's has: mutter gives it the remote
    // desktop's only once they are used (the pointer brought to its corner; Shift, which types
    // nothing), and a client that starts before they are added (on mutter's input thread, a
    // moment later) finds a seat without them.
    pointAt(0, 0);
    key(42, true);
    key(42, false);
    std::this_thread::sleep_for(200ms);
}

Mutter::~Mutter() = default;

void Mutter::call(const char* iface, const std::string& path, const char* member, const char* types,
                  ...) const
{
    sd_bus_error error{}; // as SD_BUS_ERROR_NULL, which is C's compound literal
    Reply reply;
    va_list values;
    va_start(values, types);
    const int done = sd_bus_call_methodv(desktop_.bus(), remoteDesktop, path.c_str(), iface, member,
                                         &error, &reply.message, types, values);
    va_end(values);
    const std::string said = error.message != nullptr ? error.message : "";
    sd_bus_error_free(&error);
    if (done < 0)
        throw std::runtime_error(std::string("mutter refused ") + member + ": " + said);
}

void Mutter::pointAt(int x, int y) const
{
    // Moved by how far, from where it was: mutter takes a move to a place on the screen only
    // once something reads the cast (it maps the place through the stream), and drops it until
    // then; a move by an offset needs nothing. The first move brings it to the top left corner,
    // where the screen stops it, so that where it is is known from then on.
    if (!pointer_)
    {
        call(sessionInterface, session_, "NotifyPointerMotionRelative", "dd", -2.0 * width_,
             -2.0 * height_);
        pointer_ = std::pair{0, 0};
    }
    call(sessionInterface, session_, "NotifyPointerMotionRelative", "dd",
         static_cast<double>(x - pointer_->first), static_cast<double>(y - pointer_->second));
    pointer_ = std::pair{x, y};
}

void Mutter::button(bool down) const
{
    const int left = 0x110; // evdev's BTN_LEFT
    call(sessionInterface, session_, "NotifyPointerButton", "ib", left, static_cast<int>(down));
}

void Mutter::key(unsigned code, bool down) const
{
    call(sessionInterface, session_, "NotifyKeyboardKeycode", "ub", code, static_cast<int>(down));
}

void Mutter::scale(double factor) const
{
    const char* const config = "org.gnome.Mutter.DisplayConfig";
    const char* const path = "/org/gnome/Mutter/DisplayConfig";
    sd_bus_error error{}; // as SD_BUS_ERROR_NULL, which is C's compound literal
    Reply state;
    if (sd_bus_call_method(desktop_.bus(), config, path, config, "GetCurrentState", &error,
                           &state.message, "") < 0)
    {
        const std::string said = error.message != nullptr ? error.message : "";
        sd_bus_error_free(&error);
        throw std::runtime_error("mutter does not say how its monitors are: " + said);
    }
    // The serial, then the first monitor's connector and its current mode.
    uint32_t serial = 0;
    const char *connector = nullptr, *current = nullptr;
    sd_bus_message* m = state.message;
    sd_bus_message_read(m, "u", &serial);
    sd_bus_message_enter_container(m, 'a', "((ssss)a(siiddada{sv})a{sv})");
    sd_bus_message_enter_container(m, 'r', "(ssss)a(siiddada{sv})a{sv}");
    const char *vendor = nullptr, *product = nullptr, *monitorSerial = nullptr;
    sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &monitorSerial);
    sd_bus_message_enter_container(m, 'a', "(siiddada{sv})");
    while (current == nullptr && sd_bus_message_enter_container(m, 'r', "siiddada{sv}") > 0)
    {
        const char* id = nullptr;
        int width = 0, height = 0;
        double refresh = 0, preferred = 0;
        sd_bus_message_read(m, "siidd", &id, &width, &height, &refresh, &preferred);
        sd_bus_message_skip(m, "ad");
        sd_bus_message_enter_container(m, 'a', "{sv}");
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0)
        {
            const char* key = nullptr;
            sd_bus_message_read(m, "s", &key);
            int on = 0;
            if (key != nullptr && std::string(key) == "is-current" &&
                sd_bus_message_enter_container(m, 'v', "b") > 0)
            {
                sd_bus_message_read(m, "b", &on);
                sd_bus_message_exit_container(m);
                if (on != 0)
                    current = id;
            }
            else
                sd_bus_message_skip(m, "v");
            sd_bus_message_exit_container(m);
        }
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
    }
    if (connector == nullptr || current == nullptr)
        throw std::runtime_error("mutter names no monitor in its current mode");
    // One logical monitor at 0, 0, primary, at the scale; applied for now (1: temporarily).
    const std::string monitor = connector, mode = current;
    Reply applied;
    if (sd_bus_call_method(desktop_.bus(), config, path, config, "ApplyMonitorsConfig", &error,
                           &applied.message, "uua(iiduba(ssa{sv}))a{sv}", serial, 1u, 1, 0, 0,
                           factor, 0u, 1, 1, monitor.c_str(), mode.c_str(), 0, 0) < 0)
    {
        const std::string said = error.message != nullptr ? error.message : "";
        sd_bus_error_free(&error);
        throw std::runtime_error("mutter will not scale its monitor by " + std::to_string(factor) +
                                 ": " + said);
    }
}

std::vector<std::string> Mutter::clientEnv() const
{
    return {"XDG_RUNTIME_DIR=" + desktop_.runtimeDir(), "WAYLAND_DISPLAY=" + display};
}

bool Mutter::linked(harness::Process& reader, const std::string& name) const
{
    // With no session manager in this PipeWire, nothing links a reader to the cast but pw-link:
    // every output there is the cast's.
    bool done = false;
    harness::waitUntil(
        [&]
        {
            std::string input;
            for (const auto& port :
                 lines(harness::runToEnd(desktop_.command({tools_.pwLink, "-i"}), 5s).output))
                if (port.rfind(name + ":", 0) == 0)
                    input = port;
            if (input.empty())
                return !reader.running();
            for (const auto& port :
                 lines(harness::runToEnd(desktop_.command({tools_.pwLink, "-o"}), 5s).output))
                done =
                    harness::runToEnd(desktop_.command({tools_.pwLink, port, input}), 5s).status ==
                        0 ||
                    done;
            return done || !reader.running();
        },
        10s, 50ms);
    return done;
}

oracle::Image Mutter::screenshot() const
{
    const std::string file = desktop_.runtimeDir() + "/screen.raw";
    std::filesystem::remove(file);
    // One frame of the cast, as 8-bit RGBx.
    harness::Process reader(
        desktop_.command({tools_.gstLaunch, "-q", "pipewiresrc", "client-name=" + screenshotReader,
                          "num-buffers=1", "!", "videoconvert", "!", "video/x-raw,format=RGBx", "!",
                          "filesink", "location=" + file}),
        desktop_.logDir());
    const bool read = linked(reader, screenshotReader);
    const auto ended = reader.waitForExit(10s);
    const auto bytes = harness::readFile(file);
    const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    if (!read || !ended || !bytes || bytes->size() != pixels * 4)
        throw std::runtime_error("no picture from mutter's screen cast (" +
                                 std::string(read ? "linked" : "never linked") +
                                 "); the reader said: " + reader.output());
    oracle::Image image;
    image.width = width_;
    image.height = height_;
    image.rgba.assign(bytes->begin(), bytes->end());
    for (std::size_t at = 3; at < image.rgba.size(); at += 4)
        image.rgba[at] = 255;
    return image;
}

std::unique_ptr<harness::Process> Mutter::cast() const
{
    const std::string name = "spin-recorder";
    auto reader = std::make_unique<harness::Process>(
        desktop_.command({tools_.gstLaunch, "-q", "pipewiresrc", "client-name=" + name, "!",
                          "videoconvert", "!", "video/x-raw,format=RGBx", "!", "fakesink"}),
        desktop_.logDir());
    if (!linked(*reader, name))
        throw std::runtime_error("the screen cast's reader never linked; it said: " +
                                 reader->output());
    return reader;
}

std::string Mutter::log() const
{
    return desktop_.log();
}

} // namespace wayland
