// The frame loop, time and clocks.

#include "engine/loop/loop.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/app/application.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/loop/scheduler_internal.h"
#include "engine/loop/time.h"

namespace engine {

namespace {

// What a phone runs at when the game sets no target frame rate.
constexpr int kMobileDefaultFrameRate = 30;
// Enough for the default step and delta cap (1/3 s at 0.02 s is 17 steps) with room to spare.
constexpr int kDefaultMaxFixedSteps = 20;
// The slack keeps a frame of exactly one step (1/30 s against a float 1/30) from losing it.
constexpr double kStepSlack = 1e-6;

struct Hook {
    Loop::HookId id;
    FramePhase phase;
    // Shared so a running hook stays alive if hooks are added (vector moves) or it removes itself,
    // without copying the function each frame.
    std::shared_ptr<std::function<void()>> fn;
};

struct LoopState {
    std::unique_ptr<Clock> clock;
    ManualClock* manual = nullptr;
    double start = 0;
    double lastFrame = 0;
    double accumulator = 0;
    double delta = 0;
    double unscaledDelta = 0;
    double time = 0;
    double unscaledTime = 0;
    double fixedTime = 0;
    int frame = 0;
    bool inFixed = false;
    bool inFrame = false;
    float scale = 1.0f;
    float fixedDelta = 0.02f;
    float maxDelta = 1.0f / 3.0f;
    int maxFixedSteps = kDefaultMaxFixedSteps;
    double fixedFraction = 0;
    bool quit = false;
    std::vector<Hook> hooks;
    Loop::HookId nextHook = 1;
    int hookDepth = 0;
};

LoopState& L() {
    static LoopState s;
    if (!s.clock) {
        s.clock = std::make_unique<RealClock>();
        s.start = s.lastFrame = s.clock->Now();
    }
    return s;
}

std::vector<std::function<void()>>& ResetHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

void RunHooks(FramePhase phase) {
    auto& s = L();
    ++s.hookDepth;
    std::size_t n = s.hooks.size();  // hooks added now wait for their phase's next turn
    for (std::size_t i = 0; i < n && i < s.hooks.size(); ++i) {
        if (s.hooks[i].phase != phase || !s.hooks[i].fn) continue;
        auto fn = s.hooks[i].fn;
        try {
            (*fn)();
        } catch (const std::exception& e) {
            Log::Errorf("[Engine] frame hook failed: {}", e.what());
        }
    }
    if (--s.hookDepth == 0) std::erase_if(s.hooks, [](const Hook& h) { return !h.fn; });
}

}  // namespace

// ---- clocks ----

namespace {
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

RealClock::RealClock() : origin_(SteadySeconds()) {}
double RealClock::Now() const {
    return SteadySeconds() - origin_;
}
void RealClock::SleepUntil(double t) {
    double wait = t - Now();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

// ---- Time ----

float Time::deltaTime() {
    const LoopState& s = L();  // once: each call checks the lazily made state
    return s.inFixed ? s.fixedDelta : static_cast<float>(s.delta);
}
float Time::unscaledDeltaTime() {
    return static_cast<float>(L().unscaledDelta);
}
// Inside a fixed step, game time is the step's time.
float Time::time() {
    return static_cast<float>(L().inFixed ? L().fixedTime : L().time);
}
double Time::timeAsDouble() {
    return L().inFixed ? L().fixedTime : L().time;
}
float Time::unscaledTime() {
    return static_cast<float>(L().unscaledTime);
}
double Time::unscaledTimeAsDouble() {
    return L().unscaledTime;
}
double Time::realtimeSinceStartup() {
    return L().clock->Now() - L().start;
}
float Time::fixedTime() {
    return static_cast<float>(L().fixedTime);
}
int Time::frameCount() {
    return L().frame;
}
bool Time::inFixedTimeStep() {
    return L().inFixed;
}
float Time::timeScale() {
    return L().scale;
}
void Time::SetTimeScale(float scale) {
    L().scale = scale > 0 ? scale : 0.0f;
}
float Time::fixedDeltaTime() {
    return L().fixedDelta;
}
void Time::SetFixedDeltaTime(float seconds) {
    L().fixedDelta = std::max(seconds, 0.0001f);
}
float Time::maximumDeltaTime() {
    return L().maxDelta;
}
void Time::SetMaximumDeltaTime(float seconds) {
    L().maxDelta = std::max(seconds, 0.0001f);
}
int Time::maximumFixedStepsPerFrame() {
    return L().maxFixedSteps;
}
void Time::SetMaximumFixedStepsPerFrame(int steps) {
    L().maxFixedSteps = std::max(steps, 1);
}
float Time::fixedStepFraction() {
    return static_cast<float>(L().fixedFraction);
}
// One setting with the application's: both names read and write it.
int Time::targetFrameRate() {
    return Application::targetFrameRate();
}
void Time::SetTargetFrameRate(int fps) {
    Application::SetTargetFrameRate(fps > 0 ? fps : -1);
}

// ---- Loop ----

void Loop::Reset(std::unique_ptr<Clock> clock) {
    World::Reset();
    detail::ClearRoutines();
    auto& s = L();
    s.hooks.clear();
    s.clock = clock ? std::move(clock) : std::make_unique<RealClock>();
    s.manual = dynamic_cast<ManualClock*>(s.clock.get());
    s.start = s.lastFrame = s.clock->Now();
    s.accumulator = s.delta = s.unscaledDelta = s.time = s.unscaledTime = s.fixedTime = 0;
    s.frame = 0;
    s.inFixed = false;
    s.inFrame = false;
    s.scale = 1.0f;
    s.fixedDelta = 0.02f;
    s.maxDelta = 1.0f / 3.0f;
    s.maxFixedSteps = kDefaultMaxFixedSteps;
    s.fixedFraction = 0;
    Application::SetTargetFrameRate(-1);
    s.quit = false;
    for (auto& fn : ResetHooks()) fn();
}

Clock& Loop::clock() {
    return *L().clock;
}
ManualClock* Loop::manualClock() {
    return L().manual;
}

void Loop::Step(double dt) {
    if (auto* m = L().manual) m->Advance(dt);
    Step();
}

void Loop::Step() {
    auto& s = L();
    if (s.inFrame) {
        Log::Error("[Engine] Loop::Step called from inside a frame; ignored");
        return;
    }
    s.inFrame = true;
    s.clock->BeginFrame();
    double now = s.clock->Now();
    double raw = std::max(0.0, now - s.lastFrame);
    s.lastFrame = now;
    s.unscaledDelta = raw;
    // The cap is on game time (after the scale), and a frame's game time is cut to what the
    // allowed fixed steps can cover: under overload game time slows down instead of piling up
    // physics steps. fixedTime then never runs ahead of time by more than the slack.
    double delta = std::min(raw * s.scale, static_cast<double>(s.maxDelta));
    const double fixedDelta = s.fixedDelta;
    delta = std::min(delta, std::max(0.0, s.maxFixedSteps * fixedDelta - s.accumulator));
    s.delta = delta;
    s.time += s.delta;
    s.unscaledTime += raw;
    ++s.frame;

    RunHooks(FramePhase::EarlyUpdate);
    World::RunPendingStarts();
    s.accumulator += s.delta;
    // The accumulator is time - fixedTime: a step taken within the slack leaves it slightly
    // negative, and that carries (clamping it to 0 would let fixedTime drift ahead of time).
    for (int steps = 0; steps < s.maxFixedSteps && s.accumulator + kStepSlack >= s.fixedDelta; ++steps) {
        const double step = s.fixedDelta;
        s.accumulator -= step;
        s.fixedTime += step;
        s.inFixed = true;
        World::RunFixedUpdate();
        s.inFixed = false;
    }
    s.fixedFraction = std::clamp(s.accumulator / static_cast<double>(s.fixedDelta), 0.0, 1.0);
    World::RunPendingStarts();
    World::RunUpdate();
    detail::ResumeFrameRoutines();
    RunHooks(FramePhase::AfterUpdate);
    World::RunLateUpdate();
    RunHooks(FramePhase::AfterLateUpdate);
    detail::ResumeEndOfFrameRoutines();
    RunHooks(FramePhase::EndOfFrame);
    World::ProcessDeferredDestroys();
    s.inFrame = false;
}

int Loop::Run(int maxFrames, double maxSeconds) {
    auto& s = L();
    double begin = s.clock->Now();
    int frames = 0;
    while (!s.quit) {
        if (maxFrames > 0 && frames >= maxFrames) break;
        int fps = Application::targetFrameRate();
        if (fps <= 0 && Application::isMobilePlatform()) fps = kMobileDefaultFrameRate;
        if (fps > 0 && frames > 0) s.clock->SleepUntil(s.lastFrame + 1.0 / fps);
        if (maxSeconds > 0 && s.clock->Now() - begin >= maxSeconds) break;
        Step();
        ++frames;
    }
    Quit();
    return frames;
}

bool Loop::inFrame() {
    return L().inFrame;
}

void Loop::RequestQuit() {
    L().quit = true;
}
bool Loop::quitRequested() {
    return L().quit;
}

void Loop::Quit() {
    World::SendApplicationQuit();
    World::Reset();
    detail::ClearRoutines();
}

Loop::HookId Loop::AddHook(FramePhase phase, std::function<void()> fn) {
    auto& s = L();
    s.hooks.push_back({s.nextHook, phase, std::make_shared<std::function<void()>>(std::move(fn))});
    return s.nextHook++;
}

void Loop::RemoveHook(HookId id) {
    auto& s = L();
    for (auto& h : s.hooks)
        if (h.id == id) h.fn = nullptr;
    if (s.hookDepth == 0) std::erase_if(s.hooks, [](const Hook& h) { return !h.fn; });
}

void Loop::AddResetHook(std::function<void()> fn) {
    ResetHooks().push_back(std::move(fn));
}

}  // namespace engine
