#pragma once
// The engine core in one include: objects and handles, game objects, components, transforms,
// the world's queries, the frame loop, time and routines.
//
// core and loop include each other: the loop drives the world's phases and its routines belong
// to components, while this header and a component's messages take the loop's time and routines.

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/loop/async_operation.h"
#include "engine/loop/clock.h"
#include "engine/loop/loop.h"
#include "engine/loop/routine.h"
#include "engine/loop/time.h"
