#pragma once
// Actions that move, turn and scale their object: anchored-position moves of interface
// elements, local scale, world rotation by Euler angles (shortest turn for the absolute form),
// Bezier curves and jumps in world space, a straight move forward, and instant placements.
// Main thread only.

#include "actions/action.h"
#include "actions/composite_actions.h"
#include "engine/ui/rect_transform.h"

namespace olvex {

using engine::Vector2;
using engine::Vector3;

class ActionMoveTo : public ActionInterval {
  public:
    ActionMoveTo(Vector3 value, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                 float repeatCnt = 0);
    // Pins z at the start, which changes nothing visible for an anchored position.
    ActionMoveTo(Vector2 value, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                 float repeatCnt = 0);
    ActionPtr Clone() override;
    void Start() override;
    void StepRatio(float r) override;
    const char* ClassName() const override { return "ActionMoveTo"; }

  protected:
    Vector3 value, delta, fromPos;
    bool hasTarget = false;
    engine::Ref<engine::RectTransform> rect;  // found at the start, so a step looks nothing up
};

class ActionMoveBy : public ActionInterval {
  public:
    ActionMoveBy(Vector3 delta, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                 float repeatCnt = 0);
    ActionMoveBy(Vector2 delta, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                 float repeatCnt = 0);
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    void StepRatio(float r) override;
    const char* ClassName() const override { return "ActionMoveBy"; }

  protected:
    Vector3 delta, fromPos;
    bool hasTarget = false;
    engine::Ref<engine::RectTransform> rect;  // found at the start, so a step looks nothing up
};

class ActionScaleTo : public ActionInterval {
  public:
    ActionScaleTo(Vector3 value, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                  float repeatCnt = 0);
    ActionScaleTo(Vector2 value, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                  float repeatCnt = 0);
    ActionPtr Clone() override;
    void Start() override;
    void StepRatio(float r) override;
    const char* ClassName() const override { return "ActionScaleTo"; }

  protected:
    Vector3 value, path, from;
};

class ActionScaleBy : public ActionInterval {
  public:
    ActionScaleBy(Vector3 delta, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                  float repeatCnt = 0);
    ActionScaleBy(Vector2 delta, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                  float repeatCnt = 0);
    ActionPtr Clone() override;
    // Scales by the reciprocal factors (a zero factor stays zero), so the reverse of a run
    // brings the object back where the run began.
    ActionPtr Reverse() override;
    void Start() override;
    void StepRatio(float r) override;
    const char* ClassName() const override { return "ActionScaleBy"; }

  protected:
    Vector3 from, path, delta;  // a step reads the first two
};

class ActionRotateTo : public ActionInterval {
  public:
    ActionRotateTo(Vector3 value, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                   float repeatCnt = 0);
    // A turn about z that keeps the x and y angles the object has at the start.
    ActionRotateTo(float angle, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                   float repeatCnt = 0);
    ActionPtr Clone() override;
    void Start() override;
    void StepRatio(float r) override;
    const char* ClassName() const override { return "ActionRotateTo"; }
    // The shortest turn per axis from `from` to `value` (angles in degrees).
    static Vector3 ShortestTurn(Vector3 from, Vector3 value);

  protected:
    Vector3 value, path, from;
};

class ActionRotateBy : public ActionInterval {
  public:
    ActionRotateBy(Vector3 delta, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                   float repeatCnt = 0);
    ActionRotateBy(float angle, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                   float repeatCnt = 0);
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    void StepRatio(float r) override;
    const char* ClassName() const override { return "ActionRotateBy"; }

  protected:
    Vector3 delta, from;
};

class ActionBezierAbs : public ActionInterval {
  public:
    ActionBezierAbs(Vector3 targetStart, Vector3 targetSCP, Vector3 targetECP, Vector3 targetEnd,
                    float duration);
    ActionBezierAbs(Vector2 targetStart, Vector2 targetSCP, Vector2 targetECP, Vector2 targetEnd,
                    float duration);
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    void Step(float dt) override;
    const char* ClassName() const override { return "ActionBezierAbs"; }
    // The cubic curve through the four points at progress t.
    static Vector3 PointAt(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                           float t);

  protected:
    Vector3 startPoint, endPoint, startControlPoint, endControlPoint;
};

class ActionBezierRel : public ActionInterval {
  public:
    ActionBezierRel(Vector3 targetSCP, Vector3 targetECP, Vector3 targetEnd, float duration);
    ActionBezierRel(Vector2 targetSCP, Vector2 targetECP, Vector2 targetEnd, float duration);
    ActionPtr Clone() override;
    // Ends where this curve started: end offset -ep, control offsets ep+cp2 and ep+cp1 from the
    // reversed start, which retraces the same curve backwards.
    ActionPtr Reverse() override;
    void Start() override;
    void Step(float dt) override;
    const char* ClassName() const override { return "ActionBezierRel"; }

  protected:
    Vector3 ep, cp1, cp2;
    Vector3 startPoint, endPoint, startControlPoint, endControlPoint;
};

class ActionJumpBy : public ActionSequence {
  public:
    ActionJumpBy(Vector3 point, float height, int jumps, float duration);
    ActionJumpBy(Vector2 point, float height, int jumps, float duration);
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    const char* ClassName() const override { return "ActionJumpBy"; }

  protected:
    Vector3 point;

  private:
    float height;
    int jumps;
};

class ActionJumpTo : public ActionSequence {
  public:
    ActionJumpTo(Vector3 point, float height, int jumps, float duration);
    ActionJumpTo(Vector2 point, float height, int jumps, float duration);
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    const char* ClassName() const override { return "ActionJumpTo"; }

  protected:
    Vector3 point;

  private:
    float height;
    int jumps;
};

class ActionMoveForward : public ActionInterval {
  public:
    ActionMoveForward(float speed, float duration);
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    void Step(float dt) override;
    const char* ClassName() const override { return "ActionMoveForward"; }

  protected:
    float speed;
    Vector3 delta;
    bool movedAll = false;  // a run of duration 0 moves the whole way once
};

class ActionSetPlace : public ActionInstant {
  public:
    explicit ActionSetPlace(Vector3 targetPlace);
    explicit ActionSetPlace(Vector2 targetPlace);
    ActionPtr Clone() override;
    void Start() override;
    const char* ClassName() const override { return "ActionSetPlace"; }

  protected:
    Vector3 value;
};

class ActionSetRotation : public ActionInstant {
  public:
    explicit ActionSetRotation(Vector3 targetValue);
    explicit ActionSetRotation(float angle);
    ActionPtr Clone() override;
    void Start() override;
    const char* ClassName() const override { return "ActionSetRotation"; }

  protected:
    Vector3 value;
};

class ActionSetDirection : public ActionInstant {
  public:
    explicit ActionSetDirection(Vector3 targetValue);
    explicit ActionSetDirection(Vector2 targetValue);
    explicit ActionSetDirection(Actor* targetActor);
    ActionPtr Clone() override;
    void Start() override;
    const char* ClassName() const override { return "ActionSetDirection"; }

  protected:
    Vector3 value;
    engine::Ref<Actor> other;
};

}  // namespace olvex
