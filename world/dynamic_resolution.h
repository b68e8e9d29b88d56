#pragma once
// Dynamic resolution: the 3D scene renders at a reduced size chosen by a level from 1 (close to
// the screen's) to 10 (480 pixels high). DynamicResolution is the one shared record of that
// choice; DynamicResolutionBehaviour makes its listed cameras render into a render texture of
// the level's size and raises the record's event with it.
//
// Contract (main thread only):
//  1. The record lives for the whole run (a fresh engine resets it to its first state).
//  2. Sizes are integer arithmetic, division truncating toward zero.
//  3. At most one render texture of the behaviour is live; it is rebuilt only on a level change,
//     in the frame after the change.
//  4. Turning off raises the event with no texture before the cameras go back to the screen.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/camera.h"
#include "engine/render/render_texture.h"
#include "world/multicast.h"

namespace QM {

class DynamicResolution {
  public:
    using RenderTextureChangeEvent = Multicast<std::shared_ptr<engine::RenderTexture>>;

    static constexpr int maxLevel = 10;
    int level = 0;
    int minHeight = 480;
    float widthScale = 1, heightScale = 1;
    float nativeScale = 1;
    bool levelChanged = false;
    bool active = true;
    RenderTextureChangeEvent onRenderTextureChangedEvent;

    static DynamicResolution& Instance();

    int MaxLevel() const { return maxLevel; }
    int Level() const { return level; }
    // 1 to 10 only (others are ignored): stores the level and updates the scales.
    void SetLevel(int value);
    bool LevelChanged() const { return levelChanged; }
    void GetLevelResolution(int& width, int& height) const;
    void GetTextureSize(int& width, int& height) const { GetLevelResolution(width, height); }
    void ClearChanged() { levelChanged = false; }
    void SetChanged() { levelChanged = true; }
    void ResetNativeScale() { nativeScale = 1; }
    void EmitRenderTextureChangedEvent(const std::shared_ptr<engine::RenderTexture>& rt) {
        onRenderTextureChangedEvent(rt);
    }
};

class DynamicResolutionBehaviour : public engine::Component {
  public:
    std::vector<engine::Ref<engine::Camera>> cameraList;
    std::shared_ptr<engine::RenderTexture> renderTexture;

    int Level() const { return DynamicResolution::Instance().level; }
    // 1 to 10 sets the record's level; then the component is on for any value but 0.
    void SetLevel(int value);
    int MaxLevel() const { return DynamicResolution::maxLevel; }
    // The ray of a listed camera through the screen point (scaled by nativeScale while on);
    // a bad index gives the ray from the origin up and false.
    bool ScreenPointToWorldRay(const engine::Vector3& position, int cameraIdx, engine::Ray& ray) const;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
};

}  // namespace QM
