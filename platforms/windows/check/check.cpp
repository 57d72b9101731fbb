// SPDX-License-Identifier: MIT
// spinning-square-check.exe [--output=FOLDER]
//
// Whether this Windows machine's OpenGL (its own OPENGL32.dll) and the glut32.dll beside the
// program draw it exactly, as oracle/check.h defines the check. Copies the check's folder (the
// program, its glut32.dll and what is beside them) into a private folder, with the frame probe
// (spinning-square-probe.dll, beside the check) in glut32.dll's place and the real one renamed
// glutreal.dll; runs the program there; takes the checked frames from inside its process as the
// probe writes them; judges each at its framebuffer's bits; resizes the window and judges the
// first frame drawn whole at the new size; and ends it with Escape. Prints the GL renderer and
// version and one verdict; on a difference saves both pictures as PNG files in FOLDER (by
// default the check's own folder). Exits with the check's outcome: 0 exact, 1 not, 2 could not
// check. The program never outlives the check, and the private folder goes with it.
//
// It carries no C++ library (fixed buffers and Windows' own calls; the oracle's judging and the
// check's lines are built for that), so that it weighs little beside the program.
#include "check.h"
#include "frame.h"
#include "judge.h"
#include "oracle.h"
#include "png.h"
#include "probe_failed.h"
#include "text.h"

#include <windows.h>

#include <cstdio>

using oracle::Text;

namespace
{

// How long each checked frame may take to come, and the window to appear.
const DWORD frameTimeout = 20000, windowTimeout = 30000;

// A path, as Windows takes it.
struct Path
{
    wchar_t text[MAX_PATH * 2] = L"";

    Path& add(const wchar_t* more)
    {
        lstrcatW(text, more);
        return *this;
    }
    Path& addNarrow(const char* more)
    {
        const int at = lstrlenW(text);
        MultiByteToWideChar(CP_UTF8, 0, more, -1, text + at, MAX_PATH * 2 - at);
        return *this;
    }
};

// A path as a line shows it: UTF-8.
Text narrow(const wchar_t* text)
{
    char bytes[MAX_PATH * 6];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr) == 0)
        bytes[0] = '\0';
    return Text(bytes);
}

// Windows' own words for an error code, on one line.
Text systemMessage(DWORD error)
{
    Text said("error ");
    said.add(static_cast<unsigned long long>(error));
    wchar_t words[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, words, 512, nullptr);
    DWORD end = length;
    while (end > 0 &&
           (words[end - 1] == L'\n' || words[end - 1] == L'\r' || words[end - 1] == L'.'))
        --end;
    words[end] = L'\0';
    if (end > 0)
        said.add(": ").add(narrow(words));
    return said;
}

void say(const Text& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// Bytes read whole, on the process's heap; freed by their owner.
struct Bytes
{
    unsigned char* data = nullptr;
    DWORD size = 0;
    Bytes() = default;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes()
    {
        if (data != nullptr)
            HeapFree(GetProcessHeap(), 0, data);
    }
};

bool readWhole(const wchar_t* path, Bytes& bytes)
{
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const DWORD size = GetFileSize(file, nullptr);
    bool read = size != INVALID_FILE_SIZE;
    if (read)
    {
        bytes.data = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, size + 1));
        DWORD got = 0;
        read =
            bytes.data != nullptr && ReadFile(file, bytes.data, size, &got, nullptr) && got == size;
        bytes.size = size;
        if (read)
            bytes.data[size] = 0;
    }
    CloseHandle(file);
    return read;
}

bool toFile(void* to, const unsigned char* bytes, std::size_t size)
{
    DWORD written = 0;
    return WriteFile(static_cast<HANDLE>(to), bytes, static_cast<DWORD>(size), &written, nullptr) &&
           written == size;
}

bool savePng(const wchar_t* path, const unsigned char* rgba, int width, int height)
{
    const HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool written = check::writePng(rgba, width, height, toFile, file);
    return CloseHandle(file) && written;
}

// The folder a path is in (its last separator cut off).
Path folderOf(const wchar_t* path)
{
    Path folder;
    lstrcpynW(folder.text, path, MAX_PATH * 2);
    for (int i = lstrlenW(folder.text) - 1; i >= 0; --i)
        if (folder.text[i] == L'\\' || folder.text[i] == L'/')
        {
            folder.text[i] = L'\0';
            return folder;
        }
    return Path().add(L".");
}

// A private folder of the check's own, removed with what is in it when the check ends.
struct PrivateFolder
{
    Path path;
    ~PrivateFolder()
    {
        if (path.text[0] == L'\0')
            return;
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW(Path(path).add(L"\\*").text, &found);
        if (search != INVALID_HANDLE_VALUE)
        {
            do
                DeleteFileW(Path(path).add(L"\\").add(found.cFileName).text);
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(path.text);
    }
};

// The program's folder copied into a new private one, the probe in glut32.dll's place.
bool copyFolder(const Path& from, const wchar_t* self, PrivateFolder& to, Text& why)
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
    {
        why = Text("there is no folder for temporary files: ").add(systemMessage(GetLastError()));
        return false;
    }
    for (unsigned attempt = 0;; ++attempt)
    {
        Path candidate;
        wchar_t number[40];
        wsprintfW(number, L"%lu-%u", GetCurrentProcessId(), attempt);
        candidate.add(temp).add(L"spinning-square-check-").add(number);
        if (CreateDirectoryW(candidate.text, nullptr))
        {
            to.path = candidate;
            break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100)
        {
            why = Text("no private folder can be made in ").add(narrow(temp)).add(": ");
            why.add(systemMessage(GetLastError()));
            return false;
        }
    }
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Path(from).add(L"\\*").text, &found);
    if (search == INVALID_HANDLE_VALUE)
    {
        why = Text("the program's folder ").add(narrow(from.text)).add(" cannot be read: ");
        why.add(systemMessage(GetLastError()));
        return false;
    }
    bool copied = true;
    do
    {
        const Path source = Path(from).add(L"\\").add(found.cFileName);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            lstrcmpiW(source.text, self) == 0)
            continue;
        const wchar_t* name =
            lstrcmpiW(found.cFileName, L"glut32.dll") == 0 ? L"glutreal.dll" : found.cFileName;
        copied = copied && CopyFileW(source.text, Path(to.path).add(L"\\").add(name).text, TRUE);
    } while (copied && FindNextFileW(search, &found));
    FindClose(search);
    copied = copied && CopyFileW(Path(from).add(L"\\spinning-square-probe.dll").text,
                                 Path(to.path).add(L"\\glut32.dll").text, FALSE);
    if (!copied)
    {
        why = Text("the program's folder cannot be copied to ").add(narrow(to.path.text));
        why.add(": ").add(systemMessage(GetLastError()));
    }
    return copied;
}

// The program, in a job that ends it when the check ends, however the check ends.
struct Program
{
    PROCESS_INFORMATION process = {};
    HANDLE job = nullptr;
    ~Program()
    {
        if (job != nullptr)
            CloseHandle(job); // ends the program if it still runs
        if (process.hProcess != nullptr)
        {
            WaitForSingleObject(process.hProcess, 5000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
};

bool start(const Path& path, Program& program, Text& why)
{
    program.job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (program.job == nullptr ||
        !SetInformationJobObject(program.job, JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
    {
        why = Text("no job to keep it in: ").add(systemMessage(GetLastError()));
        return false;
    }
    Path commandLine = Path().add(L"\"").add(path.text).add(L"\"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessW(path.text, commandLine.text, nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, folderOf(path.text).text, &startup, &program.process))
    {
        why = Text("could not be started: ").add(systemMessage(GetLastError()));
        program.process = {};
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

// How it ended, after "the program" or "it": "exited with status 3", or for the status Windows
// gives a process an exception ended, "crashed (exception 0xc0000005)".
Text howItEnded(const Program& program)
{
    DWORD code = 0;
    GetExitCodeProcess(program.process.hProcess, &code);
    if (code < 0xc0000000u)
        return Text("exited with status ").add(static_cast<unsigned long long>(code));
    Text text("crashed (exception 0x");
    for (int shift = 28; shift >= 0; shift -= 4)
        text.add("0123456789abcdef"[(code >> shift) & 0xf]);
    return text.add(')');
}

// The frame probe's own failure (probe_failed.h), as a reason the check could not check: what it
// could not write and Windows' words for why; empty where the program did not end so.
Text probesFault(const Path& folder, const Program& program)
{
    Bytes note;
    const bool noted = readWhole(Path(folder).add(L"\\probe-failed").text, note);
    DWORD code = 0;
    if (!noted && (running(program) || !GetExitCodeProcess(program.process.hProcess, &code) ||
                   code != probeFailedStatus))
        return Text();
    Text why("the frame probe failed: it could not write ");
    if (!noted)
        return why.add("what the check reads (it noted nothing)");
    char* error = reinterpret_cast<char*>(note.data);
    while (*error != '\0' && *error != ' ')
        ++error;
    if (*error == ' ')
        *error++ = '\0';
    DWORD number = 0;
    for (; *error >= '0' && *error <= '9'; ++error)
        number = number * 10 + static_cast<DWORD>(*error - '0');
    return why.add(reinterpret_cast<char*>(note.data))
        .add(" (")
        .add(systemMessage(number))
        .add(')');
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
        lstrcmpA(title, oracle::windowTitle) == 0)
    {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND programWindow(const Program& program)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < windowTimeout && running(program))
    {
        Search search = {program.process.dwProcessId, nullptr};
        EnumWindows(offer, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr)
            return search.found;
        Sleep(50);
    }
    return nullptr;
}

// A frame file the probe writes, once it is there and whole; false if the program ends first or
// the time runs out.
bool probeFrame(const Path& path, const Program& program, Bytes& bytes, frames::FrameHeader& header)
{
    const DWORD start = GetTickCount();
    for (;;)
    {
        const bool ended = !running(program); // a frame written just before the end counts
        if (readWhole(path.text, bytes))
            return frames::readFrameHeader(bytes.data, bytes.size, header);
        if (ended || GetTickCount() - start > frameTimeout)
            return false;
        Sleep(10);
    }
}

// One frame against the exact picture at its angle and bits; on a difference, says so and saves
// both.
bool drawnExactly(const Bytes& bytes, const frames::FrameHeader& frame, const Path& output)
{
    const double angle = static_cast<double>(oracle::angleOfFrame(frame.index));
    const oracle::Pixels seen = {bytes.data + frames::frameHeaderSize, frame.width, frame.height};
    const oracle::Judgement judgement = oracle::judge(seen, frame.viewport, angle, frame.bits);
    if (judgement.matches)
        return true;
    const SIZE_T size = static_cast<SIZE_T>(frame.width) * static_cast<SIZE_T>(frame.height) * 4;
    auto* expected = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, size + 1));
    const Path seenPath = Path(output).add(L"\\").addNarrow(check::seenName(frame.index).c_str());
    const Path expectedPath =
        Path(output).add(L"\\").addNarrow(check::expectedName(frame.index).c_str());
    bool saved = expected != nullptr;
    if (saved)
    {
        oracle::drawSquare(expected, oracle::corners, frame.width, frame.height, frame.viewport,
                           angle, judgement.split, frame.bits);
        saved = savePng(seenPath.text, seen.rgba, frame.width, frame.height) &&
                savePng(expectedPath.text, expected, frame.width, frame.height);
        HeapFree(GetProcessHeap(), 0, expected);
    }
    say(check::notExactLine(frame.index, oracle::report(judgement, frame.width, frame.height,
                                                        frame.viewport, angle, frame.bits)
                                             .c_str()));
    if (saved)
        say(check::savedLine(narrow(seenPath.text).c_str(), narrow(expectedPath.text).c_str()));
    return false;
}

// Its client area made this size, as a user's drag would: the window's frame added, as the
// window has it. Not the frame AdjustWindowRectEx gives: where the display is scaled, that can
// be the frame at another scale than the program's window is drawn at (Wine 10 at 144 dpi).
bool resize(HWND window, int width, int height)
{
    RECT outer = {}, client = {};
    if (GetWindowRect(window, &outer) == 0 || GetClientRect(window, &client) == 0)
        return false;
    const int frameWidth = (outer.right - outer.left) - (client.right - client.left);
    const int frameHeight = (outer.bottom - outer.top) - (client.bottom - client.top);
    return SetWindowPos(window, nullptr, 0, 0, width + frameWidth, height + frameHeight,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

check::Outcome checkProgram(const Path& folder, const Path& output)
{
    // The probe is told where to write, and what, through the environment the program inherits.
    Text list;
    for (std::size_t i = 0; i < check::frameCount; ++i)
        list.add(i == 0 ? "" : ",").add(static_cast<unsigned long long>(check::frames[i]));
    Text size;
    size.add(check::resizedWidth).add('x').add(check::resizedHeight);
    SetEnvironmentVariableW(L"PROBE_DIR", folder.text);
    SetEnvironmentVariableA("PROBE_FRAMES", list.c_str());
    SetEnvironmentVariableA("PROBE_SIZE", size.c_str());

    Program program;
    Text why;
    if (!start(Path(folder).add(L"\\spinning-square.exe"), program, why))
    {
        say(check::couldNotCheckLine(Text("the program ").add(why).c_str()));
        return check::couldNotCheck;
    }
    const HWND window = programWindow(program);
    if (window == nullptr)
    {
        Text said("nothing; it ");
        if (running(program))
            said = Text("nothing, in ").add(static_cast<long long>(windowTimeout / 1000)).add(" s");
        else
            said.add(howItEnded(program));
        say(check::couldNotCheckLine(check::noWindowWhy(said.c_str()).c_str()));
        return check::couldNotCheck;
    }
    bool named = false;
    for (const auto k : check::frames)
    {
        Bytes bytes;
        frames::FrameHeader frame;
        wchar_t name[64];
        wsprintfW(name, L"\\frame-%lu.bin", static_cast<unsigned long>(k));
        const bool came = probeFrame(Path(folder).add(name), program, bytes, frame);
        if (!named)
        {
            Bytes renderer;
            if (readWhole(Path(folder).add(L"\\gl-renderer").text, renderer))
            {
                char* version = reinterpret_cast<char*>(renderer.data);
                while (*version != '\0' && *version != '\n')
                    ++version;
                if (*version == '\n')
                    *version++ = '\0';
                for (char* end = version; *end != '\0'; ++end)
                    if (*end == '\n' || *end == '\r')
                        *end = '\0';
                say(check::rendererLine(reinterpret_cast<char*>(renderer.data)));
                say(check::versionLine(version));
            }
            named = true;
        }
        if (!came)
        {
            if (const Text fault = probesFault(folder, program); fault.c_str()[0] != '\0')
            {
                say(check::couldNotCheckLine(fault.c_str()));
                return check::couldNotCheck;
            }
            say(check::neverDrawnLine(k, running(program)
                                             ? "was still running but did not draw it in time"
                                             : howItEnded(program).c_str()));
            return check::notExact;
        }
        if (!drawnExactly(bytes, frame, output))
            return check::notExact;
    }

    if (!resize(window, check::resizedWidth, check::resizedHeight))
    {
        say(check::couldNotCheckLine(
            Text("the window cannot be resized: ").add(systemMessage(GetLastError())).c_str()));
        return check::couldNotCheck;
    }
    Bytes bytes;
    frames::FrameHeader sized;
    if (!probeFrame(Path(folder).add(L"\\sized.bin"), program, bytes, sized))
    {
        if (const Text fault = probesFault(folder, program); fault.c_str()[0] != '\0')
        {
            say(check::couldNotCheckLine(fault.c_str()));
            return check::couldNotCheck;
        }
        if (!running(program))
        {
            say(check::neverDrawnLine(check::frames[check::frameCount - 1] + 1,
                                      howItEnded(program).c_str()));
            return check::notExact;
        }
        say(check::couldNotCheckLine(check::resizeRefusedWhy().c_str()));
        return check::couldNotCheck;
    }
    if (!drawnExactly(bytes, sized, output))
        return check::notExact;

    // Escape as the keyboard gives it to a window: the character 27.
    PostMessageW(window, WM_CHAR, VK_ESCAPE, 1);
    if (WaitForSingleObject(program.process.hProcess,
                            static_cast<DWORD>(check::escapeSeconds) * 1000) != WAIT_OBJECT_0)
    {
        say(check::escapeLine(
            Text("was still running after ").add(check::escapeSeconds).add(" s").c_str()));
        return check::notExact;
    }
    DWORD code = 0;
    GetExitCodeProcess(program.process.hProcess, &code);
    if (code != 0)
    {
        say(check::escapeLine(howItEnded(program).c_str()));
        return check::notExact;
    }
    say(check::exactLine(sized.bits));
    return check::exact;
}

// Whether the folder can take the pictures: made if need be, and a file written into it.
bool writable(const Path& folder, Text& why)
{
    if (!CreateDirectoryW(folder.text, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    {
        why = systemMessage(GetLastError());
        return false;
    }
    const HANDLE file =
        CreateFileW(Path(folder).add(L"\\.writable").text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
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
    return check::couldNotCheck;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Path self;
    GetModuleFileNameW(nullptr, self.text, MAX_PATH * 2);
    const Path folder = folderOf(self.text);
    Path output = folder;
    for (int i = 1; i < argc; ++i)
    {
        const wchar_t* flag = L"--output=";
        const int length = lstrlenW(flag);
        if (CompareStringOrdinal(argv[i], length, flag, length, FALSE) == CSTR_EQUAL &&
            argv[i][length] != L'\0')
            output = Path().add(argv[i] + length);
        else
            return usage();
    }
    for (int end = lstrlenW(output.text);
         end > 3 && (output.text[end - 1] == L'\\' || output.text[end - 1] == L'/'); --end)
        output.text[end - 1] = L'\0';

    for (const wchar_t* needed : {L"\\spinning-square.exe", L"\\spinning-square-probe.dll"})
    {
        const Path path = Path(folder).add(needed);
        if (GetFileAttributesW(path.text) == INVALID_FILE_ATTRIBUTES)
        {
            say(check::couldNotCheckLine(Text("there is no ")
                                             .add(narrow(path.text))
                                             .add(": keep this check in the folder of the program")
                                             .c_str()));
            return check::couldNotCheck;
        }
    }
    Text why;
    if (!writable(output, why))
    {
        say(check::couldNotCheckLine(
            check::unwritableWhy(narrow(output.text).c_str(), why.c_str()).c_str()));
        return check::couldNotCheck;
    }
    say(Text("program: ").add(narrow(Path(folder).add(L"\\spinning-square.exe").text)));
    PrivateFolder copy;
    if (!copyFolder(folder, self.text, copy, why))
    {
        say(check::couldNotCheckLine(why.c_str()));
        return check::couldNotCheck;
    }
    return checkProgram(copy.path, output);
}
