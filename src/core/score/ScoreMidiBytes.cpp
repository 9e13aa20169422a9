#include "core/score/ScoreMidiBytes.h"

#include "core/formats/SmfBytes.h"
#include "core/score/ScoreMidiWriter.h"

#include <algorithm>

namespace morvane
{
ScoreMidiBytes::File ScoreMidiBytes::write (const ParsedScore& score)
{
    const auto numParts = (int) score.parts.size();
    SmfBytes smf (1, numParts, ScoreMidiWriter::ticksPerQuarterNote);
    File result;

    for (int i = 0; i < numParts; ++i)
    {
        auto part = ScoreMidiWriter::collectPartEvents (score, i);
        auto& events = part.channel;
        smf.reserve (events.size() * 4 + 64); // most events take 3 or 4 bytes

        // Equal times keep the order in which they were made, so a note-off
        // at a cell's start stays before that cell's note-ons.
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b)
                          { return a.tick < b.tick; });

        smf.beginTrack();

        for (const auto& m : part.meta)
            smf.metaEvent (0, (uint8_t) m.getMetaEventType(), m.getMetaEventData(), (size_t) m.getMetaEventLength());

        // As ScoreMidiWriter::toMatchedSequence: a note-off before a note-on
        // whose key is still down.
        bool down[16][128] = {};

        for (const auto& e : events)
        {
            const auto channel = e.status & 0x0f;

            if (e.isNoteOn())
            {
                auto& key = down[channel][e.data1];

                if (key)
                    smf.channelEvent (e.tick, (uint8_t) (0x80 | channel), e.data1, 0);

                key = true;
                ++result.noteCount;
            }
            else if (e.isNoteOff())
            {
                down[channel][e.data1] = false;
            }

            smf.channelEvent (e.tick, e.status, e.data1, e.data2);
        }

        smf.endTrack();
    }

    result.bytes = smf.take();
    return result;
}
} // namespace morvane
