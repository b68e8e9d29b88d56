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
// and for an enumeration its values by number:
//   enum QM.ScrollDirection
//     value HORIZONTAL 0
// The same text comes from the classes' declarations (engine::lua::ClassDecl, collected with a
// DeclCapture while the lists run): the golden files are written from the declarations, and the
// live registry is checked against both. Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

#include "engine/lua/registry.h"

namespace QM::Lua {

// The block of the class registered under luaName; "missing <name>" when none is.
std::string DescribeClass(lua_State* L, std::string_view luaName);
// The blocks of the classes, in the given order, separated by blank lines.
std::string DescribeSurface(lua_State* L, const std::vector<std::string>& luaNames);

// The same blocks from declarations in registration order: a class's parent is its nearest
// declared ancestor registered before it; a name not declared is "missing".
std::string DescribeDeclared(const std::vector<engine::lua::ClassDecl>& decls,
                             const std::vector<std::string>& luaNames);

// The block of luaName in a surface text ("class <name> ...", "enum <name>" or "missing <name>"
// up to the blank line after it), empty when the text has none.
std::string FindBlock(std::string_view text, std::string_view luaName);
// The text with the block of luaName replaced by `block`; unchanged when it has none.
std::string ReplaceBlock(std::string_view text, std::string_view luaName, std::string_view block);

// The wrapper name of a Lua name: "Lua_" and the name with every '.' turned into '_'.
std::string WrapperName(std::string_view luaName);

// What is wrong with a registration sequence, one line per fault: a declared ancestor registered
// after its class, a class or a Lua name declared twice, two Lua names with one wrapper name
// ("A.B_C" and "A.B.C"). Empty when the sequence is sound.
std::vector<std::string> CheckDeclarations(const std::vector<engine::lua::ClassDecl>& decls);

}  // namespace QM::Lua
