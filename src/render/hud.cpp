// The head-up display's texts at their fixed places on the 800 x 600 field.
#include "render/hud.h"

#include "render/number_texts.h"
#include "render/text_clip.h"

namespace voidrun {
namespace {

// These are top-left corners, as DrawTextAt takes them, in int16_t because that is its coordinate
// type; the values passed to RowY stay int.
constexpr int16_t kStatusX = 7;
constexpr int16_t kStatusY = 5;
constexpr int16_t kChatX = 7;
constexpr int16_t kChatY = 27;
constexpr int16_t kFeedX = 7;
constexpr int kFeedBottomY = 550;
constexpr int kLineSpacing = 16;
// The number columns are offsets from the name column, landing at x 520, 550 and 600, so moving
// this one value shifts the whole table.
constexpr int16_t kPlayerColumn = 400;
constexpr int16_t kKillsColumn = kPlayerColumn + 120;
constexpr int16_t kDeathsColumn = kPlayerColumn + 150;
constexpr int16_t kRatioColumn = kPlayerColumn + 200;
constexpr int16_t kHeaderY = 7;
constexpr int kFirstRowY = 23;
constexpr int16_t kFrameRateX = 720;
constexpr int16_t kFrameRateY = 7;

// y of the line `index` lines from `first`, `step` apart; rows past the 16-bit range stay there
// (far out of sight) instead of wrapping back onto the field.
int16_t RowY(int first, int step, int index) {
    // Worked out in long long so the product cannot overflow before the range test. Scoreboard row
    // 2046 gives 23 + 32736 = 32759 and fits; row 2047 gives 32775 and is held at 32767.
    const long long y = first + static_cast<long long>(step) * index;
    if (y < INT16_MIN) return INT16_MIN;
    if (y > INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(y);
}

}  // namespace

void DrawScoreboard(const GameState& state, DrawingOperations& draw) {
    const bool classic = draw.IsClassic();

    const PlayerRecord& own = state.LocalPlayer();
    draw.DrawTextAt(own.Name + ":  " + ShieldsText(own.Shields) + " shields", kStatusX, kStatusY,
                    classic ? kClassicStatusLine : kSpriteStatusLine);

    const uint32_t header = classic ? kClassicScoreHeader : kSpriteScoreHeader;
    draw.DrawTextAt("Player", kPlayerColumn, kHeaderY, header);
    draw.DrawTextAt("Kills", kKillsColumn, kHeaderY, header);
    draw.DrawTextAt("Deaths", kDeathsColumn, kHeaderY, header);
    draw.DrawTextAt("K/D Ratio", kRatioColumn, kHeaderY, header);

    const uint32_t row = classic ? kClassicScoreRow : kSpriteScoreRow;
    // Fetched once for all rows; UserDecimalPoint keeps its first answer, so a locale changed
    // while the program runs is not picked up.
    const char decimalPoint = UserDecimalPoint();
    // Rows follow table order, without sorting by score.
    for (int i = 0; i < state.PlayerCount(); ++i) {
        const PlayerRecord& player = state.Players[i];
        const int16_t y = RowY(kFirstRowY, kLineSpacing, i);
        draw.DrawTextAt(player.Name, kPlayerColumn, y, row);
        draw.DrawTextAt(CountText(player.Kills), kKillsColumn, y, row);
        draw.DrawTextAt(CountText(player.Deaths), kDeathsColumn, y, row);
        draw.DrawTextAt(RatioText(player.Kills, player.Deaths, decimalPoint), kRatioColumn, y, row);
    }
}

void DrawMessages(const GameState& state, DrawingOperations& draw) {
    const bool classic = draw.IsClassic();
    if (state.ChatMode != kFalse) {
        draw.DrawTextAt(state.ChatText + "_", kChatX, kChatY,
                        classic ? kClassicChatLine : kSpriteChatLine);
    }

    const uint32_t grey = classic ? kClassicMessageLine : kSpriteMessageLine;
    for (int i = 0; i < state.MessageCount(); ++i) {
        const int16_t y = RowY(kFeedBottomY, -kLineSpacing, i);
        const std::string& text = state.MessageLines[i].Text;
        // A line on the field is drawn only as far as the field goes, so that a line of any
        // length costs no more than a field's width of text. One wholly above it is passed on
        // as it is: no engine renders a text out of sight, so there is nothing to measure.
        if (y <= -kLineSpacing) {
            draw.DrawTextAt(text, kFeedX, y, grey);
            continue;
        }
        draw.DrawTextAt(FittingPart(text, static_cast<float>(state.FieldWidth - kFeedX), draw),
                        kFeedX, y, grey);
    }
}

void ShowFPS(const GameState& state, DrawingOperations& draw) {
    // RateText fills the sign's place with a space, so 57 shows as "FPS: 57" and -1 as "FPS:-1".
    draw.DrawTextAt("FPS:" + RateText(state.FramesPerSecond), kFrameRateX, kFrameRateY,
                    draw.IsClassic() ? kClassicFrameRate : kSpriteFrameRate);
}

}  // namespace voidrun
