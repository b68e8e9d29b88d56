#pragma once
// CanvasUpdateRegistry: elements waiting for a layout or graphic rebuild, run once per frame
// after the late update (before drawing), or at once by ForceUpdateCanvases.
//
// Contract (main thread only):
//  1. Registering is idempotent; an element registered during a pass joins the next pass.
//  2. PerformUpdate runs the layout queue (stages Prelayout, Layout, PostLayout) with elements
//     sorted parents first, then the graphic queue (PreRender, LatePreRender), then clears both.
//  3. An element must unregister before it goes away (Graphic does so on disable and destroy);
//     entries are skipped when IsDestroyed() answers true.
//  4. The per-frame hook is installed on first use and again after every Loop::Reset.

namespace engine {

class Transform;

enum class CanvasUpdate { Prelayout = 0, Layout = 1, PostLayout = 2, PreRender = 3, LatePreRender = 4 };

class ICanvasElement {
  public:
    virtual ~ICanvasElement() = default;
    virtual void Rebuild(CanvasUpdate executing) = 0;
    virtual Transform* elementTransform() const = 0;
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}
    virtual bool IsDestroyed() const = 0;
};

class CanvasUpdateRegistry {
  public:
    static bool RegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    static bool RegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    static void UnRegisterCanvasElementForRebuild(ICanvasElement* element);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();
    static void PerformUpdate();
};

// Runs every pending layout and graphic rebuild now.
void ForceUpdateCanvases();

}  // namespace engine
