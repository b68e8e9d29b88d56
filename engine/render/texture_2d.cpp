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

void Texture2D::LoadRawTextureData(const std::uint8_t* data, std::size_t size) {
    if (!data) return;
    std::memcpy(pixels_.data(), data, std::min(size, pixels_.size()));
}

}  // namespace engine
