#pragma once

#include <juce_graphics/juce_graphics.h>

namespace morvane
{
/** Where the main window's controls go for a window size and track count.
    Wide windows keep the classic positions; where a group would cover
    another it moves (right-hand file buttons into a fourth row, the input
    display shortened), keeping the order. The track area shows whole rows
    only and scrolls vertically when the tracks do not fit; the score box
    below takes the rest of the height. Plain values, so that a layout can
    be checked without a window. */
struct EditorLayout
{
    static constexpr int rowHeight = 50;
    static constexpr int rulerHeight = 25;
    static constexpr int scrollBarHeight = 15;
    /** Vertical scroll bar, in the margin right of the track area. */
    static constexpr int vScrollWidth = 10;
    /** Gap between the horizontal scroll bar and the score box. */
    static constexpr int parserGap = 30;
    static constexpr int bottomMargin = 25;
    /** Height the score box keeps before the track area takes rows from it. */
    static constexpr int parserPreferredHeight = 160;
    static constexpr int parserMinHeight = 80;
    /** Below this width the file buttons no longer fit beside the header. */
    static constexpr int compactBelowWidth = 1065;

    EditorLayout (int width, int height, int numTracks, int topRow = 0);

    bool compact = false;
    int numTracks = 0;
    int visibleRows = 0;
    /** First track shown, clamped so the view stays full. */
    int topRow = 0;

    juce::Rectangle<int> area;
    juce::Rectangle<int> addTrack, removeTrack, transport, modeLabel, modeBox, scaleLabel, rootBox, scaleBox;
    juce::Rectangle<int> inputLabel, lampLabel, tempoLabel, tempoSlider, noOutputLabel;
    juce::Rectangle<int> tracksCaption, lamp;
    /** Select, Draw, Resize, Delete. */
    juce::Rectangle<int> tools[4];
    juce::Rectangle<int> dragMidi, gridLabel, gridBox;
    /** Two free places in the tool row, for the history buttons. */
    juce::Rectangle<int> undo, redo;
    juce::Rectangle<int> zoomOut, zoomIn, saveMidi, loadMidi, midiSettings, follow;
    juce::Rectangle<int> hScrollBar, vScrollBar, parser, player;

    int maxTopRow() const noexcept { return juce::jmax (0, numTracks - visibleRows); }
    bool needsVerticalScroll() const noexcept { return visibleRows < numTracks; }
    /** Header bounds of track i, or empty when it is scrolled out of view. */
    juce::Rectangle<int> trackHeader (int index) const noexcept;
};
} // namespace morvane
