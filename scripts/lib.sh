# Shared by the scripts in this folder: package lists, installing what is missing, the builds.

# What building the program and its headless tool needs, on Debian 12.
LINUX_BUILD_PACKAGES=(cmake ninja-build g++ libglut-dev libgl-dev libglu1-mesa-dev
    libgl1-mesa-dri libglx-mesa0 libx11-dev libxtst-dev libpng-dev)
# What the Linux tests need on top: GoogleTest, a virtual X server and a GL call tracer.
LINUX_TEST_PACKAGES=(libgtest-dev xvfb apitrace)

# Installs whichever of the named Debian packages are not installed yet; through sudo when not
# run as root. Nothing is asked for when everything is already there.
need_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing missing packages: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configures and builds build/linux; $1 is ON to build the tests too.
build_linux() {
    cmake --preset linux -DBUILD_TESTING="${1:-OFF}" >/dev/null
    cmake --build --preset linux
}
