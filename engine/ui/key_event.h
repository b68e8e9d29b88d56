#pragma once
// Keyboard events of the interface toolkit: the queue of key presses and commands that the
// selected control drains each frame (text fields), and the platform's global text composition.
//
// Contract (main thread only):
//  1. An injected event belongs to the next frame: PopEvent hands it out during that frame only,
//     in injection order; what the frame does not take is dropped when the frame is over.
//  2. The event system routes the frame's Return / keypad Enter, Escape and arrow presses as
//     submit, cancel and move events to the selected object when its update-selected handler did
//     not use the frame's events (event_system.h).
//  3. Loop::Reset forgets queued events and the composition.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/input.h"

namespace engine {

enum class EventType { KeyDown, KeyUp, ValidateCommand, ExecuteCommand };

// Modifier bits of a key event.
struct EventModifiers {
    static constexpr std::uint32_t None = 0;
    static constexpr std::uint32_t Shift = 1;
    static constexpr std::uint32_t Control = 2;
    static constexpr std::uint32_t Alt = 4;
    static constexpr std::uint32_t Command = 8;
};

// One keyboard event: a key press (with the character it types, 0 for none) or a command by name.
struct Event {
    EventType type = EventType::KeyDown;
    KeyCode keyCode = KeyCode::None;
    char16_t character = 0;
    std::uint32_t modifiers = EventModifiers::None;
    std::string commandName;

    bool shift() const { return (modifiers & EventModifiers::Shift) != 0; }
    bool control() const { return (modifiers & EventModifiers::Control) != 0; }
    bool alt() const { return (modifiers & EventModifiers::Alt) != 0; }
    bool command() const { return (modifiers & EventModifiers::Command) != 0; }

    // Takes the next event of the current frame into out; false when there is none.
    static bool PopEvent(Event& out);
    // Events of the current frame not taken yet (the event system's routing reads them).
    static std::vector<Event> PendingEvents();

    // The user side (tests, the demo): events for the next frame.
    static void InjectKeyDown(KeyCode key, char16_t character = 0, std::uint32_t modifiers = EventModifiers::None);
    // A key that only types a character (the keyboard layout's key code is not known).
    static void InjectCharacter(char16_t character, std::uint32_t modifiers = EventModifiers::None);
    static void InjectCommand(EventType type, std::string name);
};

// The input method's text under composition for the whole platform (the event system's input
// module has its own; text fields read that one when there is an event system).
class TextComposition {
  public:
    static const std::u16string& compositionString();
    static void SetCompositionString(std::u16string s);
};

}  // namespace engine
