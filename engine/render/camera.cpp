/*
 * Converts points between world, screen and viewport space for a camera and records what a render
 * would draw. Each camera joins a shared registry on construction and leaves it on destruction;
 * main() and the visibility test walk that list. The conversions go through a camera-local frame
 * made from the transform's position and rotation, with field of view or orthographic size, aspect
 * and target size giving the pixel scale. Render() replaces the previous draw record on each call.
 */
#include "engine/render/camera.h"

#include <cmath>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/assets/asset.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"

namespace engine {

namespace {
// Half the view height one unit ahead of the camera: a 60 degree field of view gives tan(30°),
// about 0.577. Multiplying by depth gives the half height there.
float HalfHeightAtUnitDepth(const Camera& c) {
    return std::tan(c.fieldOfView * 0.5f * Mathf::Deg2Rad);
}
// A function-local static, so the list exists before the first camera registers, even one
// constructed during static initialisation.
std::vector<Camera*>& Registry() {
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

Camera::Camera() { Registry().push_back(this); }
// The registry holds raw pointers, so a camera must leave it before its memory goes.
Camera::~Camera() { std::erase(Registry(), this); }

const std::vector<Camera*>& Camera::allCameras() { return Registry(); }

Camera* Camera::main() {
    for (Camera* c : Registry()) {
        if (c->isActiveAndEnabled() && c->gameObject()->CompareTag("MainCamera")) return c;
    }
    return nullptr;
}

// An out-of-range layer gets the far plane too, as does a zero or negative entry.
float Camera::CullDistanceOf(int layer) const {
    if (layer < 0 || layer >= static_cast<int>(layerCullDistances.size())) return farClipPlane;
    const float d = layerCullDistances[static_cast<std::size_t>(layer)];
    return d > 0.0f ? d : farClipPlane;
}

int Camera::targetWidth() const {
    if (targetTexture) return targetTexture->width();
    return pixelWidth > 0 ? pixelWidth : Screen::width();
}
int Camera::targetHeight() const {
    if (targetTexture) return targetTexture->height();
    return pixelHeight > 0 ? pixelHeight : Screen::height();
}

// Pixels map to -1..1 across the view: x = 600 on an 800 pixel target gives nx = 0.5. A target
// without size counts as 1 pixel to avoid dividing by zero.
Ray Camera::ScreenPointToRay(Vector3 screen) const {
    const Transform* t = transform();
    const float w = targetWidth() > 0 ? static_cast<float>(targetWidth()) : 1.0f;
    const float h = targetHeight() > 0 ? static_cast<float>(targetHeight()) : 1.0f;
    const float nx = screen.x / w * 2.0f - 1.0f;
    const float ny = screen.y / h * 2.0f - 1.0f;
    const Quaternion rot = t->rotation();
    // Orthographic rays are parallel, so the screen point moves the origin and not the direction.
    if (orthographic) {
        Vector3 offset(nx * orthographicSize * aspect(), ny * orthographicSize, 0.0f);
        return Ray(t->position() + rot * offset, rot * Vector3::forward());
    }
    const float hh = HalfHeightAtUnitDepth(*this);
    // The local direction has z = 1 and is therefore longer than a unit vector away from the
    // view's centre.
    return Ray(t->position(), rot * Vector3(nx * hh * aspect(), ny * hh, 1.0f));
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    const Transform* t = transform();
    const Vector3 p = Quaternion::Inverse(t->rotation()) * (world - t->position());
    const float w = static_cast<float>(targetWidth()), h = static_cast<float>(targetHeight());
    float nx = 0.0f, ny = 0.0f;
    if (orthographic) {
        if (orthographicSize != 0.0f) {
            nx = p.x / (orthographicSize * aspect());
            ny = p.y / orthographicSize;
        }
    } else if (p.z != 0.0f) {
        const float hh = HalfHeightAtUnitDepth(*this);
        nx = p.x / (p.z * hh * aspect());
        ny = p.y / (p.z * hh);
    }
    return {(nx + 1.0f) * 0.5f * w, (ny + 1.0f) * 0.5f * h, p.z};
}

// Inverse of WorldToScreenPoint. With a 60 degree view on an 800 by 600 target and no fixed
// aspect, (800, 600, 10) becomes local (7.70, 5.77, 10). In perspective, z = 0 yields the camera's
// own position.
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    const Transform* t = transform();
    const float w = targetWidth() > 0 ? static_cast<float>(targetWidth()) : 1.0f;
    const float h = targetHeight() > 0 ? static_cast<float>(targetHeight()) : 1.0f;
    const float nx = screen.x / w * 2.0f - 1.0f;
    const float ny = screen.y / h * 2.0f - 1.0f;
    Vector3 local;
    if (orthographic) {
        local = Vector3(nx * orthographicSize * aspect(), ny * orthographicSize, screen.z);
    } else {
        const float hh = HalfHeightAtUnitDepth(*this);
        local = Vector3(nx * hh * aspect() * screen.z, ny * hh * screen.z, screen.z);
    }
    return t->position() + t->rotation() * local;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    return ScreenToViewportPoint(WorldToScreenPoint(world));
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
    return ScreenToWorldPoint(ViewportToScreenPoint(viewport));
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
    return {viewport.x * static_cast<float>(targetWidth()), viewport.y * static_cast<float>(targetHeight()),
            viewport.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
    const float w = targetWidth() > 0 ? static_cast<float>(targetWidth()) : 1.0f;
    const float h = targetHeight() > 0 ? static_cast<float>(targetHeight()) : 1.0f;
    return {screen.x / w, screen.y / h, screen.z};
}

void Camera::SetReplacementShader(std::shared_ptr<Shader> shader, std::string replacementTag) {
    replacementShader_ = std::move(shader);
    replacementTag_ = std::move(replacementTag);
}

void Camera::ResetReplacementShader() {
    replacementShader_.reset();
    replacementTag_.clear();
}

Matrix4x4 Camera::projectionMatrix() const {
    if (orthographic) {
        const float h = orthographicSize, w = orthographicSize * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    Matrix4x4 view = Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one()).inverse();
    // Negating the z row turns the camera's +z forward into GL's -z: a point 5 units ahead gets
    // view z = -5.
    for (int c = 0; c < 4; ++c) view(2, c) = -view(2, c);
    return view;
}

Matrix4x4 Camera::GetGPUProjectionMatrix(const Matrix4x4& projection, bool /*renderIntoTexture*/) {
    return projection;
}

namespace {
Camera::PreRenderHook g_preRender = nullptr;
}  // namespace

void Camera::SetPreRenderHook(PreRenderHook hook) {
    g_preRender = hook;
}

void Camera::Render() {
    // Runs before the scan so that changes made by the hook show up in this record.
    if (g_preRender) g_preRender();
    ++renderCount_;
    lastRender_.clear();
    for (Renderer* r : World::FindObjectsOfType<Renderer>()) {
        if (!r->enabled()) continue;
        GameObject* go = r->gameObject();
        const int layer = go->layer();
        // The range check must come first, since shifting by a negative count or by 32 or more is
        // undefined. Layer 5 tests bit value 32.
        if (layer < 0 || layer > 31 || (cullingMask & (1 << layer)) == 0) continue;
        std::string shader;
        if (replacementShader_)
            shader = replacementShader_->name();
        else if (const auto& m = r->sharedMaterial())
            shader = m->shader();
        lastRender_.push_back(Drawn{go, layer, std::move(shader)});
    }
}

// Tests the object's position only, not its extent, and ignores layerCullDistances.
bool Camera::IsVisibleToAnyCamera(const Renderer& renderer) {
    const GameObject* go = renderer.gameObject();
    if (!go || !renderer.enabled() || !go->activeInHierarchy()) return false;
    const int layer = go->layer();
    if (layer < 0 || layer > 31) return false;
    const Vector3 at = go->transform()->position();
    for (Camera* cam : allCameras()) {
        if (!cam->isActiveAndEnabled() || (cam->cullingMask & (1 << layer)) == 0) continue;
        const Vector3 p = cam->WorldToScreenPoint(at);
        // Depth is checked before the pixels because a point behind the camera can mirror into the
        // rectangle.
        if (p.z < cam->nearClipPlane || p.z > cam->farClipPlane) continue;
        if (p.x >= 0 && p.x <= static_cast<float>(cam->targetWidth()) && p.y >= 0 &&
            p.y <= static_cast<float>(cam->targetHeight()))
            return true;
    }
    return false;
}

}  // namespace engine
