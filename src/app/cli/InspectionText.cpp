#include "app/cli/InspectionText.h"

#include <charconv>

namespace morvane
{
namespace
{
    template <size_t N>
    void append (std::string& out, const char (&text)[N])
    {
        out.append (text, N - 1);
    }

    void appendPoints (std::string& out, const char* prefix, size_t prefixLength, const std::vector<ControllerPoint>& points)
    {
        for (const auto& p : points)
        {
            out.append (prefix, prefixLength);
            InspectionText::appendInt (out, p.tick);
            append (out, ", value=");
            InspectionText::appendInt (out, p.value);
            out.push_back ('\n');
        }
    }
} // namespace

void InspectionText::appendInt (std::string& out, int value)
{
    char digits[16];
    const auto end = std::to_chars (digits, digits + sizeof (digits), value).ptr;
    out.append (digits, (size_t) (end - digits));
}

void InspectionText::appendClip (std::string& out, const ImportedClip& clip)
{
    append (out, "  Clip: track=");
    appendInt (out, clip.track);
    append (out, ", start=");
    appendInt (out, clip.startQ);
    append (out, ", length=");
    appendInt (out, clip.lengthQ);
    append (out, ", notes=");
    appendInt (out, (int) clip.notes.size());
    append (out, ", CC1=");
    appendInt (out, (int) clip.cc1Points.size());
    append (out, ", CC11=");
    appendInt (out, (int) clip.cc11Points.size());
    out.push_back ('\n');

    for (const auto& n : clip.notes)
    {
        append (out, "    Note: pitch=");
        appendInt (out, n.pitch);
        append (out, ", startTick=");
        appendInt (out, n.startTick);
        append (out, ", lengthTicks=");
        appendInt (out, n.lengthTicks);
        append (out, ", velocity=");
        appendInt (out, n.velocity);
        out.push_back ('\n');
    }

    static constexpr char cc1[] = "    CC1: tick=";
    static constexpr char cc11[] = "    CC11: tick=";
    appendPoints (out, cc1, sizeof (cc1) - 1, clip.cc1Points);
    appendPoints (out, cc11, sizeof (cc11) - 1, clip.cc11Points);
}
} // namespace morvane
