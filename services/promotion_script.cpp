/*
 * Hands the given link unchanged to the engine and registers openURL by name.
 */
#include "services/promotion_script.h"

void PromotionScript::openURL(std::string str) { engine::Application::openURL(str); }

ENGINE_TYPE(PromotionScript, engine::Behaviour) { t.op("openURL", &PromotionScript::openURL); }
