/*
 * Holds the script hooks shared by story timelines, rewires clips of a track to a controller's
 * animations or to a given object, and keeps a billboard scaled and turned to its camera. The
 * billboard gets its camera from SetCamera or, failing that, from a search in Start; LateUpdate
 * does nothing without one.
 */
#include "actions/story_timeline_util.h"

#include <map>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/timeline/timeline.h"

namespace QM {

GetStoryText StoryTimelineUtil::onGetStoryText;
OnStoryScriptBegin StoryTimelineUtil::onStoryScriptBegin;
OnStoryScriptEnd StoryTimelineUtil::onStoryScriptEnd;

bool StoryTimelineUtil::ConvertClip(const engine::RuntimeAnimatorController* controller, engine::TrackAsset* track) {
    if (!controller || !track) return true;
    std::map<std::string, std::shared_ptr<engine::AnimationClip>> byName;
    for (const auto& a : controller->animationClips)
        if (a) byName[a->name] = a;
    for (auto& c : track->clips) {
        auto* asset = dynamic_cast<engine::AnimationPlayableAsset*>(c.asset.get());
        // A clip whose animation name the controller lacks keeps the animation it has.
        if (!asset || !asset->clip) continue;
        auto it = byName.find(asset->clip->name);
        if (it != byName.end()) asset->clip = it->second;
    }
    return true;
}

void StoryTimelineUtil::BindControlTrack(engine::GameObject* obj, engine::TrackAsset* track) {
    if (!track) return;
    for (auto& c : track->clips)
        if (auto* asset = dynamic_cast<engine::ControlPlayableAsset*>(c.asset.get()))
            asset->sourceGameObjectDefault = obj;
}

void StoryBillboard::SetCamera(engine::Camera* camera) {
    mCamera = camera;
    cameraSet_ = true;
}

void StoryBillboard::Start() {
    // Tests the flag rather than the camera, so an explicit SetCamera(nullptr) also prevents the
    // search.
    if (cameraSet_) return;
    if (auto* go = engine::GameObject::Find("StoryCamera")) mCamera = go->GetComponent<engine::Camera>();
}

void StoryBillboard::LateUpdate() {
    engine::Camera* cam = mCamera.get();
    if (!cam) return;
    engine::Transform* ct = cam->transform();
    engine::Transform* t = transform();
    // Depth is measured along the viewing axis, so moving sideways in the view does not change the
    // scale.
    const float d = engine::Vector3::Dot(t->position() - ct->position(), ct->forward());
    const float f = cam->fieldOfView;
    // With the default fields, d = 7.5 and f = 35 give 0.00005 + 1 * (0.5 * 0.01495) = 0.007525.
    // farDist and maxFOV are divisors and must not be zero.
    const float s = nearScale + (d / farDist) * ((f / maxFOV) * (farScale - nearScale));
    newScale = engine::Vector3(s, s, s);
    t->SetLocalScale(newScale);
    t->SetRotation(engine::Quaternion::LookRotation(ct->forward(), ct->up()));
}

}  // namespace QM
