# SPDX-License-Identifier: MIT
# Cross-building for 64-bit ARM Linux (arm64) with Debian's cross compiler, against the arm64
# libraries that multiarch installs beside this machine's own (/usr/lib/aarch64-linux-gnu).
# What a build runs of its own runs under qemu's user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)
# pkg-config, where a find module asks it, must describe the arm64 libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
