/*
 * Registers the three atlas settings by name and does nothing else.
 */
#include "frontend/load_atlas.h"

ENGINE_TYPE(LoadAtlas, engine::Behaviour) {
    t.field("sdAtlas", &LoadAtlas::sdAtlas).field("hdAtlas", &LoadAtlas::hdAtlas).field("loadHD", &LoadAtlas::loadHD);
}
