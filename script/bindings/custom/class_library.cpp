/*
 * Implements an integer list over a vector and an integer-to-string dictionary over an ordered
 * map, and registers both with Lua next to a small clipboard class. List methods check their
 * arguments before they touch the elements and report bad ones by throwing HostError with the name
 * of an exception kind. Methods that call back into a script work on a copy of the elements,
 * because the callback may change the same list. The shorter search forms in the header forward to
 * the range versions here, so the bounds rules live in one place. Registration then gives several
 * C++ methods one overloaded script name.
 */
#include "script/bindings/custom/class_library.h"

#include <algorithm>

#include "engine/lua/errors.h"
#include "engine/ui/clipboard.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::lua::HostError;

// The argument starts the message, so "count" gives "count was out of range." Being noreturn, it
// serves as a guard: the code after a failed check is not reached.
[[noreturn]] void OutOfRange(const char* what) {
    throw HostError(std::string(what) + " was out of range.", "ArgumentOutOfRangeException");
}
// Called before the loop, so a missing predicate is an error even on an empty list, where it would
// not have been invoked.
void NeedMatch(const ListInt::Pred& match) {
    if (!match) throw HostError("Value cannot be null.", "ArgumentNullException");
}
}  // namespace

// Comparing with Count() - count avoids the overflow that index + count could cause; count is
// known not to be negative by then. With 5 items, index 3 and count 2 pass (3 > 3 is false), while
// count 3 fails (3 > 2). Index 5 with count 0 is a valid empty range.
void ListInt::CheckRange(std::int32_t index, std::int32_t count) const {
    if (index < 0 || count < 0 || index > Count() - count) OutOfRange("Index");
}

void ListInt::AddRange(ListInt* other) {
    if (other == nullptr) throw HostError("Value cannot be null.", "ArgumentNullException");
    std::vector<std::int32_t> copy = other->v_;  // the list may be added to itself
    // A vector must not be given iterators into itself here, since growing could free the storage
    // being read.
    v_.insert(v_.end(), copy.begin(), copy.end());
}

// The list must already be in ascending order. In 10, 20, 30 a search for 20 gives 1; a search for
// 25 stops at index 2 and gives ~2, which is -3, and the caller gets the insertion point back as
// ~(-3) = 2. Among duplicates the first index is returned.
std::int32_t ListInt::BinarySearch(std::int32_t item) const {
    auto it = std::lower_bound(v_.begin(), v_.end(), item);
    auto i = static_cast<std::int32_t>(it - v_.begin());
    return it != v_.end() && *it == item ? i : ~i;
}

bool ListInt::Contains(std::int32_t item) const {
    return IndexOf(item) >= 0;
}

std::int32_t ListInt::Find(Pred match) const {
    NeedMatch(match);
    // The temporary copy lives until the loop ends, so a predicate that changes the list cannot
    // invalidate the iteration.
    for (std::int32_t v : std::vector<std::int32_t>(v_))
        if ((*match)(v)) return v;
    // Zero means no match, but a matching element may also be 0; FindIndex or Exists tells the two
    // apart.
    return 0;
}

// Matches keep their order in a new list, which is empty, not null, when nothing matches.
std::shared_ptr<ListInt> ListInt::FindAll(Pred match) const {
    NeedMatch(match);
    auto out = std::make_shared<ListInt>();
    for (std::int32_t v : std::vector<std::int32_t>(v_))
        if ((*match)(v)) out->Add(v);
    return out;
}

// The result is an index into the whole list, not an offset from start. A start equal to Count()
// is accepted with count 0 and gives -1.
std::int32_t ListInt::FindIndexIn(std::int32_t start, std::int32_t count, Pred match) const {
    NeedMatch(match);
    if (start < 0 || start > Count()) OutOfRange("startIndex");
    if (count < 0 || start > Count() - count) OutOfRange("count");
    std::vector<std::int32_t> copy = v_;  // a predicate may change the list
    for (std::int32_t i = start; i < start + count; ++i)
        if ((*match)(copy[static_cast<std::size_t>(i)])) return i;
    return -1;
}

std::int32_t ListInt::FindLast(Pred match) const {
    NeedMatch(match);
    const std::vector<std::int32_t> copy = v_;  // a predicate may change the list
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        if ((*match)(*it)) return *it;
    return 0;
}

// Searches backwards: start is the highest index tested and count says how many to test. With 5
// items, start 3 and count 2 test index 3, then 2.
std::int32_t ListInt::FindLastIndexIn(std::int32_t start, std::int32_t count, Pred match) const {
    NeedMatch(match);
    // An empty list accepts only -1, which is what FindLastIndex passes when Count() is 0.
    if (Count() == 0) {
        if (start != -1) OutOfRange("startIndex");
    } else if (start < 0 || start >= Count()) {
        OutOfRange("startIndex");
    }
    // The lowest index tested is start - count + 1 and must not fall below 0, so start 1 allows a
    // count of 2 at most.
    if (count < 0 || start - count + 1 < 0) OutOfRange("count");
    std::vector<std::int32_t> copy = v_;
    for (std::int32_t i = start; i > start - count; --i)
        if ((*match)(copy[static_cast<std::size_t>(i)])) return i;
    return -1;
}

// The values visited are fixed on entry; items the action adds or removes do not change them.
void ListInt::ForEach(std::shared_ptr<Custom::Action_Int> action) const {
    if (!action) throw HostError("Value cannot be null.", "ArgumentNullException");
    for (std::int32_t v : std::vector<std::int32_t>(v_)) (*action)(v);
}

std::shared_ptr<ListInt> ListInt::GetRange(std::int32_t index, std::int32_t count) const {
    CheckRange(index, count);
    return std::make_shared<ListInt>(
        std::vector<std::int32_t>(v_.begin() + index, v_.begin() + index + count));
}

std::int32_t ListInt::IndexOf(std::int32_t item) const {
    auto it = std::find(v_.begin(), v_.end(), item);
    return it == v_.end() ? -1 : static_cast<std::int32_t>(it - v_.begin());
}

// An index equal to Count() is allowed and appends, unlike in RemoveAt, GetItem and SetItem.
void ListInt::Insert(std::int32_t index, std::int32_t item) {
    if (index < 0 || index > Count()) OutOfRange("Index");
    v_.insert(v_.begin() + index, item);
}

void ListInt::InsertRange(std::int32_t index, ListInt* other) {
    if (other == nullptr) throw HostError("Value cannot be null.", "ArgumentNullException");
    if (index < 0 || index > Count()) OutOfRange("Index");
    // Copied so that a list can be inserted into itself: 1, 2 inserted at index 1 gives 1, 1, 2,
    // 2.
    std::vector<std::int32_t> copy = other->v_;
    v_.insert(v_.begin() + index, copy.begin(), copy.end());
}

std::int32_t ListInt::LastIndexOf(std::int32_t item) const {
    auto it = std::find(v_.rbegin(), v_.rend(), item);
    // Turns the reverse position into a forward index: for 7 in 7, 8, 7 the distance to rend is 3,
    // so the result is 2.
    return it == v_.rend() ? -1 : static_cast<std::int32_t>(v_.rend() - it - 1);
}

// Removes the first occurrence only; later duplicates stay.
bool ListInt::Remove(std::int32_t item) {
    std::int32_t i = IndexOf(item);
    if (i < 0) return false;
    v_.erase(v_.begin() + i);
    return true;
}

std::int32_t ListInt::RemoveAll(Pred match) {
    NeedMatch(match);
    std::vector<std::int32_t> kept;
    for (std::int32_t v : std::vector<std::int32_t>(v_))
        if (!(*match)(v)) kept.push_back(v);
    // Must be computed before the move, while v_ still holds the old elements. Removing the even
    // values from 1, 2, 3, 4 keeps two, so 4 - 2 = 2 is returned.
    auto removed = static_cast<std::int32_t>(v_.size() - kept.size());
    v_ = std::move(kept);
    return removed;
}

void ListInt::RemoveAt(std::int32_t index) {
    if (index < 0 || index >= Count()) OutOfRange("Index");
    v_.erase(v_.begin() + index);
}

void ListInt::RemoveRange(std::int32_t index, std::int32_t count) {
    CheckRange(index, count);
    v_.erase(v_.begin() + index, v_.begin() + index + count);
}

void ListInt::Reverse() {
    std::reverse(v_.begin(), v_.end());
}

void ListInt::Sort() {
    std::sort(v_.begin(), v_.end());
}

void ListInt::SortBy(std::shared_ptr<Custom::Comparison_Int> comparison) {
    if (!comparison) throw HostError("Value cannot be null.", "ArgumentNullException");
    // A script comparison may be inconsistent: a stable merge never reads out of bounds.
    std::vector<std::int32_t> copy = v_;
    // A negative result puts a before b, and elements that compare equal keep their order. A
    // comparison returning b - a therefore sorts small values in descending order.
    std::stable_sort(copy.begin(), copy.end(),
                     [&](std::int32_t a, std::int32_t b) { return (*comparison)(a, b) < 0; });
    // The list is replaced only once sorting has finished, so an exception from the comparison
    // leaves the sort unapplied; changes the comparison itself made to the list are overwritten.
    v_ = std::move(copy);
}

// Stops at the first element that fails; an empty list gives true.
bool ListInt::TrueForAll(Pred match) const {
    NeedMatch(match);
    for (std::int32_t v : std::vector<std::int32_t>(v_))
        if (!(*match)(v)) return false;
    return true;
}

void ListInt::SetCapacity(std::int32_t n) {
    // Also rejects negative values, as Count() is at least 0, which makes the casts to size_t
    // below valid.
    if (n < Count()) OutOfRange("capacity");
    engine::lua::CheckScriptAllocation(static_cast<std::size_t>(n), sizeof(std::int32_t), "A list", "items");
    if (n < Capacity()) {
        // reserve never lowers the capacity, so spare storage is given up first and then grown
        // back to n. The shrink is a non-binding request, so the capacity may stay above n.
        v_.shrink_to_fit();
        v_.reserve(static_cast<std::size_t>(n));
    } else {
        v_.reserve(static_cast<std::size_t>(n));
    }
}

std::int32_t ListInt::GetItem(std::int32_t index) const {
    if (index < 0 || index >= Count()) OutOfRange("Index");
    return v_[static_cast<std::size_t>(index)];
}

void ListInt::SetItem(std::int32_t index, std::int32_t item) {
    if (index < 0 || index >= Count()) OutOfRange("Index");
    v_[static_cast<std::size_t>(index)] = item;
}

// emplace leaves an existing entry untouched and reports it, which becomes the error; SetItem
// overwrites instead.
void DictIntStr::Add(std::int32_t key, std::string value) {
    if (!m_.emplace(key, std::move(value)).second)
        throw HostError("An item with the same key has already been added. Key: " + std::to_string(key),
                        "ArgumentException");
}

// Scans the entries one by one, as the map is ordered by key and not by value.
bool DictIntStr::ContainsValue(const std::string& value) const {
    return std::any_of(m_.begin(), m_.end(), [&](const auto& kv) { return kv.second == value; });
}

// The output is overwritten on a miss too, so callers must go by the returned bool.
bool DictIntStr::TryGetValue(std::int32_t key, std::string& value) const {
    auto it = m_.find(key);
    value = it == m_.end() ? std::string() : it->second;
    return it != m_.end();
}

// A snapshot in ascending key order. Values walks the map the same way, so positions in the two
// results match if the dictionary has not changed in between.
std::shared_ptr<std::vector<std::int32_t>> DictIntStr::Keys() const {
    auto out = std::make_shared<std::vector<std::int32_t>>();
    for (const auto& kv : m_) out->push_back(kv.first);
    return out;
}

std::shared_ptr<std::vector<std::string>> DictIntStr::Values() const {
    auto out = std::make_shared<std::vector<std::string>>();
    for (const auto& kv : m_) out->push_back(kv.second);
    return out;
}

// Uses find because reading a missing key must fail, not insert an entry.
std::string DictIntStr::GetItem(std::int32_t key) const {
    auto it = m_.find(key);
    if (it == m_.end())
        throw HostError("The given key '" + std::to_string(key) + "' was not present in the dictionary.",
                        "KeyNotFoundException");
    return it->second;
}

// The clipboard entry: the system clipboard's text.
struct Clipboard {
    // The engine qualifier matters: inside this struct a plain Clipboard::SetText would name this
    // function and call itself.
    static void SetText(std::string text) { engine::Clipboard::SetText(std::move(text)); }
    static std::string GetText() { return engine::Clipboard::GetText(); }
};

void Lua_Clipboard::reg(lua_State* L) {
    Class<Clipboard>(L, "Clipboard")
        .Ctor<>()
        .Method<&Clipboard::SetText>("SetText")
        .Method<&Clipboard::GetText>("GetText")
        .Finish();
}

void Lua_ListInt::reg(lua_State* L) {
    using V = ListInt;
    // The explicit reference return type hands out the list's own vector; a lambda with a deduced
    // return type would return a copy.
    engine::lua::SetEnumerable<V>([](const V& v) -> const auto& { return v.values(); });
    Class<V>(L, "ListInt")
        .Ctor<>()
        .Method<&V::Add>("Add")
        .Method<&V::AddRange>("AddRange")
        .Method<&V::AsReadOnly>("AsReadOnly")
        .Method<&V::BinarySearch>("BinarySearch")
        .Method<&V::Clear>("Clear")
        .Method<&V::Contains>("Contains")
        .Method<&V::Exists>("Exists")
        .Method<&V::Find>("Find")
        .Method<&V::FindAll>("FindAll")
        .Overloads<Fn<&V::FindIndex>, Fn<&V::FindIndexFrom>, Fn<&V::FindIndexIn>>("FindIndex")
        .Method<&V::FindLast>("FindLast")
        .Overloads<Fn<&V::FindLastIndex>, Fn<&V::FindLastIndexFrom>, Fn<&V::FindLastIndexIn>>("FindLastIndex")
        .Method<&V::ForEach>("ForEach")
        .Method<&V::GetRange>("GetRange")
        .Method<&V::IndexOf>("IndexOf")
        .Method<&V::Insert>("Insert")
        .Method<&V::InsertRange>("InsertRange")
        .Method<&V::LastIndexOf>("LastIndexOf")
        .Method<&V::Remove>("Remove")
        .Method<&V::RemoveAll>("RemoveAll")
        .Method<&V::RemoveAt>("RemoveAt")
        .Method<&V::RemoveRange>("RemoveRange")
        .Method<&V::Reverse>("Reverse")
        .Overloads<Fn<&V::Sort>, Fn<&V::SortBy>>("Sort")
        .Method<&V::ToArray>("ToArray")
        .Method<&V::TrimExcess>("TrimExcess")
        .Method<&V::TrueForAll>("TrueForAll")
        .Property<&V::Capacity, &V::SetCapacity>("Capacity")
        .ReadOnly<&V::Count>("Count")
        .Indexer<&V::GetItem, &V::SetItem>()
        .Finish();
}

void Lua_DictIntStr::reg(lua_State* L) {
    using D = DictIntStr;
    // Hands out the map itself by reference, so its entries are key and value pairs in ascending
    // key order.
    engine::lua::SetEnumerable<D>([](const D& d) -> const auto& { return d.entries(); });
    Class<D>(L, "DictIntStr")
        .Ctor<>()
        .Method<&D::Add>("Add")
        .Method<&D::Clear>("Clear")
        .Method<&D::ContainsKey>("ContainsKey")
        .Method<&D::ContainsValue>("ContainsValue")
        .Method<&D::GetObjectData>("GetObjectData")
        .Method<&D::OnDeserialization>("OnDeserialization")
        .Method<&D::Remove>("Remove")
        .Method<&D::TryGetValue>("TryGetValue")
        .ReadOnly<&D::Count>("Count")
        .ReadOnly<&D::Comparer>("Comparer")
        .ReadOnly<&D::Keys>("Keys")
        .ReadOnly<&D::Values>("Values")
        .Indexer<&D::GetItem, &D::SetItem>()
        .Finish();
}

}  // namespace QM::Lua
