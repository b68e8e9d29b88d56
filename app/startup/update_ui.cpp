#include "app/startup/update_ui.h"

#include <fmt/format.h>

#include <charconv>

#include "engine/app/application.h"
#include "engine/assets/builtin_resources.h"
#include "engine/core/template.h"
#include "engine/log/log.h"
#include "engine/ui/text.h"
#include "engine/ui/utf16.h"
#include "host/game_main_values.h"
#include "resources/device_check_astc.h"

namespace QM {

using ABTools::FormatText;

int UpdateUI::StartDelayFor(int retryTimes, std::mt19937& rng) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    if (retryTimes < 3) return 0;
    if (retryTimes < 10) return pick(1, 4);
    if (retryTimes < 50) return pick(3, 7);
    return pick(5, 14);
}

std::string UpdateUI::ConfirmNotice(const ABTools::LocaleData& t, std::int64_t totalBytes) {
    auto kb = static_cast<std::int32_t>(totalBytes / 1024);
    if (kb == 0) return t.DOWNLOAD_NOTIFY_CONTINUE_NOTICE;
    return FormatText(t.DOWNLOAD_NOTIFY_NOT_WIFI_NOTICE, {std::to_string(kb / 1024)});
}

std::string UpdateUI::FormatF2(double v) {
    return fmt::format("{:.2f}", v);
}

std::string UpdateUI::FormatPlain(float v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : fmt::format("{}", v);
}

engine::GameObject* UpdateUI::FindOrCreate(const char* name, const char* prefab) {
    if (auto* go = engine::GameObject::Find(name)) return go;
    auto tmpl = engine::Resources::Load<engine::TemplateAsset>(prefab);
    if (!tmpl) return nullptr;
    return engine::Instantiate(tmpl->tree());
}

void UpdateUI::Start() {
    _curProgress = 0;
    _currentStatus = Status::INIT;
    _statusFuncs = {
        [this] { _OnResourceInit(); }, [this] { OnFailed(); }, [this] { _OnWaitChooseMode(); },
        [this] { _OnUpdate(); },       [this] { OnFailed(); }, [this] { _OnFinished(); },
    };
    if (FindOrCreate("ui_background", kBackgroundPrefab) == nullptr) {
        engine::Log::Error("ui gameobject and prefab not found");
        return;
    }
    engine::GameObject* screen = FindOrCreate("ui_update_default", kScreenPrefab);
    if (screen == nullptr) {
        engine::Log::Error("ui gameobject and prefab not found");
        return;
    }
    screen_ = screen;
    auto label = [screen](const char* path) -> engine::Text* {
        engine::Transform* t = screen->transform()->Find(path);
        return t ? t->gameObject()->GetComponent<engine::Text>() : nullptr;
    };
    progressLabel_ = label("update_panel/update_progress_text");
    versionLabel_ = label("version_text");

    ChooseResourceVariant();
    _OnNextStatus();
    isEnabledDebugPanel = false;
}

void UpdateUI::OnDestroy() {
    if (auto* s = screen_.get()) engine::Object::Destroy(s);
}

void UpdateUI::ChooseResourceVariant() {
    auto platform = engine::Application::platform();
    bool hd = DeviceCheckASTC::CheckCanUseASTC() || platform == engine::RuntimePlatform::WindowsPlayer ||
              platform == engine::RuntimePlatform::WindowsEditor;
    _OnResOptionSelect(hd ? "HD" : "SD");
}

void UpdateUI::_OnResOptionSelect(const std::string& name) {
    _resConfig = name;
    GameMainValues::resVariant = name;
    engine::Log::Info(">>> select res config: " + name);
}

void UpdateUI::SetStatus(Status s) {
    _currentStatus = s;
}

void UpdateUI::_OnNextStatus() {
    auto i = static_cast<std::size_t>(_currentStatus);
    if (i < _statusFuncs.size()) _statusFuncs[i]();
}

void UpdateUI::_OnResourceInit() {
    StartRoutine(_OnResourceInitCo());
}

engine::Routine UpdateUI::_OnResourceInitCo() {
    UpdateProgressText(_localeData.PREPARE_RESOURCE_TIPS);
    co_await engine::NextFrame{};
    SetVersionText();
    SetStatus(Status::WAIT_CHOOSE_MODE);
    _OnNextStatus();
}

void UpdateUI::_OnWaitChooseMode() {
    if (isEnabledDebugPanel) {
        UpdateProgressText("选择模式");
        return;
    }
    SetStatus(Status::UPDATE);
    _OnNextStatus();
}

void UpdateUI::_OnUpdate() {
    UpdateProgressText(_localeData.CONNECTING_SERVER_TIPS);
    engine::Log::Warning("[UpdateUI] no updater in this build: the store is used as packed");
    SetStatus(Status::FINISHED);
    _OnNextStatus();
}

void UpdateUI::_OnFinished() {
    SetVersionText();
    UpdateProgressText(_localeData.DOWNLOAD_FINISH_TIPS);
    if (auto complete = std::move(_complete)) {
        _complete = nullptr;
        complete();
    }
}

void UpdateUI::OnFailed() {
    std::string text =
        _currentStatus == Status::INIT_FAILED
            ? _localeData.STATUS_FAILED_INIT
            : FormatText(_localeData.STATUS_UPDATE_FAILED_PREFIX, {std::to_string(_errorCode)});
    UpdateProgressText(text);
}

void UpdateUI::SetVersionText() {
    if (auto* l = versionLabel_.get())
        l->SetText(
            engine::Utf8ToUtf16(FormatText(_localeData.VERSION_INFO, {engine::Application::version(), ""})));
}

void UpdateUI::UpdateProgressText(const std::string& text) {
    // A headless run has no screen to look at: the text goes to the debug log as well.
    if (text != progressText_) engine::Log::Debug("[UpdateUI] " + text);
    progressText_ = text;
    if (auto* l = progressLabel_.get()) l->SetText(engine::Utf8ToUtf16(text));
}

void UpdateUI::UpdateSliderBar(float progress) {
    if (progress == _curProgress) return;
    _curProgress = progress;
}

}  // namespace QM
