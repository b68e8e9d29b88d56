/*
 * Keeps one process-wide state with the keyboard now shown and the static settings, while each
 * keyboard holds its own text, selection and status. Open and SetActive(true) take the visible
 * slot from the keyboard before; hiding or closing gives it up. The user-side calls edit text and
 * selection together, so the selection stays within the text.
 */
#include "engine/ui/touch_screen_keyboard.h"

#include <algorithm>

#include "engine/app/application.h"
#include "engine/loop/loop.h"

namespace engine {
namespace {

struct KeyboardState {
    std::shared_ptr<TouchScreenKeyboard> visible;
    bool hideInput = false;
    bool selectionSupported = true;
};

KeyboardState& State() {
    static KeyboardState* state = [] {
        auto* s = new KeyboardState();
        // The hook resets the object in place, so references returned by State() stay valid.
        Loop::AddResetHook([s] { *s = KeyboardState(); });
        return s;
    }();
    return *state;
}

}  // namespace

bool TouchScreenKeyboard::isSupported() {
    return Application::isMobilePlatform();
}

std::shared_ptr<TouchScreenKeyboard> TouchScreenKeyboard::Open(std::u16string text, TouchScreenKeyboardType type,
                                                               bool autocorrection, bool multiline, bool secure) {
    auto& s = State();
    // The old keyboard loses only its active flag; its status stays Visible, so its owner can show
    // it again.
    if (s.visible) s.visible->active_ = false;
    auto k = std::make_shared<TouchScreenKeyboard>();
    k->type_ = type;
    k->autocorrection_ = autocorrection;
    k->multiline_ = multiline;
    k->secure_ = secure;
    k->SetText(std::move(text));
    s.visible = k;
    return k;
}

std::shared_ptr<TouchScreenKeyboard> TouchScreenKeyboard::visible() {
    auto& s = State();
    return s.visible && s.visible->active_ ? s.visible : nullptr;
}

bool TouchScreenKeyboard::hideInput() {
    return State().hideInput;
}

void TouchScreenKeyboard::SetHideInput(bool hide) {
    State().hideInput = hide;
}

void TouchScreenKeyboard::SetSelectionSupported(bool supported) {
    State().selectionSupported = supported;
}

bool TouchScreenKeyboard::canGetSelection() const {
    return State().selectionSupported;
}

void TouchScreenKeyboard::SetText(std::u16string text) {
    text_ = std::move(text);
    selection_ = RangeInt{static_cast<int>(text_.size()), 0};
}

void TouchScreenKeyboard::SetActive(bool active) {
    if (active && done()) return;  // a closed keyboard is not shown again
    active_ = active;
    auto& s = State();
    if (active) {
        if (s.visible && s.visible.get() != this) s.visible->active_ = false;
        // Needs the object to be owned by a shared_ptr, as those from Open are.
        s.visible = shared_from_this();
    } else if (s.visible.get() == this) {
        s.visible.reset();
    }
}

void TouchScreenKeyboard::UserType(std::u16string_view typed) {
    const int n = static_cast<int>(text_.size());
    // Typing "ey" over [1, 4) of "hello" gives "heyo" with the caret at 1 + 2 = 3.
    const int start = std::clamp(selection_.start, 0, n);
    const int end = std::clamp(selection_.end(), start, n);
    text_.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), typed);
    selection_ = RangeInt{start + static_cast<int>(typed.size()), 0};
}

void TouchScreenKeyboard::UserBackspace() {
    const int n = static_cast<int>(text_.size());
    int start = std::clamp(selection_.start, 0, n);
    int end = std::clamp(selection_.end(), start, n);
    // With no selection the range grows one unit to the left: caret 3 in "abc" erases [2, 3) and
    // ends at 2. At the start of the text nothing happens.
    if (start == end) {
        if (start == 0) return;
        --start;
    }
    text_.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    selection_ = RangeInt{start, 0};
}

void TouchScreenKeyboard::UserSetText(std::u16string text) {
    SetText(std::move(text));
}

void TouchScreenKeyboard::UserSetSelection(int start, int length) {
    const int n = static_cast<int>(text_.size());
    // The start is clamped first so that n - start cannot be negative; in a text of 5 units, (3,
    // 10) becomes start 3, length 2.
    start = std::clamp(start, 0, n);
    selection_ = RangeInt{start, std::clamp(length, 0, n - start)};
}

void TouchScreenKeyboard::UserDone() {
    Close(Status::Done);
}

void TouchScreenKeyboard::UserCancel() {
    Close(Status::Canceled);
}

void TouchScreenKeyboard::Close(Status status) {
    // The first close wins: a cancel after done leaves the status at Done.
    if (done()) return;
    status_ = status;
    active_ = false;
    auto& s = State();
    // Keep this last: the slot may hold the final reference, and the reset would then destroy this
    // object.
    if (s.visible.get() == this) s.visible.reset();
}

}  // namespace engine
