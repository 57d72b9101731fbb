// SPDX-License-Identifier: MIT
// The compositors the tests start run as an ordinary user, as they do on a desktop (sway will
// not run as root at all): as root, as nobody, through setpriv.
#pragma once

#include <string>
#include <vector>

namespace wayland
{

// What to put before a command to run it as that user, with `runtimeDir` (its XDG_RUNTIME_DIR)
// given to it: nothing when we are not root. Throws if there is no user nobody.
std::vector<std::string> asOrdinaryUser(const std::string& setpriv, const std::string& runtimeDir);

// The name of the user those commands run as.
std::string ordinaryUserName();

} // namespace wayland
