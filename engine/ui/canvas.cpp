/*
 * Finds a canvas's root through its transform parents, takes the event camera from that root, and
 * runs the registered callbacks before a camera renders.
 */
#include "engine/ui/canvas.h"

#include "engine/core/transform.h"
#include "engine/loop/loop.h"
#include "engine/render/camera.h"

namespace engine {

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform()->parent(); t; t = t->parent()) {
        if (t->gameObject()->GetComponent<Canvas>()) return false;
    }
    return true;
}

Canvas* Canvas::rootCanvas() const {
    // Each canvas found higher up replaces the last, so the topmost wins; without one, the canvas
    // is its own root.
    Canvas* root = const_cast<Canvas*>(this);
    for (Transform* t = transform()->parent(); t; t = t->parent()) {
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) root = c;
    }
    return root;
}

void Canvas::SetWorldCamera(Camera* cam) {
    worldCamera_ = cam;
}

Camera* Canvas::eventCamera() const {
    const Canvas* root = rootCanvas();
    // The root's mode decides, whatever a nested canvas has set itself.
    if (root->renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
    return root->worldCamera();
}

Canvas::WillRenderCanvases& Canvas::willRenderCanvases() {
    // The first call also installs the camera hook; a reset empties the list but keeps the object.
    static WillRenderCanvases* list = [] {
        auto* made = new WillRenderCanvases();
        Loop::AddResetHook([made] { made->clear(); });
        Camera::SetPreRenderHook(&Canvas::SendWillRenderCanvases);
        return made;
    }();
    return *list;
}

void Canvas::SendWillRenderCanvases() {
    // A callback may change the list: call a snapshot.
    const WillRenderCanvases snapshot = willRenderCanvases();
    for (const auto& fn : snapshot)
        if (fn) fn();
}

}  // namespace engine
