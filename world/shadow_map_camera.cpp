/*
 * Renders the player and nearby targets from a light camera for a shadow map and publishes the
 * matrix that maps world positions onto it. Each Update places the camera, writes the matrix,
 * moves the chosen mesh parts to the shadow layer, renders and puts the layers back, so the layer
 * change lasts only for that render. Camera zoom drives both the orthographic size and the
 * distance within which targets are considered. The canvas callback list is emptied around the
 * explicit render and restored after it.
 */
#include "world/shadow_map_camera.h"

#include <algorithm>
#include <cmath>

#include "actors/camera_controller.h"
#include "actors/monster_controller.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"

namespace QM {

using engine::GameObject;
using engine::Shader;
using engine::Vector3;
using engine::Vector4;

namespace {
// One saved list serves the whole program, so PreRender and PostRender must alternate: a second
// PreRender in a row would save the emptied list over the real one.
struct HackState {
    engine::Canvas::WillRenderCanvases captured;
    std::size_t capturedCount = 0;
    bool held = false;
};
HackState& Hack() {
    static HackState s;
    return s;
}
}  // namespace

void ShadowMapCameraRenderHacker::PreRender() {
    // Taken as it stands now, before every render: a list captured once and written back after
    // each render would drop every callback registered since.
    HackState& h = Hack();
    auto& list = engine::Canvas::willRenderCanvases();
    h.captured = list;
    h.capturedCount = list.size();
    h.held = true;
    list.clear();
}

void ShadowMapCameraRenderHacker::PostRender() {
    HackState& h = Hack();
    if (!h.held) return;
    auto& list = engine::Canvas::willRenderCanvases();
    // Callbacks registered during the render join the restored list after the kept ones.
    engine::Canvas::WillRenderCanvases restored = std::move(h.captured);
    // With A and B saved and C registered meanwhile, the list ends as A, B, C.
    for (auto& fn : list) restored.push_back(std::move(fn));
    list = std::move(restored);
    h.captured.clear();
    h.held = false;
}

namespace {
// The characters' follow camera as the shadow camera reads it.
class ControllerZoom final : public FollowCameraZoom {
  public:
    // Holds a bare pointer, so ShadowMapCamera tests _cameraControllerRef before it uses the
    // adapter.
    explicit ControllerZoom(CameraController* c) : c_(c) {}
    float DistanceToCenter() const override { return c_->GetDistanceToCenter(); }
    void ZoomRange(float& minDistance, float& maxDistance) const override {
        const CameraControllerParameters p = c_->GetControllerParameters();
        minDistance = p.minDistance;
        maxDistance = p.maxDistance;
    }
    engine::UIEvent<float>& ZoomedEvent() override { return c_->OnCameraZoomed; }

  private:
    CameraController* c_;
};
}  // namespace

void ShadowMapCamera::SetPlayer(GameObject* player) {
    _player = player;
    if (player) ReculateHitOffset(player->transform());
}

// Without a hit node the previous offset stays, even one taken from another player.
void ShadowMapCamera::ReculateHitOffset(engine::Transform* trans) {
    if (!trans) return;
    if (engine::Transform* hit = trans->Find(_hitNodeName))
        _hitOffset.y = trans->position().y - hit->position().y;
}

void ShadowMapCamera::AddTarget(GameObject* go) {
    _targets.emplace_back(go);
}

// Drops one entry only, so a target added twice needs two removals.
void ShadowMapCamera::RemoveTarget(GameObject* go) {
    auto it = std::find_if(_targets.begin(), _targets.end(), [go](const auto& t) { return t.get() == go; });
    if (it != _targets.end()) _targets.erase(it);
}

void ShadowMapCamera::Awake() {
    _cam = GetComponent<engine::Camera>();
    if (_cam) _cam->SetReplacementShader(depthCaptureShader, "");
    if (GameObject* main = GameObject::Find("MainCamera")) {
        if (auto* controller = main->GetComponent<CameraController>()) {
            _controllerAdapter = std::make_unique<ControllerZoom>(controller);
            _cameraController = _controllerAdapter.get();
            _cameraControllerRef = controller;
        }
        // Fallback when there is no CameraController: the first living component that offers the
        // zoom interface itself.
        for (const auto& c : main->components()) {
            if (_cameraController) break;
            if (auto* zoom = c->As<FollowCameraZoom>(); zoom && c->alive()) {
                _cameraController = zoom;
                _cameraControllerRef = c.get();
                break;
            }
        }
    }
    _transformMatrix = engine::Matrix4x4::identity();
    // Maps clip x and y from -1..1 to 0..1 and leaves z alone: with w = 1, x = -1 gives 0.5 * -1 +
    // 0.5 = 0, and x = 1 gives 1.
    _transformMatrix.SetRow(0, Vector4(0.5f, 0, 0, 0.5f));
    _transformMatrix.SetRow(1, Vector4(0, 0.5f, 0, 0.5f));
    _transformMatrix.SetRow(2, Vector4(0, 0, 1, 0));
    _transformMatrix.SetRow(3, Vector4(0, 0, 0, 1));
    Shader::SetGlobalTexture("_ShadowDepthMap", depthShadowMap);
    Shader::SetGlobalVector("_ShadowBias", _ShadowBias);
}

void ShadowMapCamera::Start() {
    _ID_shadow_Color = Shader::PropertyToID("_ShadowColor");
    _ID_light_Projection = Shader::PropertyToID("_LightProjection");
}

void ShadowMapCamera::OnEnable() {
    if (!_cameraControllerRef) return;
    // Applied once by hand, so that the size fits the present distance before the first zoom event
    // comes.
    OnCameraZoomed(_cameraController->DistanceToCenter());
    _zoomListener = _cameraController->ZoomedEvent().AddListener([this](float d) { OnCameraZoomed(d); });
}

void ShadowMapCamera::OnDisable() {
    if (_cameraControllerRef && _zoomListener != 0)
        _cameraController->ZoomedEvent().RemoveListener(_zoomListener);
    _zoomListener = 0;
}

void ShadowMapCamera::OnCameraZoomed(float d) {
    if (!_cameraControllerRef) return;
    float lo = 0.0f, hi = 0.0f;
    _cameraController->ZoomRange(lo, hi);
    // Rejects an empty range, which would divide by zero, a reversed one, and limits that are NaN.
    if (!(lo < hi)) return;
    // Linear and not clamped. With lo 2, hi 10, _minSize 3 and _maxSize 7, d = 6 gives 3 + 0.5 * 4
    // = 5 and a squared distance of 25; d = 12 lies past the range and gives 8.
    const float size = _minSize + (d - lo) / (hi - lo) * (_maxSize - _minSize);
    // A zoom that is not a number (or so far out that the size overflows) would leave the
    // shadow camera without a size: keep the last one.
    if (!std::isfinite(size * size)) {
        engine::Log::Warningf("[ShadowMapCamera] zoom distance {} gives no shadow size; the size stays", d);
        return;
    }
    if (_cam) _cam->orthographicSize = size;
    _shadowDistanceSqr = size * size;
}

void ShadowMapCamera::SetProjectionMatrix(engine::Camera* lightCamera) {
    if (!lightCamera) return;
    // Read from right to left: world to camera space, then GPU clip space, then the 0..1 range set
    // up in Awake.
    const engine::Matrix4x4 m =
        _transformMatrix * engine::Camera::GetGPUProjectionMatrix(lightCamera->projectionMatrix(), false) *
        lightCamera->worldToCameraMatrix();
    Shader::SetGlobalMatrix("_LightProjection", m);
    Shader::SetGlobalVector("_ShadowColor", Vector4::zero());
}

void ShadowMapCamera::Update() {
    if (!_enable) return;
    GameObject* player = _player.get();
    // The move comes before the matrix and the corner tests, as both depend on where the camera
    // stands.
    if (player) transform()->SetPosition(player->transform()->position() + _hitOffset);
    engine::Camera* cam = _cam.get();
    if (cam) SetProjectionMatrix(cam);
    if (!player || !cam) return;
    ChangeNpcToShadowMap();
    ShadowMapCameraRenderHacker::PreRender();
    cam->Render();
    ShadowMapCameraRenderHacker::PostRender();
    ResetNpcLayer();
}

void ShadowMapCamera::Move(GameObject* part) {
    // The layer is recorded before the change, because ResetNpcLayer has nothing else to restore
    // from.
    _tmpShadowLayer.push_back(Moved{part, part->layer()});
    part->SetLayer(kShadowLayer);
}

void ShadowMapCamera::ChangeNpcToShadowMap() {
    GameObject* player = _player.get();
    if (!player) return;
    engine::Transform* pt = player->transform();
    for (int i = 0; i < pt->childCount(); ++i) {
        engine::Transform* c = pt->GetChild(i);
        if (!c->gameObject()->activeSelf()) continue;
        // The player's parts skip the distance, visibility and screen tests that the targets'
        // parts must pass.
        for (int j = 0; j < c->childCount(); ++j) {
            GameObject* part = c->GetChild(j)->gameObject();
            if (part->GetComponent<engine::SkinnedMeshRenderer>()) Move(part);
        }
    }
    if (_onlyMainPlayer) return;
    const Vector3 pp = pt->position();
    for (const auto& target : _targets) {
        GameObject* t = target.get();
        if (!t) continue;
        for (int i = 0; i < t->transform()->childCount(); ++i) {
            engine::Transform* c = t->transform()->GetChild(i);
            if (!c->gameObject()->activeSelf() || c->childCount() == 0) continue;
            const Vector3 cp = c->position();
            // Only x and z count, so height does not exclude a target. With _shadowDistanceSqr 25,
            // offsets of 3 and 4 give 25, which is not less, and the child is skipped; a NaN
            // distance is skipped too.
            const float dx = pp.x - cp.x, dz = pp.z - cp.z;
            if (!(dx * dx + dz * dz < _shadowDistanceSqr)) continue;
            engine::Transform* model = isFirstChildModel ? c->GetChild(0) : c;
            for (int j = 0; j < model->childCount(); ++j) {
                GameObject* part = model->GetChild(j)->gameObject();
                auto* smr = part->GetComponent<engine::SkinnedMeshRenderer>();
                if (!smr || !engine::Camera::IsVisibleToAnyCamera(*smr)) continue;
                if (auto* monster = part->GetComponent<MonsterController>(); monster && monster->isDissolving)
                    continue;
                if (CheckMeshBoundsPoints(part->transform(), smr->localBounds)) Move(part);
            }
        }
    }
}

void ShadowMapCamera::ResetNpcLayer() {
    // Last moved first: a part moved twice (a target listed twice) gets its own layer back.
    for (auto it = _tmpShadowLayer.rbegin(); it != _tmpShadowLayer.rend(); ++it)
        if (GameObject* go = it->go.get()) go->SetLayer(it->layer);
    _tmpShadowLayer.clear();
}

bool ShadowMapCamera::CheckCameraScreen(const Vector3& pos) const {
    engine::Camera* cam = _cam.get();
    if (!cam) return false;
    const Vector3 p = cam->WorldToScreenPoint(pos);
    // The bound is the target's own pixel size.
    const auto w = static_cast<float>(cam->targetWidth()), h = static_cast<float>(cam->targetHeight());
    // The edges are outside: on a target 1024 pixels wide, x = 0 and x = 1024 both fail.
    return 0.0f < p.x && p.x < w && 0.0f < p.y && p.y < h;
}

// One corner off the target is enough to answer false, so a part that is only partly in view keeps
// its own layer.
bool ShadowMapCamera::CheckMeshBoundsPoints(engine::Transform* t, const engine::Bounds& b) const {
    if (!t) return false;
    const Vector3 c = b.center, e = b.extents;
    static constexpr float kSigns[8][3] = {{1, 1, 1},   {1, -1, 1},  {1, 1, -1},  {-1, 1, 1},
                                           {-1, -1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, -1}};
    for (const auto& s : kSigns) {
        // The bounds are local to the part, so each corner is built first and transformed after:
        // centre y 1 with extent 1 gives local heights 2 and 0.
        const Vector3 local(c.x + s[0] * e.x, c.y + s[1] * e.y, c.z + s[2] * e.z);
        if (!CheckCameraScreen(t->TransformPoint(local))) return false;
    }
    return true;
}

}  // namespace QM
