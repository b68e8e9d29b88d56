#pragma once
// A demonstration actor of the action library: when it starts it builds one long action tree by
// hand (fades, a parallel move-rotate-tint, scales, delays, a blink, jumps, a relative curve, a
// tint and two messages), runs it five times on itself and answers the two messages with log
// lines. It sits on an interface element with an image. Main thread only.

#include <string>

#include "actions/actor.h"

namespace QM {

class ActorSampleActions final : public olvex::Actor {
  public:
    void Start() override;

    void MessageHello();
    void MessageHelloTo(const std::string& who);
};

}  // namespace QM
