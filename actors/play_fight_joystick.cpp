/*
 * Turns drags on an on-screen stick into an aim offset and keeps a world marker at the aimed spot.
 * The stick holds its thumb inside the radius while dragged, and its late update raises the scaled
 * offset. The controller's listener stores that as offsetX and offsetZ, which the next update
 * turns to the camera's heading and adds to the player's position. The listener captures the
 * controller, so it is taken off on disable and on destroy.
 */
#include "actors/play_fight_joystick.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"

namespace QM {

using engine::Vector2;
using engine::Vector3;

float PlayFightJoystick::GetRadius() const {
    const engine::RectTransform* r = cachedRectTransform ? cachedRectTransform.get() : engine::GetRect(gameObject());
    switch (radiusBase) {
        case RadiusBase::Width:
            return r ? r->sizeDelta().x * 0.5f : 0.0f;
        case RadiusBase::Height:
            return r ? r->sizeDelta().y * 0.5f : 0.0f;
        case RadiusBase::UserDefined:
            return radiusBaseValue;
    }
    return 0.0f;
}

void PlayFightJoystick::Start() {
    cachedRectTransform = engine::GetRect(gameObject());
    backRadius = GetRadius();
}

void PlayFightJoystick::SetThumb(Vector2 p) {
    if (auto* t = thumb.get()) t->SetAnchoredPosition(p);
}

// The offset is the whole way from the press point, not the step since the last event. Flooring
// comes before the clamp: with a radius of 50, a drag of (60.4, 80.9) becomes (60, 80), length
// 100, and is pulled back to (30, 40).
void PlayFightJoystick::OnDrag(engine::PointerEventData& e) {
    if (!isNoReturnThumb) thumbPosition = e.position - e.pressPosition;
    thumbPosition = {std::floor(thumbPosition.x), std::floor(thumbPosition.y)};
    const float len = thumbPosition.magnitude();
    if (len > backRadius) {
        // A stick without a positive radius has no room: its thumb stays centred.
        thumbPosition = backRadius > 0 ? thumbPosition / len * backRadius : Vector2::zero();
    }
    SetThumb(thumbPosition);
}

// Reads the thumb's placed position, so recentring the thumb also zeroes the report. With a radius
// of 100 and a skillDistance of 8, a thumb at (50, 0) reports (4, 0).
Vector2 PlayFightJoystick::Report() const {
    if (!(backRadius > 0)) return Vector2::zero();
    const Vector2 p = thumb ? thumb->anchoredPosition() : Vector2::zero();
    return p * skillDistance / backRadius;
}

void PlayFightJoystick::LateUpdate() { onMove.Invoke(Report()); }

void PlayFightJoystick::SetStartOffsetPos(const Vector3& pos) {
    startOffsetPos = pos;
    SetThumb(Vector2::zero());
    onMove.Invoke(Vector2::zero());
}

void PlayFightJoystickController::Start() {
    mainPlayer = engine::GameObject::Find("mainPlayer");
    engine::GameObject* stick = engine::GameObject::Find("fight_joystick");
    _joyStick = stick ? stick->GetComponent<PlayFightJoystick>() : nullptr;
    Listen();
    _camera = engine::GameObject::Find("MainCamera");
    _cameraForward = Vector3::zero();
    delta = Vector3::zero();
    if (auto* p = mainPlayer.get()) lastPosition = p->transform()->position();
}

void PlayFightJoystickController::Listen() {
    auto* s = _joyStick.get();
    // Start and OnEnable both come here: a nonzero _listener stops a second registration, and an
    // enable before Start finds no stick yet and leaves the work to Start.
    if (!s || _listener != 0) return;
    _listener = s->onMove.AddListener([this](Vector2 v) {
        offsetX = v.x;
        offsetZ = v.y;
    });
}

void PlayFightJoystickController::Unlisten() {
    if (auto* s = _joyStick.get()) s->onMove.RemoveListener(_listener);
    _listener = 0;
}

void PlayFightJoystickController::OnEnable() { Listen(); }
void PlayFightJoystickController::OnDisable() { Unlisten(); }
void PlayFightJoystickController::OnDestroy() { Unlisten(); }

void PlayFightJoystickController::Update() {
    engine::GameObject* player = mainPlayer.get();
    if (!player) return;
    const Vector3 pp = player->transform()->position();
    if (offsetX == 0 && offsetZ == 0) {
        const Vector3 start = _joyStick ? _joyStick->GetStartOffsetPos() : Vector3::zero();
        const Vector3 at = static_cast<float>(type) == RANGE_TYPE ? pp + start + vctOffsetY : pp + vctOffsetY;
        transform()->SetPosition(at);
        lastPosition = at;
        return;
    }
    delta = {offsetX, 0, offsetZ};
    if (auto* cam = _camera.get()) {
        const Vector3 f = cam->transform()->forward();
        _cameraForward = {f.x, 0, f.z};
    }
    const Vector3 fwd = Vector3::Normalize(_cameraForward);
    // Must precede the matrix call below, because the matrix carries this rotation. It also
    // replaces last frame's turn toward the aimed point, which would otherwise turn the offset
    // again. A camera looking straight down gives no heading, so the old rotation stays.
    if (fwd.sqrMagnitude() > 0) transform()->SetRotation(engine::Quaternion::LookRotation(fwd));
    delta = transform()->localToWorldMatrix().MultiplyVector(delta);
    if (static_cast<float>(type) == RANGE_TYPE) {
        // The effect update scales a range marker by distance; the division takes it back out. A
        // zero distance has no scale to undo: the marker rests on the player.
        const Vector3 at = distance != 0 ? pp + vctOffsetY + delta / distance : pp + vctOffsetY;
        transform()->SetPosition(at);
        lastPosition = at;
        return;
    }
    transform()->SetPosition(pp + vctOffsetY);
    lastPosition = pp + delta + vctOffsetY;
    const Vector3 look = lastPosition - transform()->position();
    if (look.sqrMagnitude() > 0) transform()->SetRotation(engine::Quaternion::LookRotation(look));
}

void PlayFightJoystickController::UpdataEffect() {
    if (static_cast<float>(type) == POINT_TYPE) {
        // With a distance of 6 the head sits 5 units ahead and the body is stretched to 5.
        if (auto* h = head.get()) h->transform()->SetLocalPosition({0, 0, distance - 1});
        if (auto* b = body.get()) b->transform()->SetLocalScale({distance - 1, 1, 1});
    } else if (static_cast<float>(type) == RANGE_TYPE) {
        transform()->SetLocalScale({distance, distance, distance});
    }
}

}  // namespace QM
