#pragma once
// The screen's pixels: 24-bit RGB at the screen's size, rows from the bottom (resized, black,
// when the size changes). The stand-in draws nothing, so the screen holds what its writers
// (tests, the demo) put there; screen captures read it. Main thread only.

#include <cstdint>

#include "engine/math/color.h"

namespace engine {

class ScreenPixels {
  public:
    static void SetPixel(int x, int y, Color32 c);
    // Black outside the screen.
    static Color32 GetPixel(int x, int y);
    static void Clear();
};

}  // namespace engine
