/*
 * Passes the component's start on to the shared ad service's initialisation.
 */
#include "services/ad_intilize.h"

#include "platform/ads.h"

void AdIntilize::start() { ads::AdService::instance().initialise(); }

ENGINE_TYPE(AdIntilize, engine::Behaviour) {}
