#pragma once
// SkipList<T>: an ordered collection (probabilistic skip list) with insertion, membership test,
// removal and in-order enumeration.
//
// Thread safety: none; one thread at a time.
//
// Invariants:
//   1. Level 0 links every node in ascending order (equal values in insertion order); every higher
//      level is a sorted sublist of the level below.
//   2. The head node has 33 links; node heights never exceed 32 and levels_ never exceeds 32.
//   3. The comparer returns -1, 0 or 1; a value counts as greater only when it returns exactly 1.
//   4. Every node is owned by the list and reachable at level 0 until Remove unlinks it there.

#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace QM {

template <class T>
class SkipListNode {
  public:
    // REQUIRES: height >= 0, else std::invalid_argument "Level must be >= 0!".
    SkipListNode(std::optional<T> value, int height) : value_(std::move(value)) {
        if (height < 0) throw std::invalid_argument("Level must be >= 0!");
        next_.assign(static_cast<std::size_t>(height), nullptr);
    }

    const T& Value() const { return *value_; }
    std::vector<SkipListNode*>& Next() { return next_; }
    const std::vector<SkipListNode*>& Next() const { return next_; }
    int Height() const { return static_cast<int>(next_.size()); }
    // True when level is below the node's height and the link at that level is set.
    bool HasNextAtLevel(int level) const {
        if (level < 0) throw std::invalid_argument("Level must be >= 0!");
        return level < Height() && next_[static_cast<std::size_t>(level)] != nullptr;
    }

  private:
    std::optional<T> value_;  // none for the head node
    std::vector<SkipListNode*> next_;
};

template <class T>
class SkipList {
  public:
    using Node = SkipListNode<T>;
    using Comparer = std::function<int(const T&, const T&)>;
    // A non-negative 31-bit random number per call.
    using RandomSource = std::function<std::uint32_t()>;
    static constexpr int kHeadLinks = 33;

    explicit SkipList(Comparer comparer = {}, RandomSource random = {})
        : comparer_(comparer ? std::move(comparer) : DefaultComparer()), random_(std::move(random)) {
        if (!random_) {
            auto seed =
                static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
            random_ = [rng = std::mt19937(seed)]() mutable {
                return static_cast<std::uint32_t>(rng() & 0x7FFFFFFF);
            };
        }
        Reset();
    }
    ~SkipList() { FreeAll(); }
    SkipList(const SkipList&) = delete;
    SkipList& operator=(const SkipList&) = delete;

    void Add(T value) {
        std::uint32_t r = random_() & 0x7FFFFFFF;
        int h = 0;
        if (r & 1u) {
            int run = std::countr_one(r);
            if (run >= levels_) {
                h = levels_;
                ++levels_;
            } else {
                h = run;
            }
        }
        Node* node = new Node(std::move(value), h + 1);
        Node* cur = &head_;
        for (int level = levels_ - 1; level >= 0; --level) {
            auto l = static_cast<std::size_t>(level);
            while (cur->Next()[l] != nullptr && comparer_(cur->Next()[l]->Value(), node->Value()) != 1)
                cur = cur->Next()[l];
            if (level <= h) {
                node->Next()[l] = cur->Next()[l];
                cur->Next()[l] = node;
            }
        }
    }

    // Adds each value in order.
    template <class Range>
    void AddRange(const Range& values) {
        for (const auto& v : values) Add(v);
    }
    template <class Range>
    void AddRange(const Range* values) {
        if (values != nullptr) AddRange(*values);
    }

    bool Contains(const T& value) const {
        const Node* cur = &head_;
        for (int level = levels_ - 1; level >= 0; --level) {
            auto l = static_cast<std::size_t>(level);
            while (cur->Next()[l] != nullptr) {
                int c = comparer_(cur->Next()[l]->Value(), value);
                if (c == 0) return true;
                if (c == 1) break;
                cur = cur->Next()[l];
            }
        }
        return false;
    }

    // Unlinks, level by level, the first node equal to value; true when any level unlinked one.
    bool Remove(const T& value) {
        Node* cur = &head_;
        Node* removedAtBottom = nullptr;
        bool removed = false;
        for (int level = levels_ - 1; level >= 0; --level) {
            auto l = static_cast<std::size_t>(level);
            while (cur->Next()[l] != nullptr && comparer_(cur->Next()[l]->Value(), value) < 0)
                cur = cur->Next()[l];
            Node* next = cur->Next()[l];
            if (next != nullptr && comparer_(next->Value(), value) == 0) {
                cur->Next()[l] = next->Next()[l];
                next->Next()[l] = nullptr;  // with duplicates another equal node may keep lower levels
                removed = true;
                if (level == 0) removedAtBottom = next;
            }
        }
        // The first equal node at level 0 is the first equal node at each of its levels, so it is
        // unlinked everywhere and can be freed.
        delete removedAtBottom;
        return removed;
    }

    void Clear() {
        FreeAll();
        Reset();
    }

    int Levels() const { return levels_; }
    const Node& HeadNode() const { return head_; }

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        Iterator() = default;
        explicit Iterator(const Node* n) : n_(n) {}
        const T& operator*() const { return n_->Value(); }
        const T* operator->() const { return &n_->Value(); }
        Iterator& operator++() {
            n_ = n_->Next()[0];
            return *this;
        }
        Iterator operator++(int) {
            Iterator t = *this;
            ++*this;
            return t;
        }
        bool operator==(const Iterator& o) const { return n_ == o.n_; }

      private:
        const Node* n_ = nullptr;
    };

    // Ascending order.
    Iterator begin() const { return Iterator(head_.Next()[0]); }
    Iterator end() const { return Iterator(); }

  private:
    static Comparer DefaultComparer() {
        return [](const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); };
    }

    void Reset() {
        levels_ = 1;
        head_.Next().assign(kHeadLinks, nullptr);
    }

    void FreeAll() {
        Node* n = head_.Next().empty() ? nullptr : head_.Next()[0];
        while (n != nullptr) {
            Node* next = n->Next()[0];
            delete n;
            n = next;
        }
    }

    Comparer comparer_;
    RandomSource random_;
    Node head_{std::nullopt, kHeadLinks};
    int levels_ = 1;
};

}  // namespace QM
