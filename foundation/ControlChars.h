// The control characters that frame texts between the program's parts and on the head link:
// STX opens a text or frame, ETX closes it.
#pragma once

inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
