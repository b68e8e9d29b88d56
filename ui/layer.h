#pragma once
// Layer: an invisible or backdrop control that reports clicks and drags on itself and can pass
// presses, releases and clicks on to what lies beneath it. RawSizeImage: an image that sizes
// its rectangle to its sprite's pixel size on request. Main thread only; hasPassedEvent is the
// only re-entry guard (a passed event that comes back to the same layer is dropped). A touch or
// drag callback may destroy the layer or set another callback: nothing is passed on after the
// layer is gone, and the running callback stays alive until it returns.

#include <functional>

#include "engine/core/call_out.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"

namespace QM {

using LayerTouchEvent = std::function<void(engine::PointerEventData&)>;

class Layer : public engine::Selectable,
              public engine::IPointerClickHandler,
              public engine::IBeginDragHandler,
              public engine::IDragHandler,
              public engine::IEndDragHandler {
  public:
    const LayerTouchEvent& onTouchEvent() const { return m_touchEvent; }
    void SetOnTouchEvent(LayerTouchEvent cb) { m_touchEvent = std::move(cb); }
    LayerTouchEvent onBeginDrag, onDrag, onEndDrag;
    bool swallowEvent = true;

    // Presses and releases are only passed on: no pressed look, no selection.
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;

    // Hands the event, as the same kind, to the topmost other object under the pointer alone.
    template <class Kind>
    void PassEvent(engine::PointerEventData& e);

  private:
    // Calls a touch callback; false when the layer did not live through it.
    bool Raise(const LayerTouchEvent& callback, engine::PointerEventData& e);

    LayerTouchEvent m_touchEvent;
    bool mIsDrag = false;
    bool hasPassedEvent = false;
};

class RawSizeImage : public engine::Image {
  public:
    // Sizes the rectangle to the sprite's region in its texture; without a sprite nothing happens.
    void UpdateImageSize();
};

}  // namespace QM
