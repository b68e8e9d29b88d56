// Typing from the scripts: a boot script types a chat line with a link and an image key by key
// into a real input field and presses Return, which submits the field. On a desktop the keys
// arrive as key presses, on a phone through its on-screen keyboard.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/app/application.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/touch_screen_keyboard.h"
#include "engine/ui/utf16.h"
#include "engine/lua/values.h"
#include "script/bindings/bind_lists.h"
#include "script/bindings/lua_start.h"
#include "testing/engine_test.h"
#include "testing/lua_fixture.h"
#include "testing/ui_scene.h"
#include "ui/ext_input_field.h"

namespace {

using engine::RuntimePlatform;
using engine::Vector2;

// The client's start with the scripts stepped by the frame loop, so that the boot script's
// coroutine types one key a frame.
class Typing : public qmtest::EngineTest,
               public qmtest::LuaHarness,
               public ::testing::WithParamInterface<RuntimePlatform> {
  protected:
    using LuaHarness::Run;
    // The platform is set before the input field is created, so the field and the frames stepped
    // after it see the platform under test from the start. The label has to exist before
    // SetTextComponent can link it to the field.
    void SetUp() override {
        EngineTest::SetUp();
        StartLua();
        QM::Lua::RegisterBindLists();
        engine::Application::SetPlatform(GetParam());
        scene = qmtest::UiScene::Create();
        auto* rect = scene.Element("chat_input", Vector2(600, 40));
        rect->gameObject()->AddComponent<engine::Image>();
        auto* label = scene.Element("Text", Vector2(600, 40), Vector2(), rect->gameObject())
                          ->gameObject()
                          ->AddComponent<engine::Text>();
        field = rect->gameObject()->AddComponent<QM::ExtInputField>();
        field->SetTextComponent(label);
        StepFrames(1);
    }
    // Lua stops first, while the engine objects its wrappers point to still exist. The reset then
    // undoes SetPlatform, so the platform chosen here does not leak into the next test.
    void TearDown() override {
        StopLua();
        engine::Application::ResetToDefaults();
        EngineTest::TearDown();
    }
    // Returns true only if the runtime started and the script's main ran without failure. The
    // loader answers for the single path "lua/boot" and reports any other module as absent.
    bool Boot(const std::string& boot) {
        QM::Lua::LuaStartOptions options;
        // The script text is captured by value, so the loader stays usable even if it is called
        // after the argument is gone.
        options.moduleSource = [boot](const std::string& path) -> std::optional<std::string> {
            if (path == "lua/boot") return boot;
            return std::nullopt;
        };
        bool mainRan = false;
        // This callback captures locals by reference, so it has to run before Boot returns. It
        // sets the `field` global ahead of RunMainModule because main uses that global at once.
        options.onComplete = [&] {
            engine::lua::PushPointer(L(), field);
            lua_setglobal(L(), "field");
            mainRan = QM::Lua::RunMainModule(state());
        };
        // The left side of && is evaluated first, so mainRan is read after the start has had its
        // chance to set it.
        return QM::Lua::StartLuaRuntime(state(), options) && mainRan;
    }
    qmtest::UiScene scene;
    QM::ExtInputField* field = nullptr;
};

TEST_P(Typing, ABootScriptTypesIntoTheFocusedFieldAndReturnSubmitsIt) {
    ASSERT_TRUE(Boot(R"lua(
        line = "hi #item(Sword)#h #IMG(icon_sword)#img é"
        submits, typed = 0, 0
        function main()
            field.onEndEdit:AddListener(function(shown)
                submits = submits + 1
                sent, shownText = field:GetTotalText(), shown
            end)
            field:ActivateInputField()
            LuaCoroutine.Start(function()
                -- The field takes the focus at the end of a frame.
                for _ = 1, 5 do
                    if field.isFocused then break end
                    Yield(0)
                end
                focused = field.isFocused
                for _, code in utf8.codes(line) do
                    engine.Input.InjectText(utf8.char(code))
                    typed = typed + 1
                    Yield(0)
                end
                beforeReturn = submits
                engine.Input.InjectKeyDown(engine.KeyCode.Return)
            end)
        end
    )lua"));
    // The line has 40 characters at one a frame, and the wait for focus takes at most 5 frames
    // more, so 60 frames leave room for the Return key and the submit.
    StepFrames(60);
    // utf8.len counts characters as the typing loop does. The length operator counts bytes and
    // would give 41, as the last letter takes two.
    ASSERT_TRUE(Run("n = utf8.len(line)"));
    EXPECT_TRUE(Bool("focused"));
    EXPECT_EQ(Integer("typed"), Integer("n"));
    EXPECT_EQ(Integer("beforeReturn"), 0) << "typing alone submits nothing";
    EXPECT_EQ(Integer("submits"), 1);
    EXPECT_EQ(String("sent"), String("line")) << "the typed markup comes back whole";
    // The three blanks are the space after the link, the image's own blank and the space before
    // the last letter.
    EXPECT_EQ(String("shownText"), "hi Sword   é") << "the link shows its text, the image a blank";
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(engine::TouchScreenKeyboard::visible(), nullptr);
}

// Runs the test once for each platform. The function at the end supplies the readable suffix of
// the test name, which googletest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Platforms, Typing,
                         ::testing::Values(RuntimePlatform::WindowsPlayer, RuntimePlatform::Android),
                         [](const auto& info) {
                             return info.param == RuntimePlatform::Android ? "PhoneKeyboard" : "KeyPresses";
                         });

}  // namespace
