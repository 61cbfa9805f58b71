// The extended codes of the PC keyboard: the second character of an extended
// key (NUL, then the code).  Every part of the program names a key by these
// constants; none keeps a copy of a code.
#pragma once

namespace platform::scan {

// Ctrl-@, the NUL character typed as a key.
inline constexpr int kCtrlAt = 3;
inline constexpr int kShiftTab = 15;

// Alt with a letter: the PC numbers them along the keyboard's three rows.
inline constexpr int kAltQ = 16, kAltW = 17, kAltE = 18, kAltR = 19, kAltT = 20, kAltY = 21, kAltU = 22,
                     kAltI = 23, kAltO = 24, kAltP = 25;
inline constexpr int kAltA = 30, kAltS = 31, kAltD = 32, kAltF = 33, kAltG = 34, kAltH = 35, kAltJ = 36,
                     kAltK = 37, kAltL = 38;
inline constexpr int kAltZ = 44, kAltX = 45, kAltC = 46, kAltV = 47, kAltB = 48, kAltN = 49, kAltM = 50;

inline constexpr int kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66, kF9 = 67,
                     kF10 = 68;

// The cursor pad.
inline constexpr int kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                     kPgDn = 81, kIns = 82, kDel = 83;

inline constexpr int kShiftF1 = 84, kShiftF2 = 85, kShiftF3 = 86, kShiftF4 = 87, kShiftF5 = 88, kShiftF6 = 89,
                     kShiftF7 = 90, kShiftF8 = 91, kShiftF9 = 92, kShiftF10 = 93;
inline constexpr int kCtrlF1 = 94, kCtrlF2 = 95, kCtrlF3 = 96, kCtrlF4 = 97, kCtrlF5 = 98, kCtrlF6 = 99,
                     kCtrlF7 = 100, kCtrlF8 = 101, kCtrlF9 = 102, kCtrlF10 = 103;
inline constexpr int kAltF1 = 104, kAltF2 = 105, kAltF3 = 106, kAltF4 = 107, kAltF5 = 108, kAltF6 = 109,
                     kAltF7 = 110, kAltF8 = 111, kAltF9 = 112, kAltF10 = 113;

inline constexpr int kCtrlPrtSc = 114, kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118,
                     kCtrlHome = 119;

// Alt with the top row's digits, minus and equals.
inline constexpr int kAlt1 = 120, kAlt2 = 121, kAlt3 = 122, kAlt4 = 123, kAlt5 = 124, kAlt6 = 125,
                     kAlt7 = 126, kAlt8 = 127, kAlt9 = 128, kAlt0 = 129, kAltMinus = 130, kAltEquals = 131;

inline constexpr int kCtrlPgUp = 132;

// F12, a key the original keyboard did not have: the enhanced keyboard's
// code.  The program opens its extras menu with it.
inline constexpr int kF12 = 134;

// Shift-PgUp, which has no code of its own on the PC (the BIOS gives PgUp's):
// PgUp's 73 with bit 7 set, beyond every code of the enhanced keyboard.  The
// full edition reviews the scrollback with it; everywhere else it is PgUp.
inline constexpr int kShiftPgUp = 73 | 0x80;

}  // namespace platform::scan
