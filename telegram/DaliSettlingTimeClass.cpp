/*
 * Sorts a settling time into its window by rising upper limits, each exclusive, so the order of
 * the tests matters: 14899 is Prio1, 14900 is Prio2.
 */
#include "telegram/DaliSettlingTimeClass.h"

int ClassifySettlingTime(quint32 t)
{
    if (t < 5500)
        return BelowBwf;
    if (t < 10501) // 10500 still belongs to the backward-frame window
        return Bwf;
    if (t < 13500)
        return BelowFwf;
    if (t < 14900)
        return Prio1;
    if (t < 16300)
        return Prio2;
    if (t < 17900)
        return Prio3;
    if (t < 19500)
        return Prio4;
    if (t < 21100)
        return Prio5;
    return AbovePrio5;
}

const char* SettlingTimeClassName(quint32 t)
{
    // Indexed by class number, not by time: 12000 gives class 8, "< FWF".
    static const char* const names[] = {"BWF",    "Prio 1",   "Prio 2", "Prio 3", "Prio 4",
                                        "Prio 5", "> Prio 5", "< BWF",  "< FWF"};
    return names[ClassifySettlingTime(t)];
}
