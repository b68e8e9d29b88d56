#pragma once
// Actions that connect action trees to the rest of the game: a named message (or a callback)
// sent to the actor, a tween of a float handed to a callback every frame, a log line, a stop
// of the actor's other actions, and a random point within a box.
// Main thread only.

#include <any>
#include <functional>
#include <string>

#include "actions/action.h"
#include "engine/core/messages.h"

namespace olvex {

class ActionSendMessage : public ActionInstant {
  public:
    explicit ActionSendMessage(std::string targetMessage);
    explicit ActionSendMessage(std::function<void()> targetAction);
    ActionSendMessage(std::string targetMessage, std::any targetParam);
    ActionSendMessage(std::string targetMessage, std::any targetParam,
                      engine::SendMessageOptions targetOptions);

    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    const char* ClassName() const override { return "ActionSendMessage"; }
    const std::string& messageName() const { return message; }
    bool hasMessage() const { return hasMessage_; }

  protected:
    std::string message;
    std::any param;
    std::function<void()> action;
    engine::SendMessageOptions options = engine::SendMessageOptions::DontRequireReceiver;

  private:
    bool hasMessage_ = false;
};

class ActionUpdateBetween : public ActionInterval {
  public:
    ActionUpdateBetween(float fromValue, float toValue, float targetDuration,
                        std::function<void(float)> callFunc, MoveMethod method = MoveMethod::Linear,
                        float delay = 0, float repeatCnt = 0);
    ActionPtr Clone() override;
    void StepRatio(float r) override;
    const char* ClassName() const override { return "ActionUpdateBetween"; }

  protected:
    float fromValue, toValue;
    float delta = 0, from = 0;  // kept for layout parity; no operation uses them
    std::function<void(float)> mCallfunc;
};

class ActionLog : public ActionInstant {
  public:
    explicit ActionLog(std::string targetMessage) : message(std::move(targetMessage)) {}
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    const char* ClassName() const override { return "ActionLog"; }

    std::string message;
};

class ActionStop : public ActionInstant {
  public:
    ActionPtr Clone() override;
    void Start() override;
    const char* ClassName() const override { return "ActionStop"; }
};

class ActionSelectRoamingPoint : public ActionInstant {
  public:
    ActionSelectRoamingPoint(engine::Vector3 targetRadius, engine::Vector3 point);
    ActionPtr Clone() override;
    void Start() override;
    const char* ClassName() const override { return "ActionSelectRoamingPoint"; }
    const engine::Vector3& point() const { return pointRef; }

  protected:
    engine::Vector3 radius, pointRef;
    float speed = 0;
    engine::Vector3 delta;
};

}  // namespace olvex
