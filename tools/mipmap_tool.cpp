/*
 * Swaps renderers, chosen by the shader of their first material, onto diagnostic materials and
 * back. Collecting appends an object and its current material to two parallel lists, replacing
 * walks the object list, and reverting writes the saved material back by index. Collection has to
 * come before replacement, since afterwards a renderer no longer holds its original. Both views
 * share the lists and the revert.
 */
#include "tools/mipmap_tool.h"

#include <algorithm>

#include "engine/render/quality_settings.h"
#include "engine/render/renderer.h"

namespace QM {

namespace {
constexpr std::array<const char*, 2> kMipShaders = {"k7/k7_environment", "Standard"};
constexpr std::array<const char*, 6> kOverdrawShaders = {"k7/k7_environment", "Standard",  "k7/k7_leave",
                                                         "k7/k7_plant",       "k7/k7_trunk", "k7/k7_terrain_d"};
}  // namespace

void MipmapTool::Start() {
    mMipmapTex = engine::Texture2D::WithMipChain(64, 64, "MipmapColors");
    const engine::Color colours[] = {mMipMap0, mMipMap1, mMipMap2, mMipMap3, mMipMap4, mMipMap5, mMipMap6};
    // A 64 x 64 chain halves down to 1 x 1 (64, 32, 16, 8, 4, 2, 1), which makes seven levels, one
    // for each colour.
    for (int level = 0; level < 7; ++level) FillTextureColor(level, colours[level]);
    // Each level keeps its own flat colour: no regeneration from the top level.
    mMipmapTex->Apply(false);
    CollectAllSceneObjectsMaterial();
}

void MipmapTool::FillTextureColor(int level, const engine::Color& color) {
    auto pixels = mMipmapTex->GetPixels32(level);
    std::fill(pixels.begin(), pixels.end(), engine::Color32(color));
    mMipmapTex->SetPixels32(pixels, level);
}

// Looks at the first material only, by exact shader name, and skips renderers without one.
// Duplicates are not filtered: an object collected twice holds two entries, and a revert, running
// in list order, leaves it with the later one.
template <std::size_t N>
void MipmapTool::Collect(const std::array<const char*, N>& shaders) {
    for (engine::Renderer* r : engine::World::FindObjectsOfType<engine::Renderer>()) {
        const auto& own = r->materials();
        if (own.empty() || !own.front()) continue;
        const std::string& shader = own.front()->shader();
        if (std::find(shaders.begin(), shaders.end(), shader) == shaders.end()) continue;
        mAll.emplace_back(r->gameObject());
        mAllBakMat.push_back(own.front());
    }
}

void MipmapTool::CollectAllSceneObjectsMaterial() {
    Collect(kMipShaders);
}

void MipmapTool::CollectAllOverdrawObjectsMaterial() {
    Collect(kOverdrawShaders);
}

void MipmapTool::ReplaceAllSceneObjectsMaterial() {
    const std::size_t n = mAll.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto* r = mAll[i] ? mAll[i]->GetComponent<engine::Renderer>() : nullptr;
        if (!r) continue;
        // Taken before SetMaterials, because the main texture must come from the material about to
        // be replaced.
        std::shared_ptr<engine::Material> old = r->materials().empty() ? nullptr : r->materials().front();
        r->SetMaterials({mMipMap});
        auto tex = old ? old->GetTexture("_MainTex") : nullptr;
        if (!tex || r->materials().empty() || !r->materials().front()) continue;
        engine::Material& now = *r->materials().front();
        now.SetTexture("_MainTex", tex);
        now.SetVector("mainTextureSize",
                      {static_cast<float>(tex->width()), static_cast<float>(tex->height()), 0, 0});
        now.SetTexture("_MipMix", mMipmapTex);
    }
}

void MipmapTool::ReplaceAllOverdrawMaterial() {
    for (auto& go : mAll)
        if (auto* r = go ? go->GetComponent<engine::Renderer>() : nullptr) r->SetMaterials({mOverdraw});
}

void MipmapTool::RevertAllSceneObjectsMaterial() {
    // Entries whose object is gone are skipped but keep their index, so the remaining pairs still
    // match.
    for (std::size_t i = 0; i < mAll.size() && i < mAllBakMat.size(); ++i)
        if (auto* r = mAll[i] ? mAll[i]->GetComponent<engine::Renderer>() : nullptr) r->SetMaterials({mAllBakMat[i]});
}

void MipmapTool::ShowMipmapMode(bool show) {
    if (show) {
        CollectAllSceneObjectsMaterial();
        ReplaceAllSceneObjectsMaterial();
    } else {
        RevertAllSceneObjectsMaterial();
    }
}

void MipmapTool::ShowOverdraw(bool show) {
    if (show) {
        CollectAllOverdrawObjectsMaterial();
        ReplaceAllOverdrawMaterial();
    } else {
        RevertAllSceneObjectsMaterial();
    }
}

void MipmapTool::SetMipmapLevel(int level) {
    for (engine::Renderer* r : engine::World::FindObjectsOfType<engine::Renderer>()) {
        const auto& own = r->materials();
        if (!own.empty() && own.front() && own.front()->shader() == "k7/k7_environment") {
            // The limit is global, so one matching renderer is enough; with no match it stays as
            // it was.
            engine::QualitySettings::SetMasterTextureLimit(level);
            return;
        }
    }
}

}  // namespace QM
