/*
 * Keeps the one current Document and changes it by copy, change and compare. perform hands a
 * before/after pair to the juce::UndoManager as an Edit, while changeSession makes the copy
 * current with no undo step. An Edit applies and undoes itself through restoreContent, which takes
 * the snapshot's content but keeps the live session fields. Every applied change passes through
 * setAndNotify, which bumps version and tells the listeners. beginGesture opens one transaction
 * and sets inGesture, so later performs join it instead of opening their own.
 */
#include "core/document/DocumentModel.h"

#include "core/model/Arrangement.h"
#include "core/music/TrackSettings.h"

#include <algorithm>

namespace morvane
{
/** One undoable change: the document before and after it. Consecutive
    changes of one transaction fold into one, from the first before to the
    last after. */
class DocumentModel::Edit : public juce::UndoableAction
{
public:
    // Holds whole copies of both documents. The model owns the undo manager that owns this action,
    // so the model reference outlives it.
    Edit (DocumentModel& m, Document b, Document a)
        : model (m), before (std::move (b)), after (std::move (a)) {}

    bool perform() override
    {
        model.restoreContent (after);
        return true;
    }

    bool undo() override
    {
        model.restoreContent (before);
        return true;
    }

    // One unit per 64 notes and CC points of the after state, plus one. For example, 640 of them
    // give 11 units, counted against the 3,000,000 units the manager keeps.
    int getSizeInUnits() override
    {
        size_t notes = 0;

        for (const auto& c : after.clips)
            notes += c.notes.size() + c.cc1Points.size() + c.cc11Points.size();

        return (int) juce::jmin<size_t> (1 + notes / 64, 1000000);
    }

    // A returned action replaces this one and next in the undo manager, so a drag of many moves
    // keeps only its first before and its last after. Edits of another model are never merged.
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        if (auto* e = dynamic_cast<Edit*> (next); e != nullptr && &e->model == &model)
            return new Edit (model, before, e->after);

        return nullptr;
    }

private:
    DocumentModel& model;
    Document before, after;
};

//==============================================================================
DocumentModel::DocumentModel()
    : undoManager (3000000, 30) {}

DocumentModel::~DocumentModel() = default;

// A listener already in the list is not added again, so it is told once per change.
void DocumentModel::addListener (Listener* l)
{
    if (std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void DocumentModel::removeListener (Listener* l)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

void DocumentModel::beginGesture (const juce::String& name)
{
    undoManager.beginNewTransaction (name);
    inGesture = true;
}

void DocumentModel::endGesture()
{
    inGesture = false;
}

void DocumentModel::setAndNotify (Document d)
{
    document = std::move (d);
    // Rises by one for each applied change, undo and redo included.
    ++version;
    // A listener may remove itself (or another) while it is told.
    const auto toTell = listeners;

    // The copy is what gets iterated, and each entry is checked against the live list. A listener
    // removed during the loop is skipped; one added during it is first told at the next change.
    for (auto* l : toTell)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            l->documentChanged (*this);
}

void DocumentModel::restoreContent (const Document& d)
{
    auto next = d;
    // Session settings come from the live document, not the snapshot, so undo and redo never move
    // the loop, tempo, grid, zoom or MIDI folder.
    next.loopEnabled = document.loopEnabled;
    next.loopStartQ = document.loopStartQ;
    next.loopEndQ = document.loopEndQ;
    next.tempoBpm = document.tempoBpm;
    next.timeSigNumerator = document.timeSigNumerator;
    next.timeSigDenominator = document.timeSigDenominator;
    next.gridId = document.gridId;
    next.visibleBars = document.visibleBars;
    next.midiFolderPath = document.midiFolderPath;

    // Devices follow by track index, and a track the live document lacks gets the empty
    // (automatic) device. For example, redoing an Add track from 4 to 5 tracks leaves track 4
    // unrouted.
    for (size_t i = 0; i < next.tracks.size(); ++i)
        next.tracks[i].outputDevice = i < document.tracks.size() ? document.tracks[i].outputDevice : juce::String();

    setAndNotify (std::move (next));
}

bool DocumentModel::perform (const juce::String& name, const std::function<bool (Document&)>& change)
{
    auto next = document;

    // A change that refuses, or that leaves the copy equal to the document, records no step and
    // tells no listener.
    if (! change (next) || next == document)
        return false;

    // Inside a gesture the transaction already exists. The first command in it may rename it, and
    // later commands join it under that name.
    if (! inGesture)
        undoManager.beginNewTransaction (name);
    else if (undoManager.getNumActionsInCurrentTransaction() == 0 && name.isNotEmpty())
        undoManager.setCurrentTransactionName (name);

    // The undo manager calls Edit::perform, which makes the new document current.
    return undoManager.perform (new Edit (*this, document, std::move (next)));
}

bool DocumentModel::changeSession (const std::function<bool (Document&)>& change)
{
    auto next = document;

    if (! change (next) || next == document)
        return false;

    setAndNotify (std::move (next));
    return true;
}

void DocumentModel::load (Document newDocument)
{
    // The history is cleared first, so no Edit still holds a snapshot from before the load.
    undoManager.clearUndoHistory();
    setAndNotify (std::move (newDocument));
}

//==============================================================================
bool DocumentModel::addTrack()
{
    return perform ("Add track", [] (Document& d)
                    {
                        // Refused at 16 tracks; otherwise one track is added, with register
                        // numTracks % 4.
                        if (d.numTracks() >= Document::maxTracks)
                            return false;

                        d.growTracks (d.numTracks() + 1);
                        return true; });
}

bool DocumentModel::removeLastTrack()
{
    return perform ("Remove track", [] (Document& d)
                    {
                        // Refused when one track or none is left.
                        if (d.numTracks() < 2)
                            return false;

                        d.tracks.pop_back();
                        return true; });
}

namespace
{
    template <typename Setter>
    bool trackChange (DocumentModel& m, const char* name, int index, Setter&& set)
    {
        // perform runs the lambda before it returns, so index and set are still in scope. A setter
        // that leaves the track as it was records nothing, because the copy then equals the
        // document.
        return m.perform (name, [&] (Document& d)
                          {
                              if (index < 0 || index >= d.numTracks())
                                  return false;

                              set (d.tracks[(size_t) index]);
                              return true; });
    }
} // namespace

bool DocumentModel::setTrackRegister (int index, int voiceRegister)
{
    return trackChange (*this, "Set register", index, [=] (TrackState& t)
                        { t.voiceRegister = voiceRegister; });
}

bool DocumentModel::setTrackOctave (int index, int octaveOffset)
{
    return trackChange (*this, "Set octave", index, [=] (TrackState& t)
                        { t.octaveOffset = TrackSettings::clampOctaveOffset (octaveOffset); });
}

bool DocumentModel::setTrackInstrument (int index, int instrument)
{
    return trackChange (*this, "Set instrument", index, [=] (TrackState& t)
                        { t.instrument = instrument; });
}

bool DocumentModel::setArpeggiator (int index, const ArpeggiatorSettings& settings)
{
    return trackChange (*this, "Arpeggiator settings", index, [&] (TrackState& t)
                        { t.arpeggiator = settings; });
}

bool DocumentModel::setMode (int mode)
{
    // Any value other than 1 means SEQUENCER.
    mode = mode == 1 ? 1 : 0;
    const auto changed = perform ("Set mode", [=] (Document& d)
                                  {
                                      d.mode = mode;
                                      return true; });

    double s = 0.0, e = 0.0;

    // This runs whether or not the mode changed. Clips spanning [4, 20) turn on a loop from 4 to
    // 20 as a session change with no undo step; the result returned reports only the mode.
    if (mode == 1 && document.clipSpan (s, e))
        setLoop (true, juce::jmax (s, 0.0), e);

    return changed;
}

bool DocumentModel::setScale (int rootNote, int scaleMode)
{
    return perform ("Set scale", [=] (Document& d)
                    {
                        d.rootNote = rootNote;
                        d.scaleMode = scaleMode;
                        return true; });
}

bool DocumentModel::clipFits (const Clip& clip, int ignoreIndex) const
{
    // The end is summed in 64 bits so that it cannot wrap. For example, start 10 and length 6 end
    // at 16, which must not pass arrangementQuarters.
    if (clip.lengthQ < 1 || clip.startQ < 0 || (long long) clip.startQ + clip.lengthQ > arrangementQuarters)
        return false;

    // An ignoreIndex out of range, such as -1, checks the clip against every clip.
    const Clip* ignore = juce::isPositiveAndBelow (ignoreIndex, (int) document.clips.size()) ? &document.clips[(size_t) ignoreIndex] : nullptr;
    return ! Arrangement::clipOverlaps (document.clipPointers(), clip.track, clip.startQ, clip.lengthQ, ignore);
}

int DocumentModel::addClip (const Clip& clip, const juce::String& name)
{
    if (! clipFits (clip, -1))
        return -1;

    // push_back always changes the copy, so perform applies it and the new clip is the last one.
    perform (name, [&] (Document& d)
             {
                 d.clips.push_back (clip);
                 return true; });
    return (int) document.clips.size() - 1;
}

bool DocumentModel::setClip (int index, const Clip& clip, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (index, (int) document.clips.size()))
        return false;

    const auto& old = document.clips[(size_t) index];
    const bool placeChanged = old.track != clip.track || old.startQ != clip.startQ || old.lengthQ != clip.lengthQ;

    // Notes and curves of a clip that a restored state placed oddly can still
    // be edited; only a new place has to obey the rules.
    if (placeChanged && ! clipFits (clip, index))
        return false;

    return perform (name, [&] (Document& d)
                    {
                        d.clips[(size_t) index] = clip;
                        return true; });
}

bool DocumentModel::removeClips (std::vector<int> indices, const juce::String& name)
{
    // Sorting and dropping duplicates lets the loop erase from the highest index down, so each
    // erase leaves the lower indices in place. For example, [2, 0, 2] becomes [0, 2], and 2 is
    // erased before 0.
    std::sort (indices.begin(), indices.end());
    indices.erase (std::unique (indices.begin(), indices.end()), indices.end());

    return perform (name, [&] (Document& d)
                    {
                        bool any = false;

                        for (auto it = indices.rbegin(); it != indices.rend(); ++it)
                        {
                            // Indices out of range are skipped; when none is valid, nothing is
                            // recorded.
                            if (juce::isPositiveAndBelow (*it, (int) d.clips.size()))
                            {
                                d.clips.erase (d.clips.begin() + *it);
                                any = true;
                            }
                        }

                        return any; });
}

bool DocumentModel::replaceClips (std::vector<Clip> clips, int numTracks, const juce::String& name)
{
    return perform (name, [&] (Document& d)
                    {
                        d.clips = std::move (clips);

                        // growTracks only adds and caps at 16, so a smaller numTracks keeps the
                        // tracks already there.
                        d.growTracks (numTracks);

                        return true; });
}

//==============================================================================
bool DocumentModel::setLoop (bool enabled, double startQ, double endQ)
{
    return changeSession ([=] (Document& d)
                          {
                              d.loopEnabled = enabled;
                              // The flag always applies, the range only when endQ > startQ >= 0.
                              // So setLoop (true, 8, 4) turns on the loop over its old range.
                              if (endQ > startQ && startQ >= 0.0)
                              {
                                  d.loopStartQ = startQ;
                                  d.loopEndQ = endQ;
                              }
                              return true; });
}

bool DocumentModel::setTempo (double bpm)
{
    return changeSession ([=] (Document& d)
                          {
                              // Out-of-range tempos are clamped to the Timing limits rather than
                              // refused.
                              d.tempoBpm = juce::jlimit (Document::minTempo, Document::maxTempo, bpm);
                              return true; });
}

bool DocumentModel::setTimeSignature (int numerator, int denominator)
{
    // Both parts must lie in 1 to 32 and the denominator must be a power of two. 8 & 7 is 0 and
    // passes; 6 & 5 is 4 and is refused.
    if (numerator < 1 || numerator > 32 || denominator < 1 || denominator > 32 || (denominator & (denominator - 1)) != 0)
        return false;

    return changeSession ([=] (Document& d)
                          {
                              d.timeSigNumerator = numerator;
                              d.timeSigDenominator = denominator;
                              return true; });
}

bool DocumentModel::setGrid (int gridId)
{
    return changeSession ([=] (Document& d)
                          {
                              d.gridId = juce::jlimit (1, 7, gridId);
                              return true; });
}

bool DocumentModel::setVisibleBars (int bars)
{
    return changeSession ([=] (Document& d)
                          {
                              d.visibleBars = juce::jlimit (1, 33, bars);
                              return true; });
}

bool DocumentModel::setMidiFolder (const juce::String& path)
{
    return changeSession ([&] (Document& d)
                          {
                              d.midiFolderPath = path;
                              return true; });
}

bool DocumentModel::setOutputDevice (int index, const juce::String& device)
{
    return changeSession ([&] (Document& d)
                          {
                              // An index out of range refuses. A device set here survives undo and
                              // redo, because restoreContent carries devices over by track index.
                              if (! juce::isPositiveAndBelow (index, d.numTracks()))
                                  return false;

                              d.tracks[(size_t) index].outputDevice = device;
                              return true; });
}
} // namespace morvane
