// The accelerated engine's text table: however long the texts, the bytes it keeps stay bounded.
#include "platform/text_textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace voidrun {
namespace {

// Long texts (the chat entry line has no length limit, and each key typed makes a new one) that
// draw nothing (characters below 32 show no glyph), so that only the table's keys grow: past 8 MB
// of them it starts again, well before its count of texts would.
TEST(TextTextures, TheKeysKeptStayWithinTheirBytesHoweverLongTheTexts) {
    TextTextures texts(SDL_Rect{0, 0, 1024, 1024}, 800, 20);
    ASSERT_TRUE(texts.HasFont());
    const auto upload = [](const SDL_Rect&, const void*, int) { return true; };
    std::size_t most = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string text(3000, '\x01');
        for (int k = 0; k < 4; ++k) text[k] = static_cast<char>((i >> (5 * k)) & 0x1F);
        TextTextures::Run run;
        std::string error;
        ASSERT_TRUE(texts.Find(text, upload, run, error)) << error;
        most = std::max(most, texts.CachedKeyBytes());
    }
    EXPECT_LE(most, std::size_t{8} << 20);
    EXPECT_GT(texts.CachedRuns(), 0u);
    EXPECT_LT(texts.CachedRuns(), 4000u);
}

}  // namespace
}  // namespace voidrun
