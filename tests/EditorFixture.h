#pragma once

#include "TestHelpers.h"
#include "gui/editor/MorvaneVSTEditor.h"

namespace morvane::test
{
/** A real editor on a real processor with in-memory MIDI devices. */
struct EditorFixture : ProcessorFixture
{
    EditorFixture() { editor = std::make_unique<MorvaneVSTEditor> (*processor); }

    MorvaneVSTEditor& ed() { return *editor; }

    juce::MouseEvent mouse (juce::Point<int> p, int clicks = 1, juce::Component* target = nullptr) const
    {
        auto* c = target != nullptr ? target : editor.get();
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, c, c, now, p.toFloat(), now, clicks, false };
    }

    void press (juce::Point<int> p) { editor->mouseDown (mouse (p)); }
    void drag (juce::Point<int> p) { editor->mouseDrag (mouse (p)); }
    void release (juce::Point<int> p) { editor->mouseUp (mouse (p)); }

    void gesture (juce::Point<int> from, juce::Point<int> to)
    {
        press (from);
        drag (to);
        release (to);
    }

    void useTool (MorvaneVSTEditor::ButtonId id) { editor->getButton (id).onClick(); }

    /** Changes track i's arpeggiator the way the panel does: on the header's
        copy, then through the document. */
    template <typename Change>
    void editArpeggiator (int track, Change&& change)
    {
        auto& arp = editor->getTrack (track).getArpeggiator();
        change (arp);
        editor->model().setArpeggiator (track, arp.getSettings());
    }

    /** Centre of quarter q on row r, in editor coordinates. */
    juce::Point<int> at (int q, int row, int dx = 3) const
    {
        const auto area = editor->getArrangementArea();
        return { area.getX() + editor->quarterToX (q) + dx, area.getY() + row * 50 + 25 };
    }

    std::unique_ptr<MorvaneVSTEditor> editor;
};
} // namespace morvane::test
