#pragma once
// The easing table lives with the host utilities, below every subsystem that eases.
#include "host/easing.h"
