// SPDX-License-Identifier: MIT
#include "ordinary_user.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace wayland
{

// The effective uid alone decides: for root, asOrdinaryUser hands the runtime folder to nobody and
// returns the setpriv prefix, and ordinaryUserName makes the same test, so both speak of one user.
std::vector<std::string> asOrdinaryUser(const std::string& setpriv, const std::string& runtimeDir)
{
    if (geteuid() != 0)
        return {};
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
        throw std::runtime_error("this machine has no user nobody to run a compositor as");
    // Owner only, so that after the chown just nobody and root can enter.
    std::filesystem::permissions(runtimeDir, std::filesystem::perms::owner_all);
    if (chown(runtimeDir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
        throw std::runtime_error("cannot give the runtime folder " + runtimeDir + " to nobody");
    // Changing uid and gid alone would leave root's supplementary groups in place.
    return {setpriv, "--reuid=" + std::to_string(nobody->pw_uid),
            "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
}

std::string ordinaryUserName()
{
    if (geteuid() == 0)
        return "nobody";
    const passwd* me = getpwuid(geteuid());
    if (me == nullptr)
        throw std::runtime_error("this process's user has no name");
    return me->pw_name;
}

} // namespace wayland
