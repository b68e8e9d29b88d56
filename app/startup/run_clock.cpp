/*
 * Swaps the frame loop's clock and the time source of ABTools together; both branches set both, so
 * a later call leaves nothing behind from an earlier one.
 */
#include "app/startup/run_clock.h"

#include <memory>

#include "engine/loop/clock.h"
#include "engine/loop/loop.h"
#include "resources/steady_time.h"

namespace QM {

void UseRunClock(double fixedStep) {
    if (fixedStep > 0) {
        engine::Loop::Reset(std::make_unique<engine::FixedStepClock>(fixedStep));
        auto real = std::make_shared<engine::RealClock>();
        ABTools::SetSteadyTimeSource([real] { return real->Now(); });
    } else {
        engine::Loop::Reset(std::make_unique<engine::RealClock>());
        ABTools::SetSteadyTimeSource(nullptr);
    }
}

}  // namespace QM
