/*
 * Keeps pixels in two separate stores: a packed RGB byte buffer for SetPixel, GetPixel and raw
 * data, and a list of Color32 mip levels that WithMipChain creates. SetPixels32, GetPixels32 and
 * the rebuild in Apply touch the levels alone, so a change in one store does not show in the
 * other. To refresh a chain, write level 0 with SetPixels32, then call Apply(true).
 */
#include "engine/render/texture_2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {
std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

Texture2D::Texture2D(int width, int height, std::string name)
    : Texture(std::move(name), std::max(width, 0), std::max(height, 0)),
      pixels_(
          static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)) * 3,
          0) {}

void Texture2D::SetPixel(int x, int y, const Color& c) {
    ++setPixelCalls_;
    if (x < 0 || y < 0 || x >= width() || y >= height()) return;
    std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) + static_cast<std::size_t>(x)) * 3;
    pixels_[at] = ToByte(c.r);
    pixels_[at + 1] = ToByte(c.g);
    pixels_[at + 2] = ToByte(c.b);
}

Color Texture2D::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return Color(0, 0, 0, 1);
    std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) + static_cast<std::size_t>(x)) * 3;
    return Color(pixels_[at] / 255.0f, pixels_[at + 1] / 255.0f, pixels_[at + 2] / 255.0f, 1.0f);
}

// The bytes are copied unconverted, so they must already be red, green, blue, bottom row first,
// without row padding.
void Texture2D::LoadRawTextureData(const std::uint8_t* data, std::size_t size) {
    if (!data) return;
    std::memcpy(pixels_.data(), data, std::min(size, pixels_.size()));
}

std::shared_ptr<Texture2D> Texture2D::WithMipChain(int width, int height, std::string name) {
    auto t = std::make_shared<Texture2D>(width, height, std::move(name));
    // Each side halves on its own and stops at 1: 8 x 2 gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1. The
    // exit test follows the insertion so that the 1 x 1 level is included. A side of 0 counts as
    // 1, so there is at least one level.
    for (int w = std::max(width, 1), h = std::max(height, 1);; w = std::max(w / 2, 1), h = std::max(h / 2, 1)) {
        t->mips_.emplace_back(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), Color32(0, 0, 0, 0));
        if (w == 1 && h == 1) break;
    }
    return t;
}

std::vector<Color32> Texture2D::GetPixels32(int level) const {
    if (level < 0 || level >= static_cast<int>(mips_.size())) return {};
    return mips_[static_cast<std::size_t>(level)];
}

bool Texture2D::SetPixels32(const std::vector<Color32>& pixels, int level) {
    if (level < 0 || level >= static_cast<int>(mips_.size())) return false;
    auto& dst = mips_[static_cast<std::size_t>(level)];
    // Apply indexes the levels by sizes it works out itself, so a level of another length would be
    // read or written out of bounds.
    if (pixels.size() != dst.size()) return false;
    dst = pixels;
    return true;
}

void Texture2D::Apply(bool updateMipmaps) {
    ++uploads_;
    if (!updateMipmaps) return;
    int w = std::max(width(), 1), h = std::max(height(), 1);
    // Runs from the top down because each level is averaged from the one just rebuilt. Without a
    // chain the loop does not run.
    for (std::size_t l = 1; l < mips_.size(); ++l) {
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        const auto& src = mips_[l - 1];
        auto& dst = mips_[l];
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x) {
                int sum[4] = {0, 0, 0, 0}, n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        // The clamp matters when a side is already 1: both samples then take the
                        // same column or row. With an odd width of 5, the two new columns read 0
                        // to 3, and column 4 is left out.
                        const int sx = std::min(2 * x + dx, w - 1), sy = std::min(2 * y + dy, h - 1);
                        const Color32 c = src[static_cast<std::size_t>(sy * w + sx)];
                        sum[0] += c.r, sum[1] += c.g, sum[2] += c.b, sum[3] += c.a, ++n;
                    }
                // n is 4 here, and the division rounds down: 255, 255, 255 and 0 average to 191.
                dst[static_cast<std::size_t>(y * nw + x)] =
                    Color32(static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                            static_cast<std::uint8_t>(sum[2] / n), static_cast<std::uint8_t>(sum[3] / n));
            }
        w = nw;
        h = nh;
    }
}

}  // namespace engine
