#pragma once
// The four registration lists and the table of named lists the start looks them up in.
//
// A list is a class with a fixed list number and a static GetBindList() that returns a new
// array of registration actions in list order; the action objects are made on the first call
// and are the same objects on every later call. The start collects the lists by name in the
// order BindEngine, BindEngineUI, BindDll, BindCustom; a name with no list counts as empty.
// Invariant kept by every list: a class comes after each of its registered ancestors (in an
// earlier list or earlier in the same list), and no class or Lua name appears twice.
// Main thread only.

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include <lua.hpp>

namespace QM::Lua {

using RegFn = void (*)(lua_State*);

// A registration action: registers one class (its reg), leaving the stack as it found it.
class RegAction {
  public:
    RegAction(RegFn fn, const char* name) : fn_(fn), name_(name) {}
    void operator()(lua_State* L) const { fn_(L); }
    const char* name() const { return name_; }

  private:
    RegFn fn_;
    const char* name_;
};

using RegActionList = std::vector<const RegAction*>;
using GetBindListFn = RegActionList (*)();

struct BindEngine {
    static constexpr int kListNumber = 0;
    static RegActionList GetBindList();
};
struct BindEngineUI {
    static constexpr int kListNumber = 1;
    static RegActionList GetBindList();
};
struct BindDll {
    static constexpr int kListNumber = 2;
    static RegActionList GetBindList();
};
struct BindCustom {
    static constexpr int kListNumber = 3;
    static RegActionList GetBindList();
};

inline constexpr std::array<const char*, 4> kBindListNames = {"BindEngine", "BindEngineUI", "BindDll",
                                                              "BindCustom"};

// The table of named lists: the host calls RegisterBindLists() once (tests may change it).
void RegisterBindList(std::string_view name, GetBindListFn fn);
void UnregisterBindList(std::string_view name);
GetBindListFn FindBindList(std::string_view name);
void RegisterBindLists();
// The four lists by name, in run order, as one sequence.
RegActionList CollectBindLists();

struct RegEntry {
    RegFn fn;
    const char* name;
};
#define QM_REG_ENTRY(Wrapper)   \
    ::QM::Lua::RegEntry {       \
        &Wrapper::reg, #Wrapper \
    }
// An entry whose class sits above the bindings (the start-up component): the list keeps its
// place, and the host fills it with FillHostEntry before the start. An unfilled one is left out.
#define QM_REG_HOST_ENTRY(Wrapper) \
    ::QM::Lua::RegEntry {          \
        nullptr, #Wrapper          \
    }

// Fills the host entry `name` (a wrapper name of a QM_REG_HOST_ENTRY) with its registration.
void FillHostEntry(std::string_view name, RegFn fn);
// The registration a host entry was filled with, or null.
RegFn HostEntry(std::string_view name);

namespace detail {
// GetBindList's body: a new array over the list's slots, filled on first use.
template <std::size_t N>
RegActionList BuildList(const std::array<RegEntry, N>& entries,
                        std::array<std::unique_ptr<RegAction>, N>& slots) {
    RegActionList out;
    out.reserve(N);
    for (std::size_t i = 0; i < N; ++i) {
        RegFn fn = entries[i].fn != nullptr ? entries[i].fn : HostEntry(entries[i].name);
        if (fn == nullptr) continue;
        if (!slots[i]) slots[i] = std::make_unique<RegAction>(fn, entries[i].name);
        out.push_back(slots[i].get());
    }
    return out;
}
}  // namespace detail

}  // namespace QM::Lua
