# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers (POSIX
# threads, so that std::thread and std::mutex are available). Test programs
# run under Wine through the crossing emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZELM_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZELM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELM_MINGW_TRIPLET}-windres)

# Where the Windows libraries are: Debian's MinGW zlib, and the prefix of
# the Qt and libzip built for Windows (ZELM_WINDOWS_PREFIX).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELM_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${ZELM_MINGW_TRIPLET} ${ZELM_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs each test program under Wine through a small harness.
find_program(ZELM_WINE NAMES wine)
if(ZELM_WINE AND ZELM_WINDOWS_PREFIX)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-test.sh)
endif()
