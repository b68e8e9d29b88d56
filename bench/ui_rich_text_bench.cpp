// Rich-text label: one rebuild of a 2,000-character label with 20 inline images - the output
// rewrite (image tags to placeholders, link stripping, pooled images), the text layout and the
// mesh with placeholder placement and link boxes. Pools are warm: steady-state rebuilds.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/rich_text_sprites.h"
#include "engine/core/core.h"
#include "engine/loop/loop.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/canvas_update_registry.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "ui/rich_text.h"

namespace {

// 20 image tags and 10 links spread through plain words, 2,000 UTF-16 units in all.
std::u16string BuildText() {
    std::u16string t;
    int image = 0, link = 0;
    while (t.size() < 2000) {
        if (image < 20 && t.size() >= static_cast<std::size_t>(image) * 95) {
            t += u"<img name=icon" + std::u16string(1, static_cast<char16_t>(u'a' + image % 26)) +
                 u" size=24,24 />";
            ++image;
        } else if (link < 10 && t.size() >= static_cast<std::size_t>(link) * 190 + 40) {
            t +=
                u"<href=item_" + std::u16string(1, static_cast<char16_t>(u'0' + link)) + u">linked words</h>";
            ++link;
        } else {
            t += u"word ";
        }
    }
    t.resize(2000);
    return t;
}

void BM_RichTextRebuild(benchmark::State& state) {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    QM::RichText::SetAssets(std::make_shared<qmbench::RichTextSprites>());
    engine::GameObject* canvasObj = engine::GameObject::Create("Canvas");
    canvasObj->AddComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(1280, 720));
    canvasObj->AddComponent<engine::Canvas>();
    engine::GameObject* obj = engine::GameObject::Create("label");
    obj->transform()->SetParent(canvasObj->transform(), false);
    obj->AddComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(800, 2000));
    auto* label = obj->AddComponent<QM::RichText>();
    label->SetFontSize(20);
    const std::u16string text = BuildText();
    label->SetText(text);
    engine::ForceUpdateCanvases();
    for (auto _ : state) {
        label->SetText(text);  // the same text rebuilds
        engine::ForceUpdateCanvases();
        benchmark::DoNotOptimize(label->canvasRenderer()->vertexCount());
    }
    state.counters["images"] = static_cast<double>(label->imageUnits().size());
    state.counters["links"] = static_cast<double>(label->hrefInfos().size());
    state.counters["vertices"] = label->canvasRenderer()->vertexCount();
    QM::RichText::SetAssets(nullptr);
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}
BENCHMARK(BM_RichTextRebuild)->Unit(benchmark::kMicrosecond);

// The generator alone on the same output text, for comparison.
void BM_TextGeneratorLayout(benchmark::State& state) {
    engine::Font font;
    engine::TextGenerationSettings s;
    s.font = &font;
    s.fontSize = 20;
    s.generationExtents = engine::Vector2(800, 2000);
    std::u16string text = BuildText();
    engine::TextGenerator gen;
    for (auto _ : state) {
        gen.Populate(text, s);
        benchmark::DoNotOptimize(gen.vertexCount());
    }
}
BENCHMARK(BM_TextGeneratorLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
