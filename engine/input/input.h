#pragma once
// Key input of the stand-in platform: headless, so key releases are injected (by tests and the
// demo) and read back by the frame they belong to.
//
// Contract (main thread only): InjectKeyUp(k) makes GetKeyUp(k) true for the whole of the next
// frame and false otherwise. Loop::Reset forgets injected keys.

namespace engine {

enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    A = 97,
    C = 99,
    V = 118,
    X = 120,
    Delete = 127,
    KeypadEnter = 271,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Home = 278,
    End = 279,
};

class Input {
  public:
    // True during the frame in which the key was released.
    static bool GetKeyUp(KeyCode key);
    // Records a release of the key for the next frame.
    static void InjectKeyUp(KeyCode key);
};

}  // namespace engine
