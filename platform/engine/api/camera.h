#pragma once
// Cameras: the views the window can show besides the player's.

#include "platform/engine/api/object.h"

namespace engine {

/// A view the window can show: while one is enabled on an active object, the renderer looks
/// through the one with the highest depth (ties: the first in scene order) instead of the
/// player's view. Cut-scene shots carry one on the object their clip moves.
class Camera : public Behaviour {
public:
    float depth = 0;         ///< Higher wins.
    float fieldOfView = 60;  ///< Vertical, degrees. [Limit: 1..179]
    /// The camera the window looks through now, or nullptr for the player's view.
    static Camera* current();
};

}  // namespace engine
