// Small helpers shared by the input field's source files; not part of its interface.
#pragma once

#include <algorithm>
#include <iterator>
#include <memory>

#include "engine/app/application.h"
#include "ui/ext_input_field.h"

namespace QM::input_field_internal {

// Open upper bound for ranges of shown text: GetShowingStr(0, kEnd) gives the whole of it.
inline constexpr int kEnd = RichTextSeparation::DEFAULT_INDEX_END;

inline bool IsSeparator(char16_t c) {
    return std::find(std::begin(ExtInputField::kSeparators), std::end(ExtInputField::kSeparators), c) !=
           std::end(ExtInputField::kSeparators);
}

inline bool IsSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// The first half of a pair. FitsAt reserves two units for it, so that the limit cannot fall
// between the halves.
inline bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

inline bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

inline bool IsPastedCharacter(char16_t c) {
    return c >= u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

inline bool PhonePlatform() {
    const auto p = engine::Application::platform();
    return p == engine::RuntimePlatform::Android || p == engine::RuntimePlatform::IPhonePlayer;
}

inline bool MacPlatform() {
    const auto p = engine::Application::platform();
    return p == engine::RuntimePlatform::OSXEditor || p == engine::RuntimePlatform::OSXPlayer;
}

// The function-local static is built on the first call and shared by every caller, so a change
// made through one pointer shows everywhere.
inline std::shared_ptr<engine::Texture> WhiteTexture() {
    static auto white = std::make_shared<engine::Texture>("white", 4, 4);
    return white;
}

inline int DetermineCharacterLine(int pos, const engine::TextGenerator& gen) {
    const auto& lines = gen.lines();
    for (int i = 0; i + 1 < gen.lineCount(); ++i) {
        if (lines[static_cast<std::size_t>(i + 1)].startCharIdx > pos) return i;
    }
    return gen.lineCount() - 1;
}

// Needs at least one laid-out line, because the clamp's upper bound is lineCount() - 1.
inline int GetLineStartPosition(const engine::TextGenerator& gen, int line) {
    line = std::clamp(line, 0, gen.lineCount() - 1);
    return gen.lines()[static_cast<std::size_t>(line)].startCharIdx;
}

inline int GetLineEndPosition(const engine::TextGenerator& gen, int line) {
    line = std::max(line, 0);
    if (line + 1 < gen.lineCount()) return gen.lines()[static_cast<std::size_t>(line + 1)].startCharIdx - 1;
    return gen.characterCountVisible();
}

inline const engine::UICharInfo& CharAt(const engine::TextGenerator& gen, int i) {
    return gen.characters()[static_cast<std::size_t>(i)];
}

inline const engine::UILineInfo& LineAt(const engine::TextGenerator& gen, int i) {
    return gen.lines()[static_cast<std::size_t>(i)];
}

}  // namespace QM::input_field_internal
