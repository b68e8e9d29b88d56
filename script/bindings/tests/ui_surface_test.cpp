// The interface widgets as the scripts see them: the golden surface, a boot script that puts a
// chat line with a link and an image into the input field while the player types, and one that
// fills a recycling list and flings it.

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/ui/key_event.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/text.h"
#include "engine/ui/utf16.h"
#include "script/bindings/tests/surface_fixture.h"
#include "ui/ext_button.h"
#include "ui/ext_input_field.h"
#include "ui/rich_text.h"
#include "ui/screen_fit.h"
#include "ui/tests/list_fixture.h"

namespace {

using engine::Vector2;

// The area's classes in the order of the own list (the ones not built read "missing").
const std::vector<std::string> kUiClasses = {
    "QM.UIPlayAudio",
    "QM.UICamera",
    "QM.UIRoot",
    "QM.UIRoot.OnTouchEvent",
    "QM.UIMaterialProducer",
    "QM.ContentSizeFitterExt",
    "QM.Layer",
    "QM.LocalizationMananger",
    "QM.LoopScrollPrefabSource",
    "QM.ScreenAutoFitBorder",
    "QM.ScreenAutoFitBase",
    "QM.ScreenAutoFitType",
    "QM.ScreenAutoFitByType",
    "QM.QMSelectable",
    "QM.CanvasScaler",
    "QM.DrawingBoard",
    "QM.DrawingBoard.DrawPointEvent",
    "QM.ExtButton",
    "QM.ExtButton.ButtonClickedEvent",
    "QM.ExtButton.ButtonClickedTouchEventData",
    "QM.ExtButton.LongClickEvent",
    "QM.ExtButton.LongClickStartEvent",
    "QM.ExtButton.DoubleClickedEvent",
    "QM.ExtButton.PointerExitEvent",
    "QM.ExtButton.PointUpEvent",
    "QM.ExtButton.ButtonPointDownEvent",
    "QM.ExtDragButton",
    "QM.ExtDragButton.ButtonOnDragEventData",
    "QM.ExtInputField",
    "QM.ExtInputField.SubmitEvent",
    "QM.ExtInputField.OnChangeEvent",
    "QM.ExtText",
    "QM.LoopScrollRect",
    "QM.LoopHorizontalScrollRect",
    "QM.ScrollDirection",
    "QM.LoopScrollRect.ScrollClickedEvent",
    "QM.LoopScrollRect.ScrollMoveEndEvent",
    "QM.LoopVerticalScrollRect",
    "QM.ProgressBar9Sprite",
    "QM.ProgressBar9Sprite.ProgessUpdatePercentEventData",
    "QM.RadioButton",
    "QM.RadioButton.RadioButtonClickEvent",
    "QM.RawSizeImage",
    "QM.RichText",
    "QM.ScalableScrollRect",
    "QM.ScalableScrollRect.ScrollDragEvent",
    "QM.ScalableScrollRect.ScrollDragEndEvent",
    "QM.UIPolygon",
    "QM.UIMaskGauss",
};

class UiSurface : public qmtest::SurfaceBootOn<qmtest::ListTest> {
  protected:
    void SetUp() override {
        SurfaceBootOn::SetUp();
        // Hardware keys: typed characters arrive as key events.
        engine::Application::SetPlatform(engine::RuntimePlatform::WindowsPlayer);
    }
    // Undoes the platform set in SetUp before the base fixture is torn down, so later tests start
    // from the default one.
    void TearDown() override {
        engine::Application::ResetToDefaults();
        SurfaceBootOn::TearDown();
    }
    // A 400 x 40 chat input with its label and rich-text view, and a chat line label.
    void BuildChat() {
        auto* fieldRect = scene.Element("input", Vector2(400, 40), Vector2(0, -300));
        fieldRect->gameObject()->AddComponent<engine::Image>();
        auto* label = scene.Element("Text", Vector2(400, 40), Vector2(), fieldRect->gameObject())
                          ->gameObject()
                          ->AddComponent<engine::Text>();
        label->SetFontSize(20);
        auto* rich = scene.Element("Rich", Vector2(400, 40), Vector2(), fieldRect->gameObject())
                         ->gameObject()
                         ->AddComponent<QM::RichText>();
        // The rich-text view lies over the input, so it is taken out of pointer hit tests to let
        // clicks reach the field.
        rich->SetRaycastTarget(false);
        field = fieldRect->gameObject()->AddComponent<QM::ExtInputField>();
        field->SetTextComponent(label);
        line = scene.Element("line", Vector2(600, 40), Vector2(0, 300))->gameObject()->AddComponent<QM::RichText>();
        // A frame passes before the controls are handed over, so they have been through one update
        // when the script first touches them. BuildChat must come before Boot, because the
        // script's main uses all three globals.
        StepFrames(1);
        Give("field", field);
        Give("inputRich", rich);
        Give("line", line);
    }
    // Sends one UTF-16 unit a frame, so each is handled before the next arrives. " go" takes three
    // frames, and a character outside the basic plane would take two for its surrogate pair.
    void Type(std::string_view utf8) {
        for (char16_t c : engine::Utf8ToUtf16(utf8)) {
            engine::Event::InjectCharacter(c);
            StepFrames(1);
        }
    }
    // Both pointers are null until BuildChat runs. The components belong to their game objects, so
    // the fixture does not delete them.
    QM::ExtInputField* field = nullptr;
    QM::RichText* line = nullptr;
};

TEST_F(UiSurface, LiveRegistryMatchesTheGoldenFile) {
    CheckGolden("ui_surface.txt", kUiClasses);
}

// The script attaches its handlers before it sets the text, so that first change is counted too.
// Return then ends the edit, and the end-edit handler copies the whole markup into `sent` and on
// to the separate chat line.
TEST_F(UiSurface, ChatLineWithALinkAndAnImageIsTypedIntoTheInputField) {
    ASSERT_NO_FATAL_FAILURE(BuildChat());
    ASSERT_TRUE(Boot(R"lua(
        changes, sent = {}, nil
        function main()
            field.richTextComponent = inputRich
            field.OnDelegateParseRichText = function(markup) parsed = markup; return markup end
            field.onValueChanged:AddListener(function(shown) changes[#changes + 1] = shown end)
            field.onEndEdit:AddListener(function(shown)
                sent = field:GetTotalText()
                line.text = sent
            end)
            field.characterLimit = 60
            field.text = "look #item(Sword)#h #IMG(icon_sword)#img"
            field:ActivateInputField()
        end
    )lua"));
    // Activation is asked for in main, and the field has the focus after the next frame. Typing
    // has to wait for that, since the characters are meant for the focused control.
    StepFrames(1);
    // The caret goes to the end with nothing selected, so the typed characters follow the markup
    // and replace none of it.
    ASSERT_TRUE(Run("focused = field.isFocused; field:MoveTextEnd(false)"));
    EXPECT_TRUE(Bool("focused"));
    Type(" go");
    // Return goes in as a key press and not as a character, and it takes one frame to be handled.
    // `sent` stays nil until then.
    engine::Event::InjectKeyDown(engine::KeyCode::Return);
    StepFrames(1);
    ASSERT_TRUE(Run(R"(
        count = #changes
        shown = field.text
        lineShown = line.text
        lineExpected = QM.ExtText.ReplaceSpace(sent)
        limit = field.characterLimit
        okWrite = pcall(function() field.isFocused = true end)
    )"));
    // The markup set by the script has 40 characters and typing adds 3, so the 43 stay below the
    // limit of 60 and nothing is cut off.
    EXPECT_EQ(String("sent"), "look #item(Sword)#h #IMG(icon_sword)#img go");
    EXPECT_EQ(String("parsed"), String("sent")) << "the script's delegate saw the whole markup";
    EXPECT_GE(Integer("count"), 4) << "one change for the set text, one per typed character";
    // The host side returns UTF-16 text, so it is converted to UTF-8 before it is compared with
    // the Lua string.
    EXPECT_EQ(engine::Utf16ToUtf8(field->GetTotalText()), String("sent"));
    EXPECT_EQ(String("lineShown"), String("lineExpected")) << "the chat line shows the markup with fixed spaces";
    EXPECT_EQ(Integer("limit"), 60);
    EXPECT_FALSE(Bool("okWrite")) << "isFocused is read-only";
}

// The script fills the list through its item callback, then flings it; inertia carries it on
// and recycles rows as they leave the view.
TEST_F(UiSurface, ScriptFillsAScrollListAndFlingsIt) {
    // The item callback, the new pool record and the total count are all set before RefillCells,
    // because the refill is what asks for the first rows. The velocity comes last, so the fling
    // starts from a filled list.
    QM::LoopScrollRect* list = Vertical(10);
    Give("list", list);
    ASSERT_TRUE(Boot(R"lua(
        filled, fills = {}, 0
        function main()
            list.OnUpdateItemForDelegate = function(item, index)
                fills = fills + 1
                filled[index] = item.name
            end
            list.prefabPool = QM.LoopScrollPrefabSource(list.prefabPool.prefabName, 4)
            poolSize = list.prefabPool.poolSize
            nilRefused = not pcall(function() list.prefabPool = nil end)
            list.totalCount = 40
            list:RefillCells()
            firstShown = list:GetItemByIdx(0) ~= nil
            list.velocity = {x = 0, y = 3000}
            loop = list.enableLoopMode
            moving = list.movementType
            okLayout = pcall(function() list.minWidth = 3 end)
        end
    )lua"));
    // The count is saved before a frame passes, so any later growth comes from the scrolling and
    // not from the first fill.
    ASSERT_TRUE(Run("fillsAfterRefill = fills"));
    StepFrames(60);
    ASSERT_TRUE(Run(R"(
        speed = list.velocity.y
        top = list:IsScrolledTop()
        position = list.verticalNormalizedPosition
        late = fills
    )"));
    EXPECT_TRUE(Bool("firstShown")) << "rows come from the source the script gave";
    EXPECT_EQ(Integer("poolSize"), 4);
    // Read from the host object to show that the assignment replaced the list's own record, not
    // just a copy held by Lua. The refused nil that came afterwards left the 4 in place.
    EXPECT_EQ(list->prefabPool.poolSize, 4);
    EXPECT_TRUE(Bool("nilRefused"));
    EXPECT_GT(Integer("fillsAfterRefill"), 0);
    EXPECT_GT(Integer("late"), Integer("fillsAfterRefill")) << "the fling brought new rows in";
    EXPECT_FALSE(Bool("top"));
    // A normalized position of 1 is the top of the content, so a value below it agrees with
    // IsScrolledTop being false.
    EXPECT_LT(Number("position"), 1.0);
    // The script set 3000 and 60 frames of inertia have slowed it, so a lower figure shows that
    // the list's own motion was running.
    EXPECT_LT(Number("speed"), 3000.0);
    EXPECT_EQ(Integer("moving"), 1) << "Elastic";
    EXPECT_FALSE(Bool("okLayout")) << "layout figures are read-only";
}

// Subclasses reach their bases' members, statics are shared, hidden members are absent.
TEST_F(UiSurface, WidgetsReachTheirBasesAndHideTheirHandlers) {
    auto* drag = scene.Element("drag", Vector2(100, 40))->gameObject()->AddComponent<QM::ExtDragButton>();
    StepFrames(1);
    Give("drag", drag);
    ASSERT_TRUE(Boot(R"lua(
        function main()
            clicks = 0
            drag.onClick:AddListener(function() clicks = clicks + 1 end)
            drag.onClick:Invoke()
            drag.zoomScale = 0.5
            zoom = drag.zoomScale
            reachesComponent = drag.gameObject.name
            hidden = drag.OnBeginDrag == nil and drag.OnDrag == nil
            own = type(drag.OnPointerClick) == "function"
            QM.CanvasScaler.designWidth = 1280
            width = QM.CanvasScaler.designWidth
            nbsp = QM.ExtText.noBreakingSpace
            okNbsp = pcall(function() QM.ExtText.noBreakingSpace = " " end)
            fit = QM.ScreenAutoFitType.AUTO_FIT_SIZE_W
            vertical = QM.ScrollDirection.VERTICAL
        end
    )lua"));
    EXPECT_EQ(Integer("clicks"), 1);
    // 0.5 has an exact binary form, so it passes between Lua's double and the host's float
    // unchanged and can be compared without a tolerance.
    EXPECT_DOUBLE_EQ(Number("zoom"), 0.5);
    EXPECT_EQ(drag->zoomScale, 0.5f);
    EXPECT_EQ(String("reachesComponent"), "drag");
    // Reading a hidden handler gives nil and raises no error, so a script can test for it with a
    // plain comparison.
    EXPECT_TRUE(Bool("hidden"));
    EXPECT_TRUE(Bool("own"));
    EXPECT_EQ(Integer("width"), 1280);
    EXPECT_EQ(QM::CanvasScaler::designWidth, 1280);
    // A no-break space looks like an ordinary one in a failure message but is a different
    // character, two bytes long in UTF-8.
    EXPECT_EQ(String("nbsp"), "\u00A0");
    EXPECT_FALSE(Bool("okNbsp"));
    EXPECT_EQ(Integer("fit"), 5);
    EXPECT_EQ(Integer("vertical"), 1);
    // The width is a static that outlives this test, so the script's 1280 is replaced before other
    // tests can read it.
    QM::CanvasScaler::designWidth = 1334;
}

// Values a control holds by value (its events, its pool record) reach scripts tied to the
// control: once it is destroyed, a script that kept one gets a clear error, never a read of
// the freed control.
TEST_F(UiSurface, ValuesInsideAControlReadAsNullOnceItIsDestroyed) {
    // `keep` runs while the owner is alive and `use` after it has been destroyed, so each case
    // tests one kind of value that the control holds inside itself.
    struct Case {
        const char* name;
        const char* keep;  // takes `kept` from `owner`
        const char* use;   // uses `kept` afterwards
    };
    const Case cases[] = {
        {"ScrollbarEvent", "kept = owner.onValueChanged", "kept:AddListener(function() end)"},
        {"ScrollbarEventInvoke", "kept = owner.onValueChanged", "kept:Invoke(0.5)"},
        {"ListEvent", "kept = owner.onValueChanged", "kept:RemoveListener(function() end)"},
        {"ListPool", "kept = owner.prefabPool", "return kept.poolSize"},
    };
    // The cases need a running Lua state but no boot work, so main is empty.
    ASSERT_TRUE(Boot("function main() end"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start of the case name picks the owner: "Scrollbar..." gets a scrollbar, anything
        // else a list of 4. A new case must be named to match the members it uses. The cast gives
        // both branches of the conditional a common type.
        engine::Component* owner = std::string_view(c.name).starts_with("Scrollbar")
                                       ? static_cast<engine::Component*>(
                                             engine::GameObject::Create("bar")->AddComponent<engine::Scrollbar>())
                                       : Vertical(4);
        // The pointer's static type is Component, yet the scripts read members of the derived
        // control from it, so the push has to find the object's real class.
        engine::lua::PushPointer(L(), owner);
        lua_setglobal(L(), "owner");
        ASSERT_TRUE(Run(c.keep));
        // Destruction is immediate, with no frame step in between, so the next call meets a
        // control that is already gone while `kept` is still held in Lua.
        ASSERT_TRUE(Run("engine.Object.DestroyImmediate(owner.gameObject)"));
        // Try hands back the outcome and the error text, so the expected failure can be examined
        // here.
        auto [ok, message] = Try(c.use);
        EXPECT_FALSE(ok);
        EXPECT_NE(message.find("expect self, but get null"), std::string::npos) << message;
    }
}

}  // namespace
