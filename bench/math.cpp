// SPDX-License-Identifier: MIT
// math: Google Benchmark of the vmath operations the frame computes (mat4
// product, inverse, rotate, lookat) beside GLM's equivalents on the same
// inputs. Registered as "<operation>/vmath" and "<operation>/glm".
//
//   math_bench table
//       The math rows of bench.sh's table, on standard output: each pair
//       run five times, interleaved, and the medians of the CPU time with
//       vmath's ratio to GLM and the targets.
//   math_bench [Google Benchmark's flags]
//       Google Benchmark's own report.
//
// The inputs come from a pool filled at run time and every input passes
// through benchmark::DoNotOptimize, so neither side can be folded at compile
// time; every result goes through it too, so none is dropped.
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "vmath.h"
#include "table_row.h"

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

// Keeps the CPU time of each benchmark's "median" aggregate, in ns, and
// shows nothing.
class Medians : public benchmark::BenchmarkReporter
{
public:
    std::map<std::string, double> ns;

    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                ns[run.run_name.str()] = run.GetAdjustedCPUTime();
    }
};

std::string target(const char* what, bool met)
{
    return std::string(what) + (met ? ": met" : ": NOT met");
}

int table(const char* self)
{
    std::vector<std::string> args = {self, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                                      "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.1"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    int argc = (int)argv.size();
    benchmark::Initialize(&argc, argv.data());
    Medians medians;
    benchmark::RunSpecifiedBenchmarks(&medians);
    benchmark::Shutdown();

    // The targets: a product no slower than GLM's, an inverse within twice.
    const struct { const char* op; const char* what; double most; } ops[] = {
        {"product", "<= 1x", 1.0}, {"inverse", "<= 2x", 2.0}, {"rotate", nullptr, 0}, {"lookat", nullptr, 0}};
    for (const auto& o : ops) {
        std::string op = o.op;
        if (!medians.ns.count(op + "/vmath") || !medians.ns.count(op + "/glm")) {
            fprintf(stderr, "math_bench: no median for %s\n", o.op);
            return 1;
        }
        double ours = medians.ns[op + "/vmath"], glm = medians.ns[op + "/glm"];
        row("mat4 " + op + ", per op", "vmath", format("%.2f ns", ours), format("%.2fx", ours / glm),
            o.what ? target(o.what, ours <= o.most * glm) : "");
        row("", "GLM", format("%.2f ns", glm), "1.00x", "");
    }
    return 0;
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

    if (argc == 2 && std::string(argv[1]) == "table")
        return table(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
