/*
 * Both SetLightCamera overloads reduce their volume to eight corners, move the light camera to the
 * middle of the volume and store the corners, in that camera's own space, in one static list. Fit
 * then reads the list and sets the camera's position, aspect, size and clip planes. The conversion
 * has to follow the move, because Fit measures every distance from where the camera stands.
 */
#include "world/shadow_utils.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/transform.h"
#include "engine/math/mathf.h"

namespace K7::Shadow::Utils {

using engine::Vector3;
using engine::Vector4;

namespace {
std::vector<Vector4>& VList() {
    static std::vector<Vector4> list = [] {
        std::vector<Vector4> v;
        v.reserve(8);
        return v;
    }();
    return list;
}

Vector4 ToLocal(const engine::Matrix4x4& worldToLocal, const Vector3& world) {
    return worldToLocal * Vector4(world, 1.0f);
}
}  // namespace

void ShadowUtils::SetLightCamera(engine::Camera* mainCamera, engine::Camera* lightCamera) {
    if (!mainCamera || !lightCamera) return;
    auto& list = VList();
    list.clear();
    // Half the vertical angle in radians, so t is the half height of the view per unit of depth.
    // With 90 degrees and an aspect of 2, t is 1 and the corners at depth 10 lie 20 to each side
    // and 10 up and down.
    const float a = mainCamera->fieldOfView / 180.0f * engine::Mathf::PI * 0.5f;
    const float t = std::tan(a);
    const float r = mainCamera->aspect();
    const engine::Matrix4x4& toWorld = mainCamera->transform()->localToWorldMatrix();
    Vector3 corners[8];
    const float depths[2] = {mainCamera->nearClipPlane, mainCamera->farClipPlane};
    Vector3 centres[2];
    for (int k = 0; k < 2; ++k) {
        const float d = depths[k];
        const Vector3 local[4] = {
            {-r * t * d, t * d, d}, {r * t * d, t * d, d}, {-r * t * d, -t * d, d}, {r * t * d, -t * d, d}};
        Vector3 sum;
        for (int i = 0; i < 4; ++i) {
            corners[k * 4 + i] = toWorld.MultiplyPoint(local[i]);
            sum = sum + corners[k * 4 + i];
        }
        centres[k] = sum / 4.0f;
    }
    lightCamera->transform()->SetPosition((centres[0] + centres[1]) / 2.0f);
    const engine::Matrix4x4 toLight = lightCamera->transform()->worldToLocalMatrix();
    for (const Vector3& c : corners) list.push_back(ToLocal(toLight, c));
    Fit(lightCamera);
}

void ShadowUtils::SetLightCamera(const engine::Bounds& b, engine::Camera* lightCamera) {
    if (!lightCamera) return;
    auto& list = VList();
    list.clear();
    lightCamera->transform()->SetPosition(b.center);
    const engine::Matrix4x4 toLight = lightCamera->transform()->worldToLocalMatrix();
    const Vector3 lo = b.min(), hi = b.max();
    // The bits of i pick a side on each axis: i = 5 takes hi.x, lo.y and hi.z.
    for (int i = 0; i < 8; ++i)
        list.push_back(
            ToLocal(toLight, Vector3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z)));
    Fit(lightCamera);
}

void ShadowUtils::Fit(engine::Camera* lightCamera) {
    const float lowest = -std::numeric_limits<float>::max();
    float X = lowest, Y = lowest, zMax = lowest, zMin = std::numeric_limits<float>::max();
    for (const Vector4& p : VList()) {
        // An orthographic view is symmetric about its axis, so the farthest corner on either side
        // sets the half width and half height.
        X = std::max(X, std::fabs(p.x));
        Y = std::max(Y, std::fabs(p.y));
        zMax = std::max(zMax, p.z);
        zMin = std::min(zMin, p.z);
    }
    // A volume without height across the light has no aspect: the camera is left as it is.
    if (!(Y > 0.0f)) return;
    engine::Transform* t = lightCamera->transform();
    float depth = zMax;
    // Corners behind the camera would not be seen, so it backs up until the rearmost one is at
    // depth 0: z from -5 to 5 moves it back 5 and gives a far plane of 10.
    if (zMin < 0.0f) {
        t->SetPosition(t->position() + (-t->forward()).normalized() * std::fabs(zMin));
        depth = std::fabs(zMax - zMin);
    }
    lightCamera->orthographic = true;
    lightCamera->SetAspect(X / Y);
    lightCamera->orthographicSize = Y;
    lightCamera->nearClipPlane = 0.0f;
    lightCamera->farClipPlane = std::fabs(depth);
}

}  // namespace K7::Shadow::Utils
