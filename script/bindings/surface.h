#pragma once
// The scripting surface of registered classes as text, read from the live registry of one Lua
// state: per class its Lua name, the parent it links to, whether scripts can construct it, and
// the members it adds itself (inherited ones are reached through the parent), each with its kind
// and access. Golden files of each area hold this text; a test compares the live registry with
// them, so a member added, lost or with another access shows as a one-line difference.
//
// Format, one block per class, members sorted by kind then name:
//   class QM.Net.ClientSocket parent=- ctor=yes
//     method Close
//     property State r
//     static-method Register
//     static-property MaxTicksOnUpdate rw
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

namespace QM::Lua {

// The block of the class registered under luaName; "missing <name>" when none is.
std::string DescribeClass(lua_State* L, std::string_view luaName);
// The blocks of the classes, in the given order, separated by blank lines.
std::string DescribeSurface(lua_State* L, const std::vector<std::string>& luaNames);

}  // namespace QM::Lua
