/*
 * Connects three menu buttons to operations that open a panel, close it or remove the menu, and
 * adds a callback hook for immediate-mode events and a launcher for a second process. Start looks
 * the buttons up by child name and skips missing ones. OpenNewMenu records the panel in menuRoot,
 * which CloseNewMenu later destroys, also when the panel's own return button asks for it. Failures
 * are thrown by the operations and logged by the listeners that Start adds.
 */
#include "tools/test_menu.h"

#include <spawn.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "engine/app/application.h"
#include "engine/assets/builtin_resources.h"
#include "engine/core/template.h"
#include "engine/log/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "resources/resources_manager.h"
#include "ui/ext_button.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace QM {

void ui_test_menu::Start() {
    struct Wire {
        const char* child;
        void (ui_test_menu::*op)();
    };
    static constexpr Wire kWires[] = {{"open_menu", &ui_test_menu::OpenNewMenu},
                                      {"close_menu", &ui_test_menu::CloseNewMenu},
                                      {"close", &ui_test_menu::Close}};
    for (const Wire& w : kWires) {
        engine::Transform* child = transform()->Find(w.child);
        auto* button = child ? child->gameObject()->GetComponent<engine::Button>() : nullptr;
        if (!button) continue;
        // The listener holds a Ref instead of the bare pointer, so a click that arrives after the
        // menu is destroyed finds it null and does nothing.
        engine::Ref<ui_test_menu> self(this);
        // A failing operation must not take the menu down with it: the error is logged here and
        // the buttons keep working.
        button->onClick()->AddListener([self, op = w.op, name = std::string(w.child)] {
            if (!self) return;
            try {
                (self.get()->*op)();
            } catch (const std::exception& e) {
                engine::Log::Errorf("ui_test_menu: {} failed: {}", name, e.what());
            }
        });
    }
}

void ui_test_menu::OpenNewMenu() {
    auto tpl = std::dynamic_pointer_cast<engine::TemplateAsset>(ABTools::ResourcesManager::Load(kPanel));
    if (!tpl) throw std::runtime_error(std::string("panel ") + kPanel + " could not be loaded");
    engine::GameObject* panel = engine::Instantiate(tpl->tree());
    if (!panel) throw std::runtime_error(std::string("panel ") + kPanel + " could not be built");
    // Set only after both checks, so a failed open leaves the earlier panel on record.
    menuRoot = panel;
    if (engine::Transform* ret = panel->transform()->Find("panel/title_panel/btn_return")) {
        if (auto* button = ret->gameObject()->GetComponent<ExtButton>()) {
            engine::Ref<ui_test_menu> self(this);
            button->onClick()->AddListener([self] {
                if (self) self->CloseNewMenu();
            });
        }
    }
    if (auto* canvas = panel->GetComponent<engine::Canvas>()) canvas->sortingOrder = 1001;
}

void ui_test_menu::CloseNewMenu() {
    if (menuRoot) engine::Object::Destroy(menuRoot.get());
    engine::Resources::UnloadUnused();
}

void ui_test_menu::Close() {
    engine::Object::Destroy(gameObject());
}

namespace SkillEditor {

void RuntimeInputDetector::OnGUI() {
    // Calling an empty std::function would throw std::bad_function_call, hence the test.
    if (RuntimeGUIDelegate) RuntimeGUIDelegate();
}

}  // namespace SkillEditor

std::string DebugShortcut::ExecutablePath() {
    return engine::Application::dataPath() + "/../" + program_invocation_short_name;
}

pid_t DebugShortcut::StartProcess() {
    const std::string path = ExecutablePath();
    // An argument vector, not a command line: spaces or shell characters in the folder or the
    // name stay part of the one path.
    std::string arg0 = path;
    // The list must end with a null pointer, and its entries are non-const, which is why the path
    // is copied into arg0.
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so rc, not errno, goes into the exception.
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start " + path);
    return pid;
}

}  // namespace QM
