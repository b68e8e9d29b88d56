#pragma once
// Every math type of the stand-in platform: include this one header.

#include "engine/math/color.h"
#include "engine/math/geometry.h"
#include "engine/math/mathf.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
