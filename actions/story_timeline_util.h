#pragma once
// Story timeline hooks and scene adapters, and the camera-facing story billboard.
//
// The hooks are static: one set serves every story timeline that plays. Each is empty until
// the scripts set it; callers check for an empty hook and then do without it (a text is shown
// as stored, a begin or end is not reported). Main thread only; the hooks are called
// synchronously from the story mixers during the frame.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace engine {
class Camera;
class GameObject;
struct RuntimeAnimatorController;
class TrackAsset;
}  // namespace engine

namespace QM {

using GetStoryText = std::function<std::string(const std::string& text, const std::string& textId)>;
using OnStoryScriptBegin =
    std::function<void(const std::string& trackName, int scriptType, const std::vector<std::string>& scriptData)>;
using OnStoryScriptEnd = OnStoryScriptBegin;

class StoryTimelineUtil {
  public:
    static GetStoryText onGetStoryText;
    static OnStoryScriptBegin onStoryScriptBegin;
    static OnStoryScriptEnd onStoryScriptEnd;

    // Points every animation clip of the track at the controller's animation of the same name
    // (a later animation of a name wins). Clips of other kinds, or playing no animation, are
    // left alone. Returns true.
    static bool ConvertClip(const engine::RuntimeAnimatorController* controller, engine::TrackAsset* track);
    // Makes every control clip of the track control obj when the player has no binding of its
    // own for it; other clips are skipped.
    static void BindControlTrack(engine::GameObject* obj, engine::TrackAsset* track);
};

// Turns its object, late every frame, to the story camera's viewing direction and scales it
// with the object's depth in that camera's view and the camera's field of view (not clamped).
class StoryBillboard final : public engine::Component {
  public:
    float farScale = 0.015f;
    float nearScale = 5e-5f;
    float farDist = 7.5f;
    float maxFOV = 70.0f;

    void SetCamera(engine::Camera* camera);
    engine::Vector3 scale() const { return newScale; }

    void Start() override;
    void LateUpdate() override;

  private:
    engine::Ref<engine::Camera> mCamera;
    bool cameraSet_ = false;
    engine::Vector3 newScale{};
};

}  // namespace QM
