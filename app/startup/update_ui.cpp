/*
 * Drives the update screen through a status table: SetStatus records a status and _OnNextStatus
 * runs the function stored at that index, so the two are called in that order. INIT and UPDATE
 * each start a coroutine that polls, the first the bundle manager and the second the updater, and
 * then sets the following status itself. Failures go through OnFailed, which starts another
 * attempt or opens the pop-up, with _retryTimes and _confirmTimes carrying the history from one
 * run to the next. Screen parts are looked up once by path and held in references that may be
 * empty, so code that touches them tests for null first.
 */
#include "app/startup/update_ui.h"

#include <fmt/format.h>

#include <charconv>

#include "engine/app/application.h"
#include "engine/assets/builtin_resources.h"
#include "engine/core/template.h"
#include "engine/log/log.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/utf16.h"
#include "host/file_helper.h"
#include "host/game_main_values.h"
#include "platform/sdk_manager.h"
#include "resources/asset_bundle_manager.h"
#include "resources/common.h"
#include "resources/device_check_astc.h"
#include "resources/log_time.h"
#include "resources/updater.h"
#include "ui/ext_button.h"
#include "ui/progress_bar_9sprite.h"
#include "ui/radio_button.h"
#include "ui/rich_text.h"

#include <filesystem>

namespace QM {

using ABTools::FormatText;

// Both ends of the distribution are inclusive and the limits are tested in rising order, so each
// test needs only its upper bound. With retryTimes 9 the result is 1 to 4, with 10 it is 3 to 7.
// The generator is passed in by reference and advances only when a delay is really drawn, which
// keeps seeded runs repeatable.
int UpdateUI::StartDelayFor(int retryTimes, std::mt19937& rng) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    if (retryTimes < 3) return 0;
    if (retryTimes < 10) return pick(1, 4);
    if (retryTimes < 50) return pick(3, 7);
    return pick(5, 14);
}

// The size is cut to whole KB and then to whole MB: 52428800 bytes give 51200 KB and the text
// shows 50. A download below 1024 bytes gives 0 KB and gets the notice that has no size in it.
std::string UpdateUI::ConfirmNotice(const ABTools::LocaleData& t, std::int64_t totalBytes) {
    auto kb = static_cast<std::int32_t>(totalBytes / 1024);
    if (kb == 0) return t.DOWNLOAD_NOTIFY_CONTINUE_NOTICE;
    return FormatText(t.DOWNLOAD_NOTIFY_NOT_WIFI_NOTICE, {std::to_string(kb / 1024)});
}

// maxTotalValue is both input and output: the caller keeps it between ticks and runs, and it only
// grows here. The other arguments are copies, so changing cur and max affects just the text and
// the bar fraction of this call.
UpdateUI::ProgressView UpdateUI::ComposeProgress(const ABTools::LocaleData& t, bool bundleStep,
                                                 bool waitDelay, const std::string& stateText, float cur,
                                                 float max, float& maxTotalValue, float speedMBps) {
    std::string text;
    if (bundleStep) {
        if (waitDelay) {
            text = t.DOWNLOAD_RECONNECT_SERVER_TIPS;
        } else if (max < _silentUpdateSize) {
            text = t.DOWNLOAD_SILENT_SIZE_TIPS;
        } else {
            // A later run's total leaves out what earlier runs fetched: show it against the first.
            if (maxTotalValue > max) {
                // Example in MB: the first run had a total of 100 and stopped at 40, so the next
                // run reports 0 of 60. The shown current value becomes 100 - 60 + 0 = 40 and the
                // total goes back to 100, so the display continues from where it stopped.
                cur = maxTotalValue - max + cur;
                max = maxTotalValue;
            } else {
                maxTotalValue = max;
            }
            std::string a = FormatF2(cur / 1048576.0), b = FormatF2(max / 1048576.0);
            // Speeds below 1 MB/s are shown in KB: 0.5 becomes 512.00.
            if (speedMBps < 1)
                text = FormatText(t.DOWNLOAD_STATUS_SPEED_KB_TIPS, {a, b, FormatF2(speedMBps * 1024.0)});
            else
                text = FormatText(t.DOWNLOAD_STATUS_SPEED_MB_TIPS, {a, b, FormatF2(speedMBps)});
        }
    } else if (max == 100) {
        // Outside the bundle step, a total of exactly 100 means that cur can be shown as it is
        // beside the state text. Other totals show the state text alone.
        text = FormatText(t.DOWNLOAD_STATUS_COMMON_TIPS, {stateText, FormatPlain(cur)});
    } else {
        text = stateText;
    }
    // Uses cur and max after the adjustment above, so the bar agrees with the text: 40 of 100
    // gives 0.4. A zero total would divide by zero and gives an empty bar instead; a current value
    // beyond the total is capped at a full bar.
    return {text, max == 0 ? 0.0f : std::min(cur / max, 1.0f)};
}

std::string UpdateUI::FormatF2(double v) {
    return fmt::format("{:.2f}", v);
}

// to_chars without a precision writes the shortest digits that read back as the same float,
// independent of the locale. It adds no terminating zero, so the string is built from the returned
// end pointer.
std::string UpdateUI::FormatPlain(float v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : fmt::format("{}", v);
}

// An object already in the scene wins over the prefab, so a second one is not created beside it.
// Returns null if there is no such object and the template does not load; Start stops in that
// case.
engine::GameObject* UpdateUI::FindOrCreate(const char* name, const char* prefab) {
    if (auto* go = engine::GameObject::Find(name)) return go;
    auto tmpl = engine::Resources::Load<engine::TemplateAsset>(prefab);
    if (!tmpl) return nullptr;
    return engine::Instantiate(tmpl->tree());
}

ABTools::Updater* UpdateUI::updater() const {
    return _updater.get();
}

// The old listeners go first, so binding the same button again replaces the action instead of
// running both. ExtButton is tried before the plain button, and fn is moved in one branch only
// because each branch returns.
bool UpdateUI::BindButton(engine::GameObject* button, std::function<void()> fn) {
    if (button == nullptr) return false;
    if (auto* ext = button->GetComponent<ExtButton>()) {
        ext->onClick()->RemoveAllListeners();
        ext->onClick()->AddListener(std::move(fn));
        return true;
    }
    if (auto* plain = button->GetComponent<engine::Button>()) {
        plain->onClick()->RemoveAllListeners();
        plain->onClick()->AddListener(std::move(fn));
        return true;
    }
    return false;
}

void UpdateUI::SetActive(engine::GameObject* go, bool active) {
    if (go) go->SetActive(active);
}

// The path is relative to the screen's transform. Null comes back before BindParts has run, when
// the screen reference is empty, or when the path does not exist; SetActive and BindButton accept
// that null, so results can be passed straight to them.
engine::GameObject* UpdateUI::Part(const std::string& path) const {
    engine::GameObject* screen = screen_.get();
    if (!screen) return nullptr;
    engine::Transform* t = screen->transform()->Find(path);
    return t ? t->gameObject() : nullptr;
}

void UpdateUI::BindParts(engine::GameObject* screen) {
    // Must be set before the lookups below, because Part searches under screen_ and would return
    // null for each path.
    screen_ = screen;
    auto text = [this](const char* path) -> engine::Text* {
        engine::GameObject* go = Part(path);
        return go ? go->GetComponent<engine::Text>() : nullptr;
    };
    auto rich = [this](const char* path) -> RichText* {
        engine::GameObject* go = Part(path);
        return go ? go->GetComponent<RichText>() : nullptr;
    };
    if (auto* bar = Part("update_panel/update_slider/slider_bar"))
        progressBar_ = bar->GetComponent<ProgressBar9Sprite>();
    progressLabel_ = text("update_panel/update_progress_text");
    versionLabel_ = text("version_text");
    buttonPanel_ = Part("button_panel");
    confirmPanel_ = Part("confirm_panel");
    debugPanel_ = Part("debug_panel");
    vidbox_ = Part("update_bg/vidbox");
    popPanel_ = Part("pop_panel");
    popTitle_ = rich("pop_panel/panel/tf_rich");
    popText_ = rich("pop_panel/panel/tf_rich2");
    popBtn_ = Part("pop_panel/panel/btn2");
    popBtnLabel_ = text("pop_panel/panel/btn2/text");
}

void UpdateUI::Start() {
    _localeData = ABTools::LocaleData();
    _curProgress = 0;
    _currentStatus = Status::INIT;
    // The position in this list is the numeric value of Status, so a new or moved enum value needs
    // the same change here. Slots 1 and 4 share OnFailed, which tells the two failures apart by
    // _currentStatus.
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
    BindParts(screen);

    // Needs the parts bound above, and must come before the first status runs, since _resConfig is
    // what _StartUpdate later hands to the updater.
    ChooseResourceVariant();

    BindButton(Part("button_panel/retry_btn"), [this] { _OnRetryBtn(); });
    BindButton(Part("button_panel/clear_btn"), [this] { _OnClearBtn(); });
    BindButton(Part("debug_panel/debug_clear_btn"), [this] { _OnClearBtn(); });
    BindButton(Part("debug_panel/default_update_server_btn"), [this] { _OnDefaultUpdateServerBtn(); });
    BindButton(Part("debug_panel/direct_enter_btn"), [this] { _OnDirectEnterBtn(); });
    BindButton(Part("debug_panel/test_btn"), [this] { _OnTestBtn(); });
    BindButton(Part("debug_panel/dlc_btn"), [this] {
        // Set before the call below, because _StartUpdate reads it there. Nothing clears it again,
        // so retries after a DLC run stay in DLC mode.
        _isDlcMode = true;
        _OnDefaultUpdateServerBtn();
    });

    SetActive(buttonPanel_.get(), false);
    SetActive(confirmPanel_.get(), false);
    SetActive(debugPanel_.get(), false);
    SetActive(popPanel_.get(), false);

    _OnNextStatus();
    // The INIT coroutine waits at least one frame before WAIT_CHOOSE_MODE can be entered, so this
    // reset comes before the flag is read. To get the debug panel, set the flag after Start and
    // before the launch is over.
    isEnabledDebugPanel = false;
    StartVideo();
}

void UpdateUI::StartVideo() {
    SetActive(vidbox_.get(), true);
    // The media player plays from the writable data folder when the file was delivered there,
    // else from the packaged assets. The headless platform has no player: the path is kept.
    std::error_code ec;
    std::filesystem::path writable =
        std::filesystem::path(engine::Application::writableDataPath()) / VIDEO_PATH;
    // The error_code overload does not throw: a path that cannot be examined counts as missing and
    // the packaged video is used.
    if (std::filesystem::exists(writable, ec))
        videoPath_ = writable.generic_string();
    else
        videoPath_ =
            (std::filesystem::path(engine::Application::packagePath()) / VIDEO_PATH).generic_string();
}

void UpdateUI::OnDestroy() {
    // The reference is empty if Start returned before BindParts.
    if (auto* s = screen_.get()) engine::Object::Destroy(s);
}

void UpdateUI::ChooseResourceVariant() {
    static const char* const kVariants[] = {"old", "SD", "HD"};
    auto platform = engine::Application::platform();
    bool hd = DeviceCheckASTC::CheckCanUseASTC() || platform == engine::RuntimePlatform::WindowsPlayer ||
              platform == engine::RuntimePlatform::WindowsEditor;
    std::string def = hd ? "HD" : "SD";
    // Builds the path of one variant's button or of a child of it: "HD" with "/btn" gives
    // debug_panel/resource_options/HD_res_btn/btn.
    auto option = [this](const std::string& name, const char* rest) {
        return Part("debug_panel/resource_options/" + name + "_res_btn" + rest);
    };
    auto setLabels = [&](const std::string& name, const std::string& text) {
        // A button carries one label for its unselected look and one for its selected look, so
        // both get the text.
        for (const char* sub : {"/nd_unsel/text", "/nd_sel/text"})
            if (auto* go = option(name, sub))
                if (auto* t = go->GetComponent<engine::Text>()) t->SetText(engine::Utf8ToUtf16(text));
    };
    SetActive(option("old", ""), false);
    setLabels("SD", "标清资源");
    setLabels("HD", "高清资源");
    if (!hd) SetActive(option("HD", ""), false);

    bool selected = false;
    for (const char* v : kVariants) {
        std::string name = v;
        engine::GameObject* go = option(name, "/btn");
        RadioButton* radio = go ? go->GetComponent<RadioButton>() : nullptr;
        if (radio == nullptr) continue;
        engine::Ref<RadioButton> self(radio);
        // The listener is added before the default is checked below, so that a notification from
        // that check finds it. It outlives this loop, hence name is captured by copy and the radio
        // through a reference that is tested before use.
        radio->onCheck()->AddListener([this, name, self] {
            RadioButton* r = self.get();
            if (r && r->isCheck()) _OnResOptionSelect(name);
            for (const char* other : kVariants) {
                if (name == other) continue;
                engine::GameObject* og =
                    Part(std::string("debug_panel/resource_options/") + other + "_res_btn/btn");
                if (auto* orb = og ? og->GetComponent<RadioButton>() : nullptr) orb->SetCheck(false, false);
            }
        });
        if (name == def) {
            radio->SetCheck(true, true);
            selected = true;
        }
    }
    // A screen without the variant buttons still has a variant.
    if (!selected) _OnResOptionSelect(def);
}

// Keeps the choice in two places that must agree: _resConfig for this screen's updater and the
// global resVariant for code outside it.
void UpdateUI::_OnResOptionSelect(const std::string& name) {
    _resConfig = name;
    GameMainValues::resVariant = name;
    engine::Log::Info(">>> select res config: " + name);
}

void UpdateUI::SetStatus(Status s) {
    _currentStatus = s;
}

// Does not advance anything itself; it runs the entry function of whatever status is current. An
// index outside the table, or a table not filled yet, does nothing. Entry functions may set
// another status and call this again, so a caller should do nothing afterwards that relies on the
// old status.
void UpdateUI::_OnNextStatus() {
    auto i = static_cast<std::size_t>(_currentStatus);
    if (i < _statusFuncs.size()) _statusFuncs[i]();
}

void UpdateUI::_OnResourceInit() {
    StartRoutine(_OnResourceInitCo());
}

// Polls the launch every 0.2 seconds and leaves the loop once WaitForLaunch returns true, for
// success and failure alike; IsFailed then picks the next status. Without a manager it logs and
// ends with the status still INIT.
engine::Routine UpdateUI::_OnResourceInitCo() {
    UpdateProgressText(_localeData.PREPARE_RESOURCE_TIPS);
    co_await engine::NextFrame{};
    while (true) {
        ABTools::AssetBundleManager* manager = ABTools::AssetBundleManager::GetInstance();
        if (manager == nullptr) {
            engine::Log::Error("[UpdateUI] the asset-bundle manager could not be made");
            co_return;
        }
        bool over = manager->WaitForLaunch();
        UpdateSliderBar(manager->Progress());
        if (over) {
            SetVersionText();
            SetStatus(manager->IsFailed() ? Status::INIT_FAILED : Status::WAIT_CHOOSE_MODE);
            _OnNextStatus();
            co_return;
        }
        co_await engine::WaitForSeconds{0.2f};
    }
}

void UpdateUI::_OnWaitChooseMode() {
    if (isEnabledDebugPanel) {
        UpdateProgressText("选择模式");
        SetActive(debugPanel_.get(), true);
        return;
    }
    // The order matters: _StartUpdate fills _updater, and the coroutine that UPDATE starts ends
    // with an error if it finds that reference empty.
    SetStatus(Status::UPDATE);
    _StartUpdate(_resConfig);
    _OnNextStatus();
}

void UpdateUI::_StartUpdate(const std::string& resConfig) {
    UpdateProgressText(_localeData.CONNECTING_SERVER_TIPS);
    auto* updater = GetComponent<ABTools::Updater>();
    // An updater still attached is used again; after a failed run _OnUpdateCo has destroyed it, so
    // a fresh one is added here.
    if (updater == nullptr) updater = gameObject()->AddComponent<ABTools::Updater>();
    if (updater == nullptr) {
        engine::Log::Error("[UpdateUI] the updater could not be attached");
        return;
    }
    _updater = updater;
    // The updater gets a pointer to this component's own member, so _localeData has to live as
    // long as the updater uses it. All settings are made before StartUpdate.
    updater->SetLocaleData(&_localeData);
    updater->SetDlcMode(_isDlcMode);
    updater->SetResConfig(resConfig);
    updater->SetDelayTime(StartDelayFor(_retryTimes, rng_));
    updater->StartUpdate();
}

void UpdateUI::_OnUpdate() {
    StartRoutine(_OnUpdateCo());
}

// True means that there is nothing more to ask: the download was confirmed, the pop-up is open, or
// the updater is gone. _OnUpdateCo calls again on later frames only while the result is false.
bool UpdateUI::showUpdateConfirm() {
    auto* updater = _updater.get();
    if (updater == nullptr) return true;
    switch (engine::Application::internetReachability()) {
        case engine::NetworkReachability::ViaLocalArea:
            updater->ConfirmUpdate();
            return true;
        case engine::NetworkReachability::ViaCarrier: {
            // One agreement from the player lasts for the life of this component, so retries over
            // the carrier network go on without a new pop-up.
            if (_isConfirmDownload) {
                updater->ConfirmUpdate();
                return true;
            }
            auto kb = static_cast<std::int32_t>(updater->GetUpdateTotalSize() / 1024);
            if (kb < _silentUpdateSize) {
                updater->ConfirmUpdate();
                return true;
            }
            // The pop-up can stay open longer than the updater exists, so the lambda holds a
            // reference and tests it on the click. The agreement is recorded even if the updater
            // is gone, and the next run uses it.
            engine::Ref<ABTools::Updater> target(updater);
            ShowPopPanel(_localeData.DOWNLOAD_NOTIFY_TITLE,
                         ConfirmNotice(_localeData, updater->GetUpdateTotalSize()),
                         _localeData.DOWNLOAD_NOTIFY_CONFIRM, [this, target] {
                             _isConfirmDownload = true;
                             if (auto* u = target.get()) u->ConfirmUpdate();
                         });
            return true;
        }
        case engine::NetworkReachability::NotReachable:
        default:
            // Nothing can be fetched now: ask again on a later tick, once the network is back.
            return false;
    }
}

engine::Routine UpdateUI::_OnUpdateCo() {
    co_await engine::NextFrame{};
    bool asked = false;
    bool reportedUnreachable = false;
    int seconds = 0;
    // A value left from an earlier run that is larger than this run's progress would be a wrong
    // base for the stall test below, so it starts again at 0.
    if (auto* u = _updater.get(); u && _lastCompleteValue > u->CurrentStateCompleteValue())
        _lastCompleteValue = 0;
    while (true) {
        ABTools::Updater* updater = _updater.get();
        if (updater == nullptr) {
            engine::Log::Error("[UpdateUI] the updater is gone");
            co_return;
        }
        if (updater->IsWaitingConfirm()) {
            if (!asked) {
                UpdateProgressText(updater->GetStateString());
                asked = showUpdateConfirm();
                if (!asked && !reportedUnreachable) {
                    reportedUnreachable = true;
                    engine::Log::Warning(
                        "[UpdateUI] network not reachable: the download is confirmed once it is");
                }
            }
            // Waiting goes frame by frame and skips the tick counter, so the time the player takes
            // to answer does not lower the average speed.
            co_await engine::NextFrame{};
            continue;
        }
        if (updater->IsDone()) {
            bool failed = updater->IsFailed();
            if (auto* go = engine::GameObject::Find("GameMain"))
                if (auto* sdk = go->GetComponent<SdkManager>())
                    sdk->SetData("hotupdate_result", "9", failed ? "fail" : "ok");
            if (failed) {
                // Read before the updater is destroyed on the next line; OnFailed needs the code
                // afterwards.
                _errorCode = static_cast<int>(updater->ErrorCode());
                // Destroyed at once because _OnNextStatus below can reach _StartUpdate within the
                // same call, and its GetComponent must not find the finished updater.
                engine::Object::DestroyImmediate(updater);
                _updater.reset();
                SetStatus(Status::UPDATE_FAILED);
            } else {
                SetStatus(Status::FINISHED);
            }
            _OnNextStatus();
            co_return;
        }
        ProgressView view = ComposeProgress(
            _localeData, updater->CurrentState() == ABTools::Updater::emState::UpdateAssetBundle,
            updater->IsWaitDelayTime(), updater->GetStateString(), updater->CurrentStateCompleteValue(),
            updater->CurrentStateTotalValue(), _maxTotalValue, _downLoadSpeed);
        // UpdateProgressText also sets the bar, from the updater's raw values. The call after it
        // must stay second, so that the fraction measured against the largest total wins: 0.4
        // instead of 0 in a resumed run with 0 of 60 left from 100.
        UpdateProgressText(view.text);
        UpdateSliderBar(view.bar);
        co_await engine::WaitForSeconds{1.0f};
        ++seconds;
        // Fetched again because the updater may have gone during the wait; the top of the loop
        // then reports it.
        if (auto* u = _updater.get()) {
            float complete = u->CurrentStateCompleteValue();
            // An average over the whole run, not the last second: 31457280 bytes after 10 ticks
            // give 3 MB/s. If nothing arrived since the previous tick, the speed is shown as 0
            // instead of a slowly falling average.
            _downLoadSpeed = complete / 1048576.0f / static_cast<float>(seconds);
            if (complete == _lastCompleteValue) _downLoadSpeed = 0;
            _lastCompleteValue = complete;
        }
    }
}

void UpdateUI::_OnFinished() {
    SetVersionText();
    UpdateProgressText(_localeData.DOWNLOAD_FINISH_TIPS);
    // The callback is taken out and the member cleared before the call, so entering FINISHED
    // again, even from inside the callback, does not run it twice. A new callback set during the
    // call is kept.
    if (auto complete = std::move(_complete)) {
        _complete = nullptr;
        complete();
    }
}

void UpdateUI::OnFailed() {
    std::string text;
    if (_currentStatus == Status::UPDATE_FAILED) {
        // This code starts a new run directly and raises only _retryTimes, which lengthens the
        // start delay. _confirmTimes, which limits the other failures, is tested here but not
        // raised.
        if (_errorCode == 1005) {
            ++_retryTimes;
            engine::Log::Info("[" + ABTools::LocalLongTime() +
                              "][Updater]retry download:" + std::to_string(_retryTimes));
            if (_confirmTimes > 9) {
                showRepeatConfirm();
                return;
            }
            SetStatus(Status::UPDATE);
            _StartUpdate(_resConfig);
            _OnNextStatus();
            return;
        }
        const std::string& t = _localeData.ErrorCodeText(_errorCode);
        // A code without a text of its own is shown as its number.
        text =
            FormatText(_localeData.STATUS_UPDATE_FAILED_PREFIX, {t.empty() ? std::to_string(_errorCode) : t});
    } else {
        text = _localeData.STATUS_FAILED_INIT;
    }
    SetButtonPanelVisible(true);
    // Comes after the retry on purpose: a retry that goes through _StartUpdate writes the
    // connecting text, and this puts the reason of the failure back until the next progress
    // update.
    UpdateProgressText(text);
}

// Counts the automatic retries. With _confirmTimes at 9 the call still starts a retry, raises the
// counter to 10 and opens the pop-up; the next failure finds 10 and opens the pop-up without
// another retry.
void UpdateUI::SetButtonPanelVisible(bool /*visible*/) {
    // The panel itself stays hidden: the screen retries on its own.
    if (_confirmTimes > 9) {
        showRepeatConfirm();
        return;
    }
    _OnRetryBtn();
    ++_confirmTimes;
    if (_confirmTimes == 10) showRepeatConfirm();
}

// Valid only in the two failure statuses; others are logged and left unchanged. A failed update
// goes back to WAIT_CHOOSE_MODE, so the debug panel gets its turn again if it is enabled.
void UpdateUI::_OnRetryBtn() {
    if (_currentStatus == Status::UPDATE_FAILED) {
        SetStatus(Status::WAIT_CHOOSE_MODE);
    } else if (_currentStatus == Status::INIT_FAILED) {
        SetStatus(Status::INIT);
        // The relaunch comes before _OnNextStatus, whose new coroutine would otherwise poll the
        // launch that already failed.
        if (auto* manager = ABTools::AssetBundleManager::GetInstance()) manager->Relaunch();
    } else {
        engine::Log::Error("unexpect retry btn click" + std::to_string(static_cast<int>(_currentStatus)));
        return;
    }
    if (_confirmTimes > 9) showRepeatConfirm();
    _OnNextStatus();
}

void UpdateUI::_OnClearBtn() {
    // The store is emptied only in these three statuses. INIT and UPDATE have a coroutine at work,
    // and FINISHED has already handed over; there the deletion is refused and logged.
    if (_currentStatus == Status::INIT_FAILED || _currentStatus == Status::WAIT_CHOOSE_MODE ||
        _currentStatus == Status::UPDATE_FAILED) {
        FileHelper::DeleteAllChild(ABTools::Common::AB_SAVE_PATH(),
                                   FileAttributes::Hidden | FileAttributes::System);
    } else {
        engine::Log::Error("clear store refused in status " +
                           std::to_string(static_cast<int>(_currentStatus)));
    }
    SetStatus(Status::INIT);
    if (_confirmTimes > 9) showRepeatConfirm();
    _OnNextStatus();
}

// Takes the same three steps as _OnWaitChooseMode without the panel, in the same order.
void UpdateUI::_OnDefaultUpdateServerBtn() {
    SetActive(debugPanel_.get(), false);
    SetStatus(Status::UPDATE);
    _StartUpdate(_resConfig);
    _OnNextStatus();
}

// Goes straight to FINISHED without starting an updater, so the completion callback runs with
// whatever the store holds.
void UpdateUI::_OnDirectEnterBtn() {
    SetActive(debugPanel_.get(), false);
    SetStatus(Status::FINISHED);
    _OnNextStatus();
}

void UpdateUI::_OnTestBtn() {
    auto tmpl = engine::Resources::Load<engine::TemplateAsset>(kTestMenuPrefab);
    if (!tmpl) {
        engine::Log::Error("ui gameobject and prefab not found");
        return;
    }
    engine::Instantiate(tmpl->tree());
}

void UpdateUI::ShowPopPanel(const std::string& title, const std::string& text, const std::string& btnText,
                            std::function<void()> onConfirm) {
    engine::Ref<engine::GameObject> btn = popBtn_;
    BindButton(popBtn_.get(), [this, btn, onConfirm = std::move(onConfirm)] {
        SetActive(popPanel_.get(), false);
        // Removing the listeners drops this lambda: keep what it needs in locals first.
        auto confirm = onConfirm;
        // An empty action replaces this one, so a second click does nothing. It has to happen
        // before confirm runs: confirm may open the pop-up again through showRepeatConfirm, and
        // clearing afterwards would remove that new binding.
        if (auto* b = btn.get()) BindButton(b, [] {});
        if (confirm) confirm();
    });
    if (auto* t = popTitle_.get()) t->SetText(engine::Utf8ToUtf16(title));
    if (auto* t = popText_.get()) t->SetText(engine::Utf8ToUtf16(text));
    if (auto* t = popBtnLabel_.get()) t->SetText(engine::Utf8ToUtf16(btnText));
    SetActive(popPanel_.get(), true);
    engine::Log::Debug("[UpdateUI] pop-up: " + title + " / " + text + " [" + btnText + "]");
}

void UpdateUI::showRepeatConfirm() {
    _gaveUp = true;
    ShowPopPanel(_localeData.DOWNLOAD_NOTIFY_TITLE, _localeData.DOWNLOAD_FAILED_NOTICE,
                 _localeData.DOWNLOAD_NOTIFY_RETRY, [this] {
                     _gaveUp = false;
                     // Starting from 8 leaves little room: the call below raises the counter to 9,
                     // and one more counted failure brings it to 10 and the pop-up back.
                     _confirmTimes = 8;
                     SetButtonPanelVisible(true);
                 });
}

void UpdateUI::SetVersionText() {
    // The manager may be null here; the version text then has an empty resource version.
    auto* manager = ABTools::AssetBundleManager::Existing();
    std::string text = FormatText(_localeData.VERSION_INFO,
                                  {engine::Application::version(), manager ? manager->VersionStr() : ""});
    versionText_ = text;
    if (auto* l = versionLabel_.get()) l->SetText(engine::Utf8ToUtf16(text));
}

void UpdateUI::UpdateProgressText(const std::string& text) {
    // A headless run has no screen to look at: the text goes to the debug log as well.
    if (text != progressText_) engine::Log::Debug("[UpdateUI] " + text);
    progressText_ = text;
    if (auto* l = progressLabel_.get()) l->SetText(engine::Utf8ToUtf16(text));
    if (auto* u = _updater.get()) {
        float total = u->CurrentStateTotalValue();
        // Moves the bar along with the text while an updater is referenced. The zero test avoids a
        // division by zero before a total is known.
        UpdateSliderBar(total == 0 ? 0.0f : std::min(u->CurrentStateCompleteValue() / total, 1.0f));
    }
}

void UpdateUI::UpdateSliderBar(float progress) {
    // Exact comparison is enough, since it only skips repeated values. _curProgress starts at 0,
    // so a first progress of 0 leaves the bar as the template has it.
    if (progress == _curProgress) return;
    _curProgress = progress;
    if (auto* bar = progressBar_.get()) bar->SetPercent(progress);
}

}  // namespace QM
