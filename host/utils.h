#pragma once
// Utils and Game: small helpers the scripts see as "QM.Utils" and "Game". Main thread.

#include <functional>
#include <string>

#include "engine/core/component.h"

namespace engine {
class GameObject;
}

namespace QM {

class Utils {
  public:
    // Local date and time in seconds since the start of the year 1, at 100 ns resolution.
    static double Ticks();
    // Runs a full collection of the host's garbage-collected memory (the script state's) at once.
    // Nothing happens until the script runtime has installed its collector.
    static void StartGC();
    static void SetGarbageCollector(std::function<void()> collector);
    // Conditional GET ("If-None-Match" when etag is not empty); the result reaches the scripts
    // through CodeManager's relay: (url, body, ETag) on success (2xx or 304), else (url, "", none).
    static void HttpFileRequest(const std::string& url, const std::string& etag);
    // Loads the asset at the path (through HostAssets) and instantiates it when it is an object
    // template; null when it is missing or something else.
    static engine::GameObject* CreatGameObject(const std::string& assets);
    // Renders every character of "Assets/Res/Fonts/text_map.bytes" into the glyph texture of the
    // font "Assets/Res/Fonts/tengxiangjializhongyuan.ttf" in advance, when both load.
    static void PreProcessForFont();
};

// A component class; its one value is static.
class Game : public engine::Component {
  public:
    static inline int editorMode = -1;
    // True only when editorMode is 1, which nothing sets outside the editor; otherwise records 0.
    static bool InEditor();
};

}  // namespace QM
