#pragma once
// Texture2D: a texture whose pixels live in memory (24-bit RGB or 32-bit RGBA, rows from the
// bottom), filled from the screen or from PNG bytes and encoded back to PNG; and the screen's
// pixels themselves. The stand-in draws nothing, so the screen holds what its writers (tests,
// the demo) put there: black at first. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/math/math.h"

namespace engine {

enum class TextureFormat { RGB24, RGBA32 };

class Texture2D : public Texture {
  public:
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true);

    TextureFormat format() const { return format_; }
    bool mipChain() const { return mipChain_; }
    int bytesPerPixel() const { return format_ == TextureFormat::RGB24 ? 3 : 4; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // Times Apply was called (uploads are recorded, not made).
    int applyCount() const { return applyCount_; }

    // Channels 0..255; alpha is ignored by RGB24. Points outside the texture are ignored / black.
    void SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
    Color32 GetPixel(int x, int y) const;
    // Copies the screen's pixels of `source` (pixels, from the bottom-left) to (destX, destY);
    // parts outside the screen or the texture are left as they were.
    void ReadPixels(const Rect& source, int destX, int destY);
    void Apply() { ++applyCount_; }

    // The pixels as a PNG file; empty on an encoder failure.
    std::vector<std::uint8_t> EncodeToPNG() const;
    // A texture from PNG bytes, or null when they are not a readable PNG.
    static std::shared_ptr<Texture2D> LoadPNG(const std::vector<std::uint8_t>& bytes);

  private:
    TextureFormat format_;
    bool mipChain_;
    std::vector<std::uint8_t> pixels_;
    int applyCount_ = 0;
};

// The screen's pixels: 24-bit RGB at the screen's size (resized, black, when the size changes).
class ScreenPixels {
  public:
    static void SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    static Color32 GetPixel(int x, int y);
    static void Clear();
};

}  // namespace engine
