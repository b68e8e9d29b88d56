#pragma once
// The system clipboard of the headless platform: one text shared by the whole process.
// Thread safety: any thread (one lock around the text).

#include <string>

namespace engine {

class Clipboard {
  public:
    static void SetText(std::string text);
    // The last text set; empty until one is.
    static std::string GetText();
};

}  // namespace engine
