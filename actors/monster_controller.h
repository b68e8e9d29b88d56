#pragma once
// MonsterController: hit flash and dissolve of a monster model with a skinned mesh. The hit flash
// switches shader keywords on the model's own materials for hitTime seconds; the dissolve puts
// copies of them that use the dissolve template's shader on the renderer and drives their
// "_Progress" from 1 down to 0, then calls the scripts back. The world's shadow pass leaves a
// monster out while isDissolving.
//
// Contract (main thread only):
//   1. Every dissolve starts whole (progress 1) and runs its full length.
//   2. Without a dissolve template EnableDissolve logs and changes nothing.
//   3. When the component goes, the hit keywords are put back, the own materials return to the
//      renderer if it still shows the dissolve copies, and the copies are released.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/render/renderer.h"

namespace QM {

class MonsterController final : public engine::Component {
  public:
    using Callback = std::function<void()>;

    std::shared_ptr<engine::Material> material;
    float dissolveTime = 1;
    float hitTime = 0.2f;
    float timer = 0;
    bool hasEvent = false;
    bool isDissolving = false;
    float progress = 1;
    float speed = 0.5f;
    Callback callback;
    std::shared_ptr<engine::Texture> recMainTex, recBump, recMatcap;
    float recLight = 1;
    engine::Color recColor{1, 1, 1, 1};
    std::string recShader;
    std::shared_ptr<engine::Material> dissolve;
    std::vector<std::shared_ptr<engine::Material>> oriMats;
    std::vector<std::shared_ptr<engine::Material>> disMats;

    // The dissolve template (the scripts' write-only "Dissolve").
    void SetDissolve(std::shared_ptr<engine::Material> m) { dissolve = std::move(m); }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void EnableHit();
    void DisableHit();
    void EnableDissolve(Callback cb);
    void DisableDissolve();
    void SetProgress(float p);

  private:
    engine::Ref<engine::SkinnedMeshRenderer> renderer_;
    // isDissolving stays set once a dissolve has ended (the shadow pass reads it); this tells
    // whether the progress still runs, so a later hit flashes instead of ending the dissolve again.
    bool dissolveRunning_ = false;
};

}  // namespace QM
