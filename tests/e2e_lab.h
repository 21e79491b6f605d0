// SPDX-License-Identifier: MIT
// e2e_lab.h: the lighting lab's panel driven as a user drives it, for the
// end-to-end scenarios: the places of its controls (GLOWFIELD_LAB_PLACES),
// real pointer clicks and typing with xdotool, and the scene held still so
// that two pictures differ only by what an edit changed.
#ifndef E2E_LAB_H
#define E2E_LAB_H

#include "e2e_scene.h"

namespace e2e {

// A control's rectangle in window pixels.
struct Place
{
    glm::ivec2 lo, hi;

    glm::ivec2 at(float fx, float fy = 0.5f) const
    {
        return {lo.x + static_cast<int>(fx * static_cast<float>(hi.x - lo.x)),
                lo.y + static_cast<int>(fy * static_cast<float>(hi.y - lo.y))};
    }
    bool holds(int x, int y) const { return x >= lo.x && x <= hi.x && y >= lo.y && y <= hi.y; }
};

// What the lab last wrote: "SECTION/NAME" to its rectangle.
inline std::map<std::string, Place> read_places(const fs::path& file)
{
    std::map<std::string, Place> places;
    for (const std::string& line : lines_of(read_file(file))) {
        std::istringstream in(line);
        std::string name;
        Place p;
        if (std::getline(in, name, '\t') && in >> p.lo.x >> p.lo.y >> p.hi.x >> p.hi.y)
            places[name] = p;
    }
    return places;
}

// The names of the places that start with `prefix`, in the order drawn.
inline std::vector<std::string> places_under(const fs::path& file, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const std::string& line : lines_of(read_file(file)))
        if (line.rfind(prefix, 0) == 0)
            names.push_back(line.substr(prefix.size(), line.find('\t') - prefix.size()));
    return names;
}

// The program with the lab telling where its controls are.
class LabSession : public Session
{
public:
    fs::path places_file() const { return dir() / "places.txt"; }

    ::testing::AssertionResult launch_lab(const std::string& binary = program_path(),
                                          const std::string& cwd = build_dir())
    {
        if (auto r = start_x(); !r)
            return r;
        if (auto r = start_program(binary, cwd, Env{{{"GLOWFIELD_LAB_PLACES", places_file().string()}}, {}}); !r)
            return r;
        return find_window();
    }

    // Waits for the lab to have drawn `name` (or, with `there` false, to
    // have stopped drawing it).
    std::optional<Place> wait_place(const std::string& name, double timeout = 20.0, bool there = true)
    {
        const auto until = deadline_in(timeout);
        do {
            const auto places = read_places(places_file());
            const auto p = places.find(name);
            if ((p != places.end()) == there)
                return p != places.end() ? std::optional<Place>(p->second) : std::optional<Place>(Place{});
            pause_for(0.05);
        } while (Clock::now() < until);
        return std::nullopt;
    }

    bool gone(const std::string& name, double timeout = 20.0) { return wait_place(name, timeout, false).has_value(); }

    ::testing::AssertionResult xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        Result r = run(args, x_env());
        if (!r.ok())
            return ::testing::AssertionFailure() << "xdotool " << args[1] << " failed: " << r.err;
        return ::testing::AssertionSuccess();
    }

    // The pointer to (x, y) of the window, then a left click there.
    ::testing::AssertionResult click(glm::ivec2 at)
    {
        if (auto r = point(at); !r)
            return r;
        return xdotool({"click", "1"});
    }

    ::testing::AssertionResult point(glm::ivec2 at)
    {
        return xdotool({"mousemove", "--window", window(), std::to_string(at.x), std::to_string(at.y)});
    }

    // Opens a section of the panel by its header, unless it is open (the
    // panel remembers); its controls then show.
    ::testing::AssertionResult open_section(const std::string& section, const std::string& control)
    {
        auto header = wait_place(section + "/header");
        if (!header)
            return ::testing::AssertionFailure() << "the panel shows no section " << section;
        if (read_places(places_file()).count(section + "/" + control))
            return ::testing::AssertionSuccess();
        if (auto r = click(header->at(0.5f)); !r)
            return r;
        if (!wait_place(section + "/" + control))
            return ::testing::AssertionFailure() << "section " << section << " shows no " << control << " once opened";
        return ::testing::AssertionSuccess();
    }

    // A slider set by a click at a fraction of its length.
    ::testing::AssertionResult slide(const std::string& control, float fraction)
    {
        auto p = wait_place(control);
        if (!p)
            return ::testing::AssertionFailure() << "no " << control << " in the panel";
        return click(p->at(fraction));
    }

    // Types `text` into the field at `at` as ImGui offers it: Ctrl+click
    // turns it into a text field with its text selected, then the text
    // and Enter.
    ::testing::AssertionResult type_into(glm::ivec2 at, const std::string& text)
    {
        if (auto r = point(at); !r)
            return r;
        if (auto r = xdotool({"keydown", "ctrl"}); !r)
            return r;
        auto clicked = xdotool({"click", "1"});
        auto up = xdotool({"keyup", "ctrl"});
        if (!clicked)
            return clicked;
        if (!up)
            return up;
        if (!wait_place("panel/typing"))
            return ::testing::AssertionFailure() << "Ctrl+click made no text field";
        if (auto r = xdotool({"type", "--delay", "30", text}); !r)
            return r;
        if (auto r = key("Return"); !r)
            return r;
        if (!gone("panel/typing"))
            return ::testing::AssertionFailure() << "Enter left the text field open";
        return ::testing::AssertionSuccess();
    }
};

// V, B and N stop the three movers, and the scene is seen to stand still.
inline ::testing::AssertionResult hold_still(Session& s, const View& v)
{
    for (const Mover& m : movers())
        if (auto r = s.key(m.key); !r)
            return r;
    const std::vector<bool> none(movers().size(), false);
    if (which_move(s, v, none) != none)
        return ::testing::AssertionFailure() << "the scene does not stand still after V, B and N";
    return ::testing::AssertionSuccess();
}

// The next picture that differs from `was` (the program draws it within
// the deadline, or the edit did nothing).
inline Image changed_from(Session& s, const Image& was, double timeout = 30.0)
{
    return s.shot_until([&](const Image& i) { return !i.same_in(was, {0, 0}, {i.w - 1, i.h - 1}); }, timeout);
}

// Pixels where `with` is brighter than `without` in channel c by `by` levels.
inline int brighter(const Image& with, const Image& without, int c, int by)
{
    int n = 0;
    for (int y = 0; y < with.h; ++y)
        for (int x = 0; x < with.w; ++x)
            n += with.at(x, y)[c] - without.at(x, y)[c] >= by;
    return n;
}

} // namespace e2e

#endif
