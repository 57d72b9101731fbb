// SPDX-License-Identifier: MIT
// How every GL program run here meets the driver: llvmpipe with one rasteriser thread (so a run
// is as repeatable as the driver allows, and a program and its X server fit on two cores), and
// Mesa's shader cache in a folder of the build's own rather than the user's home.
#pragma once

#include <string>
#include <vector>

namespace harness
{

// The NAME=value entries for a program's environment.
std::vector<std::string> driverEnvironment(const std::string& shaderCache);

} // namespace harness
