/*
 * Makes the level countdown values reachable by name through the type registry. The fields are all
 * static, so reading one needs no Constant object, and void stands where other registrations name
 * a base class. A level added to the class needs its own pair of entries here before the registry
 * can find it.
 */
#include "mission/constant.h"

#include "platform/engine.h"

ENGINE_TYPE(Constant, void) {
    t.staticField("minLevel1", &Constant::minLevel1).staticField("secLevel1", &Constant::secLevel1);
    t.staticField("minLevel2", &Constant::minLevel2).staticField("secLevel2", &Constant::secLevel2);
    t.staticField("minLevel3", &Constant::minLevel3).staticField("secLevel3", &Constant::secLevel3);
    t.staticField("minLevel4", &Constant::minLevel4).staticField("secLevel4", &Constant::secLevel4);
    t.staticField("minLevel5", &Constant::minLevel5).staticField("secLevel5", &Constant::secLevel5);
    t.staticField("minLevel6", &Constant::minLevel6).staticField("secLevel6", &Constant::secLevel6);
    t.staticField("minLevel7", &Constant::minLevel7).staticField("secLevel7", &Constant::secLevel7);
    t.staticField("minLevel8", &Constant::minLevel8).staticField("secLevel8", &Constant::secLevel8);
    t.staticField("minLevel9", &Constant::minLevel9).staticField("secLevel9", &Constant::secLevel9);
    t.staticField("minLevel10", &Constant::minLevel10).staticField("secLevel10", &Constant::secLevel10);
}
