#pragma once
// The global fog switch of the renderer (distance fog on or off for every camera). Recorded
// state, reset with the engine world. Main thread only.

namespace engine {

class Fog {
  public:
    static bool enabled();
    static void SetEnabled(bool on);
};

}  // namespace engine
