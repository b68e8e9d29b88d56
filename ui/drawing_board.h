#pragma once
// DrawingBoard: a finger-painting surface. Paints round brush stamps along the pointer's path into
// a texture of the element's own size, shown by the raw image on the same object; keeps a bounded
// list of undo snapshots; reports every painted point so scripts can send strokes elsewhere and
// replay received ones (AddPoint without an event).
//
// Contract (main thread only):
//  1. Pixels count from the texture's bottom-left corner; the texture holds 3 bytes a pixel
//     (red, green, blue), rows from the bottom up. A snapshot is a copy of those bytes.
//  2. Each press takes one snapshot, so one Undo takes back one whole stroke; at most
//     saveStepCount snapshots are kept, the oldest dropped first.
//  3. Pointer input paints only while drawEnable; AddPoint, Clean, Undo and SetImageData always
//     work.
//  4. GetImageData gives the picture as base64 text; SetImageData loads only text that decodes to
//     exactly width x height x 3 bytes (strokes and pictures may come from other players) and
//     leaves the picture unchanged otherwise.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/texture_2d.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_event.h"

namespace engine {
class RectTransform;
}

namespace QM {

class DrawingBoard : public engine::UIBehaviour,
                     public engine::IPointerDownHandler,
                     public engine::IDragHandler,
                     public engine::IPointerUpHandler {
  public:
    enum class PaintType { Draw = 0, Erase = 1 };
    class DrawPointEvent : public engine::UIEvent<engine::Vector2> {};

    static constexpr int DEFAULT_SIZE = 6;
    static constexpr int DEFAULT_SAVE_STEP = 10;

    std::shared_ptr<engine::Texture2D> paintTexture;
    engine::Ref<engine::RectTransform> rectTransform;
    engine::Ref<engine::RawImage> rawImage;
    std::vector<std::vector<std::uint8_t>> saveStepList;
    std::optional<engine::Vector2> startPoint, endPoint;
    engine::Color paintColor{0, 1, 0, 1};
    int paintType = static_cast<int>(PaintType::Draw);
    int saveStepCount = DEFAULT_SAVE_STEP;
    bool drawEnable = true;
    std::shared_ptr<DrawPointEvent> onDrawPoint = std::make_shared<DrawPointEvent>();
    std::shared_ptr<engine::UIEvent<>> endDrawEvent = std::make_shared<engine::UIEvent<>>();

    int paintSize() const { return m_paintSize; }
    void SetPaintSize(int size) { m_paintSize = size; }

    // Whole texture white, undo list emptied, uploaded and shown.
    void Clean();
    bool CanUndo() const { return !saveStepList.empty(); }
    // Loads and drops the newest snapshot; nothing without one.
    void Undo();
    std::string GetImageData() const;
    // False (logged, picture unchanged) for text that is not base64 of exactly the texture's bytes.
    bool SetImageData(std::string_view text);
    // Paints at point (x and y count); with an end point, 100 stamps from it toward point, point
    // itself excluded. Raises onDrawPoint unless noEvent, then uploads and shows the texture. A
    // point (or end point) that is not finite is ignored with a warning: nothing painted or raised.
    void AddPoint(engine::Vector3 point, std::optional<engine::Vector3> _endPoint = std::nullopt,
                  bool noEvent = true);
    // Appends a snapshot, dropping the oldest beyond saveStepCount.
    void SaveImage();

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;

  protected:
    void Awake() override;

  private:
    void Stamp(double x, double y);
    void Upload();
    engine::Vector2 PixelPoint(engine::Vector2 screen) const;

    int m_paintSize = DEFAULT_SIZE;
};

}  // namespace QM
