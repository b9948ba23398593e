// Base types of the Windows stand-in, with the platform's own names and widths.
//
// Handles are 16-bit values as on the real platform; far pointers are pc::FarPtr (selector and
// offset into the emulated machine's memory). Program code that needs a host pointer to a string
// uses LPCSTR/LPSTR, which are host pointers here: strings the program passes to USER and
// KERNEL live in host memory (its own records and buffers), not in the emulated machine.
#pragma once

#include "platform/pc/memory.h"

#include <cstdint>

namespace win {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint16_t;
using BOOL = int16_t;
using LONG = int32_t;
using HANDLE = uint16_t;
using HWND = uint16_t;
using HINSTANCE = uint16_t;
using HGLOBAL = uint16_t;
using HMENU = uint16_t;
using HICON = uint16_t;
using HCURSOR = uint16_t;
using HBRUSH = uint16_t;
using HFONT = uint16_t;
using HDC = uint16_t;
using HFILE = int16_t;
using WPARAM = uint16_t;
using LPARAM = int32_t;
using LRESULT = int32_t;
using LPSTR = char*;
using LPCSTR = const char*;
using FARPTR = pc::FarPtr;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr HFILE HFILE_ERROR = -1;

constexpr WORD LOWORD(DWORD v) {
    return WORD(v);
}
constexpr WORD HIWORD(DWORD v) {
    return WORD(v >> 16);
}
constexpr BYTE LOBYTE(WORD v) {
    return BYTE(v);
}
constexpr BYTE HIBYTE(WORD v) {
    return BYTE(v >> 8);
}
constexpr DWORD MAKELONG(WORD lo, WORD hi) {
    return DWORD(hi) << 16 | lo;
}

} // namespace win
