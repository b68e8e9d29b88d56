// Input field: text setter, label update, events and editing.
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
// Text setter, label update and events

std::u16string ExtInputField::WholeShownText() const {
    return mRichTextSeq.GetShowingStr(0, kEnd);
}

void ExtInputField::CutModelToLimit() {
    if (m_CharacterLimit <= 0 || mRichTextSeq.totalLength() <= m_CharacterLimit) return;
    mRichTextSeq.RemoveString(m_CharacterLimit, mRichTextSeq.totalLength() - m_CharacterLimit);
    // Images are never removed by RemoveString: rebuild from the markup of the allowed range.
    if (mRichTextSeq.totalLength() > m_CharacterLimit)
        mRichTextSeq.UpdateRichText(mRichTextSeq.GetShowingRichStr(0, m_CharacterLimit));
}

void ExtInputField::SetText(std::u16string value) {
    engine::Ref<ExtInputField> self(this);
    if (value.empty()) NotifyValueChange(u"");
    if (value == m_Text) return;
    std::erase(value, u'\0');
    if (m_LineType == LineType::SingleLine) {
        std::erase(value, u'\n');
        std::erase(value, u'\t');
    }
    if (m_OnValidateInput || m_CharacterValidation != CharacterValidation::None) {
        m_Text.clear();
        m_CaretPosition = m_CaretSelectPosition = static_cast<int>(value.size());
        const std::size_t n =
            m_CharacterLimit > 0 ? std::min<std::size_t>(static_cast<std::size_t>(m_CharacterLimit), value.size())
                                 : value.size();
        // A copy: the scripts' validator may replace itself or destroy the field while it runs.
        const OnValidateInput validate = m_OnValidateInput;
        for (std::size_t i = 0; i < n; ++i) {
            const int at = static_cast<int>(m_Text.size());
            const char16_t c = validate ? validate(m_Text, at, value[i]) : Validate(m_Text, at, value[i]);
            if (!self) return;
            if (c != 0) m_Text.push_back(c);
        }
        NotifyValueChange(m_Text);
    } else {
        NotifyValueChange(value);
        // The model is cut as well, so that the keyboard, the event and the label agree.
        CutModelToLimit();
        const int n = m_CharacterLimit > 0 && static_cast<int>(value.size()) > m_CharacterLimit
                          ? m_CharacterLimit
                          : static_cast<int>(value.size());
        m_Text = mRichTextSeq.GetShowingStr(0, n);
    }
    if (m_Keyboard) m_Keyboard->SetText(m_Text);
    const int len = static_cast<int>(m_Text.size());
    if (m_CaretPosition > len) {
        m_CaretPosition = m_CaretSelectPosition = len;
    } else if (m_CaretSelectPosition > len) {
        m_CaretSelectPosition = len;
    }
    if (SendOnValueChanged()) UpdateLabel();
}

bool ExtInputField::SendOnValueChanged() {
    engine::Ref<ExtInputField> self(this);
    // The copy keeps the list alive when a listener destroys the field.
    if (auto e = m_OnValueChanged) e->Invoke(m_Text);
    return static_cast<bool>(self);
}

bool ExtInputField::SendOnSubmit() {
    engine::Ref<ExtInputField> self(this);
    if (auto e = m_OnEndEdit) e->Invoke(m_Text);
    return static_cast<bool>(self);
}

std::u16string ExtInputField::GetShowingStr(const std::u16string& processed, int start, int end) {
    if (InPassword()) {
        const int n = static_cast<int>(processed.size());
        start = std::clamp(start, 0, n);
        end = std::clamp(end, start, n);
        return processed.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    }
    return mRichTextSeq.GetShowingStr(start, end);
}

void ExtInputField::OnUpdateLabelUI(const std::u16string& processed) {
    m_TextComponent->SetText(processed);
    if (InPassword() || !OnDelegateParseRichText || !m_richTextComponent) return;
    // The delegate is the scripts' code: it may replace itself or destroy the field or the label.
    const DelegateParseRichText parse = OnDelegateParseRichText;
    const engine::Ref<RichText> target = m_richTextComponent;
    const std::u16string tags = parse(mRichTextSeq.GetShowingRichStr(m_DrawStart, m_DrawEnd));
    if (RichText* r = target.get()) r->SetText(tags);
}

void ExtInputField::UpdateLabel() {
    engine::Text* label = m_TextComponent.get();
    if (!label || !label->font() || m_PreventFontCallback) return;
    m_PreventFontCallback = true;
    m_Text = WholeShownText();
    std::u16string fullText = m_Text;
    const std::u16string comp = compositionString();
    if (!comp.empty()) {
        fullText.insert(static_cast<std::size_t>(std::clamp(m_CaretPosition, 0, static_cast<int>(fullText.size()))),
                        comp);
    }
    std::u16string processed = InPassword() ? std::u16string(fullText.size(), m_AsteriskChar) : fullText;
    if (engine::Graphic* p = m_Placeholder.get()) p->SetEnabled(fullText.empty());
    if (!m_AllowInput) {
        m_DrawStart = 0;
        m_DrawEnd = static_cast<int>(m_Text.size());
    }
    if (!fullText.empty()) {
        engine::TextGenerationSettings settings = label->GetGenerationSettings(label->rectTransform()->rect().size());
        // Characters outside the rectangle are laid out too: scrolling needs their places.
        settings.verticalOverflow = engine::VerticalWrapMode::Overflow;
        m_InputTextCache.Populate(processed, settings);
        SetDrawRangeToContainCaretPosition(caretSelectPositionInternal());
        processed = GetShowingStr(processed, m_DrawStart, m_DrawEnd);
        SetCaretVisible();
    }
    engine::Ref<ExtInputField> self(this);
    OnUpdateLabelUI(processed);
    if (!self) return;  // the scripts' delegate destroyed the field
    MarkGeometryAsDirty();
    m_PreventFontCallback = false;
}

// ---------------------------------------------------------------------------------------------
// Editing

void ExtInputField::Delete() {
    if (m_ReadOnly) return;
    const int p = caretPositionInternal(), q = caretSelectPositionInternal();
    if (p == q) return;
    if (p < q) {
        mRichTextSeq.RemoveString(p, q - p);
        m_Text = WholeShownText();
        SetCaretSelectPositionInternal(p);
    } else {
        mRichTextSeq.RemoveString(q, p - q);
        m_Text = WholeShownText();
        SetCaretPositionInternal(q);
    }
}

void ExtInputField::Backspace() {
    if (m_ReadOnly) return;
    if (hasSelection()) {
        Delete();
    } else {
        const int p = caretPositionInternal();
        if (p <= 0) return;
        mRichTextSeq.RemoveString(p - 1, 1);
        m_Text = WholeShownText();
        SetCaretSelectPositionInternal(p - 1);
        SetCaretPositionInternal(p - 1);
    }
    if (SendOnValueChanged()) UpdateLabel();
}

void ExtInputField::ForwardSpace() {
    if (m_ReadOnly) return;
    if (hasSelection()) {
        Delete();
    } else {
        const int p = caretPositionInternal();
        if (p >= static_cast<int>(m_Text.size())) return;
        m_Text.erase(static_cast<std::size_t>(p), 1);
        mRichTextSeq.RemoveString(p, 1);
    }
    if (SendOnValueChanged()) UpdateLabel();
}

bool ExtInputField::FitsAt(const std::u16string& text, int pos, char16_t c) const {
    // The limit and the cap count UTF-16 units: a character outside the basic plane takes two, and
    // neither may split it, or half a pair would stay in the text.
    const int len = static_cast<int>(text.size());
    const int units = IsHighSurrogate(c) ? 2 : 1;
    if (m_CharacterLimit > 0 && len + units > m_CharacterLimit) return false;
    if (len + units > k_MaxTextLength) return false;
    // A low half whose high half was refused has nothing to pair with.
    if (IsLowSurrogate(c) && !(pos > 0 && pos <= len && IsHighSurrogate(text[static_cast<std::size_t>(pos - 1)])))
        return false;
    return true;
}

void ExtInputField::Insert(char16_t c) {
    if (m_ReadOnly) return;
    Delete();
    if (!FitsAt(m_Text, m_CaretPosition, c)) return;
    mRichTextSeq.AddString(m_CaretPosition, std::u16string_view(&c, 1));
    m_Text = WholeShownText();
    const int p = caretPositionInternal() + 1;
    SetCaretSelectPositionInternal(p);
    SetCaretPositionInternal(p);
    SendOnValueChanged();
}

void ExtInputField::Append(const std::u16string& input) {
    if (m_ReadOnly || HasOnScreenKeyboard()) return;
    engine::Ref<ExtInputField> self(this);
    // Each character is judged as a typed one: against the text built so far (`view`, with the
    // caret after the characters taken) and refused by the limit as Insert refuses it. The model
    // takes the whole run in one insertion at the end, because re-parsing the whole text for each
    // character made a long paste cost the square of its length; markup in the pasted text thus
    // becomes tokens at the end of the paste, and value changed is raised once for it.
    std::u16string view;  // m_Text with the run inserted at `at`
    std::u16string run;
    int at = -1;  // where the run goes; -1 until the first character is taken
    std::uint64_t parses = 0;
    for (char16_t c : input) {
        if (!IsPastedCharacter(c)) continue;
        if (m_ReadOnly) break;  // a validator may have set it
        const std::u16string& text = at < 0 ? m_Text : view;
        if (static_cast<int>(text.size()) >= k_MaxTextLength) continue;
        const int pos = at < 0 ? std::min(selectionFocusPosition(), selectionAnchorPosition())
                               : at + static_cast<int>(run.size());
        if (m_OnValidateInput) {
            // A copy: the scripts' validator may replace itself or destroy the field while it runs.
            const OnValidateInput validate = m_OnValidateInput;
            c = validate(text, pos, c);
            if (!self) return;
            // The validator changed the text itself: the view the run was judged against is gone,
            // and so is the run.
            if (at >= 0 && mRichTextSeq.parseCount() != parses) return;
            if (m_ReadOnly) break;
        } else if (m_CharacterValidation != CharacterValidation::None) {
            c = Validate(text, pos, c);
        }
        if (c == 0) continue;
        if (at < 0) {
            Delete();
            at = m_CaretPosition;
            view = m_Text;
            parses = mRichTextSeq.parseCount();
        }
        const int where = at + static_cast<int>(run.size());
        if (!FitsAt(view, where, c)) continue;
        view.insert(static_cast<std::size_t>(where), 1, c);
        run.push_back(c);
        // Validate reads the caret (a leading minus): it stands after the characters taken.
        m_CaretPosition = m_CaretSelectPosition = where + 1;
    }
    if (run.empty()) return;
    if (mRichTextSeq.mSeqList().empty() && run.size() > 1) {
        // On an empty model an insertion is a bare parse, which keeps backslash-n pairs; typed
        // keys clean them from the second key on, so the first character goes in alone.
        mRichTextSeq.AddString(at, std::u16string_view(run).substr(0, 1));
        mRichTextSeq.AddString(at + 1, std::u16string_view(run).substr(1));
    } else {
        mRichTextSeq.AddString(at, run);
    }
    m_Text = WholeShownText();
    const int p = at + static_cast<int>(run.size()) + CompositionLength();
    SetCaretSelectPositionInternal(p);
    SetCaretPositionInternal(p);
    SendOnValueChanged();
}

void ExtInputField::Append(char16_t input) {
    if (m_ReadOnly || static_cast<int>(m_Text.size()) >= k_MaxTextLength || HasOnScreenKeyboard()) return;
    const int pos = std::min(selectionFocusPosition(), selectionAnchorPosition());
    if (m_OnValidateInput) {
        engine::Ref<ExtInputField> self(this);
        const OnValidateInput validate = m_OnValidateInput;
        input = validate(m_Text, pos, input);
        if (!self) return;
    } else if (m_CharacterValidation != CharacterValidation::None) {
        input = Validate(m_Text, pos, input);
    }
    if (input == 0) return;
    Insert(input);
}

void ExtInputField::RestoreActivationMarkup() {
    if (richText() == m_OriginalRichText) return;
    NotifyValueChange(m_OriginalRichText);
    m_Text = WholeShownText();
    if (m_Keyboard) m_Keyboard->SetText(m_Text);
    ClampPos(m_CaretPosition);
    ClampPos(m_CaretSelectPosition);
    if (SendOnValueChanged()) UpdateLabel();
}

}  // namespace QM
