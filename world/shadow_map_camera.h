#pragma once
// The player's shadow camera and the scene's shadow blend.
//
// ShadowMapCamera sits on a dedicated camera that follows the main player. Once per frame it
// moves the skinned parts of the player (and, unless only the player casts, of nearby
// characters fully inside its view) onto the shadow layer, renders its camera once by hand with
// the depth-capture replacement shader, and puts every moved part back on the layer it had
// before. It publishes the depth texture, the light projection, the shadow colour and the depth
// bias as shader globals; its orthographic size follows the follow camera's zoom.
//
// ShadowMapCameraRenderHacker keeps the interface toolkit from rebuilding canvases during that
// extra render: the toolkit's pre-render callback list is taken away before the render and the
// list as it stood then is put back after it, so registrations made between renders survive.
//
// Main thread only. Between frames no object is on the shadow layer.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/camera.h"
#include "engine/render/shader.h"
#include "engine/ui/ui_event.h"

namespace QM {

// What the shadow camera reads of the follow camera on "MainCamera": the distance to its
// centre, its zoom range and the event raised with the new distance after every zoom. The
// characters' CameraController is read through an adapter; any component implementing this
// (a test double) serves as well.
class FollowCameraZoom {
  public:
    virtual ~FollowCameraZoom() = default;
    virtual float DistanceToCenter() const = 0;
    // The zoom range (the parameter record's minDistance and maxDistance).
    virtual void ZoomRange(float& minDistance, float& maxDistance) const = 0;
    virtual engine::UIEvent<float>& ZoomedEvent() = 0;
};

// On the scene settings object: the value the scene settings write to "GShadowBlend".
class ShadowParam : public engine::Component {
  public:
    float ShadowBlend = 0.0f;
};

class ShadowMapCameraRenderHacker {
  public:
    static void PreRender();
    static void PostRender();
};

class ShadowMapCamera : public engine::Component {
  public:
    std::shared_ptr<engine::Texture> depthShadowMap;
    std::shared_ptr<engine::Shader> depthCaptureShader;
    bool isFirstChildModel = true;

    bool Enable() const { return _enable; }
    void SetEnable(bool v) { _enable = v; }
    void SetEnableInShadow(bool v) { _enableInShadow = v; }
    bool OnlyMainPlayer() const { return _onlyMainPlayer; }
    void SetOnlyMainPlayer(bool v) { _onlyMainPlayer = v; }
    engine::GameObject* Player() const { return _player.get(); }
    void SetPlayer(engine::GameObject* player);

    void ReculateHitOffset(engine::Transform* trans);
    void AddTarget(engine::GameObject* go);
    void RemoveTarget(engine::GameObject* go);
    void ClearTarget() { _targets.clear(); }
    void OnCameraZoomed(float distanceToCenter);

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Internal steps, open for tests.
    void SetProjectionMatrix(engine::Camera* lightCamera);
    void ChangeNpcToShadowMap();
    void ResetNpcLayer();
    bool CheckCameraScreen(const engine::Vector3& pos) const;
    bool CheckMeshBoundsPoints(engine::Transform* transform, const engine::Bounds& bounds) const;

    engine::Vector3 hitOffset() const { return _hitOffset; }
    float shadowDistanceSqr() const { return _shadowDistanceSqr; }
    engine::Camera* camera() const { return _cam.get(); }
    const std::vector<engine::Ref<engine::GameObject>>& targets() const { return _targets; }

    static constexpr int kShadowLayer = 16;
    static constexpr int kNpcLayer = 14;

  private:
    struct Moved {
        engine::Ref<engine::GameObject> go;
        int layer = 0;
    };
    void Move(engine::GameObject* part);

    engine::Ref<engine::Camera> _cam;
    engine::Ref<engine::GameObject> _player;
    // The follow camera as found at creation; the component handle tells when it is gone.
    FollowCameraZoom* _cameraController = nullptr;
    std::unique_ptr<FollowCameraZoom> _controllerAdapter;
    engine::Ref<engine::Component> _cameraControllerRef;
    engine::UIEvent<float>::ListenerId _zoomListener = 0;
    std::vector<engine::Ref<engine::GameObject>> _targets;
    std::vector<Moved> _tmpShadowLayer;
    engine::Matrix4x4 _transformMatrix;
    std::string _hitNodeName = "hit";
    engine::Vector3 _hitOffset{0, 1, 0};
    int _ID_shadow_Color = 0;
    int _ID_light_Projection = 0;
    float _maxSize = 18.0f;
    float _minSize = 3.0f;
    float _shadowDistanceSqr = 100.0f;
    bool _enable = true;
    bool _enableInShadow = true;  // stored only
    engine::Vector4 _ShadowBias{0.001f, 0.0f, 0.0f, 1.0f / 512.0f};
    bool _onlyMainPlayer = true;
};

}  // namespace QM
