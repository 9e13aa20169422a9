#pragma once

#include "core/model/NoteList.h"

#include <juce_graphics/juce_graphics.h>

namespace morvane
{
/** Where things are in the piano roll: the mapping between pixels and
    ticks, pitches and controller values for the current areas, scroll
    positions and zoom. Plain state, so the gestures' arithmetic can be
    checked without a window.

    Rows run from pitch 108 at the top down to 21, 12 px each at zoom 1; the
    clip's whole length fills the note area at horizontal zoom 1. Pixel
    arithmetic is single precision, as the gestures were designed with it. */
struct PianoRollView
{
    static constexpr int topPitch = 108;
    static constexpr int bottomPitch = 21;
    static constexpr int numRows = topPitch - bottomPitch + 1;
    static constexpr int rowPixels = 12;
    /** Positions read from the pointer are cut to 1/32 notes before snapping. */
    static constexpr int pointerTicks = 120;
    /** The lane's top and bottom margins, in pixels. */
    static constexpr int laneMargin = 5;

    juce::Rectangle<int> noteArea, laneArea;
    int clipLengthQ = 4;
    int gridTicks = 240;
    float scrollX = 0.0f, scrollY = 0.0f;
    float zoomX = 1.0f, zoomY = 1.0f;

    static bool isShown (int pitch) noexcept { return pitch >= bottomPitch && pitch <= topPitch; }

    int clipTicks() const noexcept { return clipLengthQ * ticksPerQuarter; }
    float keyHeight() const noexcept { return (float) rowPixels * zoomY; }
    float contentWidth() const noexcept { return (float) noteArea.getWidth() * zoomX; }
    float contentHeight() const noexcept { return (float) numRows * keyHeight(); }
    float maxScrollX() const noexcept { return juce::jmax (0.0f, contentWidth() - (float) noteArea.getWidth()); }
    float maxScrollY() const noexcept { return juce::jmax (0.0f, contentHeight() - (float) noteArea.getHeight()); }
    void clampScroll() noexcept;

    /** Pixels per tick; a clip without length counts as one tick long. */
    float tickScale() const noexcept { return contentWidth() / (float) juce::jmax (1, clipTicks()); }
    float tickToX (int tick) const noexcept { return (float) noteArea.getX() + (float) tick * tickScale() - scrollX; }
    float laneTickToX (int tick) const noexcept { return (float) laneArea.getX() + (float) tick * tickScale() - scrollX; }
    float rowTop (int pitch) const noexcept { return (float) noteArea.getY() + (float) (topPitch - pitch) * keyHeight() - scrollY; }

    /** The row under y, counted from the top row; outside 0-87 off the keyboard. */
    int rowAt (float y) const noexcept;

    /** The tick under x, cut to pointerTicks and kept inside the clip. */
    int xToTick (float x) const noexcept;
    /** The pitch of the row under y, or -1 off the keyboard. */
    int yToPitch (float y) const noexcept;
    /** The nearest grid line (halfway goes up). */
    int snapTick (int tick) const noexcept;

    /** A note's rectangle in the note area, 2 px inside its row. */
    juce::Rectangle<float> noteBounds (const Note& note) const noexcept;
    bool noteContains (const Note& note, float x, float y) const noexcept;
    /** True on the right 15% of a note, over its whole row. */
    bool resizeHandleContains (const Note& note, float x, float y) const noexcept;

    /** The first shown note, in list order, under (x, y); nullptr if none. */
    Note* noteAt (const NoteList& notes, float x, float y) const noexcept;
    /** The first shown note, in list order, whose resize handle is under (x, y). */
    Note* resizeHandleAt (const NoteList& notes, float x, float y) const noexcept;

    /** The grid line nearest to the tick under x in the lane. */
    int laneTickAt (float x) const noexcept;
    /** The controller value (0-127) for y in the lane. */
    int laneValueAt (float y) const noexcept;
    /** Where a controller value sits in the lane. */
    float laneValueToY (int value) const noexcept;
};
} // namespace morvane
