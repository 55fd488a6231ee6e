// The desktop backend's parts of its own on Windows.
#include "console/sdl/windows_desktop.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace brixfall::console {

double localTimeOfDay() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond + now.wMilliseconds / 1000.0;
}

void sleepFor(double seconds) {
    if (!(seconds > 0)) return;
    Sleep(static_cast<DWORD>(std::min(seconds, 1.0) * 1000));
}

namespace {

// A handle the program was given at its start (a file, a pipe, a console).
bool given(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void printToStartingConsole() {
    const bool out = given(STD_OUTPUT_HANDLE), error = given(STD_ERROR_HANDLE);
    if (out && error) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: nowhere to print
    if (!out && std::freopen("CONOUT$", "w", stdout) != nullptr) std::setvbuf(stdout, nullptr, _IOLBF, 4096);
    if (!error && std::freopen("CONOUT$", "w", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace brixfall::console
