/*
 * Drives the test menu through its buttons, the input detector through delivered events and the
 * debug shortcut through a real child process. The menu remembers just the newest panel it opened,
 * so the tests hold their own references to see which panels live on. Widget types are registered
 * in SetUp, before a panel template is loaded; the panel's source is written only by the test that
 * needs one, and its absence is what makes opening fail elsewhere. Destroyed objects are checked
 * after one more frame has been stepped.
 */
#include "tools/test_menu.h"

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/assets/builtin_resources.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "tools/tests/tool_fixture.h"
#include "ui/ext_button.h"
#include "ui/ui_widgets.h"

namespace {

using QM::ui_test_menu;

class TestMenuTest : public qmtest::ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        QM::RegisterUiWidgets();
    }
    void WritePanel() {
        // The nesting and names below the root have to match the path used by ReturnButton.
        WriteSource(ui_test_menu::kPanel, R"({"name":"panel_root","components":[{"type":"UI.Canvas"}],
            "children":[{"name":"panel","children":[{"name":"title_panel","children":[
              {"name":"btn_return","components":[{"type":"QM.ExtButton"}]}]}]}]})");
    }
    // The menu as its template would build it: three plain buttons below the menu object.
    ui_test_menu* MakeMenu() {
        menuObject = engine::GameObject::Create("ui_test_menu");
        for (const char* name : {"open_menu", "close_menu", "close"}) {
            auto* b = engine::GameObject::Create(name);
            b->transform()->SetParent(menuObject->transform());
            b->AddComponent<engine::Button>();
        }
        auto* menu = menuObject->AddComponent<ui_test_menu>();
        StepFrames(1);  // Start wires the buttons
        return menu;
    }
    // Calls the button's event directly, without pointer input, so the test depends on the wiring
    // done in Start and not on layout or hit tests.
    void Click(const char* child) {
        menuObject->transform()->Find(child)->gameObject()->GetComponent<engine::Button>()->onClick()->Invoke();
    }
    static engine::GameObject* ReturnButton(engine::GameObject* panel) {
        return panel->transform()->Find("panel/title_panel/btn_return")->gameObject();
    }
    engine::GameObject* menuObject = nullptr;
};

TEST_F(TestMenuTest, TwoOpensOneCloseLeaveTheFirstPanelAndItsReturnClosesNothingMore) {
    WritePanel();
    PackAndLaunch();
    auto* menu = MakeMenu();
    Click("open_menu");
    engine::Ref<engine::GameObject> first = menu->menuRoot;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetComponent<engine::Canvas>()->sortingOrder, 1001);
    // The second open replaces the menu's reference without closing the first panel, which is then
    // out of the menu's reach.
    Click("open_menu");
    engine::Ref<engine::GameObject> second = menu->menuRoot;
    ASSERT_TRUE(second && second != first);
    Click("close_menu");
    StepFrames(1);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    // This button belongs to the first panel but acts on the menu's current one. That was closed
    // above, so the click has nothing to close and the first panel stays.
    ReturnButton(first.get())->GetComponent<QM::ExtButton>()->onClick()->Invoke();
    StepFrames(1);
    EXPECT_TRUE(first) << "the return button closes the newest panel, already gone";
    Click("close");
    StepFrames(1);
    EXPECT_FALSE(engine::GameObject::Find("ui_test_menu"));
    EXPECT_TRUE(first) << "a panel outlives the menu";
}

TEST_F(TestMenuTest, CloseWithNoPanelOnlyUnloadsUnusedAssets) {
    qmtest::TempDir builtin;
    builtin.Write("Common/note.txt", "x");
    engine::Resources::SetRoot(builtin.str());
    PackAndLaunch();
    // Loading puts the asset into the cache; a later load of the same path would return the same
    // one for as long as it stays there.
    auto before = engine::Resources::Load("Common/note");
    ASSERT_TRUE(before);
    MakeMenu();
    Click("close_menu");
    EXPECT_NE(engine::Resources::Load("Common/note"), before) << "the cache was let go";
    EXPECT_TRUE(engine::GameObject::Find("ui_test_menu"));
}

TEST_F(TestMenuTest, AFailedOpenIsLoggedAndTheMenuStaysUsable) {
    PackAndLaunch();  // no panel in the store
    auto* menu = MakeMenu();
    Click("open_menu");
    EXPECT_FALSE(menu->menuRoot);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ui_test_menu: open_menu failed"));
    Click("open_menu");
    int failures = 0;
    // With a start position of 0, rfind matches only at the beginning of the message; the
    // comparison adds 1 for each hit.
    for (const auto& m : log.Messages()) failures += m.rfind("ui_test_menu: open_menu failed", 0) == 0;
    EXPECT_EQ(failures, 2) << "the second click reaches the menu again";
    Click("close");
    StepFrames(1);
    EXPECT_FALSE(engine::GameObject::Find("ui_test_menu"));
}

TEST_F(TestMenuTest, InputDetectorCallsItsHookAtEachEvent) {
    auto* go = engine::GameObject::Create("editor");
    auto* detector = go->AddComponent<QM::SkillEditor::RuntimeInputDetector>();
    EXPECT_EQ(engine::ImmediateGui::DeliverEvent(), 1) << "no hook set: nothing happens";
    int calls = 0;
    detector->RuntimeGUIDelegate = [&] { ++calls; };
    engine::ImmediateGui::DeliverEvent();
    engine::ImmediateGui::DeliverEvent();
    EXPECT_EQ(calls, 2);
    // A disabled component gets no events, so the count stays at 2 although the hook is still set.
    detector->SetEnabled(false);
    engine::ImmediateGui::DeliverEvent();
    EXPECT_EQ(calls, 2);
}

TEST_F(TestMenuTest, ShortcutStartsTheExecutableBesideTheDataFolderWithoutAShell) {
    // A folder whose name a shell would split and run as a second command.
    const auto app = root.path() / "my app;touch pwned;";
    // The data folder has to exist as well, because the path goes through it: Data/../name cannot
    // be resolved without Data.
    std::filesystem::create_directories(app / "Data");
    engine::Application::SetDataPath((app / "Data").string());
    const auto exe = app / program_invocation_short_name;
    {
        // The stream is closed at the end of this block, before the start below: Linux refuses to
        // execute a file that is still open for writing.
        std::ofstream s(exe);
        s << "#!/bin/sh\necho started > \"$(dirname \"$0\")/marker\"\n";
    }
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    auto* shortcut = engine::GameObject::Create("dev")->AddComponent<QM::DebugShortcut>();
    EXPECT_EQ(QM::DebugShortcut::ExecutablePath(), (app / "Data").string() + "/../" + program_invocation_short_name);
    const pid_t pid = shortcut->StartProcess();
    int status = 0;
    // The returned id has to be that of a direct child, or waitpid fails. Waiting also makes sure
    // that the script has written its marker before the checks below.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(app / "marker"));
    // A relative path: a command split off by a shell would have created the file in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "pwned"));

    std::filesystem::remove(exe);
    EXPECT_THROW(shortcut->StartProcess(), std::system_error) << "the platform's failure reaches the caller";
}

}  // namespace
