/*
 * Keeps a queue of keyboard events stamped with the frame they belong to, plus the composition
 * text. The Inject functions append through Push, and both readers first discard stale entries
 * with Expire.
 */
#include "engine/ui/key_event.h"

#include <deque>
#include <utility>

#include "engine/loop/loop.h"
#include "engine/loop/time.h"

namespace engine {
namespace {

struct Queued {
    int frame;
    Event event;
};

struct KeyState {
    std::deque<Queued> queue;
    std::u16string composition;
};

KeyState& State() {
    static KeyState* state = [] {
        auto* s = new KeyState();
        // The hook is added once and resets the contents in place, so the pointer it captured
        // stays valid.
        Loop::AddResetHook([s] { *s = KeyState(); });
        return s;
    }();
    return *state;
}

// Drops what earlier frames left behind.
void Expire(std::deque<Queued>& q) {
    const int now = Time::frameCount();
    while (!q.empty() && q.front().frame < now) q.pop_front();
}

void Push(Event e) {
    // An event injected in frame 10 is stamped 11: PopEvent refuses it in 10, returns it in 11 and
    // drops it in 12.
    State().queue.push_back(Queued{Time::frameCount() + 1, std::move(e)});
}

}  // namespace

bool Event::PopEvent(Event& out) {
    auto& q = State().queue;
    Expire(q);
    if (q.empty() || q.front().frame != Time::frameCount()) return false;
    out = std::move(q.front().event);
    q.pop_front();
    return true;
}

// Returns copies, so the events stay available to PopEvent.
std::vector<Event> Event::PendingEvents() {
    auto& q = State().queue;
    Expire(q);
    std::vector<Event> out;
    for (const Queued& e : q) {
        if (e.frame == Time::frameCount()) out.push_back(e.event);
    }
    return out;
}

void Event::InjectKeyDown(KeyCode key, char16_t character, std::uint32_t modifiers) {
    Event e;
    e.type = EventType::KeyDown;
    e.keyCode = key;
    e.character = character;
    e.modifiers = modifiers;
    Push(std::move(e));
}

void Event::InjectCharacter(char16_t character, std::uint32_t modifiers) {
    InjectKeyDown(KeyCode::None, character, modifiers);
}

void Event::InjectCommand(EventType type, std::string name) {
    Event e;
    e.type = type;
    e.commandName = std::move(name);
    Push(std::move(e));
}

const std::u16string& TextComposition::compositionString() {
    return State().composition;
}

void TextComposition::SetCompositionString(std::u16string s) {
    State().composition = std::move(s);
}

}  // namespace engine
