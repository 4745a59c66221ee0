// Reading the sprite bitmaps: the white key, 16-bit storage, crop and pad, and the failures.
#include "platform/sprite_images.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sprite_renderer.h"

namespace voidrun {
namespace {

using testing::Rgb;
using testing::SpriteFolder;
using testing::WriteBmp;

// Writes small bitmaps into a folder, loads them at a requested size and compares the 16-bit
// pixels and the error text that come back. A stored pixel carries an opaque bit above three
// five-bit channels, and 0 stands for transparent. The size asked for, not the size of the file,
// decides how many pixels the image holds.
constexpr uint16_t kShip1555 = 0x8000 | (24 << 10) | (16 << 5) | 8;  // 198, 132, 66

TEST(SpriteImages, PureWhiteAloneBecomesTransparentAndTheRestOpaque16Bit) {
    SpriteFolder folder;
    const auto path = folder.Path() / "key.bmp";
    ASSERT_TRUE(WriteBmp(path, 4, 1, [](int x, int) {
        const Rgb row[] = {{255, 255, 255}, {255, 255, 254}, {198, 132, 66}, {0, 0, 0}};
        return row[x];
    }));
    SpriteImage image;
    std::string error;
    ASSERT_TRUE(LoadSpriteImage(path.string(), 4, 1, image, error)) << error;
    ASSERT_EQ(image.pixels.size(), 4u);
    EXPECT_EQ(image.pixels[0], 0) << "pure white is keyed out";
    // Cut to five bits, 254 becomes 31 just as 255 does, so the key has to be compared on the full
    // 8-bit channels; after the reduction both pixels would be 0xFFFF.
    EXPECT_EQ(image.pixels[1], 0xFFFF) << "white but for one bit stays, opaque";
    EXPECT_EQ(image.pixels[2], kShip1555);
    EXPECT_EQ(image.pixels[3], 0x8000) << "black is opaque black, not transparent";
}

TEST(SpriteImages, ALargerBitmapIsCroppedAndASmallerOnePaddedFromTheTopLeft) {
    SpriteFolder folder;
    const auto large = folder.Path() / "large.bmp";
    const auto small = folder.Path() / "small.bmp";
    ASSERT_TRUE(WriteBmp(large, 40, 36, [](int x, int y) {
        return x < 32 && y < 32 ? Rgb{198, 132, 66} : Rgb{0, 0, 255};
    }));
    ASSERT_TRUE(WriteBmp(small, 16, 8, [](int, int) { return Rgb{198, 132, 66}; }));
    SpriteImage image;
    std::string error;

    ASSERT_TRUE(LoadSpriteImage(large.string(), 32, 32, image, error)) << error;
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    for (const uint16_t pixel : image.pixels) ASSERT_EQ(pixel, kShip1555) << "nothing scaled in";

    // The same image object is loaded again while it is still full of ship-coloured pixels, so
    // padding that is not written as 0 would show up here.
    ASSERT_TRUE(LoadSpriteImage(small.string(), 32, 32, image, error)) << error;
    ASSERT_EQ(image.pixels.size(), 32u * 32u);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(image.pixels[y * 32 + x], x < 16 && y < 8 ? kShip1555 : 0) << x << "," << y;
        }
    }
}

TEST(SpriteImages, AMissingOrUnreadableFileSaysWhy) {
    SpriteFolder folder;
    SpriteImage image;
    std::string error;
    EXPECT_FALSE(LoadSpriteImage((folder.Path() / "none.bmp").string(), 8, 8, image, error));
    EXPECT_FALSE(error.empty());

    const auto junk = folder.Path() / "junk.bmp";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(junk) << "this is not a bitmap";
    // Emptied so that the message of the first failure cannot satisfy the second check.
    error.clear();
    EXPECT_FALSE(LoadSpriteImage(junk.string(), 8, 8, image, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace voidrun
