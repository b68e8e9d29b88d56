// Chat input field: typing a 500-character chat line (markup with 20 images and 10 links) one
// character per frame. One iteration is one keystroke and the frame that takes it: the markup
// model update, the label rebuild (plain label and rich label through a parse delegate that turns
// image tokens into label image tags) and the caret. Two paths: the phone's on-screen keyboard
// (the keyboard's text reconciled with the model each frame) and hardware keys (one insertion
// per key event). When the line is complete the field is emptied outside the timing.
// Besides: a paste of a long chat text with the hardware keys (Ctrl+V) into an empty field, and the
// markup model's own share of a keystroke.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/alloc_counter.h"
#include "bench/rich_text_sprites.h"
#include "engine/app/application.h"
#include "engine/core/core.h"
#include "engine/loop/loop.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/clipboard.h"
#include "engine/ui/event_system.h"
#include "engine/ui/key_event.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/utf16.h"
#include "ui/ext_input_field.h"
#include "ui/rich_text.h"

namespace {

// 500 characters of markup: 20 image tokens of 13, 10 link tokens of 11, the rest words.
std::u16string BuildLine() {
    std::u16string t;
    int image = 0, link = 0;
    while (t.size() < 500) {
        if (image < 20 && t.size() >= static_cast<std::size_t>(image) * 24) {
            t += u"#IMG(e" + std::u16string(1, static_cast<char16_t>(u'a' + image % 26)) + u"1)#img";
            ++image;
        } else if (link < 10 && t.size() >= static_cast<std::size_t>(link) * 48 + 10) {
            t += u"#i(7,ge" + std::u16string(1, static_cast<char16_t>(u'0' + link)) + u")#h";
            ++link;
        } else {
            t += u"w ";
        }
    }
    t.resize(500);
    return t;
}

// What a script's parse delegate does with the markup: image tokens become label image tags.
std::u16string ToLabelTags(const std::u16string& markup) {
    std::u16string out;
    out.reserve(markup.size() + 64);
    std::size_t at = 0;
    while (at < markup.size()) {
        const std::size_t open = markup.find(u"#IMG(", at);
        const std::size_t close = open == std::u16string::npos ? open : markup.find(u")#img", open + 5);
        if (close == std::u16string::npos) {
            out.append(markup, at, std::u16string::npos);
            break;
        }
        out.append(markup, at, open - at);
        out += u"<img name=";
        out.append(markup, open + 5, close - open - 5);
        out += u" size=24,24 />";
        at = close + 5;
    }
    return out;
}

struct Scene {
    QM::ExtInputField* field = nullptr;
    engine::EventSystem* events = nullptr;
};

Scene Build() {
    Scene s;
    engine::GameObject* canvasObj = engine::GameObject::Create("Canvas");
    canvasObj->AddComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(1280, 720));
    canvasObj->AddComponent<engine::Canvas>();
    s.events = engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    engine::GameObject* obj = engine::GameObject::Create("input");
    obj->transform()->SetParent(canvasObj->transform(), false);
    obj->AddComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(600, 40));
    auto make = [&](const char* name) {
        engine::GameObject* child = engine::GameObject::Create(name);
        child->transform()->SetParent(obj->transform(), false);
        child->AddComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(600, 40));
        return child;
    };
    auto* label = make("Text")->AddComponent<engine::Text>();
    label->SetFontSize(20);
    auto* rich = make("Rich")->AddComponent<QM::RichText>();
    rich->SetFontSize(20);
    s.field = obj->AddComponent<QM::ExtInputField>();
    s.field->SetTextComponent(label);
    s.field->SetRichTextComponent(rich);
    s.field->OnDelegateParseRichText = ToLabelTags;
    return s;
}

template <bool kPhone>
void BM_TypeChatLine(benchmark::State& state) {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    engine::Application::SetPlatform(kPhone ? engine::RuntimePlatform::Android
                                            : engine::RuntimePlatform::WindowsPlayer);
    QM::RichText::SetAssets(std::make_shared<qmbench::RichTextSprites>());
    Scene s = Build();
    const std::u16string line = BuildLine();
    constexpr double kFrame = 1.0 / 30.0;
    s.field->ActivateInputField();
    engine::Loop::Step(kFrame);

    std::size_t next = 0;
    std::int64_t keystrokes = 0;
    std::int64_t allocations = 0;
    for (auto _ : state) {
        if (next == line.size()) {
            state.PauseTiming();
            s.field->SetText(u"");
            if (kPhone) s.field->keyboard()->UserSetText(u"");
            engine::Loop::Step(kFrame);
            next = 0;
            state.ResumeTiming();
        }
        const std::int64_t before = qmbench::Allocations();
        const char16_t c = line[next++];
        if (kPhone) {
            s.field->keyboard()->UserType(std::u16string_view(&c, 1));
        } else {
            engine::Event::InjectCharacter(c);
        }
        engine::Loop::Step(kFrame);
        allocations += qmbench::Allocations() - before;
        ++keystrokes;
    }
    state.counters["allocs/key"] = static_cast<double>(allocations) / static_cast<double>(keystrokes);
    state.counters["images"] = static_cast<double>(s.field->richTextComponent()->imageUnits().size());
    state.counters["shown"] = static_cast<double>(s.field->text().size());
    QM::RichText::SetAssets(nullptr);
    engine::Application::ResetToDefaults();
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}
BENCHMARK(BM_TypeChatLine<true>)->Name("BM_TypeChatLine/keyboard")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeChatLine<false>)->Name("BM_TypeChatLine/keys")->Unit(benchmark::kMicrosecond);

// One paste of range(0) characters of chat text (words with a few colour tokens and links) into
// an empty field with a validator that takes every character, and the frame that takes it: the
// validator sees each character, then the model, the label and the rich label take the text.
void BM_PasteIntoChatField(benchmark::State& state) {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    engine::Application::SetPlatform(engine::RuntimePlatform::WindowsPlayer);
    QM::RichText::SetAssets(std::make_shared<qmbench::RichTextSprites>());
    Scene s = Build();
    std::int64_t judged = 0;
    s.field->SetOnValidateInput([&judged](const std::u16string&, int, char16_t c) {
        ++judged;
        return c;
    });
    const auto length = static_cast<std::size_t>(state.range(0));
    std::u16string paste;
    for (int word = 0; paste.size() < length; ++word) {
        if (word % 40 == 7) {
            paste += u"#Rred#n ";
        } else if (word % 40 == 23) {
            paste += u"#i(7,gem)#h ";
        } else {
            paste += u"word ";
        }
    }
    paste.resize(length);
    engine::Clipboard::SetText(engine::Utf16ToUtf8(paste));
    constexpr double kFrame = 1.0 / 30.0;
    s.field->ActivateInputField();
    engine::Loop::Step(kFrame);

    for (auto _ : state) {
        state.PauseTiming();
        s.field->SetText(u"");
        engine::Loop::Step(kFrame);
        state.ResumeTiming();
        engine::Event::InjectKeyDown(engine::KeyCode::V, u'v', engine::EventModifiers::Control);
        engine::Loop::Step(kFrame);
    }
    state.counters["shown"] = static_cast<double>(s.field->text().size());
    state.counters["judged/paste"] = static_cast<double>(judged) / static_cast<double>(state.iterations());
    QM::RichText::SetAssets(nullptr);
    engine::Application::ResetToDefaults();
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}
BENCHMARK(BM_PasteIntoChatField)->Arg(2000)->Arg(16382)->Unit(benchmark::kMillisecond);

// The model's share of a keystroke: one character added at the end of the full line, then
// taken away again (the shown text reconciled as the keyboard path does it).
void BM_MarkupModelKeystroke(benchmark::State& state) {
    QM::RichTextSeparation model;
    model.UpdateRichText(BuildLine());
    std::u16string shown = model.GetShowingStr(0, QM::RichTextSeparation::DEFAULT_INDEX_END);
    const std::u16string longer = shown + u"x";
    std::int64_t allocations = 0, edits = 0;
    for (auto _ : state) {
        const std::int64_t before = qmbench::Allocations();
        model.UpdateRichTextInc(longer);
        model.UpdateRichTextInc(shown);
        allocations += qmbench::Allocations() - before;
        edits += 2;
    }
    state.counters["allocs/edit"] = static_cast<double>(allocations) / static_cast<double>(edits);
    state.counters["tokens"] = static_cast<double>(model.mSeqList().size());
}
BENCHMARK(BM_MarkupModelKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
