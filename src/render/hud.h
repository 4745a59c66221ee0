// The head-up display: status line, scoreboard, chat entry line, message feed and frame rate.
#pragma once

#include <cstdint>

#include "game/game_state.h"
#include "render/drawing_operations.h"

namespace voidrun {

// Classic colours, 0x00BBGGRR.
constexpr uint32_t kClassicStatusLine = 0x0000FF;  // red
constexpr uint32_t kClassicChatLine = 0xFFFFFF;
constexpr uint32_t kClassicMessageLine = 0x7F7F7F;
constexpr uint32_t kClassicScoreHeader = 0xFFFFFF;
constexpr uint32_t kClassicScoreRow = 0xC8C8C8;
constexpr uint32_t kClassicFrameRate = 0x7F7F7F;
// Sprite engine colours, 0xAARRGGBB.
constexpr uint32_t kSpriteStatusLine = 0xFFFF0000;
constexpr uint32_t kSpriteChatLine = 0xFFFFFFFF;
constexpr uint32_t kSpriteMessageLine = 0xFFB0B0B0;
constexpr uint32_t kSpriteScoreHeader = 0xFFFFFFFF;
constexpr uint32_t kSpriteScoreRow = 0xFFDDDDDD;
constexpr uint32_t kSpriteFrameRate = 0xFFB0B0B0;

// Own name and shields at the top left; every player's kills, deaths and ratio at the top right.
void DrawScoreboard(const GameState& state, DrawingOperations& draw);
// The chat line being typed (while ChatMode), then the feed lines, newest on top.
void DrawMessages(const GameState& state, DrawingOperations& draw);
// "FPS:" and the frame rate at the top right.
void ShowFPS(const GameState& state, DrawingOperations& draw);

}  // namespace voidrun
