// Compiled on its own: the header must include everything it uses.
#include "platform/engine/api/display.h"
