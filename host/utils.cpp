/*
 * Independent helpers for scripts: local clock time, garbage collection on request, creating
 * objects from templates, filling a font texture ahead of use, and an editor check.
 * SetGarbageCollector stores the function that StartGC later runs.
 */
#include "host/utils.h"

#include <chrono>
#include <ctime>
#include <utility>

#include "engine/core/template.h"
#include "engine/log/log.h"
#include "host/host_assets.h"

namespace QM {
namespace {
// A function-local static is built on first use, so a collector can be installed even during
// static initialization.
std::function<void()>& Collector() {
    static std::function<void()> collector;
    return collector;
}
// 100 ns ticks from the year 1 to the Unix epoch.
constexpr long long kEpochTicks = 621355968000000000LL;
}  // namespace

double Utils::Ticks() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    long long unixTicks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() / 100;
    // tm_gmtoff is in seconds east of UTC and includes daylight saving; at UTC+8 it adds 28800 *
    // 10000000 = 288000000000 ticks.
    long long ticks = kEpochTicks + unixTicks + static_cast<long long>(local.tm_gmtoff) * 10000000LL;
    return static_cast<double>(ticks) / 10000000.0;
}

void Utils::StartGC() {
    if (Collector()) Collector()();
}

void Utils::SetGarbageCollector(std::function<void()> collector) {
    Collector() = std::move(collector);
}

engine::GameObject* Utils::CreatGameObject(const std::string& assets) {
    // The cast gives null both for a failed load and for another asset class, so one test below
    // covers both.
    auto tmpl = std::dynamic_pointer_cast<engine::TemplateAsset>(HostAssets::Load(assets));
    if (!tmpl || tmpl->kind() != engine::AssetKind::Template) return nullptr;
    return engine::Instantiate(tmpl->tree());
}

void Utils::PreProcessForFont() {
    auto font = std::dynamic_pointer_cast<engine::FontAsset>(
        HostAssets::Load("Assets/Res/Fonts/tengxiangjializhongyuan.ttf"));
    auto text =
        std::dynamic_pointer_cast<engine::TextAsset>(HostAssets::Load("Assets/Res/Fonts/text_map.bytes"));
    if (!font || !text) return;
    font->RequestCharactersInTexture(text->text());
    engine::Log::Infof("PreProcessForFont texture:{0}, {1}", font->textureWidth(), font->textureHeight());
}

bool Game::InEditor() {
    if (editorMode == 1) return true;
    if (editorMode != 0) editorMode = 0;
    return false;
}

}  // namespace QM
