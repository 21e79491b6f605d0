// SPDX-License-Identifier: MIT
// screenshot: pictures of the real program, taken the way the end-to-end
// scenarios take theirs (x_session.h). Runs Glowfield from a build folder on
// a private Xvfb, photographs the moving scene (a PNG), then films it while
// each light of the program's table is switched off and on again, one after
// another, by its number key (an animated GIF), and closes it with Esc.
//   screenshot BUILD_DIR [PICTURE.png [ANIMATION.gif]]
//   screenshot --lab BUILD_DIR OUT_DIR   (the lighting lab's, for docs/lab.md)
// The pictures go to BUILD_DIR/glowfield.png and BUILD_DIR/glowfield.gif
// unless named: the README's copies in docs/ change only on purpose.
// The last two lines of its output are the two files' paths; the line
// before them, on standard error, counts the lights and the frames. On a
// failure it names the step that failed (with the program's output if it
// ended early) and exits 1; its X server and the program never outlive it.
#include "x_session.h"

#include "../lighting.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

int say(const std::string& text)
{
    std::cerr << "screenshot: " << text << "\n";
    return 1;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int film(const fs::path& build, const fs::path& png, const fs::path& gif, const fs::path& work)
{
    XScreen x;
    if (std::string problem = x.start(work / "xvfb.log"); !problem.empty())
        return say("could not start Xvfb: " + problem);
    // A runtime folder of its own even on a desktop, whose Wayland socket
    // there would draw it elsewhere.
    const fs::path runtime = work / "runtime";
    std::error_code error;
    fs::create_directories(runtime, error);
    fs::permissions(runtime, fs::perms::owner_all, error);
    Env env{{{"XDG_RUNTIME_DIR", runtime.string()}}, {}};
    Child program = start_logged({(build / "Glowfield").string()}, build.string(), desktop_env(env, work, x.display()),
                                 work / "stdout.txt", work / "stderr.txt");
    if (!program.started())
        return say("could not start " + (build / "Glowfield").string());

    auto fail = [&](const std::string& what) {
        say(what);
        if (auto code = program.wait(0)) {
            say("Glowfield exited early (status " + std::to_string(*code) + "); its output:");
            std::cerr << read_file(work / "stdout.txt") << read_file(work / "stderr.txt");
        }
        return 1;
    };
    auto shoot = [&](const std::string& name, Picture& picture) {
        if (!program.running())
            return "the program is gone before picture " + name;
        if (std::string problem = x.shot(picture); !problem.empty())
            return "import could not photograph the window: " + problem;
        return std::string();
    };

    if (std::string problem = x.find_window(20.0); !problem.empty())
        return fail(problem);
    Picture first;
    for (auto until = deadline_in(20.0); Clock::now() < until; pause_for(0.2)) {
        if (std::string problem = shoot("first", first); !problem.empty())
            return fail(problem);
        if (first_frame_shown(first))
            break;
    }
    if (!first_frame_shown(first))
        return fail("no frame drawn within 20 s");
    if (first.w != 640 || first.h != 480)
        return fail("the window is " + std::to_string(first.w) + "x" + std::to_string(first.h) + ", not 640x480");

    // A second and a half: the cube, the sphere and the octahedron are under way.
    pause_for(1.5);
    Picture still;
    if (std::string problem = shoot("still", still); !problem.empty())
        return fail(problem);

    // N frames about a fifth of a second apart, each shown for as long as it
    // really took (the delays in hundredths of a second).
    std::vector<Picture> frames;
    std::vector<int> delays;
    auto take = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const auto start = Clock::now();
            frames.emplace_back();
            if (std::string problem = shoot("f" + std::to_string(frames.size()), frames.back()); !problem.empty())
                return problem;
            pause_for(0.15);
            delays.push_back(static_cast<int>(seconds_since(start) * 100));
        }
        return std::string();
    };
    auto press = [&](const std::string& key) {
        std::string problem = x.key(key);
        pause_for(0.1);
        return problem;
    };
    std::string problem = take(5);
    for (int i = 0; i < kSceneLightCount; ++i) {
        const std::string light = std::to_string(i);
        if (problem.empty())
            problem = press(light);
        if (problem.empty())
            problem = take(3);
        if (problem.empty())
            problem = press(light);
        if (problem.empty())
            problem = take(1);
    }
    if (problem.empty())
        problem = x.key("Escape");
    if (!problem.empty())
        return fail(problem);
    const auto code = program.wait(10.0);
    if (!code)
        return fail("Glowfield still runs 10 s after Esc");
    if (*code != 0) {
        say("Glowfield exited with status " + std::to_string(*code) + " after Esc; its output:");
        std::cerr << read_file(work / "stdout.txt") << read_file(work / "stderr.txt");
        return 1;
    }

    fs::create_directories(png.parent_path(), error);
    fs::create_directories(gif.parent_path(), error);
    // Through PPM and -strip, so that the files carry no time stamps.
    if (!still.save_ppm(work / "still.ppm"))
        return fail("could not write " + (work / "still.ppm").string());
    Result r = run({"/usr/bin/convert", (work / "still.ppm").string(), "-strip", "png:" + png.string()}, {}, 60.0);
    if (!r.ok())
        return fail("could not write " + png.string() + ": " + r.err);
    std::vector<std::string> args = {"/usr/bin/convert"};
    int total = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03zu.ppm", i + 1);
        if (!frames[i].save_ppm(work / name))
            return fail("could not write " + (work / name).string());
        args.insert(args.end(), {"-delay", std::to_string(delays[i]), (work / name).string()});
        total += delays[i];
    }
    args.insert(args.end(), {"-loop", "0", "-layers", "OptimizePlus", "-strip", "gif:" + gif.string()});
    r = run(args, {}, 120.0);
    if (!r.ok())
        return fail("could not write " + gif.string() + ": " + r.err);
    say("the keys of " + std::to_string(kSceneLightCount) + " lights: " + std::to_string(frames.size())
        + " frames over " + std::to_string((total + 50) / 100) + " s");
    std::cout << png.string() << "\n" << gif.string() << "\n";
    return 0;
}

// The lighting lab's pictures for docs/lab.md, of the scene held still
// (V, B and N): each view that T steps to after the whole sum, then the
// panel (F1) with the first light's section opened by a click on its
// header, each as OUT_DIR/lab-NAME.png.
int film_lab(const fs::path& build, const fs::path& out, const fs::path& work)
{
    XScreen x;
    if (std::string problem = x.start(work / "xvfb.log"); !problem.empty())
        return say("could not start Xvfb: " + problem);
    const fs::path runtime = work / "runtime", places = work / "places.txt";
    std::error_code error;
    fs::create_directories(runtime, error);
    fs::permissions(runtime, fs::perms::owner_all, error);
    Env env{{{"XDG_RUNTIME_DIR", runtime.string()}, {"GLOWFIELD_LAB_PLACES", places.string()}}, {}};
    Child program = start_logged({(build / "Glowfield").string()}, build.string(), desktop_env(env, work, x.display()),
                                 work / "stdout.txt", work / "stderr.txt");
    if (!program.started())
        return say("could not start " + (build / "Glowfield").string());
    if (std::string problem = x.find_window(20.0); !problem.empty())
        return say(problem);

    Picture now;
    // The next picture unlike `was`, within 20 s.
    auto next = [&](const Picture& was) {
        for (auto until = deadline_in(20.0); Clock::now() < until; pause_for(0.1)) {
            if (!x.shot(now).empty())
                return false;
            if (first_frame_shown(now) && now.rgb != was.rgb)
                return true;
        }
        return false;
    };
    auto save = [&](const std::string& name) {
        const fs::path ppm = work / (name + ".ppm"), png = out / ("lab-" + name + ".png");
        if (!now.save_ppm(ppm))
            return false;
        Result r = run({"/usr/bin/convert", ppm.string(), "-strip", "png:" + png.string()}, {}, 60.0);
        if (r.ok())
            std::cout << png.string() << "\n";
        return r.ok();
    };
    if (!next(Picture()))
        return say("no frame drawn within 20 s");
    for (const char* key : {"v", "b", "n"})
        if (!x.key(key).empty())
            return say("xdotool could not press the keys");
    // Still: two pictures alike, once the last moving frame is past.
    Picture held;
    for (auto until = deadline_in(20.0); held.rgb != now.rgb; pause_for(0.2)) {
        held = now;
        if (Clock::now() > until || !x.shot(now).empty())
            return say("the scene does not stand still after V, B and N");
    }
    fs::create_directories(out, error);
    for (const char* view : {"ambient", "diffuse", "specular", "normal"}) {
        const Picture was = now;
        if (!x.key("t").empty() || !next(was) || !save(view))
            return say(std::string("no picture of the view ") + view);
    }
    const Picture normal = now;
    if (!x.key("t").empty() || !next(normal) || !x.key("F1").empty())
        return say("T and F1 did not bring the whole sum and the panel");
    // The first light's header, where the lab says it stands.
    const std::string header = std::string(scene_lights[0].name) + "/header\t";
    int left = -1, top = -1, right = -1, bottom = -1;
    for (auto until = deadline_in(20.0); left < 0 && Clock::now() < until; pause_for(0.1))
        for (const std::string& line : lines_of(read_file(places)))
            if (line.rfind(header, 0) == 0)
                std::sscanf(line.c_str() + header.size(), "%d %d %d %d", &left, &top, &right, &bottom);
    if (left < 0)
        return say("the panel did not open");
    const Picture closed = now;
    Result r = run({"xdotool", "mousemove", "--window", x.window(), std::to_string((left + right) / 2),
                    std::to_string((top + bottom) / 2), "click", "1"},
                   x.env());
    if (!r.ok() || !next(closed))
        return say("could not open the panel's first section");
    // The section's controls drawn, and the frame time measured.
    pause_for(1.0);
    if (!x.shot(now).empty() || !save("panel"))
        return say("no picture of the panel");
    if (!x.key("Escape").empty() || !program.wait(10.0))
        return say("Glowfield did not end on Esc");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--lab") {
        std::string pattern = (fs::temp_directory_path() / "glowfield-screenshot-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return say("could not make a temporary folder in " + fs::temp_directory_path().string());
        const int status = film_lab(fs::absolute(argv[2]), fs::absolute(argv[3]), pattern);
        std::error_code error;
        fs::remove_all(pattern, error);
        return status;
    }
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: screenshot BUILD_DIR [PICTURE.png [ANIMATION.gif]]\n"
                     "       screenshot --lab BUILD_DIR OUT_DIR\n";
        return 2;
    }
    const fs::path build = fs::absolute(argv[1]);
    const fs::path png = argc > 2 ? fs::absolute(argv[2]) : build / "glowfield.png";
    const fs::path gif = argc > 3 ? fs::absolute(argv[3]) : build / "glowfield.gif";
    std::string pattern = (fs::temp_directory_path() / "glowfield-screenshot-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return say("could not make a temporary folder in " + fs::temp_directory_path().string());
    const fs::path work = pattern;
    const int status = film(build, png, gif, work);
    std::error_code error;
    fs::remove_all(work, error);
    return status;
}
