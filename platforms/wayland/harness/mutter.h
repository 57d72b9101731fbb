// SPDX-License-Identifier: MIT
// A private mutter (GNOME's compositor) for the Wayland build's tests: headless, on one virtual
// monitor, Xwayland off, in a desktop session of its own (desktop_session.h) with a PipeWire of
// its own. It is driven as
// GNOME's own remote desktop drives it: through its RemoteDesktop session (pointer and keys, a
// seat with a keyboard in it) and its ScreenCast of the monitor (the screen's pixels, read with
// GStreamer's PipeWire source). The session lasts as long as this does.
#pragma once

#include "desktop_session.h"
#include "picture.h"
#include "process.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wayland
{

struct MutterTools
{
    std::string mutter;
    std::string dbusDaemon; // its session bus
    std::string pipewire;   // for its screen cast
    std::string gstLaunch;  // reads the screen cast (pipewiresrc, videoconvert)
    std::string pwLink;     // links the screen cast to what reads it
    std::string setpriv;    // runs them as nobody when we are root
};

class Mutter
{
  public:
    // How its settings start: GNOME's defaults, or with fractional scaling turned on (its
    // experimental scale-monitor-framebuffer, as GNOME's display settings turn it on).
    enum Scaling
    {
        wholeScales,
        fractionalScales
    };
    // Starts it on a monitor of this size and opens its remote desktop session; throws, with
    // what it said, if it does not come up.
    Mutter(const MutterTools& tools, int width, int height, Scaling scaling = wholeScales);
    ~Mutter();
    Mutter(const Mutter&) = delete;
    Mutter& operator=(const Mutter&) = delete;

    // What a client of this compositor is given: the compositor and nothing of X.
    std::vector<std::string> clientEnv() const;
    // The monitor as it is now, top row first; throws if it cannot be read.
    oracle::Image screenshot() const;
    // The pointer there on the monitor; button 1 down or up; a key (its evdev code) down or up.
    void pointAt(int x, int y) const;
    void button(bool down) const;
    void key(unsigned code, bool down) const;
    // Its monitor at this scale from now on, as GNOME's display settings set it (its
    // DisplayConfig); throws if mutter refuses it.
    void scale(double factor) const;
    // Its screen cast read for as long as what this gives runs, frame after frame, as a
    // recorder or a video call's screen sharing reads it; throws if it cannot be.
    std::unique_ptr<harness::Process> cast() const;
    // What it and its helpers said.
    std::string log() const;

  private:
    // Whether the reader of the cast (its PipeWire node so named) was linked to it.
    bool linked(harness::Process& reader, const std::string& name) const;
    void call(const char* iface, const std::string& path, const char* member, const char* types,
              ...) const;

    MutterTools tools_;
    int width_, height_;
    DesktopSession desktop_;
    std::string session_;                                // the remote desktop session's object
    std::string stream_;                                 // its screen cast's stream of the monitor
    mutable std::optional<std::pair<int, int>> pointer_; // where the pointer is, once known
};

} // namespace wayland
