#pragma once
// CanvasGroup: the interaction group of a subtree - alpha, interactable, blocks raycasts and
// whether the groups above it count. A change notifies the subtree (OnCanvasGroupChanged).
// Main thread only.

#include "engine/ui/ui_behaviour.h"

namespace engine {

class CanvasGroup final : public UIBehaviour {
  public:
    float alpha() const { return alpha_; }
    void SetAlpha(float a) { alpha_ = a; }
    bool interactable() const { return interactable_; }
    void SetInteractable(bool v) { Change(interactable_, v); }
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool v) { Change(blocksRaycasts_, v); }
    bool ignoreParentGroups() const { return ignoreParentGroups_; }
    void SetIgnoreParentGroups(bool v) { Change(ignoreParentGroups_, v); }

  protected:
    void OnEnable() override { NotifyCanvasGroupChanged(gameObject()); }
    void OnDisable() override { NotifyCanvasGroupChanged(gameObject()); }

  private:
    void Change(bool& field, bool v) {
        if (field == v) return;
        field = v;
        NotifyCanvasGroupChanged(gameObject());
    }
    float alpha_ = 1.0f;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
};

}  // namespace engine
