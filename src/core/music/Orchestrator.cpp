/*
 * Turns the notes held on the MIDI input into one note per track for the audio thread, while the
 * message thread edits the scale and the track settings. Each message-thread setter changes
 * master, publishes a heap copy through realtime and, in most cases, calls the master onChange.
 * noteOn and noteOff flip bits in heldBits and set dirty. noteForTrack rebuilds the cached
 * assignment only when needed: it spreads the held notes over eight voice slots, gives each track
 * the next slot of its register, then fits the slot note to the instrument, shifts it by octaves
 * and quantizes it. toXml, fromXml and applySettings move the same state in and out of saved
 * documents.
 */
#include "core/music/Orchestrator.h"

#include "core/base/IntParse.h"
#include "core/music/OrchestraInstruments.h"

namespace morvane
{
Orchestrator::Orchestrator()
    : realtime (std::make_unique<Settings>())
{
    // The scale starts from the rootNote and scaleMode defaults, which give C Major, and this
    // first publish hands the audio thread a copy before any note arrives.
    master.scale.set (rootNote, scaleMode);
    publish();
}

Orchestrator::~Orchestrator() = default;

//==============================================================================
void Orchestrator::setHeld (int note, bool held) noexcept
{
    if (note < 0 || note > 127)
        return;

    // Note 70, for example, lands in word 1 as bit 6.
    const auto bit = (juce::uint64) 1 << (note & 63);
    auto& word = heldBits[note >> 6];
    const auto before = held ? word.fetch_or (bit) : word.fetch_and (~bit);

    // A repeated noteOn, or a noteOff for a note that is not held, leaves the bits as they were,
    // so dirty and onChange are kept for real changes only.
    if (((before & bit) != 0) == held)
        return;

    dirty.store (true);

    // This runs the onChange copy inside the published settings, because the call comes from the
    // audio thread.
    if (const auto& s = readRealtime(); s.onChange)
        s.onChange();
}

void Orchestrator::noteOn (int note, float velocity) noexcept
{
    // The velocity is kept even when setHeld then ignores the note as out of range or already
    // held.
    lastVelocity.store (velocity);
    setHeld (note, true);
}

void Orchestrator::noteOff (int note) noexcept
{
    setHeld (note, false);
}

int Orchestrator::getNumHeldNotes() const noexcept
{
    // The two words are read one after the other, not as a single snapshot.
    return juce::countNumberOfBits (heldBits[0].load()) + juce::countNumberOfBits (heldBits[1].load());
}

int Orchestrator::copyHeldNotes (int* dest) const noexcept
{
    int count = 0;

    for (int w = 0; w < 2; ++w)
    {
        auto bits = heldBits[w].load();

        // Word 0 is scanned before word 1, and each word from its low bit, so the notes come out
        // ascending; the loop stops once no higher bit is set.
        for (int i = 0; bits != 0; ++i, bits >>= 1)
            if ((bits & 1) != 0)
                dest[count++] = w * 64 + i;
    }

    return count;
}

std::vector<int> Orchestrator::getHeldNotes() const
{
    // 128 entries hold every possible held note.
    int notes[128];
    const auto n = copyHeldNotes (notes);
    return { notes, notes + n };
}

int Orchestrator::getRealtimeNumTracks() noexcept
{
    return readRealtime().tracks.size();
}

const Orchestrator::Settings& Orchestrator::readRealtime() noexcept
{
    // Whichever audio-thread call picks up a new copy, the assignment must be
    // recomputed from it.
    bool taken = false;
    const auto& s = realtime.read (&taken);
    // taken reports whether this read picked up a newer copy; settingsArrived is cleared only in
    // noteForTrack.
    settingsArrived = settingsArrived || taken;
    return s;
}

//==============================================================================
std::array<int, Orchestrator::numSlots> Orchestrator::distributeVoices (const int* u, int n) noexcept
{
    std::array<int, numSlots> slots;
    slots.fill (-1);

    if (n <= 0)
        return slots;

    // With ten notes, for example, S1 to T2 take u[9] down to u[3], B takes u[0], and u[1] and
    // u[2] are not used.
    if (n >= 8)
    {
        // From the top note downwards; the bass always takes the lowest.
        for (int s = s1; s < b; ++s)
            slots[(size_t) s] = u[n - 1 - s];

        slots[b] = u[0];
        return slots;
    }

    // Index into the held notes for S1 S2 S3 A1 A2 T1 T2 B, by chord size.
    static constexpr int layout[8][numSlots] = {
        { 0, 0, 0, 0, 0, 0, 0, 0 },
        { 0, 0, 0, 0, 0, 0, 0, 0 },
        { 1, 1, 1, 1, 1, 0, 0, 0 },
        { 2, 2, 2, 1, 1, 0, 0, 0 },
        { 3, 3, 3, 2, 2, 1, 1, 0 },
        { 4, 3, 3, 2, 2, 1, 1, 0 },
        { 5, 4, 4, 3, 2, 1, 1, 0 },
        { 6, 5, 4, 3, 2, 1, 1, 0 },
    };

    // For the chord 60 64 67, row 3 gives S1-S3 the note 67, A1-A2 the note 64, and T1, T2 and B
    // the note 60; row 0 is never read because n <= 0 returned above.
    for (int s = 0; s < numSlots; ++s)
        slots[(size_t) s] = u[layout[n][s]];

    return slots;
}

int Orchestrator::slotForRegister (int voiceRegister, int k) noexcept
{
    switch (voiceRegister)
    {
        // A third or later soprano track shares S3, a second or later alto or tenor track shares
        // A2 or T2, and every bass track takes B.
        case 0: return k == 0 ? s1 : (k == 1 ? s2 : s3);
        case 1: return k == 0 ? a1 : a2;
        case 2: return k == 0 ? t1 : t2;
        case 3: return b;
        default: return -1;
    }
}

void Orchestrator::recomputeAssignment (const Settings& s) noexcept
{
    int held[128];
    const auto numHeld = copyHeldNotes (held);
    const auto slots = distributeVoices (held, numHeld);

    // registerCounts[r] counts the tracks of register r seen so far, so in track order the k-th
    // track of a register gets that register's k-th slot.
    int registerCounts[4] = {};
    assignmentSize = juce::jmin (s.tracks.size(), maxTracks);

    for (int t = 0; t < assignmentSize; ++t)
    {
        const auto reg = s.tracks.getRegister (t);
        int slot = -1;

        // A register value outside 0-3 gets no slot, so its track gets -1.
        if (reg >= 0 && reg < 4)
            slot = slotForRegister (reg, registerCounts[reg]++);

        // With no held notes every slot is -1, so every track gets -1.
        const auto d = slot >= 0 ? slots[(size_t) slot] : -1;

        if (d < 0)
        {
            assignment[(size_t) t] = -1;
            continue;
        }

        auto note = fitToRange (d, s.tracks.getInstrument (t));
        // The order is fit to the instrument, then the octave offset, then quantize; for example a
        // fitted 64 with offset -1 becomes 52, which C Major keeps as it is.
        note = juce::jlimit (0, 127, note + 12 * s.tracks.getOctaveOffset (t));
        assignment[(size_t) t] = s.scale.quantize (note);
    }
}

int Orchestrator::noteForTrack (int track) noexcept
{
    const auto& s = readRealtime();
    // exchange reads and clears dirty in one step, so a note change that lands after this point
    // leaves the flag set for the next call.
    const bool heldChanged = dirty.exchange (false);

    // The constructor leaves both flags set, so the first call always computes.
    if (settingsArrived || heldChanged)
    {
        settingsArrived = false;
        recomputeAssignment (s);
    }

    return track >= 0 && track < assignmentSize ? assignment[(size_t) track] : -1;
}

//==============================================================================
void Orchestrator::publish()
{
    // master is copied whole, onChange included, so the audio thread calls its own copy of the
    // handler.
    realtime.publish (std::make_unique<Settings> (master));
}

void Orchestrator::notifyFromMessageThread()
{
    if (master.onChange)
        master.onChange();
}

void Orchestrator::setOnChange (std::function<void()> handler)
{
    master.onChange = std::move (handler);
    // Republishing gives the audio thread's copy the new handler as well.
    publish();
}

void Orchestrator::clearHeldNotes()
{
    // Each word is swapped to zero and its old value kept, so a change is reported only when some
    // note was held.
    const auto before0 = heldBits[0].exchange (0);
    const auto before1 = heldBits[1].exchange (0);

    if ((before0 | before1) == 0)
        return;

    dirty.store (true);
    notifyFromMessageThread();
}

void Orchestrator::setMode (int newMode)
{
    // Only a real change goes on. Entering sequencer mode empties the held notes, and no onChange
    // runs for the mode itself.
    if (mode.exchange (newMode) == newMode)
        return;

    if (newMode == sequencer)
        clearHeldNotes();
}

void Orchestrator::setScale (int root, int newScaleMode)
{
    master.scale.set (root, newScaleMode);
    // These are read back from the scale, so an out-of-range root or mode is stored as the C or
    // Major that set put in its place.
    rootNote = master.scale.getRoot();
    scaleMode = master.scale.getMode();
    publish();
    notifyFromMessageThread();
}

void Orchestrator::setRegister (int track, int voiceRegister)
{
    if (track < 0 || track >= maxTracks)
        return;

    // Tracks up to this index are created as needed, with register 0, instrument 0 and offset 0,
    // before this one is written.
    master.tracks.growTo (track + 1);
    master.tracks.registers[(size_t) track] = voiceRegister;
    publish();
    notifyFromMessageThread();
}

void Orchestrator::setOctaveOffset (int track, int offset)
{
    if (track < 0 || track >= maxTracks)
        return;

    master.tracks.growTo (track + 1);
    master.tracks.octaveOffsets[(size_t) track] = TrackSettings::clampOctaveOffset (offset);
    publish();
    notifyFromMessageThread();
}

void Orchestrator::setInstrument (int track, int instrument)
{
    if (track < 0 || track >= maxTracks)
        return;

    master.tracks.growTo (track + 1);
    master.tracks.instruments[(size_t) track] = instrument;
    publish();
    notifyFromMessageThread();
}

void Orchestrator::ensureTracks (int n)
{
    // This only grows. Existing tracks keep their settings, and new ones cycle through soprano,
    // alto, tenore and basso by index; growing from 2 to 6 tracks gives tracks 2-5 the registers
    // 2, 3, 0, 1.
    n = juce::jmin (n, maxTracks);
    const auto before = master.tracks.size();

    if (n > before)
    {
        master.tracks.growTo (n);

        for (int i = before; i < n; ++i)
            master.tracks.registers[(size_t) i] = i % 4;
    }

    // This publishes even when nothing grew, and unlike the setters it calls no onChange.
    publish();
}

void Orchestrator::resetTracks (int n)
{
    n = juce::jlimit (1, maxTracks, n);
    // This shrinks or grows to n. Surviving tracks keep their instrument and octave offset; only
    // the registers are rewritten below.
    master.tracks.resize (n);

    static constexpr int small[4][3] = { {}, { 0 }, { 0, 3 }, { 0, 1, 3 } };

    // With one to three tracks the small table applies: one track is soprano, two are soprano and
    // basso, three are soprano, alto and basso. Four or more tracks cycle i % 4.
    for (int i = 0; i < n; ++i)
        master.tracks.registers[(size_t) i] = n < 4 ? small[n][i] : i % 4;

    publish();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> Orchestrator::toXml() const
{
    return settingsToXml (getMode(), rootNote, scaleMode, master.tracks);
}

std::unique_ptr<juce::XmlElement> Orchestrator::settingsToXml (int mode, int root, int scale, const TrackSettings& tracks)
{
    auto xml = std::make_unique<juce::XmlElement> ("Orchestrator");
    xml->setAttribute ("mode", mode);
    xml->setAttribute ("rootNote", root);
    xml->setAttribute ("scaleMode", scale);
    // numTracks is written on its own, so fromXml can size the tracks before it reads the Track
    // children.
    xml->setAttribute ("numTracks", tracks.size());

    for (int i = 0; i < tracks.size(); ++i)
    {
        auto* track = xml->createNewChildElement ("Track");
        // Each Track carries its index, and fromXml places it by that index, not by element order.
        track->setAttribute ("index", i);
        track->setAttribute ("register", tracks.getRegister (i));
        track->setAttribute ("octaveOffset", tracks.getOctaveOffset (i));
        track->setAttribute ("instrument", tracks.getInstrument (i));
    }

    return xml;
}

void Orchestrator::applySettings (int root, int newScaleMode, const TrackSettings& tracks)
{
    Scale scale;
    // Passing through Scale first means that a root or mode which set would replace is compared by
    // its replacement.
    scale.set (root, newScaleMode);

    const bool same = scale.getRoot() == rootNote && scale.getMode() == scaleMode
                      && tracks.registers == master.tracks.registers && tracks.instruments == master.tracks.instruments
                      && tracks.octaveOffsets == master.tracks.octaveOffsets;

    if (same)
        return;

    master.scale = scale;
    rootNote = scale.getRoot();
    scaleMode = scale.getMode();
    master.tracks = tracks;
    publish();
    dirty.store (true);
    notifyFromMessageThread();
}

void Orchestrator::fromXml (const juce::XmlElement* element)
{
    if (element == nullptr || ! element->hasTagName ("Orchestrator"))
        return;

    auto intOf = [] (const juce::XmlElement& e, const char* name) { return parseIntAtoi (e.getStringAttribute (name)); };

    // Unlike setMode, storing the mode here does not clear the held notes.
    mode.store (intOf (*element, "mode"));

    // Out-of-range saved values fall back to the defaults inside Scale::set.
    master.scale.set (intOf (*element, "rootNote"), intOf (*element, "scaleMode"));
    rootNote = master.scale.getRoot();
    scaleMode = master.scale.getMode();

    // When numTracks is missing, or gives a count below 1, the existing tracks stay as they are.
    if (element->hasAttribute ("numTracks"))
    {
        const auto n = juce::jmin (intOf (*element, "numTracks"), maxTracks);

        if (n > 0)
        {
            // ensureTracks only grows, so tracks already present past n keep their settings. New
            // tracks get the cycling default registers unless a Track element overwrites them.
            ensureTracks (n);

            for (auto* track : element->getChildWithTagNameIterator ("Track"))
            {
                if (! track->hasAttribute ("index"))
                    continue;

                const auto i = intOf (*track, "index");

                // An element with no index, or with an index outside 0 ... n - 1, is skipped; for
                // a repeated index the later element wins.
                if (i < 0 || i >= n)
                    continue;

                master.tracks.registers[(size_t) i] = intOf (*track, "register");
                master.tracks.octaveOffsets[(size_t) i] = TrackSettings::clampOctaveOffset (intOf (*track, "octaveOffset"));
                master.tracks.instruments[(size_t) i] = intOf (*track, "instrument");
            }
        }
    }

    // No onChange runs here. dirty makes the next noteForTrack recompute.
    publish();
    dirty.store (true);
}
} // namespace morvane
