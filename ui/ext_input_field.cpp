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

namespace QM {

using engine::Vector2;
using engine::Vector3;

namespace {

constexpr int kEnd = RichTextSeparation::DEFAULT_INDEX_END;

bool IsSeparator(char16_t c) {
    return std::find(std::begin(ExtInputField::kSeparators), std::end(ExtInputField::kSeparators), c) !=
           std::end(ExtInputField::kSeparators);
}

bool IsSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool IsPastedCharacter(char16_t c) {
    return c >= u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool PhonePlatform() {
    const auto p = engine::Application::platform();
    return p == engine::RuntimePlatform::Android || p == engine::RuntimePlatform::IPhonePlayer;
}

bool MacPlatform() {
    const auto p = engine::Application::platform();
    return p == engine::RuntimePlatform::OSXEditor || p == engine::RuntimePlatform::OSXPlayer;
}

std::shared_ptr<engine::Texture> WhiteTexture() {
    static auto white = std::make_shared<engine::Texture>("white", 4, 4);
    return white;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifecycle

void ExtInputField::Awake() {
    Selectable::Awake();
    EnforceTextHOverflow();
}

void ExtInputField::OnEnable() {
    Selectable::OnEnable();
    m_DrawStart = 0;
    m_DrawEnd = static_cast<int>(m_Text.size());
    if (m_CachedInputRenderer) UpdateCaretMaterial();
    if (m_TextComponent) RegisterTextCallbacks();
    UpdateLabel();
}

void ExtInputField::OnDisable() {
    m_BlinkCoroutine = {};
    engine::Ref<ExtInputField> self(this);
    DeactivateInputField();
    if (!self) return;
    UnregisterTextCallbacks();
    engine::CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    if (auto* r = m_CachedInputRenderer.get()) r->Clear();
    m_Mesh.Clear();
    Selectable::OnDisable();
}

void ExtInputField::RegisterTextCallbacks() {
    UnregisterTextCallbacks();
    engine::Text* t = m_TextComponent.get();
    if (!t) return;
    callbackTarget_ = t;
    geometryListener_ = t->dirtyVerticesCallback().AddListener([this] { MarkGeometryAsDirty(); });
    labelListener_ = t->dirtyVerticesCallback().AddListener([this] { UpdateLabel(); });
    materialListener_ = t->dirtyMaterialCallback().AddListener([this] { UpdateCaretMaterial(); });
}

void ExtInputField::UnregisterTextCallbacks() {
    if (engine::Text* t = callbackTarget_.get()) {
        t->dirtyVerticesCallback().RemoveListener(geometryListener_);
        t->dirtyVerticesCallback().RemoveListener(labelListener_);
        t->dirtyMaterialCallback().RemoveListener(materialListener_);
    }
    callbackTarget_.reset();
    geometryListener_ = labelListener_ = materialListener_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Properties

void ExtInputField::SetTextComponent(engine::Text* t) {
    if (m_TextComponent.get() == t) return;
    UnregisterTextCallbacks();
    m_TextComponent = t;
    EnforceTextHOverflow();
    if (t && isActiveAndEnabled()) RegisterTextCallbacks();
}

void ExtInputField::SetCharacterLimit(int limit) {
    if (SetPropertyUtility::SetStruct(m_CharacterLimit, std::max(0, limit))) UpdateLabel();
}

std::u16string ExtInputField::richText() const {
    return mRichTextSeq.GetShowingRichStr(0, kEnd);
}

void ExtInputField::SetCaretBlinkRate(float v) {
    if (SetPropertyUtility::SetStruct(m_CaretBlinkRate, v) && m_AllowInput) SetCaretActive();
}

void ExtInputField::SetCaretWidth(int v) {
    if (SetPropertyUtility::SetStruct(m_CaretWidth, v)) MarkGeometryAsDirty();
}

engine::Color ExtInputField::caretColor() const {
    if (m_CustomCaretColor) return m_CaretColor;
    return m_TextComponent ? m_TextComponent->color() : m_CaretColor;
}

void ExtInputField::SetCaretColor(engine::Color c) {
    if (SetPropertyUtility::SetColor(m_CaretColor, c)) MarkGeometryAsDirty();
}

void ExtInputField::SetCustomCaretColor(bool v) {
    if (SetPropertyUtility::SetStruct(m_CustomCaretColor, v)) MarkGeometryAsDirty();
}

void ExtInputField::SetSelectionColor(engine::Color c) {
    if (SetPropertyUtility::SetColor(m_SelectionColor, c)) MarkGeometryAsDirty();
}

void ExtInputField::SetContentType(ContentType t) {
    if (SetPropertyUtility::SetStruct(m_ContentType, t)) EnforceContentType();
}

void ExtInputField::SetLineType(LineType t) {
    if (!SetPropertyUtility::SetStruct(m_LineType, t)) return;
    SetToCustomIfContentTypeIsNot({ContentType::Standard, ContentType::Autocorrected});
    EnforceTextHOverflow();
}

void ExtInputField::SetInputType(InputType t) {
    if (SetPropertyUtility::SetStruct(m_InputType, t)) SetToCustom();
    mRichTextSeq.maskDebugText = InPassword();
}

void ExtInputField::SetCharacterValidation(CharacterValidation v) {
    if (SetPropertyUtility::SetStruct(m_CharacterValidation, v)) SetToCustom();
}

void ExtInputField::SetKeyboardType(engine::TouchScreenKeyboardType t) {
    if (t == engine::TouchScreenKeyboardType::NetworkAccount) {
        engine::Log::Warning(
            "[ExtInputField] keyboardType 8 (network-account keyboard) applies to one console only; "
            "the default keyboard is used in its place.");
    }
    if (SetPropertyUtility::SetStruct(m_KeyboardType, t)) SetToCustom();
}

void ExtInputField::SetAsteriskChar(char16_t c) {
    if (SetPropertyUtility::SetStruct(m_AsteriskChar, c)) UpdateLabel();
}

bool ExtInputField::shouldHideMobileInput() const {
    return PhonePlatform() ? m_HideMobileInput : true;
}

void ExtInputField::EnforceContentType() {
    using KT = engine::TouchScreenKeyboardType;
    auto preset = [this](std::optional<LineType> line, InputType input, KT kb, CharacterValidation v) {
        if (line) m_LineType = *line;
        m_InputType = input;
        m_KeyboardType = kb;
        m_CharacterValidation = v;
    };
    const auto single = std::optional<LineType>(LineType::SingleLine);
    switch (m_ContentType) {
        case ContentType::Standard: preset(std::nullopt, InputType::Standard, KT::Default, CharacterValidation::None); break;
        case ContentType::Autocorrected:
            preset(std::nullopt, InputType::AutoCorrect, KT::Default, CharacterValidation::None);
            break;
        case ContentType::IntegerNumber: preset(single, InputType::Standard, KT::NumberPad, CharacterValidation::Integer); break;
        case ContentType::DecimalNumber:
            preset(single, InputType::Standard, KT::NumbersAndPunctuation, CharacterValidation::Decimal);
            break;
        case ContentType::Alphanumeric:
            preset(single, InputType::Standard, KT::ASCIICapable, CharacterValidation::Alphanumeric);
            break;
        case ContentType::Name: preset(single, InputType::Standard, KT::NamePhonePad, CharacterValidation::Name); break;
        case ContentType::EmailAddress:
            preset(single, InputType::Standard, KT::EmailAddress, CharacterValidation::EmailAddress);
            break;
        case ContentType::Password: preset(single, InputType::Password, KT::Default, CharacterValidation::None); break;
        case ContentType::Pin: preset(single, InputType::Password, KT::NumberPad, CharacterValidation::Integer); break;
        case ContentType::Custom: break;
    }
    mRichTextSeq.maskDebugText = InPassword();
    EnforceTextHOverflow();
}

void ExtInputField::EnforceTextHOverflow() {
    if (engine::Text* t = m_TextComponent.get()) {
        t->SetHorizontalOverflow(multiLine() ? engine::HorizontalWrapMode::Wrap : engine::HorizontalWrapMode::Overflow);
    }
}

void ExtInputField::SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> allowed) {
    if (m_ContentType == ContentType::Custom) return;
    for (ContentType t : allowed) {
        if (m_ContentType == t) return;
    }
    SetToCustom();
}

void ExtInputField::SetToCustom() {
    if (m_ContentType == ContentType::Custom) return;
    m_ContentType = ContentType::Custom;
}

bool ExtInputField::HasOnScreenKeyboard() const {
    return engine::TouchScreenKeyboard::isSupported();
}

std::u16string ExtInputField::compositionString() const {
    if (engine::EventSystem* es = engine::EventSystem::current()) return es->input.compositionString;
    return engine::TextComposition::compositionString();
}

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

// ---------------------------------------------------------------------------------------------
// Late-frame step: activation and the on-screen keyboard

void ExtInputField::LateUpdate() {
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

    engine::BaseEventData none;
    if (!m_Keyboard || m_Keyboard->done()) {
        if (m_Keyboard) {
            if (!m_ReadOnly) {
                const std::u16string t = m_Keyboard->text();
                if (!mRichTextSeq.UpdateRichTextInc(t)) SetText(t);
                if (!self) return;
                CutModelToLimit();
                m_Text = mRichTextSeq.GetShowingStr(0, m_CharacterLimit >= 1 ? m_CharacterLimit : kEnd);
                if (!SendOnValueChanged()) return;
                UpdateLabel();
                if (!self) return;
            }
            if (m_Keyboard && m_Keyboard->wasCanceled()) m_WasCanceled = true;
        }
        OnDeselect(none);
        return;
    }

    const std::u16string v = m_Keyboard->text();
    if (v != WholeShownText()) {
        if (m_ReadOnly) {
            m_Keyboard->SetText(m_Text);
        } else {
            // Each character is judged against the text as built so far, as the text setter does:
            // an Integer field's leading minus or an e-mail's '@' must not be judged against the
            // text of the last frame.
            std::u16string f;
            f.reserve(v.size());
            const OnValidateInput validate = m_OnValidateInput;
            for (char16_t c : v) {
                if (c == u'\r' || c == 3) c = u'\n';
                const int at = static_cast<int>(f.size());
                if (validate) {
                    c = validate(f, at, c);
                    if (!self) return;
                } else if (m_CharacterValidation != CharacterValidation::None) {
                    c = Validate(f, at, c);
                }
                if (c == u'\n' && m_LineType == LineType::MultiLineSubmit) {
                    m_Keyboard->SetText(m_Text);
                    OnDeselect(none);
                    return;
                }
                if (c != 0) f.push_back(c);
            }
            std::erase_if(f, IsSurrogate);
            if (!mRichTextSeq.UpdateRichTextInc(f)) {
                m_Text = f;
                if (m_CharacterLimit > 0 && static_cast<int>(m_Text.size()) > m_CharacterLimit)
                    m_Text.resize(static_cast<std::size_t>(m_CharacterLimit));
                mRichTextSeq.UpdateRichText(m_Text);
            }
            CutModelToLimit();
            m_Text = WholeShownText();
            if (m_Keyboard->canGetSelection()) {
                UpdateCaretFromKeyboard();
            } else {
                m_CaretPosition = m_CaretSelectPosition = static_cast<int>(m_Text.size());
            }
            if (m_Text != v) m_Keyboard->SetText(m_Text);
            if (!SendOnValueChanged()) return;
            UpdateLabel();
            if (!self) return;
        }
    } else if (m_Keyboard->canGetSelection()) {
        UpdateCaretFromKeyboard();
        if (!self) return;
    }

    if (m_Keyboard && m_Keyboard->done()) {
        if (m_Keyboard->wasCanceled()) m_WasCanceled = true;
        OnDeselect(none);
    }
}

// ---------------------------------------------------------------------------------------------
// Activation and deactivation

void ExtInputField::ActivateInputField() {
    engine::Text* t = m_TextComponent.get();
    if (!t || !t->font() || !IsActive() || !IsInteractable()) return;
    if (m_AllowInput && m_Keyboard && !m_Keyboard->active()) {
        m_Keyboard->SetActive(true);
        m_Keyboard->SetText(m_Text);
    }
    m_ShouldActivateNextUpdate = true;
}

void ExtInputField::ActivateInputFieldInternal() {
    engine::EventSystem* es = engine::EventSystem::current();
    if (!es) return;
    engine::Ref<ExtInputField> self(this);
    // Selecting deselects the old selection, whose listeners may run anything.
    if (es->currentSelectedGameObject() != gameObject()) es->SetSelectedGameObject(gameObject());
    if (!self) return;
    if (HasOnScreenKeyboard()) {
        if (es->input.touchSupported) engine::TouchScreenKeyboard::SetHideInput(shouldHideMobileInput());
        const bool password = InPassword();
        m_Keyboard = engine::TouchScreenKeyboard::Open(m_Text, m_KeyboardType,
                                                       !password && m_InputType == InputType::AutoCorrect, multiLine(),
                                                       password);
        MoveTextEnd(false);
        if (!self) return;
    } else {
        es->input.imeCompositionMode = engine::InputModuleState::CompositionMode::On;
        SelectAll();
    }
    m_AllowInput = true;
    m_OriginalText = m_Text;
    m_OriginalRichText = richText();
    m_WasCanceled = false;
    SetCaretVisible();
    UpdateLabel();
}

void ExtInputField::DeactivateInputField() {
    if (!m_AllowInput) return;
    m_HasDoneFocusTransition = false;
    m_AllowInput = false;
    if (engine::Graphic* p = m_Placeholder.get()) p->SetEnabled(m_Text.empty());
    if (m_TextComponent && IsInteractable()) {
        engine::Ref<ExtInputField> self(this);
        if (m_WasCanceled) RestoreActivationMarkup();
        if (!self) return;
        if (m_Keyboard) {
            m_Keyboard->SetActive(false);
            m_Keyboard.reset();
        }
        m_CaretPosition = m_CaretSelectPosition = 0;
        if (!SendOnSubmit()) return;
        if (engine::EventSystem* es = engine::EventSystem::current())
            es->input.imeCompositionMode = engine::InputModuleState::CompositionMode::Auto;
    }
    MarkGeometryAsDirty();
}

void ExtInputField::OnSelect(engine::BaseEventData& e) {
    Selectable::OnSelect(e);
    ActivateInputField();
}

void ExtInputField::OnPointerClick(engine::PointerEventData& e) {
    if (e.button != engine::InputButton::Left) return;
    ActivateInputField();
}

void ExtInputField::OnDeselect(engine::BaseEventData& e) {
    engine::Ref<ExtInputField> self(this);
    DeactivateInputField();
    if (self) Selectable::OnDeselect(e);
}

void ExtInputField::OnSubmit(engine::BaseEventData&) {
    if (!IsActive() || !IsInteractable()) return;
    if (!m_AllowInput) m_ShouldActivateNextUpdate = true;
}

void ExtInputField::DoStateTransition(engine::SelectionState state, bool instant) {
    if (m_HasDoneFocusTransition) {
        state = engine::SelectionState::Highlighted;
    } else if (state == engine::SelectionState::Pressed) {
        m_HasDoneFocusTransition = true;
    }
    Selectable::DoStateTransition(state, instant);
}

// ---------------------------------------------------------------------------------------------
// Hardware keys

void ExtInputField::OnUpdateSelected(engine::BaseEventData& e) {
    if (!m_AllowInput) return;
    e.Use();
    engine::Ref<ExtInputField> self(this);
    bool consumed = false;
    while (engine::Event::PopEvent(m_ProcessingEvent)) {
        const engine::Event& ev = m_ProcessingEvent;
        if (ev.type == engine::EventType::KeyDown) {
            consumed = true;
            const EditState state = KeyPressed(ev);
            if (!self) return;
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
    if (consumed) UpdateLabel();
}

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
                engine::Clipboard::SetText(InPassword() ? std::string() : engine::Utf16ToUtf8(GetSelectedString()));
                if (e.keyCode == KeyCode::X) {
                    Delete();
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
    if (c == 0 && !compositionString().empty()) UpdateLabel();
    return EditState::Continue;
}

bool ExtInputField::IsValidChar(char16_t c) const {
    // A key that types nothing carries character 0; no font has a glyph for it.
    if (c == 0 || c == 127) return false;
    if (c == u'\t' || c == u'\n') return true;
    engine::Text* t = m_TextComponent.get();
    return t && t->font() && t->font()->HasCharacter(c);
}

char16_t ExtInputField::Validate(const std::u16string& text, int pos, char16_t ch) const {
    if (m_CharacterValidation == CharacterValidation::None || !enabled()) return ch;
    const int len = static_cast<int>(text.size());
    pos = std::clamp(pos, 0, len);
    auto at = [&](int i) -> char16_t { return i >= 0 && i < len ? text[static_cast<std::size_t>(i)] : 0; };
    const bool isDigit = ch >= u'0' && ch <= u'9';
    switch (m_CharacterValidation) {
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal: {
            const int p = caretPositionInternal(), q = caretSelectPositionInternal();
            const bool leadingMinus = len > 0 && text[0] == u'-';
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
        case CharacterValidation::Name: {
            const UChar32 u = ch;
            if (u_isalpha(u)) {
                if (u_islower(u) && (pos == 0 || at(pos - 1) == u' ')) return static_cast<char16_t>(u_toupper(u));
                if (u_isupper(u) && pos > 0 && at(pos - 1) != u' ' && at(pos - 1) != u'\'')
                    return static_cast<char16_t>(u_tolower(u));
                return ch;
            }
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
                if (len == 0) return ch;
                const char16_t last = text[static_cast<std::size_t>(std::clamp(pos, 0, len - 1))];
                const char16_t next = text[static_cast<std::size_t>(std::clamp(pos + 1, 0, len - 1))];
                if (last != u'.' && next != u'.') return ch;
            }
            return 0;
        }
        default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Caret positions and selection moves

void ExtInputField::ClampPos(int& pos) const {
    pos = std::clamp(pos, 0, static_cast<int>(m_Text.size()));
}

void ExtInputField::SetCaretPositionInternal(int v) {
    m_CaretPosition = v;
    ClampPos(m_CaretPosition);
}

void ExtInputField::SetCaretSelectPositionInternal(int v) {
    m_CaretSelectPosition = v;
    ClampPos(m_CaretSelectPosition);
}

void ExtInputField::SetCaretPosition(int v) {
    SetSelectionAnchorPosition(v);
    SetSelectionFocusPosition(v);
}

void ExtInputField::SetSelectionAnchorPosition(int v) {
    if (!compositionString().empty()) return;
    m_CaretPosition = v;
    ClampPos(m_CaretPosition);
}

void ExtInputField::SetSelectionFocusPosition(int v) {
    if (!compositionString().empty()) return;
    m_CaretSelectPosition = v;
    ClampPos(m_CaretSelectPosition);
}

void ExtInputField::SelectAll() {
    SetCaretPositionInternal(static_cast<int>(m_Text.size()));
    SetCaretSelectPositionInternal(0);
}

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
    UpdateLabel();
}

std::u16string ExtInputField::GetSelectedString() const {
    if (!hasSelection()) return {};
    const int len = static_cast<int>(m_Text.size());
    int a = std::clamp(caretPositionInternal(), 0, len), b = std::clamp(caretSelectPositionInternal(), 0, len);
    if (a > b) std::swap(a, b);
    return m_Text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
}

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
    const int from = caretSelectPositionInternal() - 2;
    if (from < 0) return 0;
    for (int i = std::min(from, static_cast<int>(m_Text.size()) - 1); i >= 0; --i) {
        if (IsSeparator(m_Text[static_cast<std::size_t>(i)])) return i + 1;
    }
    return 0;
}

void ExtInputField::MoveLeft(bool shift, bool ctrl) {
    if (hasSelection() && !shift) {
        const int p = std::min(caretPositionInternal(), caretSelectPositionInternal());
        SetCaretPositionInternal(p);
        SetCaretSelectPositionInternal(p);
        return;
    }
    const int target = ctrl ? FindtPrevWordBegin() : caretSelectPositionInternal() - 1;
    if (!shift) SetCaretPositionInternal(target);
    SetCaretSelectPositionInternal(target);
}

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
    if (hasSelection() && !shift) {
        const int p = std::min(caretPositionInternal(), caretSelectPositionInternal());
        SetCaretPositionInternal(p);
        SetCaretSelectPositionInternal(p);
    }
    const int target = multiLine() ? LineUpCharacterPosition(caretSelectPositionInternal(), goToFirstChar) : 0;
    if (!shift) SetCaretPositionInternal(target);
    SetCaretSelectPositionInternal(target);
}

void ExtInputField::MoveDown(bool shift, bool goToLastChar) {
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

namespace {

int DetermineCharacterLine(int pos, const engine::TextGenerator& gen) {
    const auto& lines = gen.lines();
    for (int i = 0; i + 1 < gen.lineCount(); ++i) {
        if (lines[static_cast<std::size_t>(i + 1)].startCharIdx > pos) return i;
    }
    return gen.lineCount() - 1;
}

int GetLineStartPosition(const engine::TextGenerator& gen, int line) {
    line = std::clamp(line, 0, gen.lineCount() - 1);
    return gen.lines()[static_cast<std::size_t>(line)].startCharIdx;
}

int GetLineEndPosition(const engine::TextGenerator& gen, int line) {
    line = std::max(line, 0);
    if (line + 1 < gen.lineCount()) return gen.lines()[static_cast<std::size_t>(line + 1)].startCharIdx - 1;
    return gen.characterCountVisible();
}

const engine::UICharInfo& CharAt(const engine::TextGenerator& gen, int i) {
    return gen.characters()[static_cast<std::size_t>(i)];
}

const engine::UILineInfo& LineAt(const engine::TextGenerator& gen, int i) {
    return gen.lines()[static_cast<std::size_t>(i)];
}

}  // namespace

int ExtInputField::LineUpCharacterPosition(int originalPos, bool goToFirstChar) const {
    const engine::TextGenerator& gen = m_InputTextCache;
    if (originalPos < 0 || originalPos >= gen.characterCount()) return 0;
    const float x = CharAt(gen, originalPos).cursorPos.x;
    const int line = DetermineCharacterLine(originalPos, gen);
    if (line <= 0) return goToFirstChar ? 0 : originalPos;
    const int end = LineAt(gen, line).startCharIdx - 1;
    for (int i = LineAt(gen, line - 1).startCharIdx; i < end; ++i) {
        if (CharAt(gen, i).cursorPos.x >= x) return i;
    }
    return end;
}

int ExtInputField::LineDownCharacterPosition(int originalPos, bool goToLastChar) const {
    const engine::TextGenerator& gen = m_InputTextCache;
    if (originalPos < 0 || originalPos >= gen.characterCountVisible()) return static_cast<int>(m_Text.size());
    const float x = CharAt(gen, originalPos).cursorPos.x;
    const int line = DetermineCharacterLine(originalPos, gen);
    if (line + 1 >= gen.lineCount()) return goToLastChar ? static_cast<int>(m_Text.size()) : originalPos;
    const int end = GetLineEndPosition(gen, line + 1);
    for (int i = LineAt(gen, line + 1).startCharIdx; i < end; ++i) {
        if (CharAt(gen, i).cursorPos.x >= x) return i;
    }
    return end;
}

int ExtInputField::GetUnclampedCharacterLineFromPosition(Vector2 pos, const engine::TextGenerator& gen) const {
    if (!multiLine()) return 0;
    const float y = pos.y * m_TextComponent->pixelsPerUnit();
    float lastBottom = 0.0f;
    for (int i = 0; i < gen.lineCount(); ++i) {
        const float top = LineAt(gen, i).topY;
        const float bottom = top - static_cast<float>(LineAt(gen, i).height);
        if (y > top) {
            const float leading = top - lastBottom;
            return y > top - 0.5f * leading ? i - 1 : i;
        }
        if (y > bottom) return i;
        lastBottom = bottom;
    }
    return gen.lineCount();
}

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
        if (pos.x - cx < cx + c.charWidth / ppu - pos.x) return i;
    }
    return end;
}

// ---------------------------------------------------------------------------------------------
// Pointer

bool ExtInputField::MayDrag(const engine::PointerEventData& e) const {
    return IsActive() && IsInteractable() && e.button == engine::InputButton::Left && m_TextComponent &&
           (!m_Keyboard || !m_Keyboard->active());
}

Vector2 ExtInputField::PointerLocal(const engine::PointerEventData& e) const {
    Vector2 local;
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(m_TextComponent->rectTransform(), e.position,
                                                                     e.pressEventCamera, local);
    return local;
}

Vector2 ExtInputField::ScreenToLocal(Vector2 screen) const {
    engine::Text* label = m_TextComponent.get();
    if (!label || !label->canvas()) return screen;
    engine::Canvas* canvas = label->canvas();
    if (canvas->renderMode != engine::RenderMode::ScreenSpaceOverlay && !canvas->worldCamera()) return Vector2();
    Vector2 local;
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(label->rectTransform(), screen,
                                                                     canvas->eventCamera(), local);
    return local;
}

void ExtInputField::OnPointerDown(engine::PointerEventData& e) {
    if (!MayDrag(e)) return;
    engine::Ref<ExtInputField> self(this);
    if (engine::EventSystem* es = engine::EventSystem::current()) es->SetSelectedGameObject(gameObject(), &e);
    if (!self) return;
    const bool hadFocusBefore = m_AllowInput;
    Selectable::OnPointerDown(e);
    if (HasOnScreenKeyboard() && (!m_Keyboard || !m_Keyboard->active())) {
        OnSelect(e);
        return;
    }
    if (hadFocusBefore) {
        const int index = GetCharacterIndexFromPosition(PointerLocal(e)) + m_DrawStart;
        SetCaretSelectPositionInternal(index);
        SetCaretPositionInternal(index);
    }
    UpdateLabel();
    e.Use();
}

void ExtInputField::OnBeginDrag(engine::PointerEventData& e) {
    if (MayDrag(e)) m_UpdateDrag = true;
}

void ExtInputField::OnEndDrag(engine::PointerEventData& e) {
    if (MayDrag(e)) m_UpdateDrag = false;
}

void ExtInputField::OnDrag(engine::PointerEventData& e) {
    if (!MayDrag(e)) return;
    SetCaretSelectPositionInternal(GetCharacterIndexFromPosition(PointerLocal(e)) + m_DrawStart);
    MarkGeometryAsDirty();
    m_DragPositionOutOfBounds = !engine::RectTransformUtility::RectangleContainsScreenPoint(
        m_TextComponent->rectTransform(), e.position, e.pressEventCamera);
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
        if (!self) co_return;
        co_await engine::WaitForSecondsRealtime{multiLine() ? kVScrollSpeed : kHScrollSpeed};
    }
    m_DragCoroutine = {};
}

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

// ---------------------------------------------------------------------------------------------
// Visible range

void ExtInputField::SetDrawRangeToContainCaretPosition(int caretPos) {
    const engine::TextGenerator& gen = m_InputTextCache;
    if (gen.lineCount() <= 0) return;
    const Vector2 extents = gen.rectExtents().size();
    if (multiLine()) {
        const int last = gen.lineCount() - 1;
        auto bottomOf = [&](int l) {
            float b = LineAt(gen, l).topY - static_cast<float>(LineAt(gen, l).height);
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
    if (m_DrawEnd > visible) m_DrawEnd = visible;
    float width = 0.0f;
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
    m_BlinkStartTime = engine::Time::unscaledTime();
    SetCaretActive();
}

void ExtInputField::SetCaretActive() {
    if (!m_AllowInput) return;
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
        const bool visible = std::fmod(engine::Time::unscaledTime() - m_BlinkStartTime, period) < period / 2.0f;
        if (m_CaretVisible != visible) {
            m_CaretVisible = visible;
            if (!hasSelection()) MarkGeometryAsDirty();
        }
        co_await engine::NextFrame{};
    }
    m_BlinkCoroutine = {};
}

// ---------------------------------------------------------------------------------------------
// Drawing

void ExtInputField::MarkGeometryAsDirty() {
    engine::CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
}

void ExtInputField::Rebuild(engine::CanvasUpdate executing) {
    if (executing == engine::CanvasUpdate::LatePreRender) UpdateGeometry();
}

void ExtInputField::UpdateCaretMaterial() {
    engine::Text* label = m_TextComponent.get();
    engine::CanvasRenderer* r = m_CachedInputRenderer.get();
    if (!label || !r) return;
    auto material = label->material() ? label->material() : engine::Graphic::defaultGraphicMaterial();
    r->SetMaterial(std::move(material), WhiteTexture());
}

void ExtInputField::AssignPositioningIfNeeded() {
    engine::Text* label = m_TextComponent.get();
    engine::RectTransform* caret = caretRectTrans.get();
    if (!label || !caret) return;
    engine::RectTransform* src = label->rectTransform();
    engine::Transform* from = src->transform();
    engine::Transform* to = caret->transform();
    if (to->localPosition() == from->localPosition() && to->localRotation() == from->localRotation() &&
        to->localScale() == from->localScale() && caret->anchorMin() == src->anchorMin() &&
        caret->anchorMax() == src->anchorMax() && caret->anchoredPosition() == src->anchoredPosition() &&
        caret->sizeDelta() == src->sizeDelta() && caret->pivot() == src->pivot())
        return;
    to->SetLocalRotation(from->localRotation());
    to->SetLocalScale(from->localScale());
    caret->SetAnchorMin(src->anchorMin());
    caret->SetAnchorMax(src->anchorMax());
    caret->SetSizeDelta(src->sizeDelta());
    caret->SetPivot(src->pivot());
    caret->SetAnchoredPosition(src->anchoredPosition());
    to->SetLocalPosition(from->localPosition());
}

void ExtInputField::UpdateGeometry() {
    // On the phones the keyboard's own input line shows the caret unless it is hidden.
    if (!shouldHideMobileInput()) return;
    engine::Text* label = m_TextComponent.get();
    if (!m_CachedInputRenderer && label) {
        engine::GameObject* go = engine::GameObject::Create(gameObject()->name() + " Input Caret");
        caretRectTrans = go->AddComponent<engine::RectTransform>();
        m_CachedInputRenderer = go->AddComponent<engine::CanvasRenderer>();
        go->transform()->SetParent(label->transform()->parent(), false);
        go->transform()->SetSiblingIndex(0);
        go->SetLayer(gameObject()->layer());
        go->AddComponent<engine::LayoutElement>()->ignoreLayout_ = true;
        UpdateCaretMaterial();
        AssignPositioningIfNeeded();
    }
    engine::CanvasRenderer* r = m_CachedInputRenderer.get();
    if (!r) return;
    OnFillVBO(m_Mesh);
    r->SetMesh(m_Mesh);
}

void ExtInputField::OnFillVBO(engine::Mesh& mesh) {
    engine::VertexHelper vh;
    if (m_AllowInput) {
        // Overlay canvases here are pixel-exact: a point needs no rounding.
        const Vector2 roundingOffset;
        if (!hasSelection()) {
            GenerateCaret(vh, roundingOffset);
        } else {
            GenerateHighlight(vh, roundingOffset);
        }
    }
    vh.FillMesh(mesh);
}

void ExtInputField::GenerateCaret(engine::VertexHelper& vbo, Vector2 roundingOffset) {
    if (!m_CaretVisible) return;
    engine::Text* label = m_TextComponent.get();
    if (!label) return;
    const engine::TextGenerator& gen = label->cachedTextGenerator();
    if (gen.lineCount() == 0) return;
    const float ppu = label->pixelsPerUnit();
    const int i = std::max(0, caretPositionInternal() - m_DrawStart);
    float x = i < gen.characterCount() ? CharAt(gen, i).cursorPos.x : 0.0f;
    x /= ppu;
    x = std::min(x, label->rectTransform()->rect().xMax());
    const int line = DetermineCharacterLine(i, gen);
    const float top = LineAt(gen, line).topY / ppu;
    const float height = static_cast<float>(LineAt(gen, line).height) / ppu;
    const float width = static_cast<float>(m_CaretWidth);
    const Vector3 offset(roundingOffset.x, roundingOffset.y, 0.0f);
    const Vector3 corners[4] = {Vector3(x, top - height, 0), Vector3(x + width, top - height, 0),
                                Vector3(x + width, top, 0), Vector3(x, top, 0)};
    for (int k = 0; k < 4; ++k) {
        m_CursorVerts[static_cast<std::size_t>(k)].uv0 = Vector2();
        m_CursorVerts[static_cast<std::size_t>(k)].color = caretColor();
        m_CursorVerts[static_cast<std::size_t>(k)].position = corners[k] + offset;
    }
    vbo.AddUIVertexQuad(m_CursorVerts.data());
    if (engine::EventSystem* es = engine::EventSystem::current())
        es->input.compositionCursorPos = Vector2(x, static_cast<float>(engine::Screen::height()) - top);
}

void ExtInputField::GenerateHighlight(engine::VertexHelper& vbo, Vector2 roundingOffset) {
    engine::Text* label = m_TextComponent.get();
    if (!label) return;
    const engine::TextGenerator& gen = label->cachedTextGenerator();
    if (gen.lineCount() <= 0) return;
    int startChar = std::max(0, caretPositionInternal() - m_DrawStart);
    int endChar = std::max(0, caretSelectPositionInternal() - m_DrawStart);
    if (startChar > endChar) std::swap(startChar, endChar);
    endChar -= 1;
    const float ppu = label->pixelsPerUnit();
    const engine::Rect rect = label->rectTransform()->rect();
    int lineIndex = DetermineCharacterLine(startChar, gen);
    int lineEnd = GetLineEndPosition(gen, lineIndex);
    engine::UIVertex vert;
    vert.uv0 = Vector2();
    vert.color = m_SelectionColor;
    const Vector3 offset(roundingOffset.x, roundingOffset.y, 0.0f);
    for (int c = startChar; c <= endChar && c < gen.characterCount(); ++c) {
        if (c != lineEnd && c != endChar) continue;
        const engine::UICharInfo& first = CharAt(gen, startChar);
        const engine::UICharInfo& cur = CharAt(gen, c);
        const float lineTop = LineAt(gen, std::min(lineIndex, gen.lineCount() - 1)).topY / ppu;
        const float lineHeight = static_cast<float>(LineAt(gen, std::min(lineIndex, gen.lineCount() - 1)).height) / ppu;
        const float left = first.cursorPos.x / ppu;
        float right = (cur.cursorPos.x + cur.charWidth) / ppu;
        const float bottom = lineTop - lineHeight;
        if (right > rect.xMax() || right < rect.xMin()) right = rect.xMax();
        const int start = vbo.currentVertCount();
        vert.position = Vector3(left, bottom, 0) + offset;
        vbo.AddVert(vert);
        vert.position = Vector3(right, bottom, 0) + offset;
        vbo.AddVert(vert);
        vert.position = Vector3(right, lineTop, 0) + offset;
        vbo.AddVert(vert);
        vert.position = Vector3(left, lineTop, 0) + offset;
        vbo.AddVert(vert);
        vbo.AddTriangle(start, start + 1, start + 2);
        vbo.AddTriangle(start + 2, start + 3, start);
        startChar = c + 1;
        ++lineIndex;
        lineEnd = GetLineEndPosition(gen, lineIndex);
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

float ExtInputField::preferredWidth() const {
    engine::Text* label = m_TextComponent.get();
    if (!label) return 0.0f;
    return label->cachedTextGeneratorForLayout().GetPreferredWidth(m_Text, label->GetGenerationSettings(Vector2())) /
           label->pixelsPerUnit();
}

float ExtInputField::preferredHeight() const {
    engine::Text* label = m_TextComponent.get();
    if (!label) return 0.0f;
    const auto settings = label->GetGenerationSettings(Vector2(label->rectTransform()->rect().width, 0.0f));
    return label->cachedTextGeneratorForLayout().GetPreferredHeight(m_Text, settings) / label->pixelsPerUnit();
}

}  // namespace QM
