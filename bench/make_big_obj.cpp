// SPDX-License-Identifier: MIT
// make_big_obj: writes a large UV sphere as an OBJ file for the reader
// benchmark, in the form our models and most exporters use: "v", "vt" and
// "vn" lines with six decimals, and triangles "f v/vt/vn v/vt/vn v/vt/vn".
//
//   make_big_obj OUT.obj [STACKS SLICES]
//
// The defaults (500 stacks, 1000 slices) give 998,000 triangles in about
// 107 MB. The file is never committed: scripts/bench.sh writes it into a
// temporary folder and removes it afterwards.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: %s OUT.obj [STACKS SLICES]\n", argv[0]);
        return 2;
    }
    const long stacks = argc == 4 ? atol(argv[2]) : 500;
    const long slices = argc == 4 ? atol(argv[3]) : 1000;
    if (stacks < 2 || slices < 3) {
        fprintf(stderr, "%s: need at least 2 stacks and 3 slices\n", argv[0]);
        return 2;
    }

    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    static char buffer[1 << 20];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);

    fprintf(out, "# UV sphere, %ld stacks x %ld slices\no sphere\n", stacks, slices);

    // A (stacks + 1) x (slices + 1) grid: the seam column is doubled so
    // that its texture coordinates can run from 0 to 1. Position, texture
    // coordinate and normal of a grid point share one index; the normals of
    // a unit sphere are its positions.
    const double pi = 3.14159265358979323846;
    for (long i = 0; i <= stacks; i++) {
        const double theta = pi * (double)i / (double)stacks;
        for (long j = 0; j <= slices; j++) {
            const double phi = 2.0 * pi * (double)j / (double)slices;
            fprintf(out, "v %.6f %.6f %.6f\n", sin(theta) * cos(phi), cos(theta),
                    -sin(theta) * sin(phi));
        }
    }
    for (long i = 0; i <= stacks; i++)
        for (long j = 0; j <= slices; j++)
            fprintf(out, "vt %.6f %.6f\n", (double)j / (double)slices,
                    1.0 - (double)i / (double)stacks);
    for (long i = 0; i <= stacks; i++) {
        const double theta = pi * (double)i / (double)stacks;
        for (long j = 0; j <= slices; j++) {
            const double phi = 2.0 * pi * (double)j / (double)slices;
            fprintf(out, "vn %.6f %.6f %.6f\n", sin(theta) * cos(phi), cos(theta),
                    -sin(theta) * sin(phi));
        }
    }

    // Counter-clockwise seen from outside. The pole stacks get one triangle
    // per slice; the others two.
    long triangles = 0;
    for (long i = 0; i < stacks; i++) {
        for (long j = 0; j < slices; j++) {
            const long a = i * (slices + 1) + j + 1;   // 1-based
            const long b = a + slices + 1;            // the point below a
            if (i != 0) {
                fprintf(out, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld\n", a, a, a, b, b, b, a + 1,
                        a + 1, a + 1);
                triangles++;
            }
            if (i != stacks - 1) {
                fprintf(out, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld\n", a + 1, a + 1, a + 1, b, b,
                        b, b + 1, b + 1, b + 1);
                triangles++;
            }
        }
    }

    if (fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    printf("%ld\n", triangles);
    return 0;
}
