#include "core/formats/MidiImport.h"

#include <algorithm>

namespace morvane
{
namespace MidiImport
{
std::optional<Document> toDocument (const MidiFileContent& content, int currentNumTracks)
{
    if (content.numNotes() == 0)
        return std::nullopt;

    Document doc;
    doc.timing = content.timing;
    // The track count only grows: it starts at the larger of the current and file counts, rises to
    // each kept clip's track, then is clamped to 1..maxTracks; e.g. 4 current, 3 in the file and a
    // clip on track 9 give 9.
    auto wanted = std::max (currentNumTracks, content.numTracks);

    for (const auto& c : content.clips)
    {
        if (c.track > maxTracks)
        {
            ++doc.tracksLeftOut;
            continue;
        }

        wanted = std::max (wanted, c.track);
        doc.clips.push_back (droppedClip (c, c.track, c.startQ, c.lengthQ));
    }

    doc.numTracks = std::clamp (wanted, 1, maxTracks);
    return doc;
}

Clip droppedClip (const ImportedClip& imported, int track, int startQ, int lengthQ)
{
    Clip clip { track, startQ, lengthQ, imported.notes, imported.cc1Points, imported.cc11Points };
    // Steps regardless of the imported data, so the file's values play as stored.
    clip.curveMode = CurveMode::steps;
    return clip;
}
} // namespace MidiImport
} // namespace morvane
