// SPDX-License-Identifier: MIT
// Who may connect to the X servers this process starts: only clients that hold a cookie made for
// this process, in an authority file in a folder only its user can read. Every Xvfb it starts
// takes the file (-auth), and XAUTHORITY names it in this process's environment, which the
// programs it starts inherit; the user's own ~/.Xauthority is neither read for them nor changed.
#pragma once

#include <string>

namespace harness
{

// The authority file, made the first time it is asked for (a MIT-MAGIC-COOKIE-1 of 16 random
// bytes, for any display number), with XAUTHORITY set to it. Throws if it cannot be made.
const std::string& privateAuthority();

} // namespace harness
