#pragma once

// The player's enumerations and event types.

#include "bgr_bitmap.h"

#include <cstdint>
#include <functional>

enum TPlayState : int { psPlay = 0, psPause = 1, psResume = 2, psStep = 3, psStop = 4, psEnd = 5 };
enum TAudioDriver : int { adDefault = 0, adDirectSound = 1, adWaveOut = 2 };
enum TVideoDriver : int { vdDefault = 0, vdDirectDraw = 1, vdGDI = 2 };
using TAudioVolume = int; // 0..128

class TCustomPlayer;

// Duration in µs (-1 unknown, 0 image sequence); the picture size (-1, -1 without video); the
// surface size, which the handler may change.
using TFileOpenEvent = std::function<void(TCustomPlayer* sender, int64_t duration, int frameWidth,
                                          int frameHeight, int& screenWidth, int& screenHeight)>;
using THookEvent = std::function<void(TCustomPlayer* sender, TBitmap* bitmap, int64_t pts)>;
using TPositionEvent = std::function<void(TCustomPlayer* sender, int64_t pts)>;
using TPlayStateEvent = std::function<void(TCustomPlayer* sender, TPlayState state)>;

const char* PlayStateName(TPlayState state);
