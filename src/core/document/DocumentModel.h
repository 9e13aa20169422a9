#pragma once

#include "core/document/Document.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace morvane
{
/** The one way to change a Document, on the message thread.

    Every change is a named command: it takes the document as it is, makes
    the new one and hands both to the undo manager, so each user action is
    one undoable step ("Draw clip", "Move clip", "Set register"...). Changes
    made during a gesture fold into one step, so a drag is
    one step however many moves it makes. Session settings (loop, tempo,
    grid, zoom, MIDI folder and routing) change without an undo step and
    are kept as they are when an edit is undone or redone.

    Listeners hear about every change right after it is made. */
class DocumentModel
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void documentChanged (DocumentModel& model) = 0;
    };

    DocumentModel();
    ~DocumentModel();

    const Document& get() const noexcept { return document; }
    /** Counts changes; a view compares it to skip work. */
    juce::uint64 getVersion() const noexcept { return version; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    /** A gesture (a drag) is one undo step: the changes between these two
        calls fold into one. Outside a gesture every change is a step. */
    void beginGesture (const juce::String& name);
    void endGesture();
    bool isInGesture() const noexcept { return inGesture; }

    //==============================================================================
    /** Runs change on a copy of the document and, when it returns true and
        the copy differs, makes the copy current as one undoable command. */
    bool perform (const juce::String& name, const std::function<bool (Document&)>& change);

    /** Like perform, without an undo step: session settings. */
    bool changeSession (const std::function<bool (Document&)>& change);

    /** A whole new document (a state set by the host, a project opened):
        clears the undo history. */
    void load (Document newDocument);

    //==============================================================================
    // Commands. Each refuses what would break the arrangement's rules and
    // returns false then, changing nothing.

    bool addTrack();
    bool removeLastTrack();
    bool setTrackRegister (int trackIndex, int voiceRegister);
    bool setTrackOctave (int trackIndex, int octaveOffset);
    bool setTrackInstrument (int trackIndex, int instrument);
    bool setArpeggiator (int trackIndex, const ArpeggiatorSettings& settings);

    /** ORCHESTRATOR also loops the span of all clips (a session change). */
    bool setMode (int mode);
    bool setScale (int rootNote, int scaleMode);

    /** Appends a clip; its index, or -1 when it overlaps another clip of its
        track or lies outside the arrangement. */
    int addClip (const Clip& clip, const juce::String& name = "Draw clip");
    /** Replaces clip index's value (move, resize, notes, curves). Refused when
        the new place overlaps another clip or leaves the arrangement. */
    bool setClip (int index, const Clip& clip, const juce::String& name);
    bool removeClips (std::vector<int> indices, const juce::String& name = "Delete clip");
    /** Replaces every clip and grows the tracks to hold them. */
    bool replaceClips (std::vector<Clip> clips, int numTracks, const juce::String& name);

    // Session settings: no undo step.
    bool setLoop (bool enabled, double startQ, double endQ);
    bool setTempo (double bpm);
    bool setTimeSignature (int numerator, int denominator);
    bool setGrid (int gridId);
    bool setVisibleBars (int bars);
    bool setMidiFolder (const juce::String& path);
    bool setOutputDevice (int trackIndex, const juce::String& device);

    /** True when the clip fits the arrangement and overlaps no clip of its
        track other than the one at ignoreIndex. */
    bool clipFits (const Clip& clip, int ignoreIndex) const;

private:
    class Edit;
    friend class Edit;

    /** Makes d current, keeping the current session settings (undo, redo). */
    void restoreContent (const Document& d);
    void setAndNotify (Document d);

    Document document;
    juce::uint64 version = 0;
    bool inGesture = false;
    juce::UndoManager undoManager;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (DocumentModel)
};
} // namespace morvane
