#pragma once
// Small developer aids: the test menu that the update screen's test button opens (it opens and
// closes one interface panel under test), the skill editor's hook that hands immediate-mode
// interface events to a callback, and the shortcut that starts a second copy of the running
// executable. None takes part in play. Main thread only.

#include <functional>
#include <string>

#include <sys/types.h>

#include "engine/core/core.h"
#include "engine/ui/immediate_gui.h"

namespace QM {

class PlayerController;

class ui_test_menu final : public engine::Component {
  public:
    static constexpr const char* kPanel = "Assets/Res/UI/prefab/ui_zhaohuan/ui_zhaohuan_zhumianbang.prefab";

    engine::Ref<engine::GameObject> menuRoot;  // the newest opened panel

    void Start() override;
    // Opens a new panel (it becomes menuRoot); throws std::runtime_error when the panel asset
    // cannot be loaded, making no panel.
    void OpenNewMenu();
    // Destroys the panel menuRoot holds, if any, then unloads unreferenced assets.
    void CloseNewMenu();
    // Destroys the menu's own object; an open panel stays.
    void Close();
};

namespace SkillEditor {

class RuntimeInputDetector final : public engine::Component, public engine::IImmediateGuiHandler {
  public:
    std::function<void()> RuntimeGUIDelegate;
    void OnGUI() override;
};

}  // namespace SkillEditor

class DebugShortcut final : public engine::Component {
  public:
    engine::Ref<engine::Component> playerController;  // the player controller; nothing reads it

    // Starts data folder + "/../" + the current process's name as a new process, with that path
    // as its only argument and no shell in between; the running process goes on. Returns the
    // new process's id; a failure to start throws std::system_error with the platform's error.
    pid_t StartProcess();
    // The path StartProcess starts.
    static std::string ExecutablePath();
};

}  // namespace QM
