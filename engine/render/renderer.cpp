/*
 * Manages a renderer's material slots and counts static batching calls. slots_ and own_ run in
 * parallel: own_ tells whether a slot may be changed without affecting other renderers. Reading
 * through material or materials replaces a shared slot by a copy, once, while the sharedMaterial
 * getters leave it as it is.
 */
#include "engine/render/renderer.h"

#include "engine/core/game_object.h"
#include "engine/loop/loop.h"

namespace engine {

namespace {
// An empty slot gets a new default material, so callers receive a usable object, named
// "Default-Material (Instance)".
std::shared_ptr<Material> OwnCopy(const std::shared_ptr<Material>& shared) {
    auto m = shared ? shared->Instantiate() : std::make_shared<Material>("Default-Material");
    m->SetName(m->name() + " (Instance)");
    return m;
}
}  // namespace

const std::shared_ptr<Material>& Renderer::sharedMaterial() const {
    // Returned by reference when there are no slots, so it has to outlive the call.
    static const std::shared_ptr<Material> none;
    return slots_.empty() ? none : slots_.front();
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> ms) {
    slots_ = std::move(ms);
    own_.assign(slots_.size(), false);
}

Material* Renderer::material() {
    // Creates the first slot if there is none; materials does not, and returns an empty list then.
    if (slots_.empty()) {
        slots_.push_back(nullptr);
        own_.push_back(false);
    }
    if (!own_[0]) {
        slots_[0] = OwnCopy(slots_[0]);
        own_[0] = true;
    }
    return slots_[0].get();
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (own_[i]) continue;
        slots_[i] = OwnCopy(slots_[i]);
        own_[i] = true;
    }
    return slots_;
}

void Renderer::SetMaterials(std::vector<std::shared_ptr<Material>> ms) {
    slots_ = std::move(ms);
    own_.assign(slots_.size(), true);
}

namespace {
int& Combines() {
    static int n = 0;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        Loop::AddResetHook([] { n = 0; });
    }
    return n;
}
}  // namespace

void StaticBatchingUtility::Combine(GameObject* root) {
    if (root == nullptr) return;
    // Counts the call even if no mesh renderer is found; a null root is not counted.
    ++Combines();
    for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>(true)) r->MarkStaticBatched();
}

int StaticBatchingUtility::combineCount() {
    return Combines();
}

}  // namespace engine
