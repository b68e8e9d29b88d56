#pragma once
// Stress test of material switching: finds every object of the active scene that draws one named
// material and, every frame, switches the first part of them between that material and its test
// variant, loading both through the resource facade each frame. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/core.h"

namespace QM {

class MaterialChangeTest final : public engine::Component {
  public:
    static constexpr const char* kInstanceName = "1008_house_pota_001_d (Instance)";

    std::shared_ptr<engine::Material> materialTest_1;
    std::shared_ptr<engine::Material> materialTest_2;
    std::vector<engine::Ref<engine::GameObject>> ChangeObject;
    std::string path_1 = "Assets/Res/Scenes/Model/1008/Materials/1008_house_pota_001_d.mat";
    std::string path_2 = "Assets/Res/Scenes/Model/1008/Materials/1008_house_pota_001_d(test).mat";
    int temp = 0;    // objects switched per frame
    int Length = 0;  // objects found
    int Part = 4;    // divisor of Length giving temp

    void Start() override;
    void Update() override { MaterialChange(); }
    void MaterialChange();
};

}  // namespace QM
