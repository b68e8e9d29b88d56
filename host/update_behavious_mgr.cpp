/*
 * Turns one shared start stamp into frame timings: Update writes it, then LateUpdate and
 * CurrentFrameUpdateDtime subtract it from the clock, both yielding 0 while it is unset.
 */
#include "host/update_behavious_mgr.h"

#include "engine/loop/time.h"

namespace QM {

double UpdateBehaviousMgr::CurrentFrameUpdateDtime() {
    if (updateBeginTs <= 0) return 0;
    return engine::Time::realtimeSinceStartup() - updateBeginTs;
}

void UpdateBehaviousMgr::ResetStatics() {
    updateBeginTs = 0;
    lastUpdateTotalTime = 0;
    fpsUpdateInterval = 0.5f;
    FPSUpdateInterval = 0.5f;
    fps = 0;
    onUpdateFinished = nullptr;
}

void PreUpdateBehaviour::Update() {
    UpdateBehaviousMgr::updateBeginTs = engine::Time::realtimeSinceStartup();
}

void PostUpdateBehaviour::LateUpdate() {
    double now = engine::Time::realtimeSinceStartup();
    double dt = UpdateBehaviousMgr::updateBeginTs > 0 ? now - UpdateBehaviousMgr::updateBeginTs : 0;
    UpdateBehaviousMgr::lastUpdateTotalTime = dt;
    if (UpdateBehaviousMgr::onUpdateFinished) UpdateBehaviousMgr::onUpdateFinished(dt);

    ++fpsFrames;
    float diff = static_cast<float>(now - fpsLastInterval);
    if (diff >= UpdateBehaviousMgr::FPSUpdateInterval) {
        // Divides by the time that really passed, not the nominal interval, so an overshoot does
        // not skew the rate: 30 frames over 0.6 s give 50.
        UpdateBehaviousMgr::fps = static_cast<float>(fpsFrames) / diff;
        fpsFrames = 0;
        fpsLastInterval = now;
    }
}

}  // namespace QM
