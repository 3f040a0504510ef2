/*
 * Registers OnClick by name so that a scene's button can reach it.
 */
#include "services/test2.h"

using namespace engine;

void Test2::OnClick() { Debug::log("Click"); }

ENGINE_TYPE(Test2, engine::Behaviour) { t.op("OnClick", &Test2::OnClick); }
