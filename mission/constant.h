/*
 * Holds a changeable minutes and seconds pair for each of ten levels; being inline statics, they
 * exist once for the whole program.
 */
#pragma once

/// Starting countdown of each level: whole minutes and seconds, read by GamePlaymanager::setTimer.
class Constant {
public:
    static inline float minLevel1 = 2, secLevel1 = 2;
    static inline float minLevel2 = 2, secLevel2 = 2;
    static inline float minLevel3 = 2, secLevel3 = 2;
    static inline float minLevel4 = 2, secLevel4 = 2;
    // 1 * 60 + 30 = 90 seconds, the shortest of the ten.
    static inline float minLevel5 = 1, secLevel5 = 30;
    static inline float minLevel6 = 2, secLevel6 = 20;
    static inline float minLevel7 = 3, secLevel7 = 30;
    static inline float minLevel8 = 2, secLevel8 = 30;
    static inline float minLevel9 = 2, secLevel9 = 1;
    static inline float minLevel10 = 4, secLevel10 = 15;
};
