#pragma once
// Canvas: the root of a tree of interface elements and how it reaches the screen.
// Main thread only.
//
// ScreenSpaceOverlay: world units are screen pixels (no camera is used). ScreenSpaceCamera and
// WorldSpace: screen points go through worldCamera (overlay rules when it is unset).

#include <functional>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

class Camera;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas final : public UIBehaviour {
  public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    float scaleFactor = 1.0f;
    float referencePixelsPerUnit = 100.0f;
    int sortingOrder = 0;

    Camera* worldCamera() const { return worldCamera_.get(); }
    void SetWorldCamera(Camera* cam);
    // No canvas above it in the hierarchy.
    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    // The camera that screen points of this canvas go through: none for overlay canvases.
    Camera* eventCamera() const;

    // The class-wide callbacks run before canvases are rendered; every camera render runs them
    // first (so a render brings canvases up to date). Code may take the list away around a
    // render of its own and put it back afterwards. Reset with the engine world.
    using WillRenderCanvases = std::vector<std::function<void()>>;
    static WillRenderCanvases& willRenderCanvases();
    static void SendWillRenderCanvases();

  private:
    Ref<Camera> worldCamera_;
};

}  // namespace engine
