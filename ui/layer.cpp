/*
 * Reports clicks and drags to callbacks and forwards presses, releases and clicks to the object
 * beneath unless swallowEvent is set. A click runs its callback first and is forwarded only if the
 * layer survives it.
 */
#include "ui/layer.h"

#include <vector>

#include "engine/ui/rect_transform.h"

namespace QM {

template <class Kind>
void Layer::PassEvent(engine::PointerEventData& e) {
    if (swallowEvent || hasPassedEvent) return;
    engine::EventSystem* es = engine::EventSystem::current();
    if (!es) return;
    hasPassedEvent = true;
    // The layer may be destroyed by the handler it passes to: keep a handle to clear the guard.
    engine::Ref<Layer> self(this);
    std::vector<engine::RaycastResult> hits;
    es->RaycastAll(e, hits);
    for (auto& hit : hits) {
        engine::GameObject* go = hit.gameObject.get();
        // Skips the layer itself, which is normally among the hits; the break then limits delivery
        // to one object, whether or not it handles the event.
        if (!go || go == gameObject()) continue;
        engine::ExecuteEvents::Execute<Kind>(go, e);
        break;
    }
    if (self) hasPassedEvent = false;
}

void Layer::OnPointerDown(engine::PointerEventData& e) { PassEvent<engine::EventKind::PointerDown>(e); }

void Layer::OnPointerUp(engine::PointerEventData& e) { PassEvent<engine::EventKind::PointerUp>(e); }

bool Layer::Raise(const LayerTouchEvent& callback, engine::PointerEventData& e) {
    if (!callback) return true;
    // A copy: a callback that sets a new one would otherwise free the closure that runs.
    const LayerTouchEvent call = callback;
    return engine::CallOut(this, [&] { call(e); });
}

void Layer::OnPointerClick(engine::PointerEventData& e) {
    if (e.button != engine::InputButton::Left) return;
    // An inactive or disabled layer skips its callback but still forwards the click.
    if (IsActive() && IsInteractable() && !Raise(m_touchEvent, e)) return;
    PassEvent<engine::EventKind::PointerClick>(e);
}

void Layer::OnBeginDrag(engine::PointerEventData& e) {
    mIsDrag = true;
    (void)Raise(onBeginDrag, e);
}

void Layer::OnDrag(engine::PointerEventData& e) {
    // Drag moves count only between a begin and an end.
    if (mIsDrag) (void)Raise(onDrag, e);
}

void Layer::OnEndDrag(engine::PointerEventData& e) {
    mIsDrag = false;
    (void)Raise(onEndDrag, e);
}

void RawSizeImage::UpdateImageSize() {
    // Without a sprite the rectangle keeps its size.
    if (!sprite()) return;
    if (engine::RectTransform* rt = rectTransform())
        rt->SetSizeDelta(engine::Vector2(sprite()->rect().width, sprite()->rect().height));
}

}  // namespace QM
