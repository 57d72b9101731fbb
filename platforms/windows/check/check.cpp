// SPDX-License-Identifier: MIT
// spinning-square-check.exe [--output=FOLDER]
//
// Whether this Windows machine's OpenGL (its own OPENGL32.dll) and the glut32.dll beside the
// program draw it exactly. Starts the spinning-square.exe that is in the check's own folder,
// reads pictures of its window back from the screen while it turns and after a resize, judges
// each against the exact picture (it must show the square exactly at some multiple of a quarter
// degree, turning anticlockwise), and ends it with Escape. Prints the GL renderer and version,
// then one verdict. On the first difference it says what it expected and saw, and saves both
// pictures as PNG files in FOLDER (by default the check's own folder). Exits 0 when every
// picture is exact, 1 when one is not (or the program fails), 2 when it could not check: a wrong
// command line, no program beside it, no OpenGL, a program that shows no window, a folder it
// cannot write. The program never outlives the check.
#include "oracle.h"
#include "picture.h"
#include "png.h"

#include <windows.h>

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace
{

enum Outcome
{
    exact = 0,
    notExact = 1,
    couldNotCheck = 2
};

// Pictures of the turning square, this many milliseconds apart, then one after a resize to this
// size.
const int turningPictures = 12;
const DWORD burstInterval = 20;
const int resizedWidth = 500, resizedHeight = 200;
// How long a picture may take to show the square exactly: one read back may catch a swap under
// way, so it is read again until then.
const DWORD pictureTimeout = 2000;

std::string utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// Windows' own words for an error code, on one line.
std::string systemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string said = text != nullptr ? utf8(text) : "";
    LocalFree(text);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.'))
        said.pop_back();
    return "error " + std::to_string(error) + (said.empty() ? "" : ": " + said);
}

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::wstring folderOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

std::wstring ownPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size())
        {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The GL renderer and version, from a context of the check's own on a window of the kind the
// toolkit makes (double-buffered RGBA): the same OPENGL32.dll and driver as the program's. Also
// the bits that kind of framebuffer keeps of each channel.
struct GlStack
{
    std::string renderer, version;
    oracle::ChannelBits bits;
};

std::optional<GlStack> glStack(std::string& why)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"spinning-square-check";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowW(windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 16,
                                      16, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
    {
        why = "no window could be made for an OpenGL context: " + systemMessage(GetLastError());
        return std::nullopt;
    }
    const HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR wanted = {};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 24;
    wanted.iLayerType = PFD_MAIN_PLANE;
    std::optional<GlStack> stack;
    const int format = ChoosePixelFormat(dc, &wanted);
    PIXELFORMATDESCRIPTOR chosen = {};
    HGLRC context = nullptr;
    if (format == 0 || !DescribePixelFormat(dc, format, sizeof chosen, &chosen) ||
        !SetPixelFormat(dc, format, &chosen))
        why = "this machine's OpenGL has no double-buffered RGBA pixel format: " +
              systemMessage(GetLastError());
    else if ((context = wglCreateContext(dc)) == nullptr || !wglMakeCurrent(dc, context))
        why = "this machine's OpenGL made no context: " + systemMessage(GetLastError());
    else
    {
        auto text = [](GLenum name)
        {
            const auto* value = reinterpret_cast<const char*>(glGetString(name));
            return std::string(value != nullptr ? value : "(none)");
        };
        stack = GlStack{text(GL_RENDERER),
                        text(GL_VERSION),
                        {chosen.cRedBits, chosen.cGreenBits, chosen.cBlueBits}};
        wglMakeCurrent(nullptr, nullptr);
    }
    if (context != nullptr)
        wglDeleteContext(context);
    ReleaseDC(window, dc);
    DestroyWindow(window);
    return stack;
}

// The program, in a job that ends it when the check ends, however the check ends.
struct Program
{
    PROCESS_INFORMATION process = {};
    HANDLE job = nullptr;
};

bool start(const std::wstring& path, Program& program, std::string& why)
{
    program.job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (program.job == nullptr ||
        !SetInformationJobObject(program.job, JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
    {
        why = "no job to keep it in: " + systemMessage(GetLastError());
        return false;
    }
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    const std::wstring folder = folderOf(path);
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, folder.c_str(), &startup, &program.process))
    {
        why = "it could not be started: " + systemMessage(GetLastError());
        return false;
    }
    AssignProcessToJobObject(program.job, program.process.hProcess);
    ResumeThread(program.process.hThread);
    return true;
}

bool running(const Program& program)
{
    return WaitForSingleObject(program.process.hProcess, 0) == WAIT_TIMEOUT;
}

DWORD exitCode(const Program& program)
{
    DWORD code = 0;
    GetExitCodeProcess(program.process.hProcess, &code);
    return code;
}

// The program's visible window with the program's title.
struct Search
{
    DWORD processId;
    HWND found;
};

BOOL CALLBACK offer(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    if (owner == search->processId && IsWindowVisible(window) &&
        std::string(title) == oracle::windowTitle)
    {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND programWindow(const Program& program, DWORD timeout)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeout && running(program))
    {
        Search search = {program.process.dwProcessId, nullptr};
        EnumWindows(offer, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr)
            return search.found;
        Sleep(50);
    }
    return nullptr;
}

// What the window's client area shows on the screen, bottom row first as GL reads it back.
std::optional<oracle::Image> screenPicture(HWND window)
{
    RECT client;
    POINT origin = {0, 0};
    if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin))
        return std::nullopt;
    oracle::Image image = oracle::Image::filled(client.right, client.bottom, 0, 0, 0);
    if (image.width <= 0 || image.height <= 0)
        return std::nullopt;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = image.height; // bottom-up, as GL's rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    void* pixels = nullptr;
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    bool copied = false;
    if (bitmap != nullptr)
    {
        const HGDIOBJ was = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, image.width, image.height, screen, origin.x, origin.y,
                        SRCCOPY) != 0;
        GdiFlush();
        if (copied)
        {
            const auto* bgra = static_cast<const unsigned char*>(pixels);
            for (std::size_t i = 0; i < image.rgba.size(); i += 4)
            {
                image.rgba[i] = bgra[i + 2];
                image.rgba[i + 1] = bgra[i + 1];
                image.rgba[i + 2] = bgra[i];
            }
        }
        SelectObject(memory, was);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return copied ? std::optional(image) : std::nullopt;
}

// A picture of the window, of this size if one is asked for, that shows the square exactly at a
// quarter degree, read again until one does or the time is up; the last one read either way.
struct Look
{
    std::optional<oracle::Image> picture;
    std::optional<double> angle;
};

Look look(HWND window, const oracle::ChannelBits& bits, int width = 0, int height = 0)
{
    Look seen;
    const DWORD start = GetTickCount();
    do
    {
        seen.picture = screenPicture(window);
        if (seen.picture &&
            (width == 0 || (seen.picture->width == width && seen.picture->height == height)))
        {
            const oracle::Viewport viewport = {0, 0, seen.picture->width, seen.picture->height};
            seen.angle = oracle::fitAngle(*seen.picture, viewport, bits);
            if (seen.angle)
                return seen;
        }
        Sleep(20);
    } while (GetTickCount() - start < pictureTimeout);
    return seen;
}

bool save(const std::wstring& path, const oracle::Image& image)
{
    const std::string bytes = check::pngBytes(image);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool done =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    return CloseHandle(file) && done;
}

// What a picture that is not the square exactly shows, against the square it is nearest to;
// both saved.
void reportFault(const std::string& what, const Look& seen, const oracle::ChannelBits& bits,
                 const std::wstring& output)
{
    if (!seen.picture)
    {
        say(what + " could not be read from the screen");
        return;
    }
    const oracle::Viewport viewport = {0, 0, seen.picture->width, seen.picture->height};
    const double angle = oracle::closestAngle(*seen.picture, viewport, bits);
    const oracle::Verdict verdict = oracle::compare(*seen.picture, viewport, angle, bits);
    const std::wstring name = output + L"\\spinning-square";
    const bool saved =
        save(name + L"-seen.png", *seen.picture) && save(name + L"-expected.png", verdict.expected);
    say(what + " is not drawn exactly: no multiple of a quarter degree fits it; nearest is " +
        verdict.report);
    if (saved)
        say("saved what it drew as " + utf8(name) + "-seen.png and the exact picture as " +
            utf8(name) + "-expected.png");
    else
        say("could not save the pictures in " + utf8(output) + ": " +
            systemMessage(GetLastError()));
}

// "12.5" or "3", as the angles are: multiples of a quarter degree.
std::string degrees(double angle)
{
    std::string text = std::to_string(angle);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// Its client area made this size, as a user's drag would: the window's frame added.
bool resize(HWND window, int width, int height)
{
    RECT rect = {0, 0, width, height};
    const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    AdjustWindowRectEx(&rect, style, FALSE, extendedStyle);
    return SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

Outcome checkProgram(const std::wstring& path, const oracle::ChannelBits& bits,
                     const std::wstring& output)
{
    Program program;
    std::string why;
    if (!start(path, program, why))
    {
        say("could not check: " + utf8(path) + ": " + why);
        return couldNotCheck;
    }
    const HWND window = programWindow(program, 30000);
    if (window == nullptr)
    {
        say(std::string("could not check: no window titled \"") + oracle::windowTitle +
            "\" appeared; " +
            (running(program)
                 ? "after 30 s"
                 : "the program ended with status " + std::to_string(exitCode(program))));
        return couldNotCheck;
    }

    // Read back from the screen: the window in front of any other.
    SetForegroundWindow(window);
    // A burst of pictures a few frames apart, judged once all are taken: far less than half a
    // turn between two, so the way it turns is plain whatever the machine's pace.
    std::vector<oracle::Image> burst;
    for (int i = 0; i < turningPictures; ++i)
    {
        if (auto picture = screenPicture(window))
            burst.push_back(std::move(*picture));
        Sleep(burstInterval);
    }
    if (burst.empty())
    {
        say("could not check: the window's pictures cannot be read back from the screen");
        return couldNotCheck;
    }
    std::vector<double> angles;
    double previous = 0; // the angle of the picture before, where it had one
    bool afterOne = false;
    for (std::size_t i = 0; i < burst.size(); ++i)
    {
        const oracle::Viewport viewport = {0, 0, burst[i].width, burst[i].height};
        const auto angle = oracle::fitAngle(burst[i], viewport, bits);
        if (!angle)
        {
            // One read back may catch a swap under way: it counts as a fault only if the window
            // shows no exact picture for a while.
            const Look seen = look(window, bits);
            if (!seen.angle)
            {
                reportFault("the turning square", seen, bits, output);
                return notExact;
            }
            afterOne = false;
            continue;
        }
        if (afterOne)
        {
            const double turn = std::fmod(*angle - previous + 360.0, 360.0);
            if (turn >= 180)
            {
                say("it turned clockwise: from " + degrees(previous) + " to " + degrees(*angle) +
                    " degrees in " + std::to_string(burstInterval) + " ms");
                return notExact;
            }
        }
        previous = *angle;
        afterOne = true;
        angles.push_back(*angle);
    }
    if (angles.size() < 2 || std::count(angles.begin(), angles.end(), angles.front()) ==
                                 static_cast<std::ptrdiff_t>(angles.size()))
    {
        say("it does not turn: " + std::to_string(angles.size()) + " exact pictures, all at " +
            (angles.empty() ? std::string("no angle") : degrees(angles.front()) + " degrees"));
        return notExact;
    }

    if (!resize(window, resizedWidth, resizedHeight))
    {
        say("could not check: the window cannot be resized: " + systemMessage(GetLastError()));
        return couldNotCheck;
    }
    const Look resized = look(window, bits, resizedWidth, resizedHeight);
    if (!resized.picture || resized.picture->width != resizedWidth ||
        resized.picture->height != resizedHeight)
    {
        say("could not check: the window did not take the size " + std::to_string(resizedWidth) +
            "x" + std::to_string(resizedHeight) + " it was given");
        return couldNotCheck;
    }
    if (!resized.angle)
    {
        reportFault("the picture after a resize to " + std::to_string(resizedWidth) + "x" +
                        std::to_string(resizedHeight),
                    resized, bits, output);
        return notExact;
    }

    // Escape as the keyboard gives it to a window: the character 27.
    PostMessageW(window, WM_CHAR, VK_ESCAPE, 1);
    if (WaitForSingleObject(program.process.hProcess, 5000) != WAIT_OBJECT_0)
    {
        say("Escape did not end it: it was still running after 5 s");
        return notExact;
    }
    if (exitCode(program) != 0)
    {
        say("Escape ended it with status " + std::to_string(exitCode(program)) + ", not 0");
        return notExact;
    }
    say(std::to_string(angles.size()) + " pictures of the turning square (" +
        degrees(angles.front()) + " to " + degrees(angles.back()) +
        " degrees, anticlockwise) and one after a resize to " + std::to_string(resizedWidth) + "x" +
        std::to_string(resizedHeight) + " drawn exactly at " + oracle::describe(bits) +
        " bits; Escape ended it with status 0");
    return exact;
}

// Whether the folder can take the pictures: made if need be, and a file written into it.
bool writable(const std::wstring& folder, std::string& why)
{
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    {
        why = systemMessage(GetLastError());
        return false;
    }
    const std::wstring probe = folder + L"\\.writable";
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        why = systemMessage(GetLastError());
        return false;
    }
    CloseHandle(file);
    return true;
}

int usage()
{
    std::fputs("usage: spinning-square-check.exe [--output=FOLDER]\n", stderr);
    return couldNotCheck;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring self = ownPath();
    std::wstring output = folderOf(self);
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring arg = argv[i];
        const std::wstring flag = L"--output=";
        if (arg.rfind(flag, 0) == 0 && arg.size() > flag.size())
            output = arg.substr(flag.size());
        else
            return usage();
    }
    while (output.size() > 3 && (output.back() == L'\\' || output.back() == L'/'))
        output.pop_back();

    const std::wstring program = folderOf(self) + L"\\spinning-square.exe";
    if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        say("could not check: there is no " + utf8(program) +
            ": keep this check in the folder of the program");
        return couldNotCheck;
    }
    std::string why;
    if (!writable(output, why))
    {
        say("could not check: cannot write the pictures into " + utf8(output) + ": " + why);
        return couldNotCheck;
    }
    const auto stack = glStack(why);
    if (!stack)
    {
        say("could not check: " + why);
        return couldNotCheck;
    }
    say("GL renderer: " + stack->renderer);
    say("GL version: " + stack->version);
    say("program: " + utf8(program));
    return checkProgram(program, stack->bits, output);
}
