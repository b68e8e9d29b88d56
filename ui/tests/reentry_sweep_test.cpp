// The call-out sweep of the interface: script-settable events and callbacks of the controls are
// raised through injected pointer input with a listener that destroys the control at once, and
// with one that re-enters it (sets another callback of its own field while it runs, which frees
// the running closure unless the control calls a copy). Run under the address sanitizer.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"
#include "engine/ui/utf16.h"
#include "ui/ext_button.h"
#include "ui/layer.h"
#include "ui/radio_button.h"
#include "ui/rich_text.h"
#include "ui/ui_widgets.h"
#include "ui/tests/reentry_sweep_rows.h"

namespace {

using engine::PointerEventData;
using engine::Vector2;

// What the listener does to the control while the control is still raising the event.
enum class Listener { Destroy, ReEnter };

// Declared early because Row holds a function pointer that takes it.
class UiSweep;
// One event under test. The class and member names are what UiSweepCoverage reports, while run
// does the work; the two are tied together only by the table, so they must be edited together.
struct Row {
    const char* name;
    const char* cls;
    const char* member;
    void (*run)(UiSweep& t, Listener l);
};

// Counts the clicks that reach the control below the layer.
class Below final : public engine::Component, public engine::IPointerClickHandler {
  public:
    void OnPointerClick(PointerEventData&) override { ++clicks; }
    int clicks = 0;
};

// Its members are public because the scenario functions are free functions that receive the
// fixture by reference. Each parameter pairs one row with one listener kind.
class UiSweep : public qmtest::EngineTest, public ::testing::WithParamInterface<std::tuple<Row, Listener>> {
  public:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
    }
    void Tap() {
        scene.events->PointerDown(Vector2(640, 360));
        scene.events->PointerUp(Vector2(640, 360));
    }
    // Four moves of 30 take the pointer from 640 to 760, and the release comes at the last point.
    // Several moves let one gesture pass through begin, drag and end.
    void Drag() {
        scene.events->PointerDown(Vector2(640, 360));
        for (int i = 1; i <= 4; ++i) scene.events->PointerMove(Vector2(640.0f + 30.0f * i, 360));
        scene.events->PointerUp(Vector2(760, 360));
    }
    // A passing layer over a control that counts clicks.
    QM::Layer* MakeLayer() {
        // The counting control is created before the layer, so the layer covers it and is the
        // first to get the pointer.
        auto* under = scene.Element("below", Vector2(100, 100))->gameObject();
        under->AddComponent<engine::Image>();
        below = under->AddComponent<Below>();
        auto* top = scene.Element("layer", Vector2(400, 400))->gameObject();
        top->AddComponent<engine::Image>();
        auto* layer = top->AddComponent<QM::Layer>();
        layer->swallowEvent = false;
        return layer;
    }

    using EngineTest::StepFrames;
    static constexpr double kStep = kFrame;

    qmtest::UiScene scene;
    Below* below = nullptr;
    // The first listener adds 1 and its replacement adds 10, so a total of 11 means that each ran
    // once.
    int raised = 0;
};

// A touch or drag callback of the layer: destroys the layer, or sets another callback of the
// same field and then reads what its own closure holds.
void LayerCallback(UiSweep& t, Listener l, QM::LayerTouchEvent QM::Layer::*field, bool drag) {
    QM::Layer* layer = t.MakeLayer();
    // Turns false once the layer is destroyed, which allows the check without touching the
    // dangling raw pointer.
    engine::Ref<QM::Layer> ref(layer);
    // A null field stands for the touch callback, which goes through a setter; the drag callbacks
    // are assigned as members. It captures by value because the callback below keeps its own copy.
    auto set = [layer, field](QM::LayerTouchEvent cb) {
        if (field == nullptr) {
            layer->SetOnTouchEvent(std::move(cb));
        } else {
            layer->*field = std::move(cb);
        }
    };
    // A heap string owned by the closure: if the closure is freed while it runs, reading the
    // string through it touches freed memory, which the sanitizer reports.
    auto tag = std::make_shared<std::string>("first");
    set([&t, l, layer, set, tag](PointerEventData&) {
        ++t.raised;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(layer->gameObject());
            // Leaves at once, since the layer is gone and must not be used again.
            return;
        }
        set([&t](PointerEventData&) { t.raised += 10; });
        // This read comes after the field has been overwritten. It holds only if the layer runs a
        // copy of the callback and not the field itself.
        EXPECT_EQ(*tag, "first") << "the running callback is still whole";
    });
    tag.reset();  // the closure holds the only reference
    const auto interact = [&t, drag] {
        if (drag) {
            t.Drag();
        } else {
            t.Tap();
        }
    };
    interact();
    if (l == Listener::Destroy) {
        EXPECT_FALSE(ref);
        // In a drag the remaining moves and the release still arrive after the layer is gone, and
        // none of them may raise the callback again.
        EXPECT_EQ(t.raised, 1);
        // The layer would normally pass the tap on after its callback, so it has to notice that it
        // was destroyed in between.
        EXPECT_EQ(t.below->clicks, 0) << "nothing is passed on from a layer that is gone";
        return;
    }
    interact();
    // A lower bound rather than an exact count, because one drag has several moves: the
    // replacement may already run during the first gesture and add 10 more than once.
    EXPECT_GE(t.raised, 11) << "the callback set from the callback hears the next event";
    if (!drag) {
        EXPECT_EQ(t.below->clicks, 2) << "both taps were passed on";
    }
}

// A radio button's click listeners and check: destroy the button, or set another check (or
// another click event) from inside the running one and tap again.
void RadioCallback(UiSweep& t, Listener l, bool check) {
    auto* obj = t.scene.Element("radio", Vector2(100, 40))->gameObject();
    obj->AddComponent<engine::Image>();
    obj->AddComponent<QM::ExtButton>();
    auto* radio = obj->AddComponent<QM::RadioButton>();
    engine::Ref<QM::RadioButton> ref(radio);
    int checks = 0;
    radio->onCheck()->AddListener([&checks] { ++checks; });
    auto tag = std::make_shared<std::string>("first");
    // Shared by both variants: the same action runs either as the validator or as a click
    // listener, and it is copied into whichever one is used.
    auto act = [&t, l, radio, obj, tag, check] {
        ++t.raised;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(obj);
            return;
        }
        if (check) {
            radio->OnValidateCheck = [&t](bool) {
                t.raised += 10;
                return true;
            };
        } else {
            // Replacing the event object drops the button's hold on the one now being raised, so
            // the button must keep its own reference until the raise has ended.
            auto fresh = std::make_shared<QM::RadioButton::RadioButtonClickEvent>();
            fresh->AddListener([&t] { t.raised += 10; });
            radio->SetOnClick(fresh);
        }
        // The pointer is read from the running closure's own captures, so this fails under the
        // sanitizer if the replacement freed that closure.
        EXPECT_EQ(*tag, "first") << "the running callback is still whole";
    };
    if (check) {
        // It approves the check even after destroying the button, so the button may not go by the
        // returned value alone; it must also see that it still exists.
        radio->OnValidateCheck = [act](bool) {
            act();
            return true;
        };
    } else {
        radio->onClick()->AddListener(act);
    }
    tag.reset();
    t.Tap();
    if (l == Listener::Destroy) {
        EXPECT_FALSE(ref);
        EXPECT_EQ(t.raised, 1);
        EXPECT_EQ(checks, 0) << "a button that is gone checks nothing";
        return;
    }
    // The replacement does not take part in the tap that installed it, and that tap still
    // completes its check.
    EXPECT_EQ(checks, 1);
    t.Tap();
    // The first tap gave 1 and the second 10, so the old listener did not run again.
    EXPECT_EQ(t.raised, 11);
    // The second tap unchecks the button, which raises the check event as well.
    EXPECT_EQ(checks, 2);
}

// A rich label's link delegate: destroy the label, or set another delegate from inside it.
void HrefDelegate(UiSweep& t, Listener l) {
    QM::RegisterUiWidgets();
    auto* rect = t.scene.Element("label", Vector2(200, 100));
    auto* label = rect->gameObject()->AddComponent<QM::RichText>();
    engine::Ref<QM::RichText> ref(label);
    label->SetFontSize(20);
    int listened = 0;
    // This event is raised after the delegate for the same click, so it shows whether the label
    // carries on once the delegate has returned.
    label->m_OnHrefClick->AddListener([&listened](std::string) { ++listened; });
    label->SetText(engine::Utf8ToUtf16("<href=item_7>Sword</h>"));
    // Lays out the text now, so that the link has a place on screen before the first click.
    engine::ForceUpdateCanvases();
    auto tag = std::make_shared<std::string>("first");
    label->OnHrefOnClickDelegate = [&t, l, label, tag](const std::string&) {
        ++t.raised;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(label->gameObject());
            return;
        }
        // Assigning here replaces the very delegate that is running, so the label has to call a
        // copy of it.
        label->OnHrefOnClickDelegate = [&t](const std::string&) { t.raised += 10; };
        EXPECT_EQ(*tag, "first") << "the running delegate is still whole";
    };
    tag.reset();
    const auto click = [&t] {
        // The label covers x 540 to 740 and y 310 to 410, so this point is 20 in from the left and
        // 10 below the top, on the first line of text.
        t.scene.events->PointerDown(Vector2(560, 400));
        t.scene.events->PointerUp(Vector2(560, 400));
    };
    click();
    if (l == Listener::Destroy) {
        EXPECT_FALSE(ref);
        EXPECT_EQ(listened, 0) << "a label that is gone raises nothing more";
        return;
    }
    click();
    EXPECT_EQ(t.raised, 11);
    // Both clicks reach the event, including the one during which the delegate was replaced.
    EXPECT_EQ(listened, 2);
}

// An extended button's event, raised by its gesture: the listener destroys the button, or puts a
// fresh event object in the field it is raised from.
void ExtButtonEvent(UiSweep& t, Listener l, int which) {
    using B = QM::ExtButton;
    auto* obj = t.scene.Element("button", Vector2(100, 40))->gameObject();
    obj->AddComponent<engine::Image>();
    auto* button = obj->AddComponent<B>();
    engine::Ref<B> ref(button);
    // Switched on for every variant, although only the long touch ones hold the button long enough
    // to need it.
    button->enableLongTouch = true;
    // The event object is supplied before the switch below adds a listener to it.
    button->Set_onLongTouchTrigger(std::make_shared<B::LongClickEvent>());
    int clickData = 0;
    // Raised later than onClick within one click, so its count tells whether the button went on
    // after a click listener destroyed it.
    button->onClickEventData->AddListener([&clickData](engine::Vector3) { ++clickData; });
    auto act = [&t, l, obj, button, which] {
        // Only the first raise acts. Gestures can raise an event repeatedly, and a second pass
        // must not destroy the object again.
        if (++t.raised > 1) return;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(obj);
            return;
        }
        // The button loses its reference to the event object whose listeners are being run, so it
        // has to hold another one for the length of the raise.
        switch (which) {
            case 0: button->Set_onClick(std::make_shared<B::ButtonClickedEvent>()); break;
            case 1: button->Set_onDoubleClick(std::make_shared<B::DoubleClickedEvent>()); break;
            case 2: button->Set_onLongTouchStart(std::make_shared<B::LongClickStartEvent>()); break;
            case 3: button->Set_onLongTouchTrigger(std::make_shared<B::LongClickEvent>()); break;
            case 4: button->Set_onPointDown(std::make_shared<B::ButtonPointDownEvent>()); break;
            case 5: button->Set_onPointUp(std::make_shared<B::PointUpEvent>()); break;
            case 6: button->Set_onPointExit(std::make_shared<B::PointerExitEvent>()); break;
            default: button->onClickEventData = std::make_shared<B::ButtonClickedTouchEventData>(); break;
        }
    };
    // Adapts the action to the events that carry a position, which is ignored.
    auto withPoint = [act](engine::Vector3) { act(); };
    // The numbers must match those in the switch above and in kRows; otherwise the listener would
    // replace a different event from the one that is running.
    switch (which) {
        case 0: button->onClick()->AddListener(act); break;
        case 1: button->onDoubleClick()->AddListener(act); break;
        case 2: button->onLongTouchStart()->AddListener(act); break;
        case 3: button->onLongTouchTrigger()->AddListener(act); break;
        case 4: button->onPointDown()->AddListener(withPoint); break;
        case 5: button->onPointUp()->AddListener(withPoint); break;
        case 6: button->onPointExit()->AddListener(act); break;
        default: button->onClickEventData->AddListener(withPoint); break;
    }
    const Vector2 inside(640, 360);
    // A long touch builds up over frames while the pointer is held, so it needs stepped frames
    // between press and release instead of a tap.
    if (which == 2 || which == 3) {
        t.scene.events->PointerDown(inside);
        for (int i = 0; i < 40; ++i) t.StepFrames(1);  // 1.3 s: the start and ticks after it
        t.scene.events->PointerUp(inside);
    } else if (which == 6) {
        t.scene.events->PointerDown(inside);
        // The button covers 590 to 690 by 340 to 380, so this point is well outside and makes the
        // pointer leave while still pressed.
        t.scene.events->PointerMove(Vector2(1200, 700));
        t.scene.events->PointerUp(Vector2(1200, 700));
    } else {
        t.Tap();
        // Forty frames last about 1.3 s, so three frames put roughly 0.1 s between the taps, close
        // enough for a double click.
        t.StepFrames(3);
        t.Tap();  // the second press is a double click
    }
    // Runs further frames after the gesture, so that per-frame work left over from a destroyed
    // button would show up.
    t.StepFrames(2);
    // Without this check a gesture that never raised its event would let the rest pass unnoticed.
    EXPECT_GE(t.raised, 1) << "the gesture raised the event";
    if (l == Listener::Destroy) {
        EXPECT_FALSE(ref);
        // Only the click variant can make this claim: in the others the position event may rightly
        // have been raised before the button was destroyed.
        if (which == 0) {
            EXPECT_EQ(clickData, 0) << "a button destroyed by its click raises nothing more";
        }
        return;
    }
    // Replacing an event leaves the button alive. Whether the swap itself was sound is left to the
    // sanitizer, as the fresh events have no listeners to count.
    EXPECT_TRUE(ref);
}

// Lambdas without captures convert to the plain function pointer in Row, so the variant, a field
// or a number, is written into each body. A new event needs a row here both to be run and to be
// counted as covered.
const Row kRows[] = {
    {"LayerTouch", "QM.Layer", "onTouchEvent", [](UiSweep& t, Listener l) { LayerCallback(t, l, nullptr, false); }},
    {"LayerBeginDrag", "QM.Layer", "onBeginDrag",
     [](UiSweep& t, Listener l) { LayerCallback(t, l, &QM::Layer::onBeginDrag, true); }},
    {"LayerDrag", "QM.Layer", "onDrag", [](UiSweep& t, Listener l) { LayerCallback(t, l, &QM::Layer::onDrag, true); }},
    {"LayerEndDrag", "QM.Layer", "onEndDrag",
     [](UiSweep& t, Listener l) { LayerCallback(t, l, &QM::Layer::onEndDrag, true); }},
    {"RadioClick", "QM.RadioButton", "onClick", [](UiSweep& t, Listener l) { RadioCallback(t, l, false); }},
    {"RadioValidate", "QM.RadioButton", "OnValidateCheck", [](UiSweep& t, Listener l) { RadioCallback(t, l, true); }},
    {"RichTextLink", "QM.RichText", "OnHrefOnClickDelegate", &HrefDelegate},
    {"ButtonClick", "QM.ExtButton", "onClick", [](UiSweep& t, Listener l) { ExtButtonEvent(t, l, 0); }},
    {"ButtonDoubleClick", "QM.ExtButton", "onDoubleClick", [](UiSweep& t, Listener l) { ExtButtonEvent(t, l, 1); }},
    {"ButtonLongTouchStart", "QM.ExtButton", "onLongTouchStart",
     [](UiSweep& t, Listener l) { ExtButtonEvent(t, l, 2); }},
    {"ButtonLongTouchTrigger", "QM.ExtButton", "onLongTouchTrigger",
     [](UiSweep& t, Listener l) { ExtButtonEvent(t, l, 3); }},
    {"ButtonPointDown", "QM.ExtButton", "onPointDown", [](UiSweep& t, Listener l) { ExtButtonEvent(t, l, 4); }},
    {"ButtonPointUp", "QM.ExtButton", "onPointUp", [](UiSweep& t, Listener l) { ExtButtonEvent(t, l, 5); }},
    {"ButtonPointExit", "QM.ExtButton", "onPointExit", [](UiSweep& t, Listener l) { ExtButtonEvent(t, l, 6); }},
    {"ButtonClickData", "QM.ExtButton", "onClickEventData", [](UiSweep& t, Listener l) { ExtButtonEvent(t, l, 7); }},
};

TEST_P(UiSweep, ListenerMayDestroyOrReEnterTheControl) {
    // The whole test is the row's scenario; its expectations are reported under this test's name.
    const auto& [row, listener] = GetParam();
    row.run(*this, listener);
}

// Fifteen rows with two listener kinds each give thirty tests.
INSTANTIATE_TEST_SUITE_P(Rows, UiSweep,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(Listener::Destroy, Listener::ReEnter)),
                         [](const ::testing::TestParamInfo<std::tuple<Row, Listener>>& info) {
                             // Builds names such as LayerTouchDestroyed. GoogleTest requires them
                             // to be unique and free of spaces and punctuation, so a new row needs
                             // its own plain name.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Listener::Destroy ? "Destroyed" : "ReEntered");
                         });

}  // namespace

namespace qmtest {

// Defined outside the unnamed namespace so that other test code can link to it, while still
// reading the table that is private to it.
std::vector<std::pair<std::string, std::string>> UiSweepCoverage() {
    // The set drops repeated pairs and sorts them, so the result does not depend on the order of
    // the rows.
    std::set<std::pair<std::string, std::string>> pairs;
    for (const Row& r : kRows) pairs.emplace(r.cls, r.member);
    return {pairs.begin(), pairs.end()};
}

}  // namespace qmtest
