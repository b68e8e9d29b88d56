#pragma once
// UIBehaviour: the base of interface components, with the toolkit's extra notices.
// Main thread only.

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace engine {

class UIBehaviour : public Component {
  public:
    // Enabled and on an object active in the hierarchy.
    virtual bool IsActive() const { return isActiveAndEnabled(); }
    virtual bool IsDestroyed() const { return !alive(); }

    // Notices sent by the toolkit (see the senders for when).
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnDidApplyAnimationProperties() {}
    virtual void OnTransformParentChanged() {}
};

// Sends OnCanvasGroupChanged to every interface component of obj's subtree (inactive included).
void NotifyCanvasGroupChanged(GameObject* obj);

}  // namespace engine
