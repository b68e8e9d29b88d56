/*
 * Looks up the light and its reference once in Start, then turns the light anew each frame in
 * Update, which does nothing while either is missing.
 */
#include "ui/ui_model_components.h"

#include "engine/core/transform.h"

namespace QM {

void UIPlayerController::Start() {
    engine::Transform* own = transform();
    if (own->childCount() == 0) return;
    engine::Transform* first = own->GetChild(0);
    for (int i = 0; i < first->childCount(); ++i) {
        engine::Transform* c = first->GetChild(i);
        if (c->gameObject()->name() == "mainplayerLight") theLight = c->gameObject();
    }
    if (!theLight) return;
    engine::Transform* lightParent = theLight->transform()->parent();
    // A light found by the loop hangs directly under the first child, so this is the component's
    // own transform.
    refPoint = lightParent ? lightParent->parent() : nullptr;
}

void UIPlayerController::Update() {
    if (!theLight || !refPoint) return;
    theLight->transform()->SetRotation(
        engine::Quaternion::LookRotation(refPoint->TransformDirection(engine::Vector3(0, 0, -1))));
}

}  // namespace QM
