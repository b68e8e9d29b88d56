/*
 * Runs the field's life cycle, keeps its settings consistent, and starts and ends an edit. Select,
 * click, submit and ActivateInputField merely set m_ShouldActivateNextUpdate;
 * ActivateInputFieldInternal does the real start, saving the text and markup that
 * DeactivateInputField brings back after a cancel. m_AllowInput marks the time between the two.
 * Setters store a changed value and then refresh just what depends on it, while a content type
 * acts as a preset over line type, input type, keyboard and validation. Steps that run listeners
 * may destroy the field, so a Ref to itself, or a false return, is tested before members are
 * touched again.
 */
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
// Lifecycle

void ExtInputField::Awake() {
    Selectable::Awake();
    // Overwrites whatever wrap mode the label came with, since the line type decides it.
    EnforceTextHOverflow();
}

void ExtInputField::OnEnable() {
    Selectable::OnEnable();
    // The visible range starts as the whole text, with the end one past the last character.
    m_DrawStart = 0;
    m_DrawEnd = static_cast<int>(m_Text.size());
    // The caret renderer is made on first drawing, so a field that has not been drawn yet has no
    // material to update.
    if (m_CachedInputRenderer) UpdateCaretMaterial();
    if (m_TextComponent) RegisterTextCallbacks();
    UpdateLabel();
}

void ExtInputField::OnDisable() {
    m_BlinkCoroutine = {};
    // Deactivation raises the end-edit event, and a listener may destroy the field; the remaining
    // cleanup would then touch a dead object.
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
    // Dropping the old listeners first keeps a repeated call from subscribing twice, which would
    // run each handler twice per change.
    UnregisterTextCallbacks();
    engine::Text* t = m_TextComponent.get();
    if (!t) return;
    // Remembers which label holds the listeners, because m_TextComponent may point to another one
    // by the time they are removed.
    callbackTarget_ = t;
    geometryListener_ = t->dirtyVerticesCallback().AddListener([this] { MarkGeometryAsDirty(); });
    labelListener_ = t->dirtyVerticesCallback().AddListener([this] { UpdateLabel(); });
    materialListener_ = t->dirtyMaterialCallback().AddListener([this] { UpdateCaretMaterial(); });
}

void ExtInputField::UnregisterTextCallbacks() {
    // A label destroyed meanwhile reads as null and has nothing left to remove; the stored ids are
    // cleared either way.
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
    // Must come before the new label is stored and wired, or the old one would go on calling into
    // this field.
    UnregisterTextCallbacks();
    m_TextComponent = t;
    EnforceTextHOverflow();
    // A disabled field skips this and is subscribed by OnEnable instead.
    if (t && isActiveAndEnabled()) RegisterTextCallbacks();
}

void ExtInputField::SetCharacterLimit(int limit) {
    // Negative limits count as 0, so setting -5 on a field whose limit is already 0 changes
    // nothing and skips the label update.
    if (SetPropertyUtility::SetStruct(m_CharacterLimit, std::max(0, limit))) UpdateLabel();
}

std::u16string ExtInputField::richText() const {
    return mRichTextSeq.GetShowingRichStr(0, kEnd);
}

void ExtInputField::SetCaretBlinkRate(float v) {
    // The comparison runs first, so a new rate is stored even when the field is not being edited;
    // just the restart of the blinking needs an edit in progress.
    if (SetPropertyUtility::SetStruct(m_CaretBlinkRate, v) && m_AllowInput) SetCaretActive();
}

void ExtInputField::SetCaretWidth(int v) {
    if (SetPropertyUtility::SetStruct(m_CaretWidth, v)) MarkGeometryAsDirty();
}

engine::Color ExtInputField::caretColor() const {
    // The custom colour wins; otherwise the caret follows the label's colour, and m_CaretColor
    // serves again when there is no label.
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
    // Standard and Autocorrected leave the line type free, so they survive this change. The others
    // prescribe a single line: an IntegerNumber field set to MultiLineNewline becomes Custom, yet
    // keeps its number pad and integer validation.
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
    // The stored choice counts on phone platforms alone; elsewhere the answer is true whatever was
    // set.
    return PhonePlatform() ? m_HideMobileInput : true;
}

void ExtInputField::EnforceContentType() {
    using KT = engine::TouchScreenKeyboardType;
    // Writes the fields directly: the public setters call SetToCustom and would turn the content
    // type just chosen into Custom. An empty line type keeps the current one.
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
        // A Pin field thus ends up single-line, masked as a password, with a number pad and
        // integer validation.
        case ContentType::Pin: preset(single, InputType::Password, KT::NumberPad, CharacterValidation::Integer); break;
        // Custom prescribes nothing, so the four settings stay as they were.
        case ContentType::Custom: break;
    }
    // The input type was changed without SetInputType, so the mask that keeps passwords out of the
    // debug dump has to be brought in step here.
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
    // Only the preset's name changes; the settings it had applied remain in force.
    m_ContentType = ContentType::Custom;
}

bool ExtInputField::HasOnScreenKeyboard() const {
    return engine::TouchScreenKeyboard::isSupported();
}

std::u16string ExtInputField::compositionString() const {
    // The length of this string is added to the stored caret positions, so the public positions
    // shift while the input method is composing.
    if (engine::EventSystem* es = engine::EventSystem::current()) return es->input.compositionString;
    return engine::TextComposition::compositionString();
}

// ---------------------------------------------------------------------------------------------
// Activation and deactivation

void ExtInputField::ActivateInputField() {
    engine::Text* t = m_TextComponent.get();
    if (!t || !t->font() || !IsActive() || !IsInteractable()) return;
    // Already editing, but the keyboard was put away: it is shown again with the current text, as
    // its own copy may be out of date.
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
    // A listener run by the selection change may have destroyed this field.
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
    // Taken after the selection listeners have run, so a change they make to the text belongs to
    // the state a cancel returns to.
    m_OriginalText = m_Text;
    m_OriginalRichText = richText();
    m_WasCanceled = false;
    SetCaretVisible();
    UpdateLabel();
}

void ExtInputField::DeactivateInputField() {
    if (!m_AllowInput) return;
    m_HasDoneFocusTransition = false;
    // Cleared before any event goes out, so a listener that deactivates the field again returns at
    // the first line and the end-edit event is not raised twice.
    m_AllowInput = false;
    if (engine::Graphic* p = m_Placeholder.get()) p->SetEnabled(m_Text.empty());
    if (m_TextComponent && IsInteractable()) {
        engine::Ref<ExtInputField> self(this);
        // The restore precedes the end-edit event, so its listeners find the text and markup from
        // activation rather than the cancelled input.
        if (m_WasCanceled) RestoreActivationMarkup();
        if (!self) return;
        if (m_Keyboard) {
            m_Keyboard->SetActive(false);
            m_Keyboard.reset();
        }
        m_CaretPosition = m_CaretSelectPosition = 0;
        // False means a listener destroyed the field, so even the geometry update below must be
        // skipped.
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
    // The base class is told only if the field outlived its end-edit listeners.
    if (self) Selectable::OnDeselect(e);
}

void ExtInputField::OnSubmit(engine::BaseEventData&) {
    if (!IsActive() || !IsInteractable()) return;
    // A submit during an edit does not ask for a second activation, which would overwrite the
    // saved original text.
    if (!m_AllowInput) m_ShouldActivateNextUpdate = true;
}

void ExtInputField::DoStateTransition(engine::SelectionState state, bool instant) {
    // After the first press the field looks highlighted until DeactivateInputField clears the
    // flag. Requests for Pressed, then Normal, are passed on as Pressed, then Highlighted, so
    // moving the pointer away does not make an edited field look idle.
    if (m_HasDoneFocusTransition) {
        state = engine::SelectionState::Highlighted;
    } else if (state == engine::SelectionState::Pressed) {
        m_HasDoneFocusTransition = true;
    }
    Selectable::DoStateTransition(state, instant);
}

}  // namespace QM
