#pragma once
// Utils and Game: small helpers the scripts see as "QM.Utils" and "Game". Main thread.

#include <functional>

namespace QM {

class Utils {
  public:
    // Local date and time in seconds since the start of the year 1, at 100 ns resolution.
    static double Ticks();
    // Runs a full collection of the host's garbage-collected memory (the script state's) at once.
    // Nothing happens until the script runtime has installed its collector.
    static void StartGC();
    static void SetGarbageCollector(std::function<void()> collector);
};

class Game {
  public:
    static inline int editorMode = -1;
    // True only when editorMode is 1, which nothing sets outside the editor; otherwise records 0.
    static bool InEditor();
};

}  // namespace QM
