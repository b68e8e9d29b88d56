#pragma once
// Listener lists of the interface toolkit ("events" of controls): up to three arguments.
//
// Contract (main thread only):
//  1. Invoke calls every listener present when it starts, in the order they were added.
//  2. A listener may add or remove listeners (also itself) while the list is being invoked:
//     a removed listener that has not run yet is skipped, an added one runs from the next Invoke.
//  3. Controls hold their lists through std::shared_ptr so that code and scripts can replace a
//     whole list object (the "event" properties of the controls).
//  4. A listener may destroy the list itself while it is being invoked (its control destroyed,
//     or the control's list replaced): the running Invoke holds the listeners' state, not the
//     event object, and calls the rest of the listeners present when it started.
//  5. A copy is a new list with the same listeners; it shares nothing with the original.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
requires(sizeof...(Args) <= 3) class UIEvent {
  public:
    using Listener = std::function<void(Args...)>;
    using ListenerId = std::uint64_t;

    UIEvent() : s_(std::make_shared<State>()) {}
    UIEvent(const UIEvent& other) : s_(std::make_shared<State>(other.s_->LiveCopy())) {}
    UIEvent& operator=(const UIEvent& other) {
        if (this != &other) s_ = std::make_shared<State>(other.s_->LiveCopy());
        return *this;
    }
    // A moved-from event is empty and usable.
    UIEvent(UIEvent&& other) noexcept : s_(std::exchange(other.s_, std::make_shared<State>())) {}
    UIEvent& operator=(UIEvent&& other) noexcept {
        if (this != &other) s_ = std::exchange(other.s_, std::make_shared<State>());
        return *this;
    }

    // Adds a listener; the id removes it again. An empty function is ignored (id 0).
    ListenerId AddListener(Listener fn) {
        if (!fn) return 0;
        s_->entries.push_back(Entry{++s_->lastId, std::move(fn), nullptr});
        return s_->lastId;
    }
    // Adds a listener that stands for `key` (a script's listener object), so it can be removed by
    // that identity: RemoveListenerByKey removes the last one added with the key.
    ListenerId AddListener(Listener fn, const void* key) {
        ListenerId id = AddListener(std::move(fn));
        if (id != 0) s_->entries.back().key = key;
        return id;
    }
    bool RemoveListenerByKey(const void* key) {
        auto& entries = s_->entries;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->key == key && it->fn) return RemoveListener(it->id);
        }
        return false;
    }
    bool RemoveListener(ListenerId id) {
        for (auto& e : s_->entries) {
            if (e.id == id && e.fn) {
                e.fn = nullptr;
                s_->dirty = true;
                s_->Compact();
                return true;
            }
        }
        return false;
    }
    void RemoveAllListeners() {
        for (auto& e : s_->entries) e.fn = nullptr;
        s_->dirty = true;
        s_->Compact();
    }
    int GetListenerCount() const {
        int n = 0;
        for (const auto& e : s_->entries) n += e.fn ? 1 : 0;
        return n;
    }

    void Invoke(Args... args) {
        // Only locals from here on: a listener may free this event object.
        const std::shared_ptr<State> s = s_;
        ++s->depth;
        const std::size_t count = s->entries.size();
        for (std::size_t i = 0; i < count && i < s->entries.size(); ++i) {
            if (!s->entries[i].fn) continue;
            // A copy keeps the callable alive when it removes itself while running.
            Listener fn = s->entries[i].fn;
            fn(args...);
        }
        --s->depth;
        s->Compact();
    }

  private:
    struct Entry {
        ListenerId id;
        Listener fn;
        const void* key = nullptr;
    };
    struct State {
        std::vector<Entry> entries;
        ListenerId lastId = 0;
        int depth = 0;
        bool dirty = false;

        void Compact() {
            if (depth > 0 || !dirty) return;
            std::erase_if(entries, [](const Entry& e) { return !e.fn; });
            dirty = false;
        }
        State LiveCopy() const {
            State c;
            c.lastId = lastId;
            for (const auto& e : entries)
                if (e.fn) c.entries.push_back(e);
            return c;
        }
    };

    std::shared_ptr<State> s_;
};

}  // namespace engine
