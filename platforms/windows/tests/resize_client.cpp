// SPDX-License-Identifier: MIT
// resize-client TITLE WIDTH HEIGHT (a Windows program, run under Wine beside the one tested)
//
// Resizes the top-level window of that title as Windows itself would: SetWindowPos, with the
// window's frame added so that its client area becomes WIDTH x HEIGHT. Exits 0 once done, 1 if
// there is no such window, 2 on a bad command line, 3 if Windows refused.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    HWND window = FindWindowA(nullptr, argv[1]);
    if (window == nullptr)
        return 1;
    RECT rect = {0, 0, std::atoi(argv[2]), std::atoi(argv[3])};
    const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
    AdjustWindowRectEx(&rect, style, FALSE, extendedStyle);
    const bool done =
        SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
    return done ? 0 : 3;
}
