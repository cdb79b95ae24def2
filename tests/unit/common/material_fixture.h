// A small material table for the pipe editor's tests: Steel (100: 1300 m/s,
// 150: 1250 m/s) and PE (110: 400 m/s, 160: no velocity).
#pragma once

#include "pipes/material_table.h"

namespace pelquor::test {

inline Tmat_table small_material_table() {
    Tmat_table t;
    t.num_mat = 2;
    const struct {
        const char* name;
        const char* n[2];
        int v[2];
    } mats[] = {{"Steel", {"100", "150"}, {1300, 1250}}, {"PE", {"110", "160"}, {400, 0}}};
    for (int i = 1; i <= 2; ++i) {
        Tsingle_mat& m = t.mat[i];
        m.mat_name = mats[i - 1].name;
        m.dm = 2;
        for (int j = 1; j <= 2; ++j) {
            m.n[j] = mats[i - 1].n[j - 1];
            m.v[j] = mats[i - 1].v[j - 1];
        }
    }
    return t;
}

} // namespace pelquor::test
