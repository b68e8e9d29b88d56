#include "engine/render/camera.h"

#include <cmath>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

namespace {
float HalfHeightAtUnitDepth(const Camera& c) {
    return std::tan(c.fieldOfView * 0.5f * Mathf::Deg2Rad);
}
std::vector<Camera*>& Registry() {
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

Camera::Camera() { Registry().push_back(this); }
Camera::~Camera() { std::erase(Registry(), this); }

const std::vector<Camera*>& Camera::allCameras() { return Registry(); }

Camera* Camera::main() {
    for (Camera* c : Registry()) {
        if (c->isActiveAndEnabled() && c->gameObject()->CompareTag("MainCamera")) return c;
    }
    return nullptr;
}

float Camera::CullDistanceOf(int layer) const {
    if (layer < 0 || layer >= static_cast<int>(layerCullDistances.size())) return farClipPlane;
    const float d = layerCullDistances[static_cast<std::size_t>(layer)];
    return d > 0.0f ? d : farClipPlane;
}

int Camera::targetWidth() const {
    return pixelWidth > 0 ? pixelWidth : Screen::width();
}
int Camera::targetHeight() const {
    return pixelHeight > 0 ? pixelHeight : Screen::height();
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
    const Transform* t = transform();
    const float w = targetWidth() > 0 ? static_cast<float>(targetWidth()) : 1.0f;
    const float h = targetHeight() > 0 ? static_cast<float>(targetHeight()) : 1.0f;
    const float nx = screen.x / w * 2.0f - 1.0f;
    const float ny = screen.y / h * 2.0f - 1.0f;
    const Quaternion rot = t->rotation();
    if (orthographic) {
        Vector3 offset(nx * orthographicSize * aspect(), ny * orthographicSize, 0.0f);
        return Ray(t->position() + rot * offset, rot * Vector3::forward());
    }
    const float hh = HalfHeightAtUnitDepth(*this);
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

}  // namespace engine
