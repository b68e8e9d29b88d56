#pragma once
// The class-library collections the scripts reach under short names: "ListInt" (a list of 32-bit
// integers) and "DictIntStr" (a dictionary from 32-bit integer to text), with the behaviour of the
// base library's generic list and dictionary: bad indexes and missing keys are errors of the
// base library's kinds, searches take predicates, the sort is by value or by a comparison.
// Main thread only (the scripts' objects).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/adapters/custom_callbacks.h"

namespace QM::Lua {

class ListInt {
  public:
    using Pred = std::shared_ptr<Custom::Predicate_Int>;
    ListInt() = default;
    explicit ListInt(std::vector<std::int32_t> v) : v_(std::move(v)) {}

    void Add(std::int32_t item) { v_.push_back(item); }
    void AddRange(ListInt* other);
    std::shared_ptr<ListInt> AsReadOnly() const { return std::make_shared<ListInt>(v_); }
    // Index of the item in the sorted list, or the bitwise complement of where it would go.
    std::int32_t BinarySearch(std::int32_t item) const;
    void Clear() { v_.clear(); }
    bool Contains(std::int32_t item) const;
    bool Exists(Pred match) const { return FindIndex(std::move(match)) >= 0; }
    std::int32_t Find(Pred match) const;
    std::shared_ptr<ListInt> FindAll(Pred match) const;
    std::int32_t FindIndex(Pred match) const { return FindIndexIn(0, Count(), match); }
    std::int32_t FindIndexFrom(std::int32_t start, Pred match) const {
        return FindIndexIn(start, Count() - start, match);
    }
    std::int32_t FindIndexIn(std::int32_t start, std::int32_t count, Pred match) const;
    std::int32_t FindLast(Pred match) const;
    std::int32_t FindLastIndex(Pred match) const { return FindLastIndexIn(Count() - 1, Count(), match); }
    std::int32_t FindLastIndexFrom(std::int32_t start, Pred match) const {
        return FindLastIndexIn(start, start + 1, match);
    }
    std::int32_t FindLastIndexIn(std::int32_t start, std::int32_t count, Pred match) const;
    void ForEach(std::shared_ptr<Custom::Action_Int> action) const;
    std::shared_ptr<ListInt> GetRange(std::int32_t index, std::int32_t count) const;
    std::int32_t IndexOf(std::int32_t item) const;
    void Insert(std::int32_t index, std::int32_t item);
    void InsertRange(std::int32_t index, ListInt* other);
    std::int32_t LastIndexOf(std::int32_t item) const;
    bool Remove(std::int32_t item);
    std::int32_t RemoveAll(Pred match);
    void RemoveAt(std::int32_t index);
    void RemoveRange(std::int32_t index, std::int32_t count);
    void Reverse();
    void Sort();
    void SortBy(std::shared_ptr<Custom::Comparison_Int> comparison);
    std::shared_ptr<std::vector<std::int32_t>> ToArray() const {
        return std::make_shared<std::vector<std::int32_t>>(v_);
    }
    void TrimExcess() { v_.shrink_to_fit(); }
    bool TrueForAll(Pred match) const;

    std::int32_t Capacity() const { return static_cast<std::int32_t>(v_.capacity()); }
    void SetCapacity(std::int32_t n);
    std::int32_t Count() const { return static_cast<std::int32_t>(v_.size()); }
    std::int32_t GetItem(std::int32_t index) const;
    void SetItem(std::int32_t index, std::int32_t item);

    const std::vector<std::int32_t>& values() const { return v_; }

  private:
    void CheckRange(std::int32_t index, std::int32_t count) const;
    std::vector<std::int32_t> v_;
};

class DictIntStr {
  public:
    void Add(std::int32_t key, std::string value);
    void Clear() { m_.clear(); }
    bool ContainsKey(std::int32_t key) const { return m_.count(key) != 0; }
    bool ContainsValue(const std::string& value) const;
    // Serialization hooks of the base library; nothing is serialized here.
    void GetObjectData() const {}
    void OnDeserialization() {}
    bool Remove(std::int32_t key) { return m_.erase(key) != 0; }
    bool TryGetValue(std::int32_t key, std::string& value) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(m_.size()); }
    // How keys compare (as integers).
    std::string Comparer() const { return "integer"; }
    std::shared_ptr<std::vector<std::int32_t>> Keys() const;
    std::shared_ptr<std::vector<std::string>> Values() const;
    std::string GetItem(std::int32_t key) const;
    void SetItem(std::int32_t key, std::string value) { m_[key] = std::move(value); }
    const std::map<std::int32_t, std::string>& entries() const { return m_; }

  private:
    std::map<std::int32_t, std::string> m_;
};

}  // namespace QM::Lua
