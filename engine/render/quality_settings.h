#pragma once
// Quality settings: the global texture mip limit (how many top mip levels every texture skips).
// Recorded state, reset with the engine world. Main thread only.

namespace engine {

class QualitySettings {
  public:
    static int masterTextureLimit();
    static void SetMasterTextureLimit(int limit);
};

}  // namespace engine
