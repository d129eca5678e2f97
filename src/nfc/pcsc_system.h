#pragma once

// The PC/SC declarations of the system: pcsc-lite's on Linux, WinSCard's on Windows.
// Both name the same calls, codes and structures; the ANSI forms of WinSCard's structures
// are the ones that match (reader names as char strings).
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winscard.h>
#else
#include <PCSC/winscard.h>
#endif
