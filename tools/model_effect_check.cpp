/*
 * Runs each load test as one coroutine. Start_Posi checks the step settings and starts Posi, which
 * aims the camera, sets the wedge origin x, y, z, opens the report through StartReport and then
 * hands each loaded template to PlaceBatches. That loop fills gos through GetPrefab, compares
 * frame-rate samples with the template's own baseline and destroys the instances at the end. The
 * origin must be final before the first batch, and Posi empties gos after each template.
 */
#include "tools/model_effect_check.h"

#include <cmath>

#include "actors/camera_controller.h"
#include "engine/anim/animator.h"
#include "engine/assets/builtin_resources.h"
#include "engine/core/template.h"
#include "engine/log/log.h"
#include "engine/math/random.h"
#include "resources/resources_manager.h"

namespace QM {

namespace {
// Gives null both when the load fails and when the asset is not a template, so callers need a
// single check.
std::shared_ptr<engine::TemplateAsset> LoadTemplate(const std::string& path) {
    return std::dynamic_pointer_cast<engine::TemplateAsset>(QM::ABTools::ResourcesManager::Load(path));
}
}  // namespace

// ---- shared ----

void LoadTestBase::GetEquipmentPath() {
    Path_txt = ReportFolder(Path_txt);
}

void LoadTestBase::ConcealNpc() {
    // Both names are looked up before anything is hidden: the search sees active objects only, so
    // a monster nested under the npc would otherwise be missed.
    engine::GameObject* npc = FindActiveByName("npc");
    engine::GameObject* monster = FindActiveByName("monster");
    engine::Transform* model = transform()->Find("model");
    if (npc) npc->SetActive(false);
    if (monster) monster->SetActive(false);
    if (model) model->gameObject()->SetActive(false);
}

engine::GameObject* LoadTestBase::GetPrefab(const engine::TemplateAsset& tpl) {
    // The wedge widens with depth: d runs from 0 to 30 and the half-width is d + 5. With z = 100
    // and nz = 80, d is 20 and nx lies within 25 of x; at full depth it lies within 35.
    const float nz = engine::Random::Range(z - 30, z);
    const float d = z - nz;
    const float nx = engine::Random::Range(x - d - 5, x + d + 5);
    const float ny = engine::Random::Range(y, y + 1);
    random_orginal = {nx, ny, nz};
    engine::GameObject* go = engine::Instantiate(tpl.tree());
    if (!go) return nullptr;
    go->transform()->SetPosition(random_orginal);
    gos.emplace_back(go);
    return go;
}

void LoadTestBase::DestroyPlaced() {
    for (auto& go : gos) engine::Object::Destroy(go.get());
}

bool LoadTestBase::CheckEveryNumber(const char* cls, const char* field, int value) const {
    if (value >= 1) return true;
    engine::Log::Errorf("{}: {} is {}, at least 1 instance per step is needed; the test is not started",
                        cls, field, value);
    return false;
}

bool LoadTestBase::CheckWait(const char* cls, float wait) const {
    // Rejects NaN and both infinities; zero and negative waits pass.
    if (std::isfinite(wait)) return true;
    engine::Log::Errorf("{}: FTime is {}, a finite wait is needed; the test is not started", cls, wait);
    return false;
}

// Posi calls this as its last statement, since it stops the very routine that is running and
// removes the component.
void LoadTestBase::EndRun() {
    report_.Close();
    StopAllRoutines();
    engine::Object::Destroy(this);
}

engine::ValueRoutine<bool> LoadTestBase::StartReport(int fpsLimit) {
    ConcealNpc();
    if (!report_.Open(Path_txt + types)) co_return false;
    co_await engine::WaitForSeconds{3};
    fps = FrameRateSample();
    report_.Token(fpsLimit);
    report_.Token(fps);
    co_return true;
}

engine::ValueRoutine<int> LoadTestBase::PlaceBatches(const char* cls,
                                                     std::shared_ptr<engine::TemplateAsset> tpl,
                                                     const int& every, const int& times, const int& fpsLimit,
                                                     const int& numLimit, const float& wait,
                                                     bool silentParticles) {
    // The reference parameters must outlive every suspension of this coroutine; both callers pass
    // fields of the component, which also lets changes show at the next step. The baseline is
    // sampled afresh for each template.
    int num = 0, time = 0;
    fps = fps_start = FrameRateSample();
    // The count limit is tested between batches only, so a batch may overshoot it: 7 per step with
    // a limit of 20 ends at 21.
    while (time < times && num < numLimit) {
        // The start checked these, but scripts may change them during the run: a step that places
        // nothing never reaches the limit, and a NaN wait never ends.
        if (every < 1 || !std::isfinite(wait)) {
            engine::Log::Errorf(
                "{}: {} instances per step, {} s between steps; this template's placing ends at {}", cls,
                every, wait, num);
            break;
        }
        // With a baseline of 60 and a limit of 25, batches go on while the sample is above 35; at
        // 35 the step counts as failed. One good step resets the failures, so only consecutive
        // ones end the loop.
        if (fps_start - fps < fpsLimit) {
            time = 0;
            for (int k = 0; k < every; ++k) {
                engine::GameObject* go = GetPrefab(*tpl);
                // Counts attempts, so the limit is reached even if instantiation returns null.
                ++num;
                // Stored templates are read-only here, so each placed copy gets the silent
                // particle system that the template would otherwise carry.
                if (go && silentParticles && !go->GetComponent<engine::ParticleSystem>()) {
                    if (auto* ps = go->AddComponent<engine::ParticleSystem>())
                        ps->emission.enabled = ps->shape.enabled = false;
                }
            }
        } else {
            ++time;
        }
        fps = FrameRateSample();
        co_await engine::WaitForSeconds{wait};
    }
    DestroyPlaced();
    report_.Token(num);
    co_return num;
}

// ---- ModelEffectCheck and ModelCheck ----

ListLoadTest::ListLoadTest(const Kind& kind, float distance) : Distance(distance), kind_(kind) {
    types = kind.reportName;
    Path_txt = "TestData/ModelEffectCheck/";
}

void ListLoadTest::AddList(const std::string& filename, float t) {
    path_list.push_back(filename);
    playtime.push_back(t);
}

void ListLoadTest::Start_Posi() {
    if (!CheckEveryNumber(kind_.className, "EveryNumber", EveryNumber) || !CheckWait(kind_.className, FTime))
        return;
    StartRoutine(Posi());
}

engine::Routine ListLoadTest::Posi() {
    GetEquipmentPath();
    engine::Log::Info("文件夹路径：" + Path_txt);
    engine::Log::Info("测试开始");

    // Held as a Ref because the camera may be destroyed during the wait below, after which it is
    // tested again.
    engine::Ref<engine::GameObject> camera;
    while (!(camera = FindActiveByName("MainCamera"))) co_await engine::NextFrame{};
    CameraController* follow = FollowCameraOf(camera.get());
    if (!follow) {
        engine::Log::Errorf("{}: \"MainCamera\" has no follow camera; the test stops", kind_.className);
        co_return;
    }
    follow->SetIsFollowImmidiate(true);
    const engine::Vector3 cp = camera->transform()->position();
    x = cp.x;
    y = cp.y;
    z = cp.z - 100;
    co_await engine::WaitForSeconds{1};
    if (!camera) co_return;

    center_orginal = {x, y, z};
    FacePoint(camera->transform(), center_orginal);
    // The point to face lay 100 units away in z; from here z is the wedge's near edge. A camera at
    // z = 200 faces z = 100, and with Distance 15 instances land between 185 and 155.
    z = camera->transform()->position().z - Distance;
    const bool started = co_await StartReport(FpsLimit);
    if (!started) co_return;

    for (std::size_t i = 0; i < path_list.size(); ++i) {
        // Copied, since AddList may reallocate the list while the routine is suspended.
        const std::string s = path_list[i];
        auto tpl = LoadTemplate(s);
        if (!tpl) continue;
        report_.Token(s);
        co_await engine::WaitForSeconds{kind_.waitAfterLoad};
        const int placed = co_await PlaceBatches(kind_.className, tpl, EveryNumber, Times, FpsLimit, NumLimit,
                                                 FTime, kind_.addParticleSystem);
        (void)placed;
        engine::Log::Info(s);
        // DestroyPlaced leaves the list filled; clearing it keeps the next template's clean-up to
        // its own instances.
        gos.clear();
        engine::Resources::UnloadUnused();
        // The counter is static and the run never resets it, so the closing log line includes
        // earlier runs.
        ++testNumber();
    }

    report_.Close();
    // Set before EndRun removes the component; the early exits above leave it false.
    TestBool = true;
    engine::Log::Info(kind_.endLine + std::to_string(testNumber()));
    EndRun();
}

namespace {
// These need static storage, because ListLoadTest keeps only a reference to its Kind.
constexpr ListLoadTest::Kind kEffectKind{"ModelEffectCheck", "Effects_ANDROID.txt", 0.5f, true,
                                         "测试完成,测试特效个数为："};
constexpr ListLoadTest::Kind kModelKind{"ModelCheck", "Models_ANDROID.txt", 1.0f, false,
                                        "测试完成,测试模型个数为："};
}  // namespace

int ModelEffectCheck::test_number = 0;
int ModelCheck::test_number = 0;

ModelEffectCheck::ModelEffectCheck() : ListLoadTest(kEffectKind, 15) {}
ModelCheck::ModelCheck() : ListLoadTest(kModelKind, 10) {}

// ---- AppointCheck ----

AppointCheck::AppointCheck() {
    types = "AppointCheck_ANDROID.txt";
    Path_txt = "TestData/ModelEffectCheck/";
}

void AppointCheck::Start_Posi() {
    if (!CheckEveryNumber("AppointCheck", "EvNum", EvNum) || !CheckWait("AppointCheck", FTime)) return;
    StartRoutine(Posi());
}

engine::Routine AppointCheck::Posi() {
    const engine::Vector3 own = transform()->position();
    x = own.x;
    y = own.y;
    z = own.z - 100;
    GetEquipmentPath();
    engine::Log::Info("文件夹路径：" + Path_txt);
    engine::Log::Info("测试开始");

    // Looked up once, unlike the list tests, which wait for the camera to appear.
    engine::GameObject* camera = FindActiveByName("MainCamera");
    CameraController* follow = FollowCameraOf(camera);
    if (!follow) {
        engine::Log::Error(camera ? "AppointCheck: \"MainCamera\" has no follow camera; the test stops"
                                  : "AppointCheck: no \"MainCamera\" object; the test stops");
        co_return;
    }
    follow->SetIsFollowImmidiate(true);
    center_orginal = {x, y, z};
    FacePoint(camera->transform(), center_orginal);
    // The wedge starts from this object, not the camera: an object at z = 0 gets instances between
    // -5 and -35.
    z = own.z - 5;
    const bool started = co_await StartReport(fpsLimit);
    if (!started) co_return;

    const std::string path = "Assets/Res/Models/" + s;
    auto tpl = LoadTemplate(path);
    if (!tpl) {
        // A failed load still closes the report, which then holds only the limit and the first
        // sample.
        engine::Log::Error("error:文件路径不存在" + path);
    } else {
        report_.Token(path);
        co_await engine::WaitForSeconds{1};
        const int placed =
            co_await PlaceBatches("AppointCheck", tpl, EvNum, times, fpsLimit, numLimit, FTime, false);
        engine::Log::Info(tpl->name() + " : " + std::to_string(placed));
        gos.clear();
        engine::Resources::UnloadUnused();
    }
    report_.Close();
    engine::Log::Info("测试完成");
    EndRun();
}

}  // namespace QM
