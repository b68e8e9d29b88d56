#pragma once
// Texture2D: a texture whose pixels live in memory, 8-bit red, green and blue per pixel, rows
// from the bottom row up, no mipmaps; or, made with WithMipChain, 32-bit colours in a whole chain
// of mip levels. Pixel changes are local until Apply uploads them (the stand-in counts uploads and
// SetPixel calls).
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/math/color.h"
#include "engine/math/rect.h"

namespace engine {

class Texture2D final : public Texture {
  public:
    // Negative sizes count as 0. Every pixel starts black.
    Texture2D(int width, int height, std::string name = "Texture2D");

    // Pixels outside the texture are ignored / read as black.
    void SetPixel(int x, int y, const Color& c);
    Color GetPixel(int x, int y) const;
    // width x height x 3 bytes.
    const std::vector<std::uint8_t>& GetRawTextureData() const { return pixels_; }
    // Like the platform, takes the bytes from the start of data that fit the texture: shorter data
    // leaves the rest of the pixels as they were.
    void LoadRawTextureData(const std::uint8_t* data, std::size_t size);
    void Apply() { Apply(true); }
    int uploadCount() const { return uploads_; }
    // SetPixel calls so far, those outside the texture included.
    std::int64_t setPixelCount() const { return setPixelCalls_; }

    // Copies the screen's pixels of `source` (pixels from the bottom-left, see ScreenPixels) to
    // (destX, destY); parts outside the screen or the texture are left as they were.
    void ReadPixels(const Rect& source, int destX, int destY);
    // The pixels as a PNG file (libpng); empty on an encoder failure.
    std::vector<std::uint8_t> EncodeToPNG() const;
    // A texture from PNG bytes (alpha dropped), or null when they are not a readable PNG.
    static std::shared_ptr<Texture2D> LoadPNG(const std::vector<std::uint8_t>& bytes);
    // 32-bit colours (every pixel transparent black) with all mip levels, each half the size of
    // the one above, down to 1 x 1.
    static std::shared_ptr<Texture2D> WithMipChain(int width, int height, std::string name = "Texture2D");
    // Levels held: 1 for a texture without a chain.
    int mipmapCount() const { return mips_.empty() ? 1 : static_cast<int>(mips_.size()); }
    // One level's pixels, bottom row first; empty for a level the texture lacks (or no chain).
    std::vector<Color32> GetPixels32(int level = 0) const;
    // Replaces one level's pixels; false (nothing changed) for a missing level or a wrong count.
    bool SetPixels32(const std::vector<Color32>& pixels, int level = 0);
    // Uploads; with updateMipmaps the levels below the top are first rebuilt from it (2x2 means).
    void Apply(bool updateMipmaps);

  private:
    std::vector<std::uint8_t> pixels_;
    std::vector<std::vector<Color32>> mips_;  // only for a mip chain
    int uploads_ = 0;
    std::int64_t setPixelCalls_ = 0;
};

}  // namespace engine
