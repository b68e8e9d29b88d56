/*
 * Each update tests the followed point against the view volume, hides the plate if it is outside,
 * and otherwise projects it to the screen and converts it to a local position.
 */
#include "ui/head_object_sync_pos.h"

#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "ui/extension.h"

namespace QM {

bool HeadObjectSyncPos::CheckIsInCameraView(engine::Vector3 pos) {
    engine::Camera* cam = mCamera();
    if (!cam) return false;
    const engine::Vector3 vp = cam->WorldToViewportPoint(pos);
    return vp.x >= 0 && vp.x <= 1 && vp.y >= 0 && vp.y <= 1 && vp.z >= cam->nearClipPlane && vp.z <= kViewDepth;
}

void HeadObjectSyncPos::UpdateHeadObject() {
    if (!enableActive) return;
    engine::Camera* cam = ActiveCamera();
    if (!cam) return;
    const engine::Vector3 p = GetFollowPosition();
    if (!CheckIsInCameraView(p)) {
        SetVisible(false);
        return;
    }
    SetVisible(true);
    const float scale = nativeScaleSource ? nativeScaleSource() : 1.0f;
    engine::Vector3 screen = cam->WorldToScreenPoint(p);
    // Depth is divided too. At scale 0.5, pixel 400 becomes 800.
    if (scale > 0) screen /= scale;
    engine::Transform* parent = transform()->parent();
    // The parent is passed because a local position is measured in the parent's space.
    engine::GameObject* anchor = parent ? parent->gameObject() : gameObject();
    transform()->SetLocalPosition(Extension::ConvertScreenPositionToLocalPosition(anchor, screen));
}

}  // namespace QM
