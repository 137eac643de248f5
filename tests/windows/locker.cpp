// Holds a file open without sharing, as Excel holds an open CSV, for the
// checks that run the Windows programs under Wine:
//   locker.exe FILE SECONDS [STOP-FILE]
// It says "locked" once it holds the file, and lets go after SECONDS or as
// soon as STOP-FILE exists.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <shellapi.h>

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3)
        return 2;
    const HANDLE file =
        CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::puts("locked");
    std::fflush(stdout);
    const long tenths = std::wcstol(argv[2], nullptr, 10) * 10;
    for (long i = 0; i < tenths; ++i) {
        if (argc > 3 && GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(100);
    }
    CloseHandle(file);
    return 0;
}
