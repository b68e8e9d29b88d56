#pragma once
// On-screen performance overlay: three scrolling line graphs, one sample per frame, of the frame
// rate, the allocator's bytes in use and the garbage-collected heap (the Lua heaps), each with a
// toggle whose coloured label shows the current value and switches its line on and off. The
// component sits on an interface object with a child "toggle" (a toggle with a label below it)
// on a canvas whose units are screen pixels. Main thread only.
//
// Steady state allocates nothing: the point lists have their final size from the start, and a
// label is formatted only when its value changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/core.h"
#include "engine/render/vector_line.h"
#include "engine/ui/text.h"

namespace QM {

enum class DebugGraphEnum : std::int32_t { Fps = 0, Allocated = 1, Managed = 2 };
const char* DebugGraphEnumName(DebugGraphEnum e);

class DebugGraphLine {
  public:
    using GetValueDelegate = std::function<float()>;

    // Copies the model toggle beside it (named "<name>Toggle"), wires its value-changed event,
    // colours its label and makes the flat line.
    DebugGraphLine(std::shared_ptr<engine::Texture> texture, DebugGraphEnum graphEnum, engine::Color color,
                   GetValueDelegate getValue, engine::GameObject* modelToggle);

    void Update();
    void Draw();
    // Scrolls the heights one place left and puts graphBottom + value at the right end.
    void AddValue(float value);
    // Lays every point flat on the base line, evenly from graphLeft over graphWidth.
    void ResetLinePoints();
    void OnEnabledChanged(bool enabled);
    void Destroy();

    int pointXNum = 100;
    int lineWidth = 2;
    float graphLeft = 150;
    float graphWidth = 200;
    float graphBottom = 50;
    bool isEnabled = true;
    std::string m_name;
    engine::Ref<engine::Text> m_text;
    float m_lastValue = 0;
    std::unique_ptr<engine::VectorLine> m_vectorLine;
    GetValueDelegate m_getValueDelegate;

  private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class DebugGraph final : public engine::Component {
  public:
    static constexpr std::int64_t MEMORY_DIVIDER = 1048576;

    float deltaTime = 0;  // smoothed unscaled frame time
    std::shared_ptr<DebugGraphLine> fpsGraphLine;
    std::shared_ptr<DebugGraphLine> allocatedLine;
    std::shared_ptr<DebugGraphLine> managedLine;
    // The three lines in the order Fps, Allocated, Managed; none once the graph is destroyed.
    std::unique_ptr<std::vector<std::shared_ptr<DebugGraphLine>>> debugGraphLineList;
    std::shared_ptr<engine::Texture> texture;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // 1 / deltaTime, truncated into 32 bits with saturation (0 reads 2,147,483,647).
    float GetFpsValue() const;
    // Allocator bytes in use, in whole MiB.
    float GetMemoryAllocatedValue() const;
    // Lua heap bytes, in whole MiB, without a collection.
    float GetMemoryManaged() const;
    // Bytes in whole MiB, truncated toward zero.
    static float ToMiB(std::int64_t bytes) { return static_cast<float>(bytes / MEMORY_DIVIDER); }
};

}  // namespace QM
