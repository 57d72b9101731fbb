// SPDX-License-Identifier: MIT
// A private KWin (KDE Plasma's compositor) for the Wayland build's tests: on its virtual back end
// (no outputs' hardware), one output of the size asked, Xwayland off, in a desktop session of its
// own (desktop_session.h). Debian's kwin_wayland carries a file capability that an ordinary user
// cannot take on here, and then it will not start at all: a copy of it, which has none, runs.
// Its screen is read with its own ScreenShot2 (over sd-bus); its pointer and keys are driven as
// KDE's own tools drive them, through its fake input (the tests' kwin-input, a Wayland client on
// org_kde_kwin_fake_input, run as KWin's user: KWin offers it to no other). Both are let in by
// KWin's settings for tests, without asking.
#pragma once

#include "desktop_session.h"
#include "picture.h"

#include <memory>
#include <string>
#include <vector>

namespace wayland
{

struct KWinTools
{
    std::string kwin;       // kwin_wayland
    std::string input;      // kwin-input, its fake input's client ("": no pointer or keys)
    std::string dbusDaemon; // its session bus
    std::string setpriv;    // runs it as nobody when we are root
};

class KWin
{
  public:
    // Starts it with an output of this many pixels at this scale ("1", "2", "1.5": as
    // kwin_wayland's --scale takes it) and connects its fake input; throws, with what it said,
    // if it does not come up.
    KWin(const KWinTools& tools, int width, int height, const std::string& scale = "1");
    ~KWin();
    KWin(const KWin&) = delete;
    KWin& operator=(const KWin&) = delete;

    std::vector<std::string> clientEnv() const;
    // The output as it is now, top row first; throws if it cannot be read.
    oracle::Image screenshot() const;
    // The pointer there; button 1 down or up; a key (its evdev code) down or up.
    void pointAt(int x, int y) const;
    void button(bool down) const;
    void key(unsigned code, bool down) const;
    std::string log() const;

  private:
    // A command to the fake input's client, once KWin has taken it; throws if it is not.
    void tell(const std::string& command) const;
    void answered() const;

    int width_, height_;
    DesktopSession desktop_;
    std::unique_ptr<harness::Process> input_;
    int channel_ = -1; // our end of kwin-input's commands
};

} // namespace wayland
