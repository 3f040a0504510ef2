#pragma once
// The engine surface the game stands on, one topic header each: core values and handles, the
// routines, the name registry, the object model (components, transforms, game objects, scenes,
// assets), services (time, random, input, log and gizmos, clock, links, scene loading, the
// progress store), UI and its pictures, collision, navigation, animation, audio, cameras,
// particles, models and materials, shot effects and the runtime itself.
// Game code includes this header (and the other platform/*.h) and nothing below platform/engine/;
// engine sources may include just the topic header they need.

#include "platform/engine/api/core.h"
#include "platform/engine/api/routine.h"
#include "platform/engine/api/registry.h"
#include "platform/engine/api/object.h"
#include "platform/engine/api/services.h"
#include "platform/engine/api/ui.h"
#include "platform/engine/api/texture.h"
#include "platform/engine/api/physics.h"
#include "platform/engine/api/navigation.h"
#include "platform/engine/api/animation.h"
#include "platform/engine/api/audio.h"
#include "platform/engine/api/camera.h"
#include "platform/engine/api/particles.h"
#include "platform/engine/api/model.h"
#include "platform/engine/api/effects.h"
#include "platform/engine/api/engine_runtime.h"

// What the game asks of the window.
#include "platform/engine/api/display.h"
