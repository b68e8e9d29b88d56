#pragma once
// Material-replacement views for judging texture and fill cost: the mip-colour view hands a
// diagnostic material each object's main texture with a texture whose mip levels carry distinct
// colours; the overdraw view draws everything with one overdraw material. Hiding either puts
// back every material either view ever replaced (the saved lists only grow). Also sets the
// global texture mip limit. Main thread only.

#include <array>
#include <memory>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/core.h"
#include "engine/math/color.h"
#include "engine/render/texture_2d.h"

namespace QM {

class MipmapTool final : public engine::Component {
  public:
    engine::Color mMipMap0{0, 0, 1, 0.8f};
    engine::Color mMipMap1{0, 0.5f, 1, 0.4f};
    engine::Color mMipMap2{1, 1, 1, 0};
    engine::Color mMipMap3{1, 0.7f, 0, 0.2f};
    engine::Color mMipMap4{1, 1, 1, 0};
    engine::Color mMipMap5{1, 0.3f, 0, 0.6f};
    engine::Color mMipMap6{1, 0, 0, 0.8f};

    std::vector<engine::Ref<engine::GameObject>> mAll;
    std::vector<std::shared_ptr<engine::Material>> mAllBakMat;  // mAllBakMat[i] was mAll[i]'s
    std::shared_ptr<engine::Material> mMipMap;
    std::shared_ptr<engine::Material> mOverdraw;
    std::shared_ptr<engine::Texture2D> mMipmapTex;

    void Start() override;

    void ShowMipmapMode(bool show);
    void ShowOverdraw(bool show);
    // Sets the global texture mip limit when some active renderer uses the environment shader.
    void SetMipmapLevel(int level);

    // Fills one mip level of the colour texture with one colour.
    void FillTextureColor(int level, const engine::Color& color);
    void CollectAllSceneObjectsMaterial();
    void CollectAllOverdrawObjectsMaterial();
    void ReplaceAllSceneObjectsMaterial();
    void ReplaceAllOverdrawMaterial();
    void RevertAllSceneObjectsMaterial();

  private:
    template <std::size_t N>
    void Collect(const std::array<const char*, N>& shaders);
};

}  // namespace QM
