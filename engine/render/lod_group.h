#pragma once
// Level-of-detail group: marks an object whose renderers switch detail levels by distance. The
// stand-in records only that the group is there. Main thread only.

#include "engine/core/component.h"

namespace engine {

class LODGroup final : public Component {};

}  // namespace engine
