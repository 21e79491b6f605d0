// math: Google Benchmark of the vmath operations the frame computes (mat4
// product, inverse, rotate, lookat) beside GLM's equivalents on the same
// inputs. Registered as "<operation>/vmath" and "<operation>/glm";
// scripts/bench.sh turns the pairs into ratios.
//
// The inputs come from a pool filled at run time and every input passes
// through benchmark::DoNotOptimize, so neither side can be folded at compile
// time; every result goes through it too, so none is dropped.
#include <random>

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "vmath.h"

namespace
{

const int PoolSize = 64;   // a power of two

struct Pool
{
    vmath::mat4 vm[PoolSize];
    glm::mat4 gm[PoolSize];
    float angle[PoolSize];
    vmath::vec3 vaxis[PoolSize], veye[PoolSize];
    glm::vec3 gaxis[PoolSize], geye[PoolSize];

    Pool()
    {
        std::mt19937 rng(20240601u);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int k = 0; k < PoolSize; k++) {
            // Placements like the scene's: translation x rotation x scale,
            // well conditioned, so the inverse stays finite.
            vmath::vec3 axis = vmath::normalize(vmath::vec3(unit(rng), unit(rng), unit(rng)));
            vmath::mat4 m = vmath::translate(4.0f * unit(rng), 4.0f * unit(rng), 4.0f * unit(rng))
                          * vmath::rotate(180.0f * unit(rng), axis)
                          * vmath::scale(1.5f + unit(rng), 1.5f + unit(rng), 1.5f + unit(rng));
            vm[k] = m;
            for (int c = 0; c < 4; c++)
                for (int r = 0; r < 4; r++)
                    gm[k][c][r] = m[c][r];

            angle[k] = 360.0f * unit(rng);
            vaxis[k] = vmath::normalize(vmath::vec3(unit(rng), unit(rng), unit(rng)));
            gaxis[k] = glm::vec3(vaxis[k][0], vaxis[k][1], vaxis[k][2]);
            veye[k] = vmath::vec3(1.0f + unit(rng), 1.0f + unit(rng), 1.0f + unit(rng));
            geye[k] = glm::vec3(veye[k][0], veye[k][1], veye[k][2]);
        }
    }
};

const Pool& pool()
{
    static const Pool p;
    return p;
}

void productVmath(benchmark::State& state)
{
    const Pool& p = pool();
    unsigned k = 0;
    for (auto _ : state) {
        vmath::mat4 a = p.vm[k % PoolSize], b = p.vm[(k + 1) % PoolSize];
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        vmath::mat4 c = a * b;
        benchmark::DoNotOptimize(c);
        k++;
    }
}

void productGlm(benchmark::State& state)
{
    const Pool& p = pool();
    unsigned k = 0;
    for (auto _ : state) {
        glm::mat4 a = p.gm[k % PoolSize], b = p.gm[(k + 1) % PoolSize];
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        glm::mat4 c = a * b;
        benchmark::DoNotOptimize(c);
        k++;
    }
}

void inverseVmath(benchmark::State& state)
{
    const Pool& p = pool();
    unsigned k = 0;
    for (auto _ : state) {
        vmath::mat4 a = p.vm[k % PoolSize];
        benchmark::DoNotOptimize(a);
        vmath::mat4 c = a.inverse();
        benchmark::DoNotOptimize(c);
        k++;
    }
}

void inverseGlm(benchmark::State& state)
{
    const Pool& p = pool();
    unsigned k = 0;
    for (auto _ : state) {
        glm::mat4 a = p.gm[k % PoolSize];
        benchmark::DoNotOptimize(a);
        glm::mat4 c = glm::inverse(a);
        benchmark::DoNotOptimize(c);
        k++;
    }
}

// The axes are unit length already; GLM normalises its axis again, as it
// always does, and multiplies onto the identity it is given.
void rotateVmath(benchmark::State& state)
{
    const Pool& p = pool();
    unsigned k = 0;
    for (auto _ : state) {
        float angle = p.angle[k % PoolSize];
        vmath::vec3 axis = p.vaxis[k % PoolSize];
        benchmark::DoNotOptimize(angle);
        benchmark::DoNotOptimize(axis);
        vmath::mat4 c = vmath::rotate(angle, axis);
        benchmark::DoNotOptimize(c);
        k++;
    }
}

void rotateGlm(benchmark::State& state)
{
    const Pool& p = pool();
    unsigned k = 0;
    for (auto _ : state) {
        float angle = p.angle[k % PoolSize];
        glm::vec3 axis = p.gaxis[k % PoolSize];
        benchmark::DoNotOptimize(angle);
        benchmark::DoNotOptimize(axis);
        glm::mat4 c = glm::rotate(glm::mat4(1.0f), glm::radians(angle), axis);
        benchmark::DoNotOptimize(c);
        k++;
    }
}

void lookatVmath(benchmark::State& state)
{
    const Pool& p = pool();
    unsigned k = 0;
    vmath::vec3 center(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    for (auto _ : state) {
        vmath::vec3 eye = p.veye[k % PoolSize];
        benchmark::DoNotOptimize(eye);
        benchmark::DoNotOptimize(center);
        benchmark::DoNotOptimize(up);
        vmath::mat4 c = vmath::lookat(eye, center, up);
        benchmark::DoNotOptimize(c);
        k++;
    }
}

void lookatGlm(benchmark::State& state)
{
    const Pool& p = pool();
    unsigned k = 0;
    glm::vec3 center(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    for (auto _ : state) {
        glm::vec3 eye = p.geye[k % PoolSize];
        benchmark::DoNotOptimize(eye);
        benchmark::DoNotOptimize(center);
        benchmark::DoNotOptimize(up);
        glm::mat4 c = glm::lookAt(eye, center, up);
        benchmark::DoNotOptimize(c);
        k++;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("product/vmath", productVmath);
    benchmark::RegisterBenchmark("product/glm", productGlm);
    benchmark::RegisterBenchmark("inverse/vmath", inverseVmath);
    benchmark::RegisterBenchmark("inverse/glm", inverseGlm);
    benchmark::RegisterBenchmark("rotate/vmath", rotateVmath);
    benchmark::RegisterBenchmark("rotate/glm", rotateGlm);
    benchmark::RegisterBenchmark("lookat/vmath", lookatVmath);
    benchmark::RegisterBenchmark("lookat/glm", lookatGlm);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
