#pragma once
// The on-screen keyboard of the phone platforms, headless: a text field opens it with its text,
// and the user side (tests, the demo) types into it, moves its selection and closes it with done
// or cancel, between frames, the way a person at the phone would.
//
// Contract (main thread only):
//  1. isSupported() is true on the phone platforms (Application::isMobilePlatform()).
//  2. Open makes the returned keyboard the visible one (a keyboard open before is hidden). It
//     stays active until it is closed by the user (done, cancel) or hidden by its owner
//     (SetActive(false)); a hidden keyboard can be shown again.
//  3. Setting the text puts the selection at its end. Selections are [start, start + length)
//     within the text.
//  4. Loop::Reset closes every keyboard and restores the static settings.

#include <memory>
#include <string>

namespace engine {

enum class TouchScreenKeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    NetworkAccount = 8,
    Social = 9,
    Search = 10,
};

struct RangeInt {
    int start = 0;
    int length = 0;
    int end() const { return start + length; }
};

class TouchScreenKeyboard : public std::enable_shared_from_this<TouchScreenKeyboard> {
  public:
    enum class Status { Visible, Done, Canceled, LostFocus };

    static bool isSupported();
    static std::shared_ptr<TouchScreenKeyboard> Open(std::u16string text,
                                                     TouchScreenKeyboardType type = TouchScreenKeyboardType::Default,
                                                     bool autocorrection = true, bool multiline = false,
                                                     bool secure = false);
    // The keyboard shown now (null when none is).
    static std::shared_ptr<TouchScreenKeyboard> visible();
    // Whether keyboards hide their own input line above the keys.
    static bool hideInput();
    static void SetHideInput(bool hide);
    // Whether this platform's keyboards report their selection (true unless a test says not).
    static void SetSelectionSupported(bool supported);

    const std::u16string& text() const { return text_; }
    void SetText(std::u16string text);
    bool active() const { return active_; }
    // Hides (false) or shows again (true) the keyboard.
    void SetActive(bool active);
    Status status() const { return status_; }
    bool done() const { return status_ != Status::Visible; }
    bool wasCanceled() const { return status_ == Status::Canceled; }
    bool canGetSelection() const;
    RangeInt selection() const { return selection_; }

    // How it was opened.
    TouchScreenKeyboardType type() const { return type_; }
    bool autocorrection() const { return autocorrection_; }
    bool multiline() const { return multiline_; }
    bool secure() const { return secure_; }

    // ---- the user side ----
    // Types text over the selection; the caret ends after it.
    void UserType(std::u16string_view typed);
    // Deletes the selection, or the code unit before the caret.
    void UserBackspace();
    void UserSetText(std::u16string text);
    void UserSetSelection(int start, int length);
    void UserDone();
    void UserCancel();

  private:
    void Close(Status status);

    std::u16string text_;
    RangeInt selection_;
    Status status_ = Status::Visible;
    bool active_ = true;
    TouchScreenKeyboardType type_ = TouchScreenKeyboardType::Default;
    bool autocorrection_ = true;
    bool multiline_ = false;
    bool secure_ = false;
};

}  // namespace engine
