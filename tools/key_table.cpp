// SPDX-License-Identifier: MIT
// key_table.cpp: prints the program's key table, the rows that build_keys
// makes, one "LABEL<tab>EFFECT" line each in the order key_callback tries
// them. The manual page's KEYS and the zip's README.txt are written from
// it, so that a key added to the program needs no second edit.
//   key_table
// The program's own source is compiled in with its entry point renamed;
// building the key table needs the light table but no window or context.
#define main glowfield_main
#include "../Glowfield.cpp"
#undef main

int main()
{
    numLights = (GLuint)kSceneLightCount;
    build_keys();
    for (const KeyRow& row : keys)
        if (printf("%s\t%s\n", row.label.c_str(), row.effect.c_str()) < 0)
            return 1;
    return fflush(stdout) == 0 ? 0 : 1;
}
