/*
 * Holds a texture's pixels as packed bytes, bottom row first, and moves them between the screen,
 * PNG data and single-pixel access. ReadPixels takes screen pixels from ScreenPixels and stores
 * them through SetPixel; EncodeToPNG and LoadPNG hand the whole buffer to libpng's simplified API.
 * The screen itself is one static buffer, and the ScreenPixels methods go through Fit first so
 * that it matches the current Screen size.
 */
#include "engine/render/texture2d.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/application.h"

namespace engine {

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : Texture("", std::max(width, 0), std::max(height, 0)), format_(format), mipChain_(mipChain) {
    // bytesPerPixel() depends on format_, which the initializer list has set by now. A 4 x 2
    // texture takes 24 bytes as RGB24 and 32 as RGBA32; a negative side counts as 0 and leaves the
    // buffer empty.
    pixels_.assign(static_cast<std::size_t>(this->width()) * static_cast<std::size_t>(this->height()) *
                       static_cast<std::size_t>(bytesPerPixel()),
                   0);
}

void Texture2D::SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return;
    const std::size_t bpp = static_cast<std::size_t>(bytesPerPixel());
    // Rows have no padding: in an RGBA32 texture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3)
    // * 4 = 92. The casts come before the multiplication so that it is not done in int.
    std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) + x) * bpp;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    if (bpp == 4) p[3] = a;
}

// Alpha separates the two special cases: a point outside the texture gives 0, a pixel of an RGB24
// texture 255.
Color32 Texture2D::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return Color32(0, 0, 0, 0);
    const std::size_t bpp = static_cast<std::size_t>(bytesPerPixel());
    const std::uint8_t* p =
        pixels_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) + x) * bpp;
    return Color32(p[0], p[1], p[2], bpp == 4 ? p[3] : 255);
}

void Texture2D::ReadPixels(const Rect& source, int destX, int destY) {
    // The origin is rounded down but the size is cut towards zero: x = -0.5 with width 10.9 starts
    // at column -1 and spans 10 columns. A size below 1 copies nothing.
    const int x0 = static_cast<int>(std::floor(source.x)), y0 = static_cast<int>(std::floor(source.y));
    const int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int sx = x0 + x, sy = y0 + y;
            // Without this test the opaque black that ScreenPixels gives outside the screen would
            // overwrite the texture. The destination needs no test here, as SetPixel drops points
            // outside it.
            if (sx < 0 || sy < 0 || sx >= Screen::width() || sy >= Screen::height()) continue;
            const Color32 c = ScreenPixels::GetPixel(sx, sy);
            SetPixel(destX + x, destY + y, c.r, c.g, c.b, 255);
        }
    }
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    std::vector<std::uint8_t> out;
    if (width() <= 0 || height() <= 0) return out;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width());
    image.height = static_cast<png_uint_32>(height());
    image.format = format_ == TextureFormat::RGB24 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    // Rows are stored bottom-up; a negative stride writes the top row first, as files hold it.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    png_alloc_size_t size = 0;
    // Given a null buffer, libpng only reports the bytes needed in size; the second call fills the
    // buffer and sets size to what it wrote. The pointer is the start of the pixels even with a
    // negative stride, as libpng finds the last row itself.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels_.data(), stride, nullptr)) return {};
    out.resize(size);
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
    // Must follow the header read, which fills in the file's own format. Asking for RGBA makes
    // libpng convert other layouts to the 4 bytes per pixel that the texture below allocates.
    image.format = PNG_FORMAT_RGBA;
    // Bounded so that a forged header cannot ask for gigabytes.
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        // Once the header read has succeeded, the image owns libpng's read state, so leaving
        // before the finish call has to free it.
        png_image_free(&image);
        return nullptr;
    }
    auto tex = std::make_shared<Texture2D>(static_cast<int>(image.width), static_cast<int>(image.height),
                                           TextureFormat::RGBA32, true);
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    if (!png_image_finish_read(&image, nullptr, const_cast<std::uint8_t*>(tex->pixels_.data()), stride, nullptr)) {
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
// A size change drops the old picture, neither scaled nor cropped. The state starts at 0 x 0, so
// the first call with a real size allocates here too. The buffer may move, so take pointers into
// rgb only after this call.
ScreenState& Fit() {
    static ScreenState s;
    if (s.width != Screen::width() || s.height != Screen::height()) {
        s.width = std::max(Screen::width(), 0);
        s.height = std::max(Screen::height(), 0);
        s.rgb.assign(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 3, 0);
    }
    return s;
}
}  // namespace

void ScreenPixels::SetPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ScreenState& s = Fit();
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
    std::uint8_t* p = s.rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + x) * 3;
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

Color32 ScreenPixels::GetPixel(int x, int y) {
    ScreenState& s = Fit();
    // Opaque black, unlike Texture2D::GetPixel, which gives alpha 0 outside its bounds.
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return Color32(0, 0, 0, 255);
    const std::uint8_t* p = s.rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + x) * 3;
    return Color32(p[0], p[1], p[2], 255);
}

void ScreenPixels::Clear() {
    ScreenState& s = Fit();
    std::fill(s.rgb.begin(), s.rgb.end(), 0);
}

}  // namespace engine
