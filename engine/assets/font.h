#pragma once
// The font metrics a font asset carries and the interface toolkit's text generator lays out with.

#include <string>
#include <utility>
#include <vector>

namespace engine {

// A fixed-advance font: every glyph it has is `advance` wide; metrics are given at
// `referenceSize` and scale linearly with the requested size.
struct Font {
    std::string name = "Arial";
    int referenceSize = 20;
    float advance = 10.0f;
    float ascent = 16.0f;
    float descent = 4.0f;
    // Inclusive code-unit ranges the font has glyphs for; empty means every unit.
    std::vector<std::pair<char16_t, char16_t>> glyphRanges;

    bool HasCharacter(char16_t c) const {
        if (glyphRanges.empty()) return true;
        for (const auto& [lo, hi] : glyphRanges) {
            if (c >= lo && c <= hi) return true;
        }
        return false;
    }
    float Scale(float size) const {
        return referenceSize > 0 ? size / static_cast<float>(referenceSize) : 0.0f;
    }
};

}  // namespace engine
