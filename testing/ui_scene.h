#pragma once
// Small builders for interface test scenes: an overlay canvas filling a 1280 x 720 screen whose
// world units are screen pixels, elements placed on it, and the event system that takes
// injected pointer input.

#include <string>

#include "engine/core/core.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace qmtest {

struct UiScene {
    engine::GameObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
    engine::EventSystem* events = nullptr;

    // Creates the canvas (centred on the screen) and an EventSystem object.
    static UiScene Create(engine::Vector2 screen = engine::Vector2(1280, 720));
    // A child element of parent (the canvas when null) with the given size, centred at
    // anchoredPosition (anchors and pivot at the centre).
    engine::RectTransform* Element(const std::string& name, engine::Vector2 size,
                                   engine::Vector2 anchoredPosition = engine::Vector2(),
                                   engine::GameObject* parent = nullptr) const;
};

}  // namespace qmtest
