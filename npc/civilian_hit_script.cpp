/*
 * Registers the civilian mark under its name; it has no behaviour.
 */
#include "npc/civilian_hit_script.h"

ENGINE_TYPE(civilianHitScript, engine::Behaviour) { t.field("amCivilion", &civilianHitScript::amCivilion); }
