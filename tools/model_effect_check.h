#pragma once
// Load tests: how many instances of an object template the current scene shows before its frame
// rate falls by a set amount. ModelEffectCheck (a list of effect templates), ModelCheck (a list
// of model templates) and AppointCheck (one named model) share one design: a script adds the
// component, sets its public fields, hands it the templates and calls Start_Posi; one routine
// hides the scene's characters, places instances in batches inside a wedge in front of the
// camera while the frame rate holds, writes one count per template into a report under the
// writable data folder, and removes the component when done.
//
// Main thread only; the routine is resumed by the frame loop after each wait. A run is started
// once. The report reaches the disk token by token.

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/core.h"
#include "tools/tool_support.h"

namespace QM {

// What the three load tests share: the placing wedge, the hiding, the report and the sample.
class LoadTestBase : public engine::Component {
  protected:
    // Report folder under the writable data folder, made absolute (and created) at run start.
    void GetEquipmentPath();
    // Hides the active "npc" and "monster" objects and the own child "model" (they stay hidden).
    void ConcealNpc();
    // Places one instance of the template at a random point of the wedge in front of (x, y, z).
    engine::GameObject* GetPrefab(const engine::TemplateAsset& tpl);
    // Destroys every placed instance of the current template.
    void DestroyPlaced();
    // Refuses a run with fewer than one instance per step: it could never reach its limit.
    bool CheckEveryNumber(const char* cls, const char* field, int value) const;
    // Refuses a run whose wait between steps is not a finite number of seconds: it would never
    // resume.
    bool CheckWait(const char* cls, float wait) const;
    // The end of a run: report closed, routines stopped, component removed (the object stays).
    void EndRun();
    // Hides the characters, creates the report, waits 3 s and writes the limit and the first
    // sample; false when the report cannot be created.
    engine::ValueRoutine<bool> StartReport(int fpsLimit);
    // Places batches of the template while the frame rate holds, until `times` steps in a row
    // fell too far or `numLimit` is reached; destroys the instances, writes and returns the count.
    // The limits are read at every step, as scripts may change them; a step count below 1 or a
    // wait that is not finite, set during the run, ends the template's placing (logged under cls).
    engine::ValueRoutine<int> PlaceBatches(const char* cls, std::shared_ptr<engine::TemplateAsset> tpl,
                                           const int& every, const int& times, const int& fpsLimit,
                                           const int& numLimit, const float& wait, bool silentParticles);

    engine::Vector3 center_orginal{};
    engine::Vector3 random_orginal{};
    int fps = 0;
    int fps_start = 0;
    float x = 0, y = 0, z = 0;
    std::string types;
    std::string Path_txt;
    std::vector<engine::Ref<engine::GameObject>> gos;
    ReportWriter report_;
};

// The list tests: ModelEffectCheck and ModelCheck.
class ListLoadTest : public LoadTestBase {
  public:
    int EveryNumber = 5;
    int Times = 10;
    int FpsLimit = 25;
    int NumLimit = 20;
    float FTime = 5;
    float Distance = 15;
    bool TestBool = false;
    std::vector<float> playtime;
    std::vector<std::string> path_list;
    static constexpr const char* PREFABTEST_LUA_FILE = "XlsData/main/autocode/prefabtest.lua";

    void AddList(const std::string& filename, float t);
    void Start_Posi();

    // Editor hooks: nothing on the device.
    void InEditorTest1() {}
    void InEditorTest2(int /*num*/) {}

    // What tells the two list tests apart.
    struct Kind {
        const char* className;
        const char* reportName;
        float waitAfterLoad;
        bool addParticleSystem;
        const char* endLine;
    };

  protected:
    ListLoadTest(const Kind& kind, float distance);
    virtual int& testNumber() = 0;

  private:
    engine::Routine Posi();
    const Kind& kind_;
};

class ModelEffectCheck final : public ListLoadTest {
  public:
    ModelEffectCheck();
    float DelayTime = 0;  // kept for the scripts; the run does not read it
    static int test_number;

  protected:
    int& testNumber() override { return test_number; }
};

class ModelCheck final : public ListLoadTest {
  public:
    ModelCheck();
    static int test_number;

  protected:
    int& testNumber() override { return test_number; }
};

class AppointCheck final : public LoadTestBase {
  public:
    AppointCheck();
    int EvNum = 5;
    int times = 10;
    int fpsLimit = 25;
    int numLimit = 100;
    float FTime = 5;
    float distance = 15;   // not read by the run
    float delaytime = 0;   // not read by the run
    std::string s;         // the model's name below "Assets/Res/Models/"

    void Start_Posi();

  private:
    engine::Routine Posi();
};

}  // namespace QM
