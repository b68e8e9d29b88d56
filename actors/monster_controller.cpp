/*
 * Runs two timed effects on a skinned mesh, a keyword flash and a dissolve. Awake gathers the
 * materials and makes the copies; the two Enable methods set hasEvent and restart the shared
 * timer, and Update does nothing until then. A running dissolve takes precedence over the flash in
 * Update.
 */
#include "actors/monster_controller.h"

#include "engine/core/call_out.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"

namespace QM {

void MonsterController::Awake() {
    renderer_ = GetComponent<engine::SkinnedMeshRenderer>();
    engine::SkinnedMeshRenderer* r = renderer_.get();
    if (!r) {
        engine::Log::Error("[MonsterController] no skinned mesh renderer on " + gameObject()->name());
        return;
    }
    oriMats = r->materials();
    disMats.clear();
    // Null entries are kept so that both lists share their indices, which EnableDissolve relies on
    // to pair a copy with its source.
    for (const auto& m : oriMats) disMats.push_back(m ? m->Instantiate() : nullptr);
}

void MonsterController::EnableHit() {
    hasEvent = true;
    timer = 0;
    for (const auto& m : oriMats) {
        if (!m) continue;
        m->EnableKeyword("IS_HIT");
        m->DisableKeyword("IS_NORMAL");
    }
}

void MonsterController::DisableHit() {
    hasEvent = false;
    for (const auto& m : oriMats) {
        if (!m) continue;
        m->EnableKeyword("IS_NORMAL");
        m->DisableKeyword("IS_HIT");
    }
}

void MonsterController::EnableDissolve(Callback cb) {
    if (!dissolve) {
        engine::Log::Error("[MonsterController] EnableDissolve without a dissolve material on " + gameObject()->name());
        return;
    }
    callback = std::move(cb);
    hasEvent = true;
    isDissolving = true;
    dissolveRunning_ = true;
    timer = 0;
    progress = 1;
    for (std::size_t i = 0; i < disMats.size(); ++i) {
        engine::Material* copy = disMats[i].get();
        const engine::Material* own = i < oriMats.size() ? oriMats[i].get() : nullptr;
        if (!copy) continue;
        copy->SetShader(dissolve->shader());
        // Brings in the template's textures as well, so the model's own maps must be set after it,
        // and so must the starting progress.
        copy->CopyPropertiesFromMaterial(*dissolve);
        if (own) {
            copy->SetTexture("_MainTex", own->GetTexture("_MainTex"));
            copy->SetTexture("_BumpMap", own->GetTexture("_BumpMap"));
        }
        copy->SetFloat("_Progress", 1);
    }
    if (engine::SkinnedMeshRenderer* r = renderer_.get()) {
        r->SetMaterials(disMats);
        // Read back so that SetProgress drives, and OnDestroy compares, the materials the renderer
        // reports.
        disMats = r->materials();
    }
}

// Swaps the materials only: a running dissolve keeps counting and still calls back.
void MonsterController::DisableDissolve() {
    if (engine::SkinnedMeshRenderer* r = renderer_.get()) r->SetMaterials(oriMats);
}

void MonsterController::SetProgress(float p) {
    for (const auto& m : disMats)
        if (m) m->SetFloat("_Progress", p);
}

void MonsterController::Update() {
    if (!hasEvent) return;
    const float dt = engine::Time::deltaTime();
    timer += dt;
    if (isDissolving && dissolveRunning_) {
        // At the default speed of 0.5 the way from 1 to 0 takes 2 seconds.
        progress -= dt * speed;
        if (progress > 0) {
            SetProgress(progress);
        } else {
            // The flags are cleared before the callback, since it may start a new dissolve that
            // sets them again.
            hasEvent = false;
            dissolveRunning_ = false;
            progress = 0;
            SetProgress(0);
            engine::CallField(callback);  // may destroy this object or replace the callback: nothing after it
        }
    } else if (timer >= hitTime) {
        DisableHit();
        timer = 0;
    }
}

void MonsterController::OnDestroy() {
    DisableHit();
    engine::SkinnedMeshRenderer* r = renderer_.get();
    // The renderer must get its own materials back before the copies it shows are destroyed below.
    if (r && !disMats.empty() && r->sharedMaterials() == disMats) r->SetMaterials(oriMats);
    for (const auto& m : disMats)
        if (m) m->Destroy();
    disMats.clear();
    oriMats.clear();
}

}  // namespace QM
