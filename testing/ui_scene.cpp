/*
 * Builds the object tree for interface tests: Create makes the canvas and event system, then
 * Element hangs rectangles below it.
 */
#include "testing/ui_scene.h"

namespace qmtest {

UiScene UiScene::Create(engine::Vector2 screen) {
    UiScene s;
    s.canvasObject = engine::GameObject::Create("Canvas");
    auto* rect = s.canvasObject->AddComponent<engine::RectTransform>();
    rect->SetSizeDelta(screen);
    // Half the screen size, (640, 360) by default, puts the world origin at a screen corner.
    s.canvasObject->transform()->SetLocalPosition(engine::Vector3(screen.x / 2, screen.y / 2, 0));
    s.canvas = s.canvasObject->AddComponent<engine::Canvas>();
    s.events = engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    return s;
}

engine::RectTransform* UiScene::Element(const std::string& name, engine::Vector2 size,
                                        engine::Vector2 anchoredPosition, engine::GameObject* parent) const {
    engine::GameObject* go = engine::GameObject::Create(name);
    // A null parent falls back to canvasObject, so the scene must come from Create.
    go->transform()->SetParent((parent ? parent : canvasObject)->transform(), false);
    auto* r = go->AddComponent<engine::RectTransform>();
    r->SetSizeDelta(size);
    r->SetAnchoredPosition(anchoredPosition);
    return r;
}

}  // namespace qmtest
