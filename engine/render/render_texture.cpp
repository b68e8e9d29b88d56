/*
 * Keeps rendering as bookkeeping: a pool of temporary textures, a log of copies, device capability
 * flags and the image-effect chain of a camera. The pool, log and flags live in one RenderState
 * that a reset replaces whole. RenderCamera takes its intermediate images from the pool and hands
 * each effect's output to the next as input.
 */
#include "engine/render/render_texture.h"

#include <algorithm>
#include <map>

#include "engine/assets/material.h"
#include "engine/core/game_object.h"
#include "engine/loop/loop.h"
#include "engine/render/camera.h"

namespace engine {

namespace {

// A pooled texture sits in free or in used, not in both. formats holds only the formats that were
// set explicitly.
struct RenderState {
    std::vector<std::shared_ptr<RenderTexture>> free;
    std::vector<std::shared_ptr<RenderTexture>> used;
    std::vector<BlitRecord> blits;
    bool imageEffects = true;
    std::map<RenderTextureFormat, bool> formats;
};

// The hook is registered once, on first use. A texture handed out before a reset is no longer in
// used afterwards, so releasing it then does nothing.
RenderState& R() {
    static RenderState s;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        Loop::AddResetHook([] { s = RenderState(); });
    }
    return s;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : Texture("RenderTexture", width, height), depth_(depth), format_(format) {}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depthBuffer,
                                                           RenderTextureFormat format) {
    RenderState& s = R();
    // All four properties must be equal; a larger free texture does not serve a smaller request.
    auto fits = [&](const std::shared_ptr<RenderTexture>& t) {
        return t->width() == width && t->height() == height && t->depth() == depthBuffer && t->format() == format;
    };
    std::shared_ptr<RenderTexture> rt;
    if (auto it = std::find_if(s.free.begin(), s.free.end(), fits); it != s.free.end()) {
        rt = *it;
        s.free.erase(it);
    } else {
        rt = std::make_shared<RenderTexture>(width, height, depthBuffer, format);
        rt->SetName("TempBuffer " + std::to_string(width) + "x" + std::to_string(height));
    }
    s.used.push_back(rt);
    return rt;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt) {
    if (!rt) return;
    RenderState& s = R();
    auto it = std::find(s.used.begin(), s.used.end(), rt);
    // This also stops a second release of the same texture, which would put it in free twice and
    // let two callers receive it.
    if (it == s.used.end()) return;
    s.used.erase(it);
    s.free.push_back(rt);
}

int RenderTexture::temporariesInUse() {
    return static_cast<int>(R().used.size());
}

void Graphics::Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& destination,
                    const std::shared_ptr<Material>& material, int pass) {
    // The record shares ownership, so the textures and material stay alive at least until
    // ClearBlits or a reset.
    R().blits.push_back(BlitRecord{source, destination, material, pass});
}

const std::vector<BlitRecord>& Graphics::blits() {
    return R().blits;
}

void Graphics::ClearBlits() {
    R().blits.clear();
}

bool GraphicsCaps::supportsImageEffects() {
    return R().imageEffects;
}
void GraphicsCaps::SetSupportsImageEffects(bool v) {
    R().imageEffects = v;
}
bool GraphicsCaps::SupportsRenderTextureFormat(RenderTextureFormat f) {
    auto it = R().formats.find(f);
    // A format without an entry counts as supported.
    return it == R().formats.end() || it->second;
}
void GraphicsCaps::SetRenderTextureFormatSupported(RenderTextureFormat f, bool v) {
    R().formats[f] = v;
}

void RenderCamera(Camera& camera) {
    GameObject* go = camera.gameObject();
    if (go == nullptr || !go->activeInHierarchy() || !camera.enabled()) return;
    // Effects are gathered before the first one runs, because an effect may change the component
    // list. ImageEffect does not derive from Component, so dynamic_cast has to cross from one base
    // to the other.
    std::vector<Ref<Component>> effects;
    for (const auto& c : go->components())
        if (c->alive() && c->enabled() && dynamic_cast<ImageEffect*>(c.get())) effects.emplace_back(c.get());
    if (effects.empty()) return;
    const int w = camera.targetTexture ? camera.targetTexture->width() : camera.targetWidth();
    const int h = camera.targetTexture ? camera.targetTexture->height() : camera.targetHeight();
    auto source = RenderTexture::GetTemporary(w, h, 24);
    for (std::size_t i = 0; i < effects.size(); ++i) {
        Component* c = effects[i].get();
        // An effect may disable or destroy a later one: skip what is gone.
        if (c == nullptr || !c->enabled()) continue;
        const bool last = i + 1 == effects.size();
        if (last) {
            dynamic_cast<ImageEffect*>(c)->OnRenderImage(source, camera.targetTexture);
            break;
        }
        // next is taken while source is still in use, so an effect does not read and write the
        // same texture. Starting from an empty pool, three effects run T0 to T1, T1 to T0, then T0
        // to the target, with two textures in all.
        auto next = RenderTexture::GetTemporary(w, h, 24);
        dynamic_cast<ImageEffect*>(c)->OnRenderImage(source, next);
        RenderTexture::ReleaseTemporary(source);
        source = next;
    }
    RenderTexture::ReleaseTemporary(source);
}

}  // namespace engine
