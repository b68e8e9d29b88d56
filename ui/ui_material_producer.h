#pragma once
// UIMaterialProducer: feeds the fog, light and environment values of the interface weather into
// every material of the skinned models under its object, once per frame, so that models shown in
// the interface are lit like the 3D world.
//
// Contract (main thread only):
//  1. At start and on SetIsNpc the interface weather is loaded (SceneSettingManager::LoadWeatherUI
//     with the model's kind: models count as NPCs until SetIsNpc says otherwise) and the skinned
//     renderers of the object and its active descendants are taken; parts enabled later are not
//     fed until the next SetIsNpc.
//  2. The record lives on the shared "UIRoot" object and a load of either kind updates it in
//     place, so the producer keeps the values of its own load and writes those: a player's model
//     stays lit by the player's weather after an NPC model loads. It holds the record as a
//     handle: a record gone since it was loaded is loaded again before the frame's writes;
//     without any record the writes are skipped.
//  3. Destroying the producer destroys the record it holds.

#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/render/renderer.h"
#include "world/weather.h"

namespace QM {

class UIMaterialProducer : public engine::Component {
  public:
    engine::Ref<Weather> weather;
    engine::Vector4 envInfo;
    engine::Vector4 fogInfo;
    std::vector<engine::Ref<engine::SkinnedMeshRenderer>> smrs;
    bool isNpc = true;

    // Stores the kind, then loads that kind's weather and the renderer list again.
    void SetIsNpc(bool npc);

  protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void LoadWeather();
    void Load();

    // The record's values as this producer loaded them (see contract 2).
    struct Values {
        engine::Color virtualLitColor;
        float maxVirtualLitIntensity = 0;
        float mainLightIntensity = 0;
        engine::Color fogColor, fogColor2, fogColor3;
    };
    Values values_;
    bool hadWeather_ = false;
};

}  // namespace QM
