#pragma once
// Texture2D: a texture whose pixels live in memory, 8-bit red, green and blue per pixel, rows
// from the bottom row up, no mipmaps. Pixel changes are local until Apply uploads them (the
// stand-in counts uploads). Main thread only.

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
    void Apply() { ++uploads_; }
    int uploadCount() const { return uploads_; }

    // Copies the screen's pixels of `source` (pixels from the bottom-left, see ScreenPixels) to
    // (destX, destY); parts outside the screen or the texture are left as they were.
    void ReadPixels(const Rect& source, int destX, int destY);
    // The pixels as a PNG file (libpng); empty on an encoder failure.
    std::vector<std::uint8_t> EncodeToPNG() const;
    // A texture from PNG bytes (alpha dropped), or null when they are not a readable PNG.
    static std::shared_ptr<Texture2D> LoadPNG(const std::vector<std::uint8_t>& bytes);

  private:
    std::vector<std::uint8_t> pixels_;
    int uploads_ = 0;
};

}  // namespace engine
