#pragma once
// The Win32 API, for the few files that call it where Qt has nothing: lean,
// and without the min and max macros that would break the standard library.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
