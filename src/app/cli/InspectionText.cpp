/*
 * Formats the clip, note and controller lines of inspect straight into one std::string. appendClip
 * writes a summary line per clip, then one line per note, per CC1 point and per CC11 point. Each
 * line is built by appendLine from a label and name=value pairs.
 */
#include "app/cli/InspectionText.h"

#include <charconv>
#include <string_view>

namespace morvane
{
namespace
{
    struct Field
    {
        std::string_view name;
        int value;
    };

    /** One line "<label>name=value, name=value" and its newline. */
    void appendLine (std::string& out, std::string_view label, std::initializer_list<Field> fields)
    {
        // Fields are joined by ", " with no separator before the first. For example, label "
        // Clip: " with track 2 and start 4 begins "  Clip: track=2, start=4".
        out.append (label);
        const char* separator = "";

        for (const auto& f : fields)
        {
            out.append (separator);
            out.append (f.name);
            out.push_back ('=');
            InspectionText::appendInt (out, f.value);
            separator = ", ";
        }

        out.push_back ('\n');
    }
} // namespace

void InspectionText::appendInt (std::string& out, int value)
{
    // std::to_chars needs no locale and no allocation. The longest 32-bit int, "-2147483648",
    // takes 11 of the 16 chars.
    char digits[16];
    const auto end = std::to_chars (digits, digits + sizeof (digits), value).ptr;
    out.append (digits, (size_t) (end - digits));
}

void InspectionText::appendClip (std::string& out, const ImportedClip& clip)
{
    // The sizes are cast to int to fit Field's value.
    appendLine (out,
                "  Clip: ",
                { { "track", clip.track },
                  { "start", clip.startQ },
                  { "length", clip.lengthQ },
                  { "notes", (int) clip.notes.size() },
                  { "CC1", (int) clip.cc1Points.size() },
                  { "CC11", (int) clip.cc11Points.size() } });

    for (const auto& n : clip.notes)
        appendLine (out, "    Note: ", { { "pitch", n.pitch }, { "startTick", n.startTick }, { "lengthTicks", n.lengthTicks }, { "velocity", n.velocity } });

    for (const auto& p : clip.cc1Points)
        appendLine (out, "    CC1: ", { { "tick", p.tick }, { "value", p.value } });

    for (const auto& p : clip.cc11Points)
        appendLine (out, "    CC11: ", { { "tick", p.tick }, { "value", p.value } });
}
} // namespace morvane
