// Texture2D's screen reads and PNG files, and the screen's pixels.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/app/application.h"
#include "engine/render/screen_pixels.h"
#include "engine/render/texture_2d.h"

namespace engine {

// Goes through SetPixel, so each pixel found on the screen adds to setPixelCount(), even when it
// lands outside the texture. The source origin is rounded down and its size truncated, so 2.9 x
// 2.9 at (1.5, 1.5) reads columns and rows 1 and 2.
void Texture2D::ReadPixels(const Rect& source, int destX, int destY) {
    const int x0 = static_cast<int>(std::floor(source.x)), y0 = static_cast<int>(std::floor(source.y));
    const int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int sx = x0 + x, sy = y0 + y;
            // Skipping leaves the texture's pixel as it was; reading on would store the black that
            // ScreenPixels returns out there.
            if (sx < 0 || sy < 0 || sx >= Screen::width() || sy >= Screen::height()) continue;
            SetPixel(destX + x, destY + y, ScreenPixels::GetPixel(sx, sy));
        }
    }
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    if (width() <= 0 || height() <= 0) return {};
    png_image image;
    // libpng expects a zeroed struct with only the version set before it is used, here and in
    // LoadPNG.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width());
    image.height = static_cast<png_uint_32>(height());
    image.format = PNG_FORMAT_RGB;
    // Rows are kept bottom-up; a negative stride writes the top row first, as files hold it.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    png_alloc_size_t size = 0;
    // A sizing pass: the null buffer makes libpng store the needed byte count in size, which the
    // second pass then replaces with the bytes written.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels_.data(), stride, nullptr)) return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels_.data(), stride, nullptr)) return {};
    out.resize(size);
    return out;
}

std::shared_ptr<Texture2D> Texture2D::LoadPNG(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
    // Bounded so that a forged header cannot ask for gigabytes.
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        // The header read left libpng state attached to the image; returning without this call
        // would leak it.
        png_image_free(&image);
        return nullptr;
    }
    // Replaces the file's own format, and has to come before the stride, which is computed from
    // it: an image 100 wide gets 300 bytes per row, matching pixels_.
    image.format = PNG_FORMAT_RGB;
    auto tex = std::make_shared<Texture2D>(static_cast<int>(image.width), static_cast<int>(image.height));
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    // With no background colour given, libpng blends transparent pixels onto what the buffer
    // holds, here the black from the constructor.
    if (!png_image_finish_read(&image, nullptr, tex->pixels_.data(), stride, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    return tex;
}

namespace {
struct ScreenState {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};
// Called at the start of each ScreenPixels method, so bounds and offsets use the current size.
// When the size differs, the whole picture is replaced by black.
ScreenState& Fit() {
    static ScreenState s;
    if (s.width != Screen::width() || s.height != Screen::height()) {
        s.width = std::max(Screen::width(), 0);
        s.height = std::max(Screen::height(), 0);
        s.rgb.assign(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 3, 0);
    }
    return s;
}
// Byte offset of a pixel, without a bounds check, so callers test x and y first. On a screen 640
// wide, (5, 2) is at (2 * 640 + 5) * 3 = 3855.
std::size_t At(const ScreenState& s, int x, int y) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(x)) * 3;
}
}  // namespace

// The buffer has no alpha, so c.a is dropped and GetPixel reports 255 whatever was written.
void ScreenPixels::SetPixel(int x, int y, Color32 c) {
    ScreenState& s = Fit();
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
    const std::size_t at = At(s, x, y);
    s.rgb[at] = c.r;
    s.rgb[at + 1] = c.g;
    s.rgb[at + 2] = c.b;
}

Color32 ScreenPixels::GetPixel(int x, int y) {
    ScreenState& s = Fit();
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return Color32(0, 0, 0, 255);
    const std::size_t at = At(s, x, y);
    return Color32(s.rgb[at], s.rgb[at + 1], s.rgb[at + 2], 255);
}

void ScreenPixels::Clear() {
    ScreenState& s = Fit();
    std::fill(s.rgb.begin(), s.rgb.end(), 0);
}

}  // namespace engine
