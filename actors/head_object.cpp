/*
 * Places plates at the objects they follow, sizes them by camera depth and keeps the list of
 * plates to update. A plate joins the manager's shared list in Start and leaves it in OnDestroy;
 * UpdateHeadObjectList then calls UpdateHeadObject on each live entry. Plates may come or go
 * during such a pass, so removal then only empties the entry and the list is compacted afterwards.
 */
#include "actors/head_object.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas_group.h"

namespace QM {

using engine::Vector3;

// ---- plates ----

void HeadObjectBase::Start() {
    InitCanvasGroup();
    HeadObjectAddUpdateList();
    // With a canvas group visibility is its alpha alone, so every child stays active.
    if (canvasGroup) SetChildEnable(true);
}

void HeadObjectBase::OnDestroy() { HeadObjectRemoveUpdateList(); }

void HeadObjectBase::HeadObjectAddUpdateList() { HeadObjectManager::AddHeadObject(this); }
void HeadObjectBase::HeadObjectRemoveUpdateList() { HeadObjectManager::RemoveHeadObject(this); }

void HeadObjectBase::InitCanvasGroup() { canvasGroup = gameObject()->GetComponent<engine::CanvasGroup>(); }

void HeadObjectBase::SetChildEnable(bool enable) {
    engine::Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i) t->GetChild(i)->gameObject()->SetActive(enable);
}

// Looks the canvas group up on demand, so it also works before Start. Without a group, the
// children are switched on or off instead.
void HeadObjectBase::SetVisible(bool visible) {
    if (visible == isVisible) return;
    if (!canvasGroup) InitCanvasGroup();
    isVisible = visible;
    if (engine::CanvasGroup* group = canvasGroup.get()) {
        group->SetAlpha(visible ? 1.0f : 0.0f);
    } else {
        SetChildEnable(visible);
    }
}

// mPosition is relative to the followed object, while initPosition stands alone as the position
// once there is nothing to follow.
Vector3 HeadObjectBase::GetFollowPosition() const {
    const engine::GameObject* follow = followGameObject.get();
    if (follow && gameObject()) return follow->transform()->position() + mPosition;
    return initPosition;
}

engine::Camera* HeadObjectBase::mCamera() {
    if (!mainCamera) mainCamera = engine::Camera::main();
    return mainCamera.get();
}

engine::Camera* HeadObjectBase::ActiveCamera() {
    engine::Camera* cam = mCamera();
    return cam && cam->isActiveAndEnabled() ? cam : nullptr;
}

void HeadObjectBillboard::UpdateHeadObject() {
    if (!enableActive) return;
    engine::Camera* cam = ActiveCamera();
    if (!cam) return;
    // The horizontal offset is added to the placement, not folded into mPosition, so that it
    // cannot accumulate from frame to frame.
    const Vector3 placed = GetFollowPosition() + Vector3(offset.x, 0, offset.z);
    // Uses the mPosition.y left by the previous update; the height computed below takes effect at
    // the next one.
    transform()->SetPosition(placed);
    const float span = farDist - nearDist;
    const float d = engine::Mathf::Clamp(std::fabs(cam->WorldToViewportPoint(placed).z), nearDist, farDist);
    // The blend is the clamped depth over the span, not its excess over nearDist.
    const float blend = span != 0 ? d / span : 0.0f;
    // With distances 5 and 20, a depth of 10 gives a blend of 10 / 15 = 0.667; scales 1 and 0.4
    // then give 0.6.
    const float s = nearScale + blend * (farScale - nearScale);
    mPosition.y = nearOffsetY + blend * (farOffsetY - nearOffsetY) + offset.y;
    newScale = Vector3(s, s, s);
    transform()->SetLocalScale(newScale);
    transform()->SetRotation(engine::Quaternion::LookRotation(cam->transform()->TransformDirection(_dir)));
}

// ---- manager ----

void HeadObjectManager::AddHeadObject(HeadObjectBase* plate) {
    if (!plate || !plate->alive()) return;
    for (const auto& r : mHeadObjectList) {
        // A second entry would update the plate twice per pass.
        if (r.get() == plate) return;
    }
    mHeadObjectList.emplace_back(plate);
}

void HeadObjectManager::RemoveHeadObject(HeadObjectBase* plate) {
    for (auto& r : mHeadObjectList) {
        if (r.get() == plate) {
            // Emptied rather than erased, because erasing would shift the indexes of a running
            // pass.
            r.reset();
            break;
        }
    }
    Compact();
}

void HeadObjectManager::Compact() {
    if (passDepth_ > 0) return;  // entries are only cleared during a pass; the pass compacts
    std::erase_if(mHeadObjectList, [](const engine::Ref<HeadObjectBase>& r) { return !r; });
}

// Entries can be null, for plates removed during a pass or already destroyed.
std::vector<HeadObjectBase*> HeadObjectManager::HeadObjects() {
    std::vector<HeadObjectBase*> out;
    for (const auto& r : mHeadObjectList) out.push_back(r.get());
    return out;
}

void HeadObjectManager::UpdateHeadObjectList() {
    ++passDepth_;
    // The count is fixed up front, so plates added during the pass wait for the next. Indexing
    // survives the reallocation such an addition may cause.
    const std::size_t count = mHeadObjectList.size();
    for (std::size_t i = 0; i < count && i < mHeadObjectList.size(); ++i) {
        if (HeadObjectBase* plate = mHeadObjectList[i].get()) plate->UpdateHeadObject();
    }
    --passDepth_;
    Compact();
}

}  // namespace QM
