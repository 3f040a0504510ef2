#include <utility>

#include "platform/shooter_kit.h"

namespace kit {

namespace {
// A function's own static, so the game can install its rules from its own static initialisers.
GameRules*& installed() {
    static GameRules* rules = nullptr;
    return rules;
}
}  // namespace

GameRules* installGameRules(GameRules* rules) { return std::exchange(installed(), rules); }

GameRules* gameRules() { return installed(); }

}  // namespace kit
