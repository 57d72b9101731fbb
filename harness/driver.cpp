// SPDX-License-Identifier: MIT
#include "driver.h"

namespace harness
{

// The folder is passed on as given; nothing here creates it.
std::vector<std::string> driverEnvironment(const std::string& shaderCache)
{
    return {"LP_NUM_THREADS=1", "MESA_SHADER_CACHE_DIR=" + shaderCache};
}

} // namespace harness
