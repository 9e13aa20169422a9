/*
 * Converts a Document to and from the saved-state XML and its blob and text forms. toXml lets
 * SavedState::write build the root from the older content (track count, MIDI folder, clips,
 * timing, orchestrator settings, one arpeggiator element per track), then appends the loop, grid
 * and zoom attributes and a MidiRouting child. fromXml reads the older content back through
 * SavedState::read, rebuilds the tracks, applies the orchestrator and arpeggiator elements, and
 * reads the newer data last. Anything newer that is absent or out of range falls back to the
 * defaults.
 */
#include "core/document/DocumentState.h"

#include "core/base/IntParse.h"
#include "core/formats/SavedState.h"
#include "core/formats/StateBlob.h"
#include "core/music/Orchestrator.h"
#include "core/music/Scale.h"

namespace morvane
{
namespace DocumentState
{
    namespace
    {
        // Copies each track's register, instrument and octave offset into TrackSettings' parallel
        // vectors, the form Orchestrator::settingsToXml takes.
        TrackSettings trackSettingsOf (const Document& d)
        {
            TrackSettings t;
            t.resize (d.numTracks());

            for (int i = 0; i < d.numTracks(); ++i)
            {
                const auto& track = d.tracks[(size_t) i];
                t.registers[(size_t) i] = track.voiceRegister;
                t.instruments[(size_t) i] = track.instrument;
                t.octaveOffsets[(size_t) i] = track.octaveOffset;
            }

            return t;
        }

        int intAttribute (const juce::XmlElement& e, const char* name, int fallback)
        {
            // The fallback covers only a missing attribute; a present one is always parsed.
            return e.hasAttribute (name) ? parseIntAtoi (e.getStringAttribute (name)) : fallback;
        }

        // The orchestrator element's rules: mode and scale from their attributes
        // (missing ones count as 0), per-track values for indices below its own
        // track count; a track it does not mention keeps its defaults.
        void readOrchestrator (const juce::XmlElement& e, Document& d)
        {
            d.mode = parseIntAtoi (e.getStringAttribute ("mode")) == 1 ? 1 : 0;

            Scale scale;
            // Root and scale mode are stored as Scale holds them after set, not as written.
            scale.set (parseIntAtoi (e.getStringAttribute ("rootNote")), parseIntAtoi (e.getStringAttribute ("scaleMode")));
            d.rootNote = scale.getRoot();
            d.scaleMode = scale.getMode();

            if (! e.hasAttribute ("numTracks"))
                return;

            // The element's own track count, capped at 16, bounds the indices it may set.
            const auto n = juce::jmin (parseIntAtoi (e.getStringAttribute ("numTracks")), Document::maxTracks);

            for (auto* t : e.getChildWithTagNameIterator ("Track"))
            {
                if (! t->hasAttribute ("index"))
                    continue;

                const auto i = parseIntAtoi (t->getStringAttribute ("index"));

                // A Track is applied only when its index is below both that count and the
                // document's track count. Only the octave offset is clamped.
                if (i < 0 || i >= n || i >= d.numTracks())
                    continue;

                auto& track = d.tracks[(size_t) i];
                track.voiceRegister = parseIntAtoi (t->getStringAttribute ("register"));
                track.octaveOffset = TrackSettings::clampOctaveOffset (parseIntAtoi (t->getStringAttribute ("octaveOffset")));
                track.instrument = parseIntAtoi (t->getStringAttribute ("instrument"));
            }
        }

        void readNewerAttributes (const juce::XmlElement& root, Document& d)
        {
            d.loopEnabled = intAttribute (root, "loopEnabled", 0) != 0;
            const auto loopStart = root.getDoubleAttribute ("loopStartQ", 0.0);
            const auto loopEnd = root.getDoubleAttribute ("loopEndQ", 16.0);
            // An invalid pair resets both ends, so start 8 with end 4 reads as 0 to 16.
            const bool validLoop = loopStart >= 0.0 && loopEnd > loopStart && loopEnd <= 1.0e6;
            d.loopStartQ = validLoop ? loopStart : 0.0;
            d.loopEndQ = validLoop ? loopEnd : 16.0;

            const auto grid = intAttribute (root, "grid", 3);
            // Values outside the range fall back to the default, where setGrid and setVisibleBars
            // clamp instead.
            d.gridId = grid >= 1 && grid <= 7 ? grid : 3;
            const auto bars = intAttribute (root, "visibleBars", 32);
            d.visibleBars = bars >= 1 && bars <= 33 ? bars : 32;

            if (auto* routing = root.getChildByName ("MidiRouting"))
            {
                for (auto* o : routing->getChildWithTagNameIterator ("Output"))
                {
                    const auto i = intAttribute (*o, "trackIndex", -1);

                    // An Output without trackIndex reads as -1 and is skipped. When several name
                    // one track, the last one wins.
                    if (i >= 0 && i < d.numTracks())
                        d.tracks[(size_t) i].outputDevice = o->getStringAttribute ("device");
                }
            }
        }
    } // namespace

    std::unique_ptr<juce::XmlElement> toXml (const Document& d)
    {
        SavedState::Content content;
        content.numTracks = d.numTracks();
        content.midiFolderPath = d.midiFolderPath;
        content.clips = d.clips;
        content.timing = d.timing();
        content.orchestrator = Orchestrator::settingsToXml (d.mode, d.rootNote, d.scaleMode, trackSettingsOf (d));

        for (const auto& t : d.tracks)
            content.arpeggiators.push_back (Arpeggiator::settingsToXml (t.arpeggiator));

        auto root = SavedState::write (std::move (content));

        // Set after write, so these attributes follow the older ones on the root.
        root->setAttribute ("loopEnabled", d.loopEnabled ? 1 : 0);
        root->setAttribute ("loopStartQ", d.loopStartQ);
        root->setAttribute ("loopEndQ", d.loopEndQ);
        root->setAttribute ("grid", d.gridId);
        root->setAttribute ("visibleBars", d.visibleBars);

        // The MidiRouting child is written even when no track is routed.
        auto* routing = root->createNewChildElement ("MidiRouting");

        for (int i = 0; i < d.numTracks(); ++i)
        {
            if (d.tracks[(size_t) i].outputDevice.isEmpty())
                continue;

            auto* o = routing->createNewChildElement ("Output");
            o->setAttribute ("trackIndex", i);
            o->setAttribute ("device", d.tracks[(size_t) i].outputDevice);
        }

        return root;
    }

    std::optional<Document> fromXml (const juce::XmlElement& root)
    {
        const auto restored = SavedState::read (root);

        if (! restored.has_value())
            return std::nullopt;

        Document d;
        const auto n = juce::jlimit (0, Document::maxTracks, restored->numTracks);
        // Cleared first because the constructor already made four tracks and growTracks never
        // removes any. For example, 6 stored tracks get registers 0, 1, 2, 3, 0, 1 until the
        // orchestrator element overrides them.
        d.tracks.clear();
        d.growTracks (n);

        d.midiFolderPath = restored->midiFolderPath.value_or (juce::String());
        d.clips = restored->clips;
        d.tempoBpm = restored->timing.tempoBpm;
        d.timeSigNumerator = restored->timing.timeSigNumerator;
        d.timeSigDenominator = restored->timing.timeSigDenominator;

        // Without an orchestrator element the mode is SEQUENCER and the scale keeps the Document
        // defaults.
        if (restored->orchestrator != nullptr)
            readOrchestrator (*restored->orchestrator, d);
        else
            d.mode = 0;

        // Arpeggiator entries with an index outside the rebuilt tracks are ignored.
        for (const auto& [index, element] : restored->arpeggiators)
            if (index >= 0 && index < n)
                Arpeggiator::settingsFromXml (element, d.tracks[(size_t) index].arpeggiator);

        // Read last, so routing indices are checked against the rebuilt track count.
        readNewerAttributes (root, d);
        return d;
    }

    void toBlob (const Document& document, juce::MemoryBlock& destination)
    {
        StateBlob::write (*toXml (document), destination);
    }

    std::optional<Document> fromBlob (const void* data, int sizeInBytes)
    {
        // nullopt both when the blob does not decode and when fromXml rejects the element.
        if (auto xml = StateBlob::read (data, sizeInBytes))
            return fromXml (*xml);

        return std::nullopt;
    }

    juce::String toText (const Document& document)
    {
        return toXml (document)->toString();
    }

    std::optional<Document> fromText (const juce::String& text)
    {
        const auto utf8 = text.toRawUTF8();
        const auto numBytes = std::strlen (utf8);

        // The raw UTF-8 bytes must pass as plain XML within StateBlob's nesting limit before JUCE
        // parses them. strlen stops at the first zero byte.
        if (! StateBlob::isPlainXml (utf8, numBytes, StateBlob::maxNestingDepth))
            return std::nullopt;

        if (auto xml = juce::parseXML (text))
            return fromXml (*xml);

        return std::nullopt;
    }
} // namespace DocumentState
} // namespace morvane
