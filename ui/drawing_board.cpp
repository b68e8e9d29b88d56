/*
 * Lets the user paint on a texture with the pointer, undo strokes and exchange the picture as
 * base64 text. Pointer events become pixel positions, AddPoint turns them into one disc or a row
 * of discs, and Upload shows the result on the RawImage. Awake must run first, since it creates
 * the texture that the other methods use without a check. Saved steps are full copies of the raw
 * texture bytes, taken when a stroke begins.
 */
#include "ui/drawing_board.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

#include "engine/log/log.h"
#include "engine/ui/rect_transform.h"
#include "ui/extension.h"

namespace QM {

using engine::Color;
using engine::Vector2;
using engine::Vector3;

namespace {

std::string EncodeBase64(const std::vector<std::uint8_t>& bytes) {
    // Four characters for each started group of three bytes: 4 bytes give 8 characters. The
    // encoder also writes a closing zero, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

// Strict base64 (padded, no white space); false for anything else.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
    if (text.size() % 4 != 0) return false;
    // The block decoder itself skips white space at the ends, so the alphabet is checked here to
    // keep the decoding strict.
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '/' || c == '=';
        if (!ok) return false;
    }
    // At most two closing '=' count as padding; any other '=' is refused below. "QQ==" decodes to
    // 3 bytes, less 2 for the padding, which leaves 1.
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    if (text.substr(0, text.size() - pad).find('=') != std::string_view::npos) return false;
    out.assign(text.size() / 4 * 3, 0);
    if (text.empty()) return true;
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return false;
    // The block decoder counts the padding as zero bytes.
    out.resize(static_cast<std::size_t>(n) - pad);
    return true;
}

}  // namespace

void DrawingBoard::Awake() {
    rectTransform = engine::GetRect(gameObject());
    Vector2 size = rectTransform ? rectTransform->sizeDelta() : Vector2();
    // The pixel size is fixed here from sizeDelta, with fractions cut off. Without a rect
    // transform it is 0 by 0.
    paintTexture = std::make_shared<engine::Texture2D>(static_cast<int>(size.x), static_cast<int>(size.y),
                                                       "DrawingBoard");
    rawImage = gameObject()->GetComponent<engine::RawImage>();
    for (int y = 0; y < paintTexture->height(); ++y)
        for (int x = 0; x < paintTexture->width(); ++x) paintTexture->SetPixel(x, y, Color::white());
}

void DrawingBoard::Upload() {
    paintTexture->Apply();
    if (rawImage) rawImage->SetTexture(paintTexture);
}

void DrawingBoard::Clean() {
    for (int y = 0; y < paintTexture->height(); ++y)
        for (int x = 0; x < paintTexture->width(); ++x) paintTexture->SetPixel(x, y, Color::white());
    // The saved steps go too, so a clean cannot be undone.
    saveStepList.clear();
    Upload();
}

void DrawingBoard::Undo() {
    if (saveStepList.empty()) return;
    // This is a reference into the list, so the entry may be removed only after its bytes have
    // been loaded.
    const auto& newest = saveStepList.back();
    paintTexture->LoadRawTextureData(newest.data(), newest.size());
    Upload();
    saveStepList.pop_back();
}

// The text holds pixel bytes only, without width or height, so the reader needs a board with the
// same byte count.
std::string DrawingBoard::GetImageData() const {
    return EncodeBase64(paintTexture->GetRawTextureData());
}

// Both checks come before the texture is touched, so refused data leaves the picture as it was.
// The saved steps are not changed: a later Undo returns to the last one saved.
bool DrawingBoard::SetImageData(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    if (!DecodeBase64(text, bytes)) {
        engine::Log::Error("DrawingBoard: picture data is not base64");
        return false;
    }
    const std::size_t expected = paintTexture->GetRawTextureData().size();
    if (bytes.size() != expected) {
        engine::Log::Error("DrawingBoard: picture data holds " + std::to_string(bytes.size()) +
                           " bytes, the board needs " + std::to_string(expected));
        return false;
    }
    paintTexture->LoadRawTextureData(bytes.data(), bytes.size());
    Upload();
    return true;
}

// Paints one filled disc row by row, cut off at the board's edges. Erasing is painting in white.
// Radius 0 paints a single pixel and a negative radius nothing. The coordinates must be finite,
// which AddPoint checks.
void DrawingBoard::Stamp(double px, double py) {
    const int type =
        std::clamp(paintType, static_cast<int>(PaintType::Draw), static_cast<int>(PaintType::Erase));
    const Color colour = type == static_cast<int>(PaintType::Draw) ? paintColor : Color::white();
    const int r = m_paintSize;
    if (r < 0) return;
    // Centres and radii may come from other players' strokes: only the rows and columns of the disc
    // that lie on the board are walked, and the arithmetic is wide enough for any int radius.
    const double cx = std::trunc(px), cy = std::trunc(py);
    const double top = static_cast<double>(paintTexture->height() - 1);
    const double right = static_cast<double>(paintTexture->width() - 1);
    const double y0 = std::max(0.0, cy - r), y1 = std::min(top, cy + r);
    const double x0 = std::max(0.0, cx - r), x1 = std::min(right, cx + r);
    // Also ends the call for a board without pixels, where top or right is -1.
    if (y0 > y1 || x0 > x1) return;
    // The disc reaches the board, so both centre coordinates lie within r of it and fit 64 bits.
    const std::int64_t icx = static_cast<std::int64_t>(cx), icy = static_cast<std::int64_t>(cy);
    const std::int64_t r2 = static_cast<std::int64_t>(r) * r;
    for (auto y = static_cast<std::int64_t>(y0); y <= static_cast<std::int64_t>(y1); ++y) {
        // The row limits keep j within -r to r, so rest below is never negative. With r = 5 and j
        // = 3, rest is 16 and half is 4, so the row spans nine pixels.
        const std::int64_t j = y - icy;
        // The widest i with i*i + j*j <= r*r, exact: the double root corrected by whole steps.
        const std::int64_t rest = r2 - j * j;
        auto half = static_cast<std::int64_t>(std::sqrt(static_cast<double>(rest)));
        while (half * half > rest) --half;
        while ((half + 1) * (half + 1) <= rest) ++half;
        // Clips the row to the board: a centre at x = 2 with half 4 starts at 0, not at -2.
        const std::int64_t from = std::max(static_cast<std::int64_t>(x0), icx - half);
        const std::int64_t to = std::min(static_cast<std::int64_t>(x1), icx + half);
        for (std::int64_t x = from; x <= to; ++x)
            paintTexture->SetPixel(static_cast<int>(x), static_cast<int>(y), colour);
    }
}

void DrawingBoard::AddPoint(Vector3 point, std::optional<Vector3> _endPoint, bool noEvent) {
    // z is not checked because it plays no part in the painting.
    auto finite = [](const Vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    if (!finite(point) || (_endPoint && !finite(*_endPoint))) {
        engine::Log::Warning("[DrawingBoard] AddPoint: a point that is not a finite number is ignored");
        return;
    }
    if (_endPoint) {
        const Vector3 end = *_endPoint;
        // In double: the distance between two far-apart floats may exceed the float range.
        const double ex = end.x, ey = end.y, dx = static_cast<double>(point.x) - ex,
                     dy = static_cast<double>(point.y) - ey;
        // Stamps 100 discs from _endPoint towards point, whatever the distance. From x = 0 to 200
        // they fall on 0, 2, up to 198. The point itself is not stamped here; in a drag the next
        // segment starts on it.
        for (int k = 0; k < 100; ++k) Stamp(std::trunc(ex + dx * k / 100.0), std::trunc(ey + dy * k / 100.0));
    } else {
        Stamp(point.x, point.y);
    }
    // Raised once per call with the given point, not once per disc.
    if (!noEvent && onDrawPoint) onDrawPoint->Invoke(Vector2(point.x, point.y));
    Upload();
}

void DrawingBoard::SaveImage() {
    saveStepList.push_back(paintTexture->GetRawTextureData());
    // The oldest copies go first, as Undo takes from the back. With a limit of 3, the fourth save
    // drops the first. A limit of zero or less keeps none, and the check for an empty list ends
    // the loop.
    while (static_cast<int>(saveStepList.size()) > saveStepCount && !saveStepList.empty())
        saveStepList.erase(saveStepList.begin());
}

Vector2 DrawingBoard::PixelPoint(Vector2 screen) const {
    Vector3 local =
        Extension::ConvertScreenPositionToLocalPosition(gameObject(), Vector3(screen.x, screen.y, 0));
    if (!rectTransform) return Vector2(local.x, local.y);
    const engine::Rect r = rectTransform->rect();
    const Vector2 pivot = rectTransform->pivot();
    // Moves the origin from the pivot to the rect's corner: with pivot 0.5 and width 400, a local
    // x of -200 becomes pixel 0.
    return Vector2(local.x + pivot.x * r.width, local.y + pivot.y * r.height);
}

void DrawingBoard::OnPointerDown(engine::PointerEventData& e) {
    if (!drawEnable) return;
    // Saved before the first disc, so one Undo takes back the whole stroke.
    SaveImage();
    startPoint = PixelPoint(e.position);
    AddPoint(Vector3(startPoint->x, startPoint->y, 0), std::nullopt, false);
}

void DrawingBoard::OnDrag(engine::PointerEventData& e) {
    if (!drawEnable) return;
    // Positions outside are skipped and startPoint is kept, so on return a line joins the last
    // inside point to the new one.
    if (!Extension::IsPointIn(gameObject(), Vector3(e.position.x, e.position.y, 0))) return;
    endPoint = startPoint;
    startPoint = PixelPoint(e.position);
    std::optional<Vector3> end;
    // Without an earlier point, as when drawing is enabled in mid-drag, a single disc is stamped.
    if (endPoint) end = Vector3(endPoint->x, endPoint->y, 0);
    AddPoint(Vector3(startPoint->x, startPoint->y, 0), end, false);
}

void DrawingBoard::OnPointerUp(engine::PointerEventData&) {
    if (!drawEnable) return;
    // Forgets the last position, so the next stroke is not joined to this one.
    startPoint.reset();
    endPoint.reset();
    if (endDrawEvent) endDrawEvent->Invoke();
}

}  // namespace QM
