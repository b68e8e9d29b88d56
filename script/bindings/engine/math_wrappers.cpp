// Wrappers of the engine's vectors, quaternion and colour (Lua tables with these metatables).

#include <cstring>
#include <string>

#include "engine/math/math.h"
#include "script/bindings/engine/engine_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// The builders take the address of a function, so each operator gets a named one. As a template it
// works whether the engine declares the operator as a member or as a free function, and whether it
// takes values or references.
template <class V>
V Add(V a, V b) {
    return a + b;
}
template <class V>
V Sub(V a, V b) {
    return a - b;
}
template <class V>
V Scale(V a, float d) {
    return a * d;
}
// Serves products with the number on the left, where the operands arrive in the order they were
// written. The product is still computed as vector times number: 2 and (1, 3) give (2, 6).
template <class V>
V ScaleLeft(float d, V a) {
    return a * d;
}
template <class V>
V Div(V a, float d) {
    return a / d;
}
template <class V>
V Neg(V a) {
    return -a;
}
// Equality is whatever the engine's own == says for the type, so any tolerance for rounding is
// decided there and not here.
template <class V>
bool Eq(V a, V b) {
    return a == b;
}
// Used for Vector2 and also for Vector3, where the third component is left to the two-argument
// constructor of the type.
template <class V>
V Make2(float x, float y) {
    return V(x, y);
}
Vector3 Make3(float x, float y, float z) {
    return Vector3(x, y, z);
}
Vector4 Make4(float x, float y, float z, float w) {
    return Vector4(x, y, z, w);
}
// Passes the four components on as they are; nothing is normalised at this point.
Quaternion MakeQ(float x, float y, float z, float w) {
    return Quaternion(x, y, z, w);
}
// Leaves alpha to the three-argument constructor of Color.
Color MakeC3(float r, float g, float b) {
    return Color(r, g, b);
}
Color MakeC4(float r, float g, float b, float a) {
    return Color(r, g, b, a);
}
// The order of the operands has to be kept, because multiplying rotations is not commutative.
Quaternion MulQ(Quaternion a, Quaternion b) {
    return a * b;
}
Color MulC(Color a, Color b) {
    return a * b;
}
// The indexer of a table-form value: component i of its floats (x, y, z, w or r, g, b, a).
template <class V>
constexpr int kComponents = static_cast<int>(sizeof(V) / sizeof(float));
// Indices count from 0, unlike Lua's own lists. For Vector3 the size is 12 bytes against 4 for a
// float, which makes 3 components: 0, 1 and 2 pass, while 3 throws "Index 3 is outside 0..2". The
// count is right only as long as the type holds nothing but floats, so an extra member or padding
// would widen the range.
template <class V>
void CheckIndex(int i) {
    if (i < 0 || i >= kComponents<V>)
        throw engine::lua::HostError("Index " + std::to_string(i) + " is outside 0.." + std::to_string(kComponents<V> - 1),
                                     "IndexOutOfRangeException");
}
// Copies the value into a float array before indexing, since stepping from one member to the next
// through a float pointer is not defined in C++. The order of the members in memory is therefore
// the order of the indices.
template <class V>
float GetItem(const V* v, int i) {
    // Has to come before the array access, which does no check of its own.
    CheckIndex<V>(i);
    float f[kComponents<V>];
    std::memcpy(f, v, sizeof f);
    return f[i];
}
// Reads all components, changes one and writes all of them back, so the others keep their values:
// (1, 2, 3) with index 1 and value 9 becomes (1, 9, 3). It takes a pointer because the change has
// to reach the caller's value, not a copy.
template <class V>
void SetItem(V* v, int i, float value) {
    CheckIndex<V>(i);
    float f[kComponents<V>];
    std::memcpy(f, v, sizeof f);
    f[i] = value;
    // The cast to void* tells the compiler that the raw write over a class object is intended; GCC
    // otherwise warns about it for types with constructors of their own.
    std::memcpy(static_cast<void*>(v), f, sizeof f);
}
}  // namespace

void Lua_engine_Vector2::reg(lua_State* L) {
    ValueClass<Vector2>(L, "engine.Vector2")
        .Ctors<Ctor<>, Fn<&Make2<Vector2>>>()
        .Method<&Vector2::Dot>("Dot")
        .Method<&Vector2::Distance>("Distance")
        .Method<&Vector2::Lerp>("Lerp")
        .Property<&Vector2::magnitude, nullptr>("magnitude")
        .Property<&Vector2::sqrMagnitude, nullptr>("sqrMagnitude")
        .Property<&Vector2::normalized, nullptr>("normalized")
        .Property<&Vector2::zero, nullptr>("zero")
        .Property<&Vector2::one, nullptr>("one")
        .Operator<&Add<Vector2>>("op_Addition")
        .Operator<&Sub<Vector2>>("op_Subtraction")
        .Overloads<Fn<&Scale<Vector2>>, Fn<&ScaleLeft<Vector2>>>("op_Multiply")
        .Operator<&Div<Vector2>>("op_Division")
        .Operator<&Neg<Vector2>>("op_UnaryNegation")
        .Operator<&Eq<Vector2>>("op_Equality")
        .Extension<&GetItem<Vector2>>("getItem")
        .Extension<&SetItem<Vector2>>("setItem")
        .Finish();
}

// Normalize is overloaded, so OVL names the form that takes a vector and returns one; a bare
// address would be ambiguous. Scripts can construct a vector from none, two or three numbers.
void Lua_engine_Vector3::reg(lua_State* L) {
    ValueClass<Vector3>(L, "engine.Vector3")
        .Ctors<Ctor<>, Fn<&Make2<Vector3>>, Fn<&Make3>>()
        .Method<&Vector3::Dot>("Dot")
        .Method<&Vector3::Cross>("Cross")
        .Method<&Vector3::Distance>("Distance")
        .Method<&Vector3::Lerp>("Lerp")
        .Method<&Vector3::MoveTowards>("MoveTowards")
        .Method<OVL(Vector3(Vector3), Vector3::Normalize)>("Normalize")
        .Property<&Vector3::magnitude, nullptr>("magnitude")
        .Property<&Vector3::sqrMagnitude, nullptr>("sqrMagnitude")
        .Property<&Vector3::normalized, nullptr>("normalized")
        .Property<&Vector3::zero, nullptr>("zero")
        .Property<&Vector3::one, nullptr>("one")
        .Property<&Vector3::up, nullptr>("up")
        .Property<&Vector3::forward, nullptr>("forward")
        .Property<&Vector3::right, nullptr>("right")
        .Operator<&Add<Vector3>>("op_Addition")
        .Operator<&Sub<Vector3>>("op_Subtraction")
        .Overloads<Fn<&Scale<Vector3>>, Fn<&ScaleLeft<Vector3>>>("op_Multiply")
        .Operator<&Div<Vector3>>("op_Division")
        .Operator<&Neg<Vector3>>("op_UnaryNegation")
        .Operator<&Eq<Vector3>>("op_Equality")
        .Extension<&GetItem<Vector3>>("getItem")
        .Extension<&SetItem<Vector3>>("setItem")
        .Finish();
}

// Offers a smaller set than the shorter vectors: a value is built from no numbers or all four, and
// no division is registered.
void Lua_engine_Vector4::reg(lua_State* L) {
    ValueClass<Vector4>(L, "engine.Vector4")
        .Ctors<Ctor<>, Fn<&Make4>>()
        .Method<&Vector4::Dot>("Dot")
        .Property<&Vector4::magnitude, nullptr>("magnitude")
        .Operator<&Add<Vector4>>("op_Addition")
        .Operator<&Sub<Vector4>>("op_Subtraction")
        .Overloads<Fn<&Scale<Vector4>>, Fn<&ScaleLeft<Vector4>>>("op_Multiply")
        .Operator<&Neg<Vector4>>("op_UnaryNegation")
        .Operator<&Eq<Vector4>>("op_Equality")
        .Extension<&GetItem<Vector4>>("getItem")
        .Extension<&SetItem<Vector4>>("setItem")
        .Finish();
}

// Both forms of Euler share one name and are told apart by their arguments, three numbers or one
// Vector3. Multiplication is registered for two quaternions only, so this entry offers no product
// with a vector or a number.
void Lua_engine_Quaternion::reg(lua_State* L) {
    ValueClass<Quaternion>(L, "engine.Quaternion")
        .Ctors<Ctor<>, Fn<&MakeQ>>()
        .Overloads<Fn<OVL(Quaternion(float, float, float), Quaternion::Euler)>,
                   Fn<OVL(Quaternion(Vector3), Quaternion::Euler)>>("Euler")
        .Method<&Quaternion::AngleAxis>("AngleAxis")
        .Method<&Quaternion::Inverse>("Inverse")
        .Method<&Quaternion::Slerp>("Slerp")
        .Method<&Quaternion::Angle>("Angle")
        .Property<&Quaternion::identity, nullptr>("identity")
        .Property<&Quaternion::eulerAngles, nullptr>("eulerAngles")
        .Operator<&MulQ>("op_Multiply")
        .Operator<&Eq<Quaternion>>("op_Equality")
        .Extension<&GetItem<Quaternion>>("getItem")
        .Extension<&SetItem<Quaternion>>("setItem")
        .Finish();
}

// Multiplication has three forms: colour by colour, colour by number and number by colour.
// Negation and division are not registered for colours.
void Lua_engine_Color::reg(lua_State* L) {
    ValueClass<Color>(L, "engine.Color")
        .Ctors<Ctor<>, Fn<&MakeC3>, Fn<&MakeC4>>()
        .Method<&Color::Lerp>("Lerp")
        .Property<&Color::grayscale, nullptr>("grayscale")
        .Property<&Color::white, nullptr>("white")
        .Property<&Color::black, nullptr>("black")
        .Property<&Color::red, nullptr>("red")
        .Operator<&Add<Color>>("op_Addition")
        .Operator<&Sub<Color>>("op_Subtraction")
        .Overloads<Fn<&MulC>, Fn<&Scale<Color>>, Fn<&ScaleLeft<Color>>>("op_Multiply")
        .Operator<&Eq<Color>>("op_Equality")
        .Extension<&GetItem<Color>>("getItem")
        .Extension<&SetItem<Color>>("setItem")
        .Finish();
}

}  // namespace QM::Lua
