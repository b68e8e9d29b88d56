#pragma once
// The skill-aim stick and its world indicator. PlayFightJoystick is an on-screen stick whose
// thumb the player drags; late in every frame it reports the thumb offset scaled to the skill's
// range. PlayFightJoystickController places the aim indicator around the main player, turned to
// the camera's heading: an area marker that moves with the stick (range skills) or a pointer that
// faces the aimed point (point skills).
//
// Contract (main thread only): a zero stick radius reports (0, 0) and a zero indicator distance
// places a range marker on the player, so neither ever yields NaN. The radius is taken once, when
// the stick starts.

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_event.h"

namespace engine {
class GameObject;
class RectTransform;
}  // namespace engine

namespace QM {

class PlayFightJoystick : public engine::Component,
                          public engine::IDragHandler,
                          public engine::IPointerClickHandler,
                          public engine::IPointerUpHandler {
  public:
    enum class RadiusBase { Width = 0, Height = 1, UserDefined = 2 };
    class OnMoveHandler : public engine::UIEvent<engine::Vector2> {};

    OnMoveHandler onMove;
    engine::Ref<engine::RectTransform> thumb;
    RadiusBase radiusBase = RadiusBase::Width;
    float radiusBaseValue = 0;
    float skillDistance = 0;

    float GetRadius() const;
    void SetStartOffsetPos(const engine::Vector3& pos);
    engine::Vector3 GetStartOffsetPos() const { return startOffsetPos; }
    bool visible() const { return _visible; }
    void SetVisible(bool v) { _visible = v; }
    bool IsNoReturnThumb() const { return isNoReturnThumb; }
    void SetIsNoReturnThumb(bool v) { isNoReturnThumb = v; }
    bool IsNoOffsetThumb() const { return isNoOffsetThumb; }
    void SetIsNoOffsetThumb(bool v) { isNoOffsetThumb = v; }
    engine::Vector2 ThumbPosition() const { return thumbPosition; }
    float BackRadius() const { return backRadius; }

    void OnDrag(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData&) override {}
    void OnPointerUp(engine::PointerEventData&) override {}
    void Start() override;
    void LateUpdate() override;

  private:
    void SetThumb(engine::Vector2 p);
    engine::Vector2 Report() const;

    engine::Ref<engine::RectTransform> cachedRectTransform;
    engine::Vector2 thumbPosition;
    engine::Vector3 startOffsetPos;
    float backRadius = 0;
    bool _visible = false;
    bool isNoReturnThumb = false;
    bool isNoOffsetThumb = false;
};

class PlayFightJoystickController : public engine::Component {
  public:
    static constexpr float RANGE_TYPE = 1.0f;
    static constexpr float POINT_TYPE = 2.0f;

    engine::Ref<engine::GameObject> head;
    engine::Ref<engine::GameObject> body;
    float distance = 0;
    int type = 0;
    engine::Vector3 vctOffsetY;

    void UpdataEffect();
    engine::Vector3 GetTargetPosition() const { return lastPosition; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

  private:
    void Listen();
    void Unlisten();

    engine::Ref<engine::GameObject> mainPlayer;
    engine::Ref<PlayFightJoystick> _joyStick;
    engine::Ref<engine::GameObject> _camera;
    engine::Vector3 _cameraForward;
    engine::Vector3 delta;
    engine::Vector3 lastPosition;
    float offsetX = 0;
    float offsetZ = 0;
    engine::UIEvent<engine::Vector2>::ListenerId _listener = 0;
};

}  // namespace QM
