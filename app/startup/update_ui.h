#pragma once
// UpdateUI: the update screen, from the start of the application until the scripts take over.
//
// It chooses the resource variant, waits for the asset-bundle manager's launch, runs the updater
// and shows its progress, asks before a download over a carrier data network, retries failed
// runs on its own with a growing delay, and calls the completion callback once when the writable
// store is ready. A small status machine drives it; each status has one function run on entry.
//
// Contract (main thread only):
//  1. The start sequence runs once, in Start; without its screen templates it logs
//     "ui gameobject and prefab not found" and runs no status.
//  2. The completion callback is called at most once, on entering FINISHED, then forgotten.
//  3. Destroying the component destroys its screen object (the background stays).

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "resources/locale_data.h"

namespace engine {
class Text;
}

namespace QM {

namespace ABTools {
class Updater;
}
class ProgressBar9Sprite;
class RadioButton;
class RichText;

class UpdateUI : public engine::Component {
  public:
    enum class Status : std::int32_t {
        INIT = 0,
        INIT_FAILED = 1,
        WAIT_CHOOSE_MODE = 2,
        UPDATE = 3,
        UPDATE_FAILED = 4,
        FINISHED = 5,
    };

    static constexpr const char* VIDEO_PATH = "AppAssets/Video/update_cg.mp4";
    static constexpr const char* kBackgroundPrefab = "Common/prefab/ui_background";
    static constexpr const char* kScreenPrefab = "Common/prefab/ui_update_default";
    static constexpr const char* kTestMenuPrefab = "Common/prefab/ui_test_menu";

    // Developer switch: WAIT_CHOOSE_MODE shows the debug panel instead of starting the update.
    bool isEnabledDebugPanel = false;

    void SetFinishCallback(std::function<void()> complete) { _complete = std::move(complete); }

    Status currentStatus() const { return _currentStatus; }
    const std::string& resConfig() const { return _resConfig; }
    int retryTimes() const { return _retryTimes; }
    int confirmTimes() const { return _confirmTimes; }
    // The screen gave up retrying on its own and waits for the player (the repeat pop-up is up).
    bool gaveUp() const { return _gaveUp; }
    int errorCode() const { return _errorCode; }
    // The updater of the current run, null between runs.
    ABTools::Updater* updater() const;
    // The text last shown on the progress label.
    const std::string& progressText() const { return progressText_; }
    float curProgress() const { return _curProgress; }
    // The video the screen plays behind it (a path under the writable data folder when the file
    // is there, else the packaged one), empty before the start sequence reached it.
    const std::string& videoPath() const { return videoPath_; }
    const std::string& versionText() const { return versionText_; }
    engine::GameObject* screen() const { return screen_.get(); }

    // Binding a button removes its earlier click listeners and adds fn (an ExtButton or a plain
    // button, whichever the object carries); false when it carries neither.
    static bool BindButton(engine::GameObject* button, std::function<void()> fn);

    // The random source of the retry delay (tests seed it).
    void SetRandomSeed(std::uint32_t seed) { rng_.seed(seed); }

    void Start() override;
    void OnDestroy() override;

    // --- the screen's pure rules, shared with the tests ---
    // The bundle download's start delay in whole seconds for the number of failed bundle
    // downloads so far: none below 3, then 1-4, 3-7 (from 10) and 5-14 (from 50), uniform.
    static int StartDelayFor(int retryTimes, std::mt19937& rng);
    // The notice of the carrier-network confirmation for a download of totalBytes.
    static std::string ConfirmNotice(const ABTools::LocaleData& t, std::int64_t totalBytes);
    // What one 1-second tick of a run shows: the progress text and the bar's fraction. In the
    // bundle step the largest total seen (maxTotalValue) is kept and the shown current value is
    // measured against it; speedMBps is the average download speed in MB/s.
    struct ProgressView {
        std::string text;
        float bar = 0;
    };
    static ProgressView ComposeProgress(const ABTools::LocaleData& t, bool bundleStep, bool waitDelay,
                                        const std::string& stateText, float cur, float max,
                                        float& maxTotalValue, float speedMBps);
    // "f2": two decimals; "#0.00": the same for the magnitudes shown here.
    static std::string FormatF2(double v);
    // A float in its plain shortest decimal form (0, 50, 90, 100, 0.5).
    static std::string FormatPlain(float v);

  private:
    void _OnNextStatus();
    void SetStatus(Status s);
    void _OnResourceInit();
    void _OnWaitChooseMode();
    void _OnUpdate();
    void _OnFinished();
    void OnFailed();
    void ChooseResourceVariant();
    void _OnResOptionSelect(const std::string& name);
    void UpdateProgressText(const std::string& text);
    void UpdateSliderBar(float progress);
    void SetVersionText();
    engine::Routine _OnResourceInitCo();
    engine::Routine _OnUpdateCo();
    // Asks for the download's confirmation; false when it cannot be asked yet (no network).
    bool showUpdateConfirm();
    void _StartUpdate(const std::string& resConfig);
    void _OnRetryBtn();
    void _OnClearBtn();
    void _OnDefaultUpdateServerBtn();
    void _OnDirectEnterBtn();
    void _OnTestBtn();
    void SetButtonPanelVisible(bool visible);
    void ShowPopPanel(const std::string& title, const std::string& text, const std::string& btnText,
                      std::function<void()> onConfirm);
    void showRepeatConfirm();
    void StartVideo();
    void BindParts(engine::GameObject* screen);
    engine::GameObject* Part(const std::string& path) const;
    static void SetActive(engine::GameObject* go, bool active);

    engine::GameObject* FindOrCreate(const char* name, const char* prefab);

    std::vector<std::function<void()>> _statusFuncs;
    std::function<void()> _complete;
    engine::Ref<ABTools::Updater> _updater;
    Status _currentStatus = Status::INIT;
    int _errorCode = 0;
    int _retryTimes = 0;
    int _confirmTimes = 0;
    bool _gaveUp = false;
    bool _isConfirmDownload = false;
    std::string _resConfig;
    bool _isDlcMode = false;
    static constexpr int _silentUpdateSize = 0;
    float _curProgress = 0;
    float _lastCompleteValue = 0;
    float _downLoadSpeed = 0;
    float _maxTotalValue = 0;
    ABTools::LocaleData _localeData;

    engine::Ref<engine::GameObject> screen_;
    engine::Ref<ProgressBar9Sprite> progressBar_;
    engine::Ref<engine::Text> progressLabel_;
    engine::Ref<engine::Text> versionLabel_;
    engine::Ref<engine::GameObject> buttonPanel_, confirmPanel_, debugPanel_, popPanel_, vidbox_;
    engine::Ref<RichText> popTitle_, popText_;
    engine::Ref<engine::GameObject> popBtn_;
    engine::Ref<engine::Text> popBtnLabel_;
    std::string progressText_;
    std::string videoPath_;
    std::string versionText_;
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace QM
