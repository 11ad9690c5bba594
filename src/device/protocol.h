// Words and frame limits of the cable protocol.
#pragma once

#include <cstdint>

inline constexpr const char* kWordWrite = "WRITE";
inline constexpr const char* kWordRead = "READ";
inline constexpr const char* kWordReady = "READY";
inline constexpr const char* kWordReadyNext = "READYNEXT";
inline constexpr const char* kWordNext = "NEXT";
inline constexpr const char* kWordOk = "OK";
inline constexpr const char* kWordError = "ERROR";

inline constexpr std::uint8_t kFrameStart = 0x3A;  // ':'
inline constexpr int kFrameDataMax = 32;           // what the utility sends
inline constexpr int kFrameDataLimit = 36;         // device frames carry fewer
inline constexpr int kFrameBufferSize = kFrameDataMax + 3;
inline constexpr std::uint8_t kEndFrame[3] = {0x3A, 0x00, 0xC6};

// Replies are read with this capacity; 100 bytes or more queued read as nothing.
inline constexpr int kPollCapacity = 100;
