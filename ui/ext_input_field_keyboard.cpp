// Input field: on-screen keyboard, hardware keys and character validation.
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
// Late-frame step: activation and the on-screen keyboard

void ExtInputField::LateUpdate() {
    // Activation is put off to this step. The flag is cleared first so that it runs once, and the
    // keyboard is not polled until the next frame. A field already taking input goes straight on
    // to the polling.
    if (m_ShouldActivateNextUpdate) {
        m_ShouldActivateNextUpdate = false;
        if (!m_AllowInput) {
            ActivateInputFieldInternal();
            return;
        }
    }
    if (!HasOnScreenKeyboard() || !m_AllowInput) return;
    AssignPositioningIfNeeded();
    // Listeners and the scripts' delegates may destroy the field at once: every step that raised
    // one checks it is still there before it goes on.
    engine::Ref<ExtInputField> self(this);

    if (!m_Keyboard || m_Keyboard->done()) {
        TakeClosedKeyboardText(self);
        return;
    }

    const std::u16string v = m_Keyboard->text();
    // Compared with the model's text, so only an edit made on the keyboard takes the text path.
    // The selection is read here only when the texts agree, as TakeKeyboardText places the caret
    // itself.
    if (v != WholeShownText()) {
        if (m_ReadOnly) {
            // A read-only field takes nothing in: its own text is pushed back over what was typed.
            m_Keyboard->SetText(m_Text);
        } else if (!TakeKeyboardText(self, v)) {
            return;
        }
    } else if (m_Keyboard->canGetSelection()) {
        UpdateCaretFromKeyboard();
        // No value changed here, but UpdateLabel may have run the scripts' parse delegate, which
        // can destroy the field.
        if (!self) return;
    }

    // Catches a keyboard that finished after the check above. The pointer is tested again because
    // code run in between may have dropped it.
    if (m_Keyboard && m_Keyboard->done()) {
        if (m_Keyboard->wasCanceled()) m_WasCanceled = true;
        engine::BaseEventData none;
        OnDeselect(none);
    }
}

// The keyboard is gone or done: its last text becomes the field's unless the field is read-only,
// then the field lets go of the focus.
void ExtInputField::TakeClosedKeyboardText(const engine::Ref<ExtInputField>& self) {
    if (m_Keyboard) {
        if (!m_ReadOnly) {
            const std::u16string t = m_Keyboard->text();
            // The incremental update keeps the existing model where it can. When it refuses,
            // SetText takes the text through the same validation as any assigned value.
            if (!mRichTextSeq.UpdateRichTextInc(t)) SetText(t);
            if (!self) return;
            CutModelToLimit();
            // Read back from the model after the cut, so m_Text holds what the model shows: with a
            // limit of 5, at most its first five characters.
            m_Text = mRichTextSeq.GetShowingStr(0, m_CharacterLimit >= 1 ? m_CharacterLimit : kEnd);
            if (!SendOnValueChanged()) return;
            UpdateLabel();
            if (!self) return;
        }
        // Set before OnDeselect, so the flag is already in place when the field lets go of the
        // focus.
        if (m_Keyboard && m_Keyboard->wasCanceled()) m_WasCanceled = true;
    }
    engine::BaseEventData none;
    OnDeselect(none);
}

// The text the open keyboard shows changed: it is validated character by character into the field.
// False when the late step must stop: the field is gone, was submitted or its listeners said so.
bool ExtInputField::TakeKeyboardText(const engine::Ref<ExtInputField>& self, const std::u16string& v) {
    // Each character is judged against the text as built so far, as the text setter does: an
    // Integer field's leading minus or an e-mail's '@' must not be judged against the text of the
    // last frame.
    std::u16string f;
    f.reserve(v.size());
    const OnValidateInput validate = m_OnValidateInput;
    for (char16_t c : v) {
        // Carriage return and character 3 become a newline first, so the validator and the submit
        // test below see a single form of line break.
        if (c == u'\r' || c == 3) c = u'\n';
        // The position is the length of what was accepted, so a refused character leaves no gap:
        // in an Integer field "1a2" judges '2' at position 1, against "1".
        const int at = static_cast<int>(f.size());
        if (validate) {
            c = validate(f, at, c);
            if (!self) return false;
        } else if (m_CharacterValidation != CharacterValidation::None) {
            c = Validate(f, at, c);
        }
        // In this line mode a newline ends the edit instead of being stored. The text built so far
        // in f is dropped and the keyboard gets the field's previous text back.
        if (c == u'\n' && m_LineType == LineType::MultiLineSubmit) {
            m_Keyboard->SetText(m_Text);
            engine::BaseEventData none;
            OnDeselect(none);
            return false;
        }
        if (c != 0) f.push_back(c);
    }
    // Both halves of a surrogate pair go, so characters outside the basic plane never enter by
    // this path. It must happen before the model takes the text.
    std::erase_if(f, IsSurrogate);
    // When the incremental update refuses, the model is parsed anew from text already cut to the
    // limit.
    if (!mRichTextSeq.UpdateRichTextInc(f)) {
        m_Text = f;
        if (m_CharacterLimit > 0 && static_cast<int>(m_Text.size()) > m_CharacterLimit)
            m_Text.resize(static_cast<std::size_t>(m_CharacterLimit));
        mRichTextSeq.UpdateRichText(m_Text);
    }
    CutModelToLimit();
    // Taken from the model after the cut, since parsing may turn markup into something shown
    // differently from f.
    m_Text = WholeShownText();
    if (m_Keyboard->canGetSelection()) {
        UpdateCaretFromKeyboard();
    } else {
        m_CaretPosition = m_CaretSelectPosition = static_cast<int>(m_Text.size());
    }
    // Written back only when validation, parsing or the limit altered the text, so ordinary typing
    // does not disturb the keyboard.
    if (m_Text != v) m_Keyboard->SetText(m_Text);
    if (!SendOnValueChanged()) return false;
    UpdateLabel();
    return static_cast<bool>(self);
}

// ---------------------------------------------------------------------------------------------
// Hardware keys

void ExtInputField::OnUpdateSelected(engine::BaseEventData& e) {
    if (!m_AllowInput) return;
    e.Use();
    engine::Ref<ExtInputField> self(this);
    bool consumed = false;
    while (engine::Event::PopEvent(m_ProcessingEvent)) {
        // Refers to the member that the next PopEvent overwrites, so it is good for one pass of
        // the loop only.
        const engine::Event& ev = m_ProcessingEvent;
        if (ev.type == engine::EventType::KeyDown) {
            consumed = true;
            const EditState state = KeyPressed(ev);
            if (!self) return;
            // Finishing stops the loop at once, and events still queued are not taken by this
            // field.
            if (state == EditState::Finish) {
                DeactivateInputField();
                if (!self) return;
                UpdateLabel();
                if (!self) return;
                break;
            }
        } else if ((ev.type == engine::EventType::ValidateCommand || ev.type == engine::EventType::ExecuteCommand) &&
                   ev.commandName == "SelectAll") {
            SelectAll();
            consumed = true;
        }
    }
    // Typed and pasted characters change the text without refreshing the label. This one call
    // shows them after the whole batch.
    if (consumed) UpdateLabel();
}

// Editing keys and shortcuts are handled by key code and return at once. A case that breaks, such
// as A without the control key, goes on to the character part at the end, where the key is typed
// as text.
ExtInputField::EditState ExtInputField::KeyPressed(const engine::Event& e) {
    using engine::KeyCode;
    const bool ctrl = MacPlatform() ? e.command() : e.control();
    const bool shift = e.shift();
    const bool ctrlOnly = ctrl && !e.alt() && !shift;
    switch (e.keyCode) {
        case KeyCode::Backspace: Backspace(); return EditState::Continue;
        case KeyCode::Delete: ForwardSpace(); return EditState::Continue;
        case KeyCode::Home: MoveTextStart(shift); return EditState::Continue;
        case KeyCode::End: MoveTextEnd(shift); return EditState::Continue;
        case KeyCode::A:
            if (ctrlOnly) {
                SelectAll();
                return EditState::Continue;
            }
            break;
        case KeyCode::C:
        case KeyCode::X:
            if (ctrlOnly) {
                // A password field puts an empty string on the clipboard in place of the selected
                // text.
                engine::Clipboard::SetText(InPassword() ? std::string() : engine::Utf16ToUtf8(GetSelectedString()));
                if (e.keyCode == KeyCode::X) {
                    Delete();
                    // Delete changes the text but raises no event, so cutting must announce the
                    // change itself.
                    if (SendOnValueChanged()) UpdateLabel();
                }
                return EditState::Continue;
            }
            break;
        case KeyCode::V:
            if (ctrlOnly) {
                Append(engine::Utf8ToUtf16(engine::Clipboard::GetText()));
                return EditState::Continue;
            }
            break;
        case KeyCode::LeftArrow: MoveLeft(shift, ctrl); return EditState::Continue;
        case KeyCode::RightArrow: MoveRight(shift, ctrl); return EditState::Continue;
        case KeyCode::UpArrow: MoveUp(shift, true); return EditState::Continue;
        case KeyCode::DownArrow: MoveDown(shift, true); return EditState::Continue;
        case KeyCode::Return:
        case KeyCode::KeypadEnter:
            // Only MultiLineNewline lets the key through to the character part, where it becomes a
            // line break. The other line types end the edit.
            if (m_LineType != LineType::MultiLineNewline) return EditState::Finish;
            break;
        case KeyCode::Escape: m_WasCanceled = true; return EditState::Finish;
        default: break;
    }
    char16_t c = e.character;
    if (!multiLine()) {
        if (c == u'\t' || c == u'\r' || c == u'\n') return EditState::Continue;
        if (c == 3) c = u'\n';
    } else if (c == u'\r' || c == 3) {
        c = u'\n';
    }
    if (IsValidChar(c)) {
        Append(c);  // may raise value changed, whose listeners may destroy the field
        return EditState::Continue;
    }
    // The key typed nothing, but an input method is composing: UpdateLabel draws the unfinished
    // text at the caret without storing it.
    if (c == 0 && !compositionString().empty()) UpdateLabel();
    return EditState::Continue;
}

bool ExtInputField::IsValidChar(char16_t c) const {
    // A key that types nothing carries character 0; no font has a glyph for it.
    if (c == 0 || c == 127) return false;
    // Accepted before the font is asked, as a font need not have glyphs for them. Any other
    // character is refused while there is no label or font.
    if (c == u'\t' || c == u'\n') return true;
    engine::Text* t = m_TextComponent.get();
    return t && t->font() && t->font()->HasCharacter(c);
}

// Returns the character to insert, possibly with its case changed, or 0 to refuse it. The text
// itself is left alone, and a disabled field lets everything through.
char16_t ExtInputField::Validate(const std::u16string& text, int pos, char16_t ch) const {
    if (m_CharacterValidation == CharacterValidation::None || !enabled()) return ch;
    const int len = static_cast<int>(text.size());
    pos = std::clamp(pos, 0, len);
    // Gives 0 outside the text, so the neighbour tests below need no bounds checks of their own.
    auto at = [&](int i) -> char16_t { return i >= 0 && i < len ? text[static_cast<std::size_t>(i)] : 0; };
    const bool isDigit = ch >= u'0' && ch <= u'9';
    switch (m_CharacterValidation) {
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal: {
            const int p = caretPositionInternal(), q = caretSelectPositionInternal();
            const bool leadingMinus = len > 0 && text[0] == u'-';
            // Nothing may go in front of an existing minus unless the selection covers it. In "-5"
            // with the caret at 0, a digit is refused; with 0 to 1 selected it is accepted,
            // because the minus is about to be replaced.
            const bool cursorBeforeDash = pos == 0 && leadingMinus;
            const bool dashInSelection = leadingMinus && ((p == 0 && q > 0) || (q == 0 && p > 0));
            const bool selectionAtStart = p == 0 || q == 0;
            if (!cursorBeforeDash || dashInSelection) {
                if (isDigit) return ch;
                if (ch == u'-' && (pos == 0 || selectionAtStart)) return ch;
                if (ch == u'.' && m_CharacterValidation == CharacterValidation::Decimal &&
                    text.find(u'.') == std::u16string::npos)
                    return ch;
            }
            return 0;
        }
        case CharacterValidation::Alphanumeric:
            if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || isDigit) return ch;
            return 0;
        // Capitalises words as they are typed: a small letter at the start or after a space is
        // raised, and a capital inside a word is lowered. A capital after an apostrophe stays, so
        // "o'NEIL" becomes "O'Neil".
        case CharacterValidation::Name: {
            const UChar32 u = ch;
            if (u_isalpha(u)) {
                if (u_islower(u) && (pos == 0 || at(pos - 1) == u' ')) return static_cast<char16_t>(u_toupper(u));
                if (u_isupper(u) && pos > 0 && at(pos - 1) != u' ' && at(pos - 1) != u'\'')
                    return static_cast<char16_t>(u_tolower(u));
                return ch;
            }
            // Looks at the characters on both sides of the insertion point, so a space or
            // apostrophe is never put next to another. The text may hold one apostrophe in all.
            const bool nextToBreak = (pos > 0 && (at(pos - 1) == u' ' || at(pos - 1) == u'\'')) ||
                                     (pos < len && (at(pos) == u' ' || at(pos) == u'\''));
            if (ch == u'\'' && text.find(u'\'') == std::u16string::npos && !nextToBreak) return ch;
            if (ch == u' ' && !nextToBreak) return ch;
            return 0;
        }
        case CharacterValidation::EmailAddress: {
            if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || isDigit) return ch;
            if (ch == u'@' && text.find(u'@') == std::u16string::npos) return ch;
            if (kEmailSpecialCharacters.find(ch) != std::u16string_view::npos) return ch;
            if (ch == u'.') {
                // Empty text is settled first, because the clamps below need a last index of at
                // least 0.
                if (len == 0) return ch;
                // At the end of the text both indexes clamp to the last character: after "a."
                // position 2 reads index 1, a dot, and a second dot is refused.
                const char16_t last = text[static_cast<std::size_t>(std::clamp(pos, 0, len - 1))];
                const char16_t next = text[static_cast<std::size_t>(std::clamp(pos + 1, 0, len - 1))];
                if (last != u'.' && next != u'.') return ch;
            }
            return 0;
        }
        default: return 0;
    }
}

// Copies the keyboard's selection to the field, start to the caret and end to the selection
// position. Polled each frame, it restarts the blink and rebuilds the label only when one of them
// moved.
void ExtInputField::UpdateCaretFromKeyboard() {
    const engine::RangeInt sel = m_Keyboard->selection();
    bool changed = false;
    if (caretPositionInternal() != sel.start) {
        changed = true;
        SetCaretPositionInternal(sel.start);
    }
    if (caretSelectPositionInternal() != sel.end()) {
        changed = true;
        SetCaretSelectPositionInternal(sel.end());
    }
    if (changed) {
        m_BlinkStartTime = engine::Time::unscaledTime();
        UpdateLabel();
    }
}

}  // namespace QM
