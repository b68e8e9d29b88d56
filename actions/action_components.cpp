/*
 * Ties component type names to their C++ classes; of the two, only the billboard also exposes
 * fields by name, each bound through a pointer to member.
 */
#include "actions/action_components.h"

#include "actions/actor.h"
#include "actions/story_timeline_util.h"
#include "engine/core/template.h"

namespace QM {

void RegisterActionComponents() {
    engine::RegisterComponent<olvex::Actor>("olvex.Actor");
    engine::RegisterComponent<StoryBillboard>("QM.StoryBillboard")
        .Field("farScale", &StoryBillboard::farScale)
        .Field("nearScale", &StoryBillboard::nearScale)
        .Field("farDist", &StoryBillboard::farDist)
        .Field("maxFOV", &StoryBillboard::maxFOV);
}

}  // namespace QM
