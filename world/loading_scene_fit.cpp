/*
 * Moves a node in depth until the backdrop plane on it is as wide as the camera's view. Start
 * finds the camera and its transform; each Update measures the view at the near plane through
 * GetCorners and scales that distance to the plane's width. A missing part or a view of no width
 * leaves the node alone and warns once until a measurement works again.
 */
#include "world/loading_scene_fit.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/render/mesh.h"

namespace QM {

const std::array<engine::Vector3, 4>& LoadingSceneFit::GetCorners(float distance) const {
    const float h = std::tan(theCamera->fieldOfView * 0.5f * engine::Mathf::Deg2Rad) * distance;
    const float w = h * theCamera->aspect();
    const engine::Vector3 p = tx->position();
    const engine::Vector3 right = tx->right(), up = tx->up(), fwd = tx->forward() * distance;
    corners[0] = p - right * w + up * h + fwd;
    corners[1] = p + right * w + up * h + fwd;
    corners[2] = p - right * w - up * h + fwd;
    corners[3] = p + right * w - up * h + fwd;
    return corners;
}

void LoadingSceneFit::Start() {
    if (!theCamera) theCamera = GetComponent<engine::Camera>();
    if (theCamera) tx = theCamera->transform();
}

void LoadingSceneFit::Update() {
    CalcPlaneDist();
}

void LoadingSceneFit::CalcPlaneDist() {
    auto* filter = plane ? plane->GetComponent<engine::MeshFilter>() : nullptr;
    if (!theCamera || !tx || !moveNode || !filter || !filter->mesh) {
        if (!warned_) engine::Log::Warning("[LoadingSceneFit] camera, plane mesh or node to move is missing");
        warned_ = true;
        return;
    }
    const float n = theCamera->nearClipPlane;
    const auto& c = GetCorners(n);
    const float nearWidth = c[1].x - c[0].x;
    // A view of no width (zero field of view or aspect) has no distance that fits.
    if (!(std::fabs(nearWidth) > 1e-6f)) {
        if (!warned_) engine::Log::Warning("[LoadingSceneFit] the view has no width at the near plane");
        warned_ = true;
        return;
    }
    warned_ = false;
    const float planeWidth = filter->mesh->bounds().size().x * plane->transform()->localScale().x;
    // View width grows in proportion to distance, so a near plane at 0.5 with a view 1 wide and a
    // plane 20 wide gives 0.5 * 20 / 1 = 10.
    const float d = n * planeWidth / nearWidth;
    // Compared with the last result, not with the node, so a node moved by other code stays there
    // until the view or plane changes.
    if (d == lastDist) return;
    lastDist = d;
    engine::Vector3 pos = moveNode->transform()->position();
    pos.z = d;
    moveNode->transform()->SetPosition(pos);
}

}  // namespace QM
