#pragma once
// ExtInputField: the chat input field. Its content is a '#' markup model (RichTextSeparation),
// edited in shown-text positions; m_Text is always the model's shown text. Two displays are fed:
// the plain label (the visible range of the shown text; its layout gives the caret and selection
// geometry) and the rich label (the markup of the visible range, turned into label tags by the
// scripts' parse delegate).
//
// Contract (main thread only):
//  1. After every label update m_Text == mRichTextSeq.GetShowingStr(0, DEFAULT_INDEX_END).
//  2. Positions are UTF-16 code units of the shown text; the input method's composition string
//     is never part of the model, but the internal caret positions count it.
//  3. The character limit holds for the model too: the keyboard, the value-changed event and the
//     label always show the same text.
//  4. Editing starts in the late-frame step after a select, click, submit or ActivateInputField,
//     and ends on Return/Escape, keyboard done or cancel, deselection or disable; a cancel
//     restores the text with its markup as it was at activation.
//  5. On the phone platforms (an on-screen keyboard) the late-frame step keeps the model in step
//     with the keyboard's text; elsewhere key events arrive through the update-selected notice.
//  6. A password field's text never reaches the log (the model's debug dump masks it).

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/loop/routine.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/canvas_update_registry.h"
#include "engine/ui/event_system.h"
#include "engine/ui/key_event.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/touch_screen_keyboard.h"
#include "engine/ui/ui_event.h"
#include "ui/rich_text.h"
#include "ui/rich_text_separation.h"

namespace QM {

// The property-setter rule: store only a changed value and report the change.
struct SetPropertyUtility {
    template <class T>
    static bool SetStruct(T& current, const T& value) {
        if (current == value) return false;
        current = value;
        return true;
    }
    static bool SetColor(engine::Color& current, engine::Color value) {
        if (current.r == value.r && current.g == value.g && current.b == value.b && current.a == value.a) return false;
        current = value;
        return true;
    }
};

class ExtInputField : public engine::Selectable,
                      public engine::IUpdateSelectedHandler,
                      public engine::IBeginDragHandler,
                      public engine::IDragHandler,
                      public engine::IEndDragHandler,
                      public engine::IPointerClickHandler,
                      public engine::ISubmitHandler,
                      public engine::ICanvasElement,
                      public engine::ILayoutElement {
  public:
    enum class ContentType {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
        Custom = 9
    };
    enum class InputType { Standard = 0, AutoCorrect = 1, Password = 2 };
    enum class CharacterValidation { None = 0, Integer = 1, Decimal = 2, Alphanumeric = 3, Name = 4, EmailAddress = 5 };
    enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
    enum class EditState { Continue = 0, Finish = 1 };

    class SubmitEvent : public engine::UIEvent<std::u16string> {};
    class OnChangeEvent : public engine::UIEvent<std::u16string> {};
    using DelegateParseRichText = std::function<std::u16string(const std::u16string& luaRichStr)>;
    using OnValidateInput = std::function<char16_t(const std::u16string& text, int charIndex, char16_t addedChar)>;

    static constexpr char16_t kSeparators[6] = {u' ', u'.', u',', u'\t', u'\r', u'\n'};
    static constexpr std::u16string_view kEmailSpecialCharacters = u"!#$%&'*+-/=?^_`{|}~";
    static constexpr float kHScrollSpeed = 0.05f;
    static constexpr float kVScrollSpeed = 0.1f;
    static constexpr int k_MaxTextLength = 16382;

    // ---- text and markup ----
    const std::u16string& text() const { return m_Text; }
    // The text setter: the value is parsed as markup (validated character by character when a
    // validator or a validation is set), cut to the character limit, then value changed is raised
    // and the label updated.
    void SetText(std::u16string value);
    std::u16string richText() const;
    std::u16string GetTotalText() const { return richText(); }
    DelegateParseRichText OnDelegateParseRichText;
    RichText* richTextComponent() const { return m_richTextComponent.get(); }
    void SetRichTextComponent(RichText* r) { m_richTextComponent = r; }
    engine::Text* textComponent() const { return m_TextComponent.get(); }
    void SetTextComponent(engine::Text* t);
    engine::Graphic* placeholder() const { return m_Placeholder.get(); }
    void SetPlaceholder(engine::Graphic* g) { m_Placeholder = g; }
    int characterLimit() const { return m_CharacterLimit; }
    void SetCharacterLimit(int limit);
    bool readOnly() const { return m_ReadOnly; }
    void SetReadOnly(bool v) { m_ReadOnly = v; }
    const std::shared_ptr<OnChangeEvent>& onValueChanged() const { return m_OnValueChanged; }
    void SetOnValueChanged(std::shared_ptr<OnChangeEvent> e) { m_OnValueChanged = std::move(e); }
    const std::shared_ptr<SubmitEvent>& onEndEdit() const { return m_OnEndEdit; }
    void SetOnEndEdit(std::shared_ptr<SubmitEvent> e) { m_OnEndEdit = std::move(e); }
    bool wasCanceled() const { return m_WasCanceled; }
    void ForceLabelUpdate() { UpdateLabel(); }
    const RichTextSeparation& richTextModel() const { return mRichTextSeq; }

    // ---- caret, selection, drawing ----
    int caretPosition() const { return m_CaretSelectPosition + CompositionLength(); }
    void SetCaretPosition(int v);
    int selectionAnchorPosition() const { return m_CaretPosition + CompositionLength(); }
    void SetSelectionAnchorPosition(int v);
    int selectionFocusPosition() const { return m_CaretSelectPosition + CompositionLength(); }
    void SetSelectionFocusPosition(int v);
    void MoveTextStart(bool shift);
    void MoveTextEnd(bool shift);
    float caretBlinkRate() const { return m_CaretBlinkRate; }
    void SetCaretBlinkRate(float v);
    int caretWidth() const { return m_CaretWidth; }
    void SetCaretWidth(int v);
    engine::Color caretColor() const;
    void SetCaretColor(engine::Color c);
    bool customCaretColor() const { return m_CustomCaretColor; }
    void SetCustomCaretColor(bool v);
    engine::Color selectionColor() const { return m_SelectionColor; }
    void SetSelectionColor(engine::Color c);
    bool caretVisible() const { return m_CaretVisible; }
    int drawStart() const { return m_DrawStart; }
    int drawEnd() const { return m_DrawEnd; }
    // The caret object's renderer (made on first drawing), or null.
    engine::CanvasRenderer* caretRenderer() const { return m_CachedInputRenderer.get(); }
    engine::RectTransform* caretRectTransform() const { return caretRectTrans.get(); }
    // The screen point in the text component's local space (see ScreenPointToLocalPointInRectangle).
    engine::Vector2 ScreenToLocal(engine::Vector2 screen) const;

    void SelectAll();
    std::u16string GetSelectedString() const;
    void MoveLeft(bool shift, bool ctrl);
    void MoveRight(bool shift, bool ctrl);
    void MoveUp(bool shift) { MoveUp(shift, true); }
    void MoveUp(bool shift, bool goToFirstChar);
    void MoveDown(bool shift) { MoveDown(shift, true); }
    void MoveDown(bool shift, bool goToLastChar);

    // ---- keyboard, composition, validation ----
    bool isFocused() const { return m_AllowInput; }
    void ActivateInputField();
    void DeactivateInputField();
    void ProcessEvent(const engine::Event& e) { KeyPressed(e); }
    ContentType contentType() const { return m_ContentType; }
    void SetContentType(ContentType t);
    LineType lineType() const { return m_LineType; }
    void SetLineType(LineType t);
    InputType inputType() const { return m_InputType; }
    void SetInputType(InputType t);
    CharacterValidation characterValidation() const { return m_CharacterValidation; }
    void SetCharacterValidation(CharacterValidation v);
    engine::TouchScreenKeyboardType keyboardType() const { return m_KeyboardType; }
    void SetKeyboardType(engine::TouchScreenKeyboardType t);
    bool multiLine() const { return m_LineType != LineType::SingleLine; }
    char16_t asteriskChar() const { return m_AsteriskChar; }
    void SetAsteriskChar(char16_t c);
    bool shouldHideMobileInput() const;
    void SetShouldHideMobileInput(bool v) { m_HideMobileInput = v; }
    void SetOnValidateInput(OnValidateInput v) { m_OnValidateInput = std::move(v); }
    // The keyboard opened for this field while it is being edited (null otherwise).
    engine::TouchScreenKeyboard* keyboard() const { return m_Keyboard.get(); }
    char16_t Validate(const std::u16string& text, int pos, char16_t ch) const;
    std::u16string compositionString() const;

    // ---- editing operations ----
    void Append(const std::u16string& input);
    virtual void Append(char16_t input);

    // ---- toolkit notifications ----
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;
    void OnUpdateSelected(engine::BaseEventData& e) override;
    void OnSubmit(engine::BaseEventData& e) override;
    void OnSelect(engine::BaseEventData& e) override;
    void OnDeselect(engine::BaseEventData& e) override;

    // ICanvasElement: draws at the late pre-render stage only.
    void Rebuild(engine::CanvasUpdate executing) override;
    engine::Transform* elementTransform() const override { return transform(); }
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    bool IsDestroyed() const override { return !alive(); }

    // ILayoutElement
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0.0f; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1.0f; }
    float minHeight() const override { return 0.0f; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1.0f; }
    int layoutPriority() const override { return 1; }

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    void DoStateTransition(engine::SelectionState state, bool instant) override;

    // Hooks.
    virtual void NotifyValueChange(const std::u16string& str) { mRichTextSeq.UpdateRichText(str); }
    virtual std::u16string GetShowingStr(const std::u16string& processed, int start, int end);
    virtual void OnUpdateLabelUI(const std::u16string& processed);

  private:
    bool InPassword() const { return m_InputType == InputType::Password; }
    int CompositionLength() const { return static_cast<int>(compositionString().size()); }
    int caretPositionInternal() const { return m_CaretPosition + CompositionLength(); }
    void SetCaretPositionInternal(int v);
    int caretSelectPositionInternal() const { return m_CaretSelectPosition + CompositionLength(); }
    void SetCaretSelectPositionInternal(int v);
    bool hasSelection() const { return caretPositionInternal() != caretSelectPositionInternal(); }
    void ClampPos(int& pos) const;

    void UpdateLabel();
    // Raise the events; false when a listener destroyed the field (nothing of it may be touched).
    bool SendOnValueChanged();
    bool SendOnSubmit();
    void Delete();
    void Backspace();
    void ForwardSpace();
    void Insert(char16_t c);
    // Whether c may go in at pos of text under the character limit and the cap on typed text.
    bool FitsAt(const std::u16string& text, int pos, char16_t c) const;
    void CutModelToLimit();
    void RestoreActivationMarkup();
    std::u16string WholeShownText() const;

    void ActivateInputFieldInternal();
    EditState KeyPressed(const engine::Event& e);
    bool IsValidChar(char16_t c) const;
    void EnforceContentType();
    void EnforceTextHOverflow();
    void SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> allowed);
    void SetToCustom();
    bool HasOnScreenKeyboard() const;

    void MarkGeometryAsDirty();
    void SetCaretVisible();
    void SetCaretActive();
    engine::Routine CaretBlink();
    engine::Routine MouseDragOutsideRect(int pointerId, engine::InputButton button);
    bool MayDrag(const engine::PointerEventData& e) const;
    engine::Vector2 PointerLocal(const engine::PointerEventData& e) const;
    void SetDrawRangeToContainCaretPosition(int caretPos);
    void UpdateCaretFromKeyboard();
    // The late step's two halves for the on-screen keyboard: once it is closed, and while it is open.
    void TakeClosedKeyboardText(const engine::Ref<ExtInputField>& self);
    bool TakeKeyboardText(const engine::Ref<ExtInputField>& self, const std::u16string& v);
    void AssignPositioningIfNeeded();
    void UpdateCaretMaterial();
    void UpdateGeometry();
    void OnFillVBO(engine::Mesh& mesh);
    void GenerateCaret(engine::VertexHelper& vbo, engine::Vector2 roundingOffset);
    void GenerateHighlight(engine::VertexHelper& vbo, engine::Vector2 roundingOffset);
    int FindtNextWordBegin() const;
    int FindtPrevWordBegin() const;
    int GetCharacterIndexFromPosition(engine::Vector2 pos) const;
    int GetUnclampedCharacterLineFromPosition(engine::Vector2 pos, const engine::TextGenerator& gen) const;
    int LineUpCharacterPosition(int originalPos, bool goToFirstChar) const;
    int LineDownCharacterPosition(int originalPos, bool goToLastChar) const;
    void RegisterTextCallbacks();
    void UnregisterTextCallbacks();

    std::shared_ptr<engine::TouchScreenKeyboard> m_Keyboard;
    engine::Ref<RichText> m_richTextComponent;
    RichTextSeparation mRichTextSeq;
    engine::Ref<engine::Text> m_TextComponent;
    engine::Ref<engine::Graphic> m_Placeholder;
    ContentType m_ContentType = ContentType::Standard;
    InputType m_InputType = InputType::Standard;
    char16_t m_AsteriskChar = u'*';
    engine::TouchScreenKeyboardType m_KeyboardType = engine::TouchScreenKeyboardType::Default;
    LineType m_LineType = LineType::SingleLine;
    bool m_HideMobileInput = false;
    CharacterValidation m_CharacterValidation = CharacterValidation::None;
    int m_CharacterLimit = 0;
    std::shared_ptr<SubmitEvent> m_OnEndEdit = std::make_shared<SubmitEvent>();
    std::shared_ptr<OnChangeEvent> m_OnValueChanged = std::make_shared<OnChangeEvent>();
    OnValidateInput m_OnValidateInput;
    engine::Color m_CaretColor{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
    bool m_CustomCaretColor = false;
    engine::Color m_SelectionColor{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
    std::u16string m_Text;
    float m_CaretBlinkRate = 0.85f;
    int m_CaretWidth = 1;
    bool m_ReadOnly = false;
    int m_CaretPosition = 0;
    int m_CaretSelectPosition = 0;
    engine::Ref<engine::RectTransform> caretRectTrans;
    std::array<engine::UIVertex, 4> m_CursorVerts;
    engine::TextGenerator m_InputTextCache;
    engine::Ref<engine::CanvasRenderer> m_CachedInputRenderer;
    bool m_PreventFontCallback = false;
    engine::Mesh m_Mesh;
    bool m_AllowInput = false;
    bool m_ShouldActivateNextUpdate = false;
    bool m_UpdateDrag = false;
    bool m_DragPositionOutOfBounds = false;
    bool m_CaretVisible = false;
    engine::RoutineHandle m_BlinkCoroutine;
    float m_BlinkStartTime = 0.0f;
    int m_DrawStart = 0;
    int m_DrawEnd = 0;
    engine::RoutineHandle m_DragCoroutine;
    std::u16string m_OriginalText;
    // The markup at activation: a cancel restores images, links and colours, not only the text.
    std::u16string m_OriginalRichText;
    bool m_WasCanceled = false;
    bool m_HasDoneFocusTransition = false;
    engine::Event m_ProcessingEvent;

    engine::Ref<engine::Text> callbackTarget_;
    engine::UIEvent<>::ListenerId geometryListener_ = 0;
    engine::UIEvent<>::ListenerId labelListener_ = 0;
    engine::UIEvent<>::ListenerId materialListener_ = 0;
};

}  // namespace QM
