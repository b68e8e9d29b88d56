/*
 * Plots frame rate and two memory figures as scrolling lines, each with a toggle copied from a
 * model child. The graph owns the lines and gives each a callback that reads its value. On each
 * frame it smooths the frame time, lets the lines sample, then draws them. A line switched off
 * neither samples nor draws. The line list exists only between a successful Start and OnDestroy,
 * and a null list means there is nothing to do.
 */
#include "tools/debug_graph.h"

#include <fmt/format.h>

#include "engine/app/profiler.h"
#include "engine/core/template.h"
#include "engine/log/log.h"
#include "engine/ui/toggle.h"
#include "engine/ui/utf16.h"
#include "tools/tool_support.h"

namespace QM {

const char* DebugGraphEnumName(DebugGraphEnum e) {
    switch (e) {
        case DebugGraphEnum::Fps: return "Fps";
        case DebugGraphEnum::Allocated: return "Allocated";
        case DebugGraphEnum::Managed: return "Managed";
    }
    // Reached only for a value outside the enum.
    return "";
}

DebugGraphLine::DebugGraphLine(std::shared_ptr<engine::Texture> texture, DebugGraphEnum graphEnum,
                               engine::Color color, GetValueDelegate getValue, engine::GameObject* modelToggle)
    : m_name(DebugGraphEnumName(graphEnum)), m_getValueDelegate(std::move(getValue)) {
    // Without a live model the line is still made, just with no toggle and no text, which is why
    // m_text is tested before each use.
    if (engine::IsAlive(modelToggle)) {
        engine::Transform* parent = modelToggle->transform()->parent();
        engine::GameObject* copy = engine::Instantiate(modelToggle, parent);
        if (copy) {
            // Gives names such as "FpsToggle".
            copy->SetName(m_name + "Toggle");
            copy->transform()->SetPosition(
                {graphLeft - 50, graphBottom + 30 * static_cast<float>(static_cast<std::int32_t>(graphEnum)), 0});
            // The copy outlives the line (it hangs in the interface tree): it reaches the line
            // only while the line exists.
            if (auto* toggle = copy->GetComponent<engine::Toggle>())
                toggle->onValueChanged()->AddListener([this, alive = std::weak_ptr<int>(alive_)](bool on) {
                    if (alive.lock()) OnEnabledChanged(on);
                });
            m_text = copy->GetComponentInChildren<engine::Text>(true);
            if (m_text) m_text->SetColor(color);
        }
    }
    std::vector<engine::Vector2> points;
    points.reserve(static_cast<std::size_t>(pointXNum));
    m_vectorLine = std::make_unique<engine::VectorLine>(m_name, std::move(points), std::move(texture),
                                                        static_cast<float>(lineWidth), engine::LineType::Continuous);
    m_vectorLine->color = engine::Color32(color);
    // Comes last because it works on the points held by m_vectorLine.
    ResetLinePoints();
}

void DebugGraphLine::Update() {
    if (!isEnabled) return;
    const float value = m_getValueDelegate ? m_getValueDelegate() : 0.0f;
    // Added even when the value is unchanged, so the graph keeps scrolling at one step per update;
    // only the text below is skipped.
    AddValue(value);
    if (value == m_lastValue) return;
    m_lastValue = value;
    if (m_text) m_text->SetText(engine::Utf8ToUtf16(fmt::format("{}:{}", m_name, value)));
}

void DebugGraphLine::Draw() {
    if (isEnabled && m_vectorLine) m_vectorLine->Draw();
}

void DebugGraphLine::AddValue(float value) {
    if (!m_vectorLine) return;
    auto& pts = m_vectorLine->points2();
    // Heights move one place left while x stays fixed: with graphBottom 0, heights 1, 2, 3 and a
    // new value 4 become 2, 3, 4. Writing i + 1 < size avoids the unsigned wrap that size - 1
    // would give on an empty list.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) pts[i].y = pts[i + 1].y;
    if (!pts.empty()) pts.back().y = graphBottom + value;
}

void DebugGraphLine::ResetLinePoints() {
    if (!m_vectorLine) return;
    auto& pts = m_vectorLine->points2();
    const float n = static_cast<float>(pts.size());
    // The step is graphWidth / n, so the last point falls one step short of the right edge: width
    // 100 with 4 points gives offsets 0, 25, 50, 75. With no points the loop does not run and
    // nothing is divided by zero.
    for (std::size_t i = 0; i < pts.size(); ++i)
        pts[i] = {graphLeft + (graphWidth * static_cast<float>(i)) / n, graphBottom};
}

void DebugGraphLine::OnEnabledChanged(bool enabled) {
    isEnabled = enabled;
    // Drops the value and leaves the bare name, since a switched-off line no longer refreshes it.
    if (!enabled && m_text) m_text->SetText(engine::Utf8ToUtf16(m_name));
}

void DebugGraphLine::Destroy() {
    // Releases only the drawn line; the toggle copy belongs to the interface tree.
    engine::VectorLine::Destroy(m_vectorLine);
}

void DebugGraph::Start() {
    engine::Object::KeepAcrossSceneLoads(gameObject());
    engine::Transform* model = transform()->Find("toggle");
    if (!model) {
        engine::Log::Error("DebugGraph: no child \"toggle\" to copy; the graph has no lines");
        // Leaves debugGraphLineList null, which Update and OnDestroy both check.
        return;
    }
    // The value callbacks capture this, so a line must not be updated after the graph is gone.
    fpsGraphLine = std::make_shared<DebugGraphLine>(texture, DebugGraphEnum::Fps, engine::Color::red(),
                                                    [this] { return GetFpsValue(); }, model->gameObject());
    allocatedLine = std::make_shared<DebugGraphLine>(texture, DebugGraphEnum::Allocated, engine::Color::yellow(),
                                                     [this] { return GetMemoryAllocatedValue(); }, model->gameObject());
    managedLine = std::make_shared<DebugGraphLine>(texture, DebugGraphEnum::Managed, engine::Color::blue(),
                                                   [this] { return GetMemoryManaged(); }, model->gameObject());
    debugGraphLineList = std::make_unique<std::vector<std::shared_ptr<DebugGraphLine>>>(
        std::vector<std::shared_ptr<DebugGraphLine>>{fpsGraphLine, allocatedLine, managedLine});
}

void DebugGraph::Update() {
    // Moves a tenth of the way to the newest frame time, which damps single slow frames: 0.020
    // followed by a 0.030 frame gives 0.021. It runs before the lines update, so the Fps line
    // reads the new value.
    deltaTime += (engine::Time::unscaledDeltaTime() - deltaTime) * 0.1f;
    if (!debugGraphLineList) return;
    for (auto& line : *debugGraphLineList) line->Update();
    for (auto& line : *debugGraphLineList) line->Draw();
}

void DebugGraph::OnDestroy() {
    if (!debugGraphLineList) return;
    for (auto& line : *debugGraphLineList) line->Destroy();
    // The named members still share ownership of the lines, so this ends their updates but does
    // not free them.
    debugGraphLineList.reset();
}

float DebugGraph::GetFpsValue() const {
    // The reciprocal of the smoothed frame time: 0.25 gives 4.
    return static_cast<float>(SaturatingTruncate(1.0f / deltaTime));
}

float DebugGraph::GetMemoryAllocatedValue() const {
    // Converted to keep the number small, because AddValue plots it directly as a height above
    // graphBottom.
    return ToMiB(engine::Profiler::GetTotalAllocatedMemoryLong());
}

float DebugGraph::GetMemoryManaged() const {
    return ToMiB(engine::GC::GetTotalMemory());
}

}  // namespace QM
