/*
 * Implements one-shot actions that do their work inside Start (send a message or run a callback,
 * log a line, stop the actor's actions, draw a random point) and an interval action that feeds an
 * interpolated float to a callback. Each one-shot calls the base Start before its own work. Clone
 * builds a fresh action from the stored settings.
 */
#include "actions/message_actions.h"

#include "actions/actor.h"
#include "actions/composite_actions.h"
#include "engine/log/log.h"

namespace olvex {

ActionSendMessage::ActionSendMessage(std::string m) : message(std::move(m)), hasMessage_(true) {}
ActionSendMessage::ActionSendMessage(std::function<void()> a) : action(std::move(a)) {}
ActionSendMessage::ActionSendMessage(std::string m, std::any p)
    : message(std::move(m)), param(std::move(p)), hasMessage_(true) {}
ActionSendMessage::ActionSendMessage(std::string m, std::any p, engine::SendMessageOptions o)
    : message(std::move(m)), param(std::move(p)), options(o), hasMessage_(true) {}

ActionPtr ActionSendMessage::Clone() {
    // Passing the callback picks the constructor that leaves hasMessage_ false, so the flag has to
    // be copied along with the message fields.
    auto a = MakeAction<ActionSendMessage>(action);
    a->message = message;
    a->param = param;
    a->options = options;
    a->hasMessage_ = hasMessage_;
    a->locks = locks;
    return a;
}

ActionPtr ActionSendMessage::Reverse() {
    return Clone();
}

void ActionSendMessage::Start() {
    ActionInstant::Start();
    // The flag, not the text, decides: an action built with an empty message still sends it, and
    // the callback runs only when no message was given.
    if (hasMessage_) {
        actor()->ReceiveMessage(message, param, options);
    } else if (action) {
        action();
    }
}

ActionUpdateBetween::ActionUpdateBetween(float f, float t, float d, std::function<void(float)> cb,
                                         MoveMethod m, float delay, float rep)
    : ActionInterval(d, m, delay, rep), fromValue(f), toValue(t), mCallfunc(std::move(cb)) {}

ActionPtr ActionUpdateBetween::Clone() {
    return MakeAction<ActionUpdateBetween>(fromValue, toValue, duration(), mCallfunc, moveMethod, delayTime,
                                           repeatTimes);
}

void ActionUpdateBetween::StepRatio(float r) {
    // From 10 to 20, r = 0.25 passes 12.5. The ratio is not clamped here, so r above 1 goes past
    // toValue.
    if (mCallfunc) mCallfunc(fromValue + (toValue - fromValue) * r);
}

ActionPtr ActionLog::Clone() {
    return MakeAction<ActionLog>(message);
}
ActionPtr ActionLog::Reverse() {
    return Clone();
}
void ActionLog::Start() {
    ActionInstant::Start();
    engine::Log::Info(message);
}

ActionPtr ActionStop::Clone() {
    return MakeAction<ActionStop>();
}
void ActionStop::Start() {
    ActionInstant::Start();
    actor()->StopAllActions();
}

ActionSelectRoamingPoint::ActionSelectRoamingPoint(engine::Vector3 r, engine::Vector3 p)
    : radius(r), pointRef(p) {}

ActionPtr ActionSelectRoamingPoint::Clone() {
    return MakeAction<ActionSelectRoamingPoint>(radius, pointRef);
}

void ActionSelectRoamingPoint::Start() {
    ActionInstant::Start();
    // Each axis is drawn on its own, so the point lies in a box centred on the origin with
    // half-extents radius, and it replaces the point given at construction.
    float x = ActionRandomSource::floatBetween(-radius.x, radius.x);
    float y = ActionRandomSource::floatBetween(-radius.y, radius.y);
    float z = ActionRandomSource::floatBetween(-radius.z, radius.z);
    pointRef = engine::Vector3(x, y, z);
}

}  // namespace olvex
