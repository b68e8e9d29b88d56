// Input field: caret positions, selection moves, line moves, pointer selection and caret blinking.
#include "ui/ext_input_field.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "engine/app/application.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/clipboard.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/utf16.h"

#include "ui/ext_input_field_internal.h"

namespace QM {

using engine::Vector2;
using engine::Vector3;
using namespace input_field_internal;

// ---------------------------------------------------------------------------------------------
// Caret positions and selection moves

void ExtInputField::ClampPos(int& pos) const {
    // The length itself is a valid position, the slot after the last character, so an empty text
    // allows only 0. Positions count UTF-16 code units, not whole characters.
    pos = std::clamp(pos, 0, static_cast<int>(m_Text.size()));
}

// Stores first and clamps after, so the move methods can pass values just outside the text, such
// as -1 or size + 1. It also works while a composition is pending, which the public setters refuse
// to do.
void ExtInputField::SetCaretPositionInternal(int v) {
    m_CaretPosition = v;
    ClampPos(m_CaretPosition);
}

void ExtInputField::SetCaretSelectPositionInternal(int v) {
    m_CaretSelectPosition = v;
    ClampPos(m_CaretSelectPosition);
}

// Moves both ends to the same place, which leaves no selection. During a composition both calls
// return early and nothing moves.
void ExtInputField::SetCaretPosition(int v) {
    SetSelectionAnchorPosition(v);
    SetSelectionFocusPosition(v);
}

void ExtInputField::SetSelectionAnchorPosition(int v) {
    // While composition text is pending the request is dropped, not kept for later.
    if (!compositionString().empty()) return;
    m_CaretPosition = v;
    ClampPos(m_CaretPosition);
}

void ExtInputField::SetSelectionFocusPosition(int v) {
    if (!compositionString().empty()) return;
    m_CaretSelectPosition = v;
    ClampPos(m_CaretSelectPosition);
}

// The anchor goes to the end and the moving end to 0, so a following shift move changes the
// selection from the front of the text.
void ExtInputField::SelectAll() {
    SetCaretPositionInternal(static_cast<int>(m_Text.size()));
    SetCaretSelectPositionInternal(0);
}

// With shift only the select position moves and the anchor stays, which extends or shrinks the
// selection; without it both ends meet at 0.
void ExtInputField::MoveTextStart(bool shift) {
    if (shift) {
        SetCaretSelectPositionInternal(0);
    } else {
        SetCaretPositionInternal(0);
        SetCaretSelectPositionInternal(caretPositionInternal());
    }
    UpdateLabel();
}

void ExtInputField::MoveTextEnd(bool shift) {
    const int len = static_cast<int>(m_Text.size());
    if (shift) {
        SetCaretSelectPositionInternal(len);
    } else {
        SetCaretPositionInternal(len);
        SetCaretSelectPositionInternal(caretPositionInternal());
    }
    // The label is refreshed here, whereas MoveLeft, MoveRight, MoveUp and MoveDown leave that to
    // their caller.
    UpdateLabel();
}

// The ends may lie in either order, because a selection can be made backwards: with the caret at 5
// and the select position at 2 this returns substr(2, 3). Without a selection the result is empty.
std::u16string ExtInputField::GetSelectedString() const {
    if (!hasSelection()) return {};
    const int len = static_cast<int>(m_Text.size());
    int a = std::clamp(caretPositionInternal(), 0, len), b = std::clamp(caretSelectPositionInternal(), 0, len);
    if (a > b) std::swap(a, b);
    return m_Text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
}

// Returns the index just after the first separator found, or the text length if there is none. The
// scan begins one past the select position, so the character at the caret is not tested. With a
// separator at index 2, a start from 0 looks at 1 and 2 and gives 3.
int ExtInputField::FindtNextWordBegin() const {
    const int len = static_cast<int>(m_Text.size());
    const int from = caretSelectPositionInternal() + 1;
    if (from >= len) return len;
    for (int i = from; i < len; ++i) {
        if (IsSeparator(m_Text[static_cast<std::size_t>(i)])) return i + 1;
    }
    return len;
}

int ExtInputField::FindtPrevWordBegin() const {
    // Starting two back skips a separator directly before the caret, so a caret already at a word
    // start goes on to the previous word. In a five-character text with a separator at 2, position
    // 5 gives 3, and position 3 gives 0.
    const int from = caretSelectPositionInternal() - 2;
    if (from < 0) return 0;
    for (int i = std::min(from, static_cast<int>(m_Text.size()) - 1); i >= 0; --i) {
        if (IsSeparator(m_Text[static_cast<std::size_t>(i)])) return i + 1;
    }
    return 0;
}

// An existing selection without shift collapses to its left end and the caret takes no further
// step. Otherwise the move starts from the select position, not from the anchor.
void ExtInputField::MoveLeft(bool shift, bool ctrl) {
    if (hasSelection() && !shift) {
        const int p = std::min(caretPositionInternal(), caretSelectPositionInternal());
        SetCaretPositionInternal(p);
        SetCaretSelectPositionInternal(p);
        return;
    }
    // At the start of the text this gives -1, which the setters clamp to 0.
    const int target = ctrl ? FindtPrevWordBegin() : caretSelectPositionInternal() - 1;
    if (!shift) SetCaretPositionInternal(target);
    SetCaretSelectPositionInternal(target);
}

// Mirror of MoveLeft: a selection without shift collapses to its right end. A step past the end of
// the text is clamped back by the setters.
void ExtInputField::MoveRight(bool shift, bool ctrl) {
    if (hasSelection() && !shift) {
        const int p = std::max(caretPositionInternal(), caretSelectPositionInternal());
        SetCaretPositionInternal(p);
        SetCaretSelectPositionInternal(p);
        return;
    }
    const int target = ctrl ? FindtNextWordBegin() : caretSelectPositionInternal() + 1;
    if (!shift) SetCaretPositionInternal(target);
    SetCaretSelectPositionInternal(target);
}

void ExtInputField::MoveUp(bool shift, bool goToFirstChar) {
    // Unlike MoveLeft, this does not return after collapsing: the line move below continues from
    // the upper end of the old selection.
    if (hasSelection() && !shift) {
        const int p = std::min(caretPositionInternal(), caretSelectPositionInternal());
        SetCaretPositionInternal(p);
        SetCaretSelectPositionInternal(p);
    }
    // A single-line field has no line above, so up means the start of the text.
    const int target = multiLine() ? LineUpCharacterPosition(caretSelectPositionInternal(), goToFirstChar) : 0;
    if (!shift) SetCaretPositionInternal(target);
    SetCaretSelectPositionInternal(target);
}

void ExtInputField::MoveDown(bool shift, bool goToLastChar) {
    // Collapses to the later end first, then moves down from there, so the caret leaves the
    // selection at its bottom.
    if (hasSelection() && !shift) {
        const int p = std::max(caretPositionInternal(), caretSelectPositionInternal());
        SetCaretPositionInternal(p);
        SetCaretSelectPositionInternal(p);
    }
    const int target = multiLine() ? LineDownCharacterPosition(caretSelectPositionInternal(), goToLastChar)
                                   : static_cast<int>(m_Text.size());
    if (!shift) SetCaretPositionInternal(target);
    SetCaretSelectPositionInternal(target);
}

// ---------------------------------------------------------------------------------------------
// Lines and hit test

int ExtInputField::LineUpCharacterPosition(int originalPos, bool goToFirstChar) const {
    // This cache is indexed with text positions directly, while the label's own generator counts
    // from m_DrawStart. Mixing the two shifts every index.
    const engine::TextGenerator& gen = m_InputTextCache;
    if (originalPos < 0 || originalPos >= gen.characterCount()) return 0;
    const float x = CharAt(gen, originalPos).cursorPos.x;
    const int line = DetermineCharacterLine(originalPos, gen);
    // On the first line the flag decides between jumping to the start of the text and staying put.
    if (line <= 0) return goToFirstChar ? 0 : originalPos;
    // This is the last index of the line above and also the fallback when that line is too short
    // to reach x. If the current line starts at 6, end is 5.
    const int end = LineAt(gen, line).startCharIdx - 1;
    for (int i = LineAt(gen, line - 1).startCharIdx; i < end; ++i) {
        // The caret keeps its column by taking the first character at or to the right of the old
        // x.
        if (CharAt(gen, i).cursorPos.x >= x) return i;
    }
    return end;
}

int ExtInputField::LineDownCharacterPosition(int originalPos, bool goToLastChar) const {
    const engine::TextGenerator& gen = m_InputTextCache;
    // Here the limit is the visible count, so a caret after the last character goes to the end of
    // the text instead of being looked up.
    if (originalPos < 0 || originalPos >= gen.characterCountVisible()) return static_cast<int>(m_Text.size());
    const float x = CharAt(gen, originalPos).cursorPos.x;
    const int line = DetermineCharacterLine(originalPos, gen);
    if (line + 1 >= gen.lineCount()) return goToLastChar ? static_cast<int>(m_Text.size()) : originalPos;
    const int end = GetLineEndPosition(gen, line + 1);
    for (int i = LineAt(gen, line + 1).startCharIdx; i < end; ++i) {
        if (CharAt(gen, i).cursorPos.x >= x) return i;
    }
    // The next line is shorter than the caret's column, so the caret lands at its end.
    return end;
}

// Returns -1 for a point above the first line and lineCount() for one below the last, so callers
// must check the result before using it as an index. Single-line fields give 0 for any point.
int ExtInputField::GetUnclampedCharacterLineFromPosition(Vector2 pos, const engine::TextGenerator& gen) const {
    if (!multiLine()) return 0;
    // Line metrics are in generator units, so the local y is scaled up before comparing.
    const float y = pos.y * m_TextComponent->pixelsPerUnit();
    float lastBottom = 0.0f;
    for (int i = 0; i < gen.lineCount(); ++i) {
        const float top = LineAt(gen, i).topY;
        const float bottom = top - static_cast<float>(LineAt(gen, i).height);
        if (y > top) {
            // Y grows upwards, so for a gap between lines this value is negative and the test
            // below splits the gap at its middle. With the last bottom at -20 and top at -24,
            // leading is -4 and the border is -22: y = -21 belongs to the line above, y = -23 to
            // this one.
            const float leading = top - lastBottom;
            return y > top - 0.5f * leading ? i - 1 : i;
        }
        if (y > bottom) return i;
        lastBottom = bottom;
    }
    return gen.lineCount();
}

// The result is relative to the label's drawn text. Callers add m_DrawStart to turn it into a
// position in m_Text.
int ExtInputField::GetCharacterIndexFromPosition(Vector2 pos) const {
    engine::Text* label = m_TextComponent.get();
    if (!label) return 0;
    const engine::TextGenerator& gen = label->cachedTextGenerator();
    if (gen.lineCount() == 0) return 0;
    const int line = GetUnclampedCharacterLineFromPosition(pos, gen);
    if (line < 0) return 0;
    if (line >= gen.lineCount()) return gen.characterCountVisible();
    const float ppu = label->pixelsPerUnit();
    const int start = LineAt(gen, line).startCharIdx;
    const int end = GetLineEndPosition(gen, line);
    for (int i = start; i < end && i < gen.characterCountVisible(); ++i) {
        const engine::UICharInfo& c = CharAt(gen, i);
        const float cx = c.cursorPos.x / ppu;
        // Picks the nearer edge of the character. For one spanning 10 to 20, x = 13 compares 3
        // with 7 and returns i, while x = 16 compares 6 with 4 and goes on to the next character.
        if (pos.x - cx < cx + c.charWidth / ppu - pos.x) return i;
    }
    return end;
}

// ---------------------------------------------------------------------------------------------
// Pointer

bool ExtInputField::MayDrag(const engine::PointerEventData& e) const {
    // An active on-screen keyboard blocks pointer selection. The label check also matters to the
    // handlers, which use m_TextComponent after this call without testing it again.
    return IsActive() && IsInteractable() && e.button == engine::InputButton::Left && m_TextComponent &&
           (!m_Keyboard || !m_Keyboard->active());
}

Vector2 ExtInputField::PointerLocal(const engine::PointerEventData& e) const {
    // Requires a label, since m_TextComponent is dereferenced unchecked.
    Vector2 local;
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(m_TextComponent->rectTransform(), e.position,
                                                                     e.pressEventCamera, local);
    return local;
}

Vector2 ExtInputField::ScreenToLocal(Vector2 screen) const {
    engine::Text* label = m_TextComponent.get();
    if (!label || !label->canvas()) return screen;
    engine::Canvas* canvas = label->canvas();
    // An overlay canvas can be converted without a camera. Any other mode without one yields the
    // default vector.
    if (canvas->renderMode != engine::RenderMode::ScreenSpaceOverlay && !canvas->worldCamera()) return Vector2();
    Vector2 local;
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(label->rectTransform(), screen,
                                                                     canvas->eventCamera(), local);
    return local;
}

void ExtInputField::OnPointerDown(engine::PointerEventData& e) {
    if (!MayDrag(e)) return;
    // Selecting the object can run other code, so the reference is tested afterwards and no member
    // is touched if the field has gone.
    engine::Ref<ExtInputField> self(this);
    if (engine::EventSystem* es = engine::EventSystem::current()) es->SetSelectedGameObject(gameObject(), &e);
    if (!self) return;
    const bool hadFocusBefore = m_AllowInput;
    Selectable::OnPointerDown(e);
    // With an on-screen keyboard that is not up, the press only goes to OnSelect; no caret is
    // placed and the event is not marked as used.
    if (HasOnScreenKeyboard() && (!m_Keyboard || !m_Keyboard->active())) {
        OnSelect(e);
        return;
    }
    // A press places the caret only if input was already on; the press that first selects the
    // field leaves the positions alone.
    if (hadFocusBefore) {
        // The label shows text from m_DrawStart onwards: a hit at index 3 with m_DrawStart 10 is
        // text position 13.
        const int index = GetCharacterIndexFromPosition(PointerLocal(e)) + m_DrawStart;
        SetCaretSelectPositionInternal(index);
        SetCaretPositionInternal(index);
    }
    UpdateLabel();
    e.Use();
}

void ExtInputField::OnBeginDrag(engine::PointerEventData& e) {
    // MouseDragOutsideRect runs only while this flag is set, and clearing it in OnEndDrag ends the
    // routine at its next check.
    if (MayDrag(e)) m_UpdateDrag = true;
}

void ExtInputField::OnEndDrag(engine::PointerEventData& e) {
    if (MayDrag(e)) m_UpdateDrag = false;
}

void ExtInputField::OnDrag(engine::PointerEventData& e) {
    if (!MayDrag(e)) return;
    // Only the select position follows the pointer; the anchor stays where the press put it.
    SetCaretSelectPositionInternal(GetCharacterIndexFromPosition(PointerLocal(e)) + m_DrawStart);
    MarkGeometryAsDirty();
    m_DragPositionOutOfBounds = !engine::RectTransformUtility::RectangleContainsScreenPoint(
        m_TextComponent->rectTransform(), e.position, e.pressEventCamera);
    // The running check keeps a single scroll routine per drag. It needs no stopping here, because
    // it sees the flag change once the pointer is back inside.
    if (m_DragPositionOutOfBounds && !m_DragCoroutine.running())
        m_DragCoroutine = StartRoutine(MouseDragOutsideRect(e.pointerId, e.button));
    e.Use();
}

engine::Routine ExtInputField::MouseDragOutsideRect(int pointerId, engine::InputButton button) {
    engine::Ref<ExtInputField> self(this);
    while (m_UpdateDrag && m_DragPositionOutOfBounds) {
        // The pointer record lives in the event system; read it afresh at every step.
        engine::EventSystem* es = engine::EventSystem::current();
        engine::Text* label = m_TextComponent.get();
        if (!es || !label) break;
        const Vector2 local = PointerLocal(es->GetPointerData(pointerId, button));
        const engine::Rect rect = label->rectTransform()->rect();
        // Passing shift as true keeps the anchor, so each step extends the selection by one line
        // or one character while the pointer rests outside.
        if (multiLine()) {
            if (local.y > rect.yMax()) {
                MoveUp(true, true);
            } else if (local.y < rect.yMin()) {
                MoveDown(true, true);
            }
        } else {
            if (local.x < rect.xMin()) {
                MoveLeft(true, false);
            } else if (local.x > rect.xMax()) {
                MoveRight(true, false);
            }
        }
        UpdateLabel();
        // Refreshing the label may run code that destroys the field, so the routine leaves without
        // touching members.
        if (!self) co_return;
        co_await engine::WaitForSecondsRealtime{multiLine() ? kVScrollSpeed : kHScrollSpeed};
    }
    m_DragCoroutine = {};
}

// ---------------------------------------------------------------------------------------------
// Visible range

void ExtInputField::SetDrawRangeToContainCaretPosition(int caretPos) {
    // Chooses which part of the text is drawn, from m_DrawStart up to m_DrawEnd, so that it fits
    // the extents and contains the caret. The current start is the base, so the view scrolls only
    // when it has to. Without laid-out lines the range stays as it is.
    const engine::TextGenerator& gen = m_InputTextCache;
    if (gen.lineCount() <= 0) return;
    const Vector2 extents = gen.rectExtents().size();
    if (multiLine()) {
        const int last = gen.lineCount() - 1;
        auto bottomOf = [&](int l) {
            float b = LineAt(gen, l).topY - static_cast<float>(LineAt(gen, l).height);
            // Nothing follows the last line, so its leading is given back and does not count
            // towards the height.
            if (l == last) b += LineAt(gen, l).leading;
            return b;
        };
        const int caretLine = DetermineCharacterLine(caretPos, gen);
        if (caretPos > m_DrawEnd) {
            m_DrawEnd = GetLineEndPosition(gen, caretLine);
            const float bottom = bottomOf(caretLine);
            int startLine = caretLine;
            while (startLine > 0 && LineAt(gen, startLine - 1).topY - bottom <= extents.y) --startLine;
            m_DrawStart = GetLineStartPosition(gen, startLine);
        } else {
            if (caretPos < m_DrawStart) m_DrawStart = GetLineStartPosition(gen, caretLine);
            int startLine = DetermineCharacterLine(m_DrawStart, gen);
            int endLine = startLine;
            const float top = LineAt(gen, startLine).topY;
            float bottom = bottomOf(endLine);
            // Fills downwards from the start line first; any room left over is then filled with
            // earlier lines, which matters near the end of the text.
            while (endLine < last) {
                const float next = bottomOf(endLine + 1);
                if (top - next > extents.y) break;
                bottom = next;
                ++endLine;
            }
            m_DrawEnd = GetLineEndPosition(gen, endLine);
            while (startLine > 0 && LineAt(gen, startLine - 1).topY - bottom <= extents.y) --startLine;
            m_DrawStart = GetLineStartPosition(gen, startLine);
        }
        return;
    }
    const int visible = gen.characterCountVisible();
    // The text may have become shorter since the last call.
    if (m_DrawEnd > visible) m_DrawEnd = visible;
    float width = 0.0f;
    // The caret is at or beyond the right edge, so the range is rebuilt backwards from it. With a
    // width of 50 and 20-unit characters, caret 10 takes 9 and 8, stops at 7, and the increment
    // after the loop makes the start 8.
    if (caretPos > m_DrawEnd || (caretPos == m_DrawEnd && m_DrawStart > 0)) {
        m_DrawEnd = caretPos;
        for (m_DrawStart = m_DrawEnd - 1; m_DrawStart >= 0; --m_DrawStart) {
            const float w = CharAt(gen, m_DrawStart).charWidth;
            if (width + w > extents.x) break;
            width += w;
        }
        ++m_DrawStart;
    } else {
        if (caretPos < m_DrawStart) m_DrawStart = caretPos;
        m_DrawEnd = m_DrawStart;
    }
    // Width carries over from the backward pass, so only the remaining room is filled to the
    // right.
    for (; m_DrawEnd < visible; ++m_DrawEnd) {
        width += CharAt(gen, m_DrawEnd).charWidth;
        if (width > extents.x) break;
    }
}

// ---------------------------------------------------------------------------------------------
// Blinking

void ExtInputField::SetCaretVisible() {
    if (!m_AllowInput) return;
    m_CaretVisible = true;
    // Restarting the phase keeps the caret visible for the first half period after a call, for
    // example while it is being moved.
    m_BlinkStartTime = engine::Time::unscaledTime();
    SetCaretActive();
}

void ExtInputField::SetCaretActive() {
    if (!m_AllowInput) return;
    // A rate of zero or less means a steady caret, with no routine.
    if (m_CaretBlinkRate > 0.0f) {
        if (!m_BlinkCoroutine.running()) m_BlinkCoroutine = StartRoutine(CaretBlink());
    } else {
        m_CaretVisible = true;
    }
}

engine::Routine ExtInputField::CaretBlink() {
    m_CaretVisible = true;
    co_await engine::NextFrame{};
    while (m_AllowInput && m_CaretBlinkRate > 0.0f) {
        const float period = 1.0f / m_CaretBlinkRate;
        // Shown for the first half of each period: a rate of 2 gives 0.5 s, with the caret on for
        // 0.25 s. Unscaled time keeps it blinking when game time is slowed or paused.
        const bool visible = std::fmod(engine::Time::unscaledTime() - m_BlinkStartTime, period) < period / 2.0f;
        if (m_CaretVisible != visible) {
            m_CaretVisible = visible;
            // With a selection the highlight is drawn instead of the caret, so a blink changes
            // nothing on screen.
            if (!hasSelection()) MarkGeometryAsDirty();
        }
        co_await engine::NextFrame{};
    }
    m_BlinkCoroutine = {};
}

}  // namespace QM
