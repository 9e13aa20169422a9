/*
 * Places every control of the main window as plain rectangles, all in the constructor, from the
 * window size and track count. Below compactBelowWidth the zoom, file, follow and history buttons
 * move into an extra row at y 110, and the track area starts at 165 instead of 130. The number of
 * visible rows comes from the height left after the scroll bar, gap, margin and the score box's
 * preferred height. topRow is clamped only after that, because maxTopRow depends on visibleRows.
 */
#include "gui/editor/EditorLayout.h"

namespace morvane
{
EditorLayout::EditorLayout (int W, int H, int tracks, int firstRow)
    : numTracks (juce::jmax (0, tracks))
{
    compact = W < compactBelowWidth;

    // Rows of the header: A (y 15), B (y 50), the tool row C (y 76, ending
    // above the ruler) and, when compact, D for the file buttons.
    const int toolY = 76, toolH = 28;
    const int rowDY = 110;
    const int areaTop = compact ? 165 : 130;

    addTrack = { 10, 15, 90, 30 };
    removeTrack = { 110, 15, 90, 30 };
    transport = { 210, 15, 120, 30 };
    modeLabel = { 340, 15, 50, 30 };
    modeBox = { 395, 15, 120, 30 };
    scaleLabel = { 525, 15, 55, 30 };
    rootBox = { 585, 15, 55, 30 };
    scaleBox = { 645, 15, 110, 30 };
    tempoLabel = { 210, 50, 32, 22 };
    tempoSlider = { 242, 50, 90, 22 };
    tracksCaption = { 10, 48, 80, 25 };
    lamp = { 98, 53, 16, 16 };
    lampLabel = { 115, 52, 60, 18 };
    noOutputLabel = { 10, 78, 185, 36 };
    midiSettings = { W - 160, 45, 120, 30 };
    // Shortened where "MIDI Settings" would cover its end.
    inputLabel = { 395, 50, juce::jmin (360, midiSettings.getX() - 10 - 395), 20 };

    const int ax = 210;
    const int toolX[] = { 10, 95, 180, 265 };
    for (int i = 0; i < 4; ++i)
        tools[i] = { ax + toolX[i], toolY, 70, toolH };
    dragMidi = { ax + 350, toolY, 90, toolH };
    gridLabel = { ax + 450, toolY, 25, toolH };
    gridBox = { ax + 480, toolY, 85, toolH };

    if (! compact)
    {
        // Right-aligned as before, but never over the scale box.
        const int x = juce::jmax (W - 350, scaleBox.getRight() + 10);
        zoomOut = { x, 10, 30, 30 };
        zoomIn = { x + 40, 10, 30, 30 };
        saveMidi = { x + 80, 10, 100, 30 };
        loadMidi = { x + 190, 10, 100, 30 };
        undo = { ax + 575, toolY, 60, toolH };
        redo = { ax + 640, toolY, 60, toolH };
        follow = { ax + 710, toolY, 70, toolH };
    }
    else
    {
        zoomOut = { ax + 10, rowDY, 30, toolH };
        zoomIn = { ax + 45, rowDY, 30, toolH };
        saveMidi = { ax + 85, rowDY, 100, toolH };
        loadMidi = { ax + 190, rowDY, 100, toolH };
        follow = { ax + 300, rowDY, 70, toolH };
        undo = { ax + 380, rowDY, 60, toolH };
        redo = { ax + 445, rowDY, 60, toolH };
    }

    // Whole rows that fit while the score box keeps its preferred height.
    const int below = scrollBarHeight + parserGap + bottomMargin;
    // Example: H 600, not compact: 600 − 130 − 70 − 160 = 240, giving 4 rows of 50 px.
    const int roomForRows = H - areaTop - below - parserPreferredHeight;
    // The lower bound keeps at least one row whenever there are tracks, and none when there are no
    // tracks; the upper bound never shows more rows than tracks.
    visibleRows = juce::jlimit (juce::jmin (1, numTracks), numTracks, roomForRows / rowHeight);
    topRow = juce::jlimit (0, maxTopRow(), firstRow);

    // The height is whole rows only; the width leaves 210 px for the track headers on the left and
    // room for the vertical scroll bar on the right.
    area = { ax, areaTop, juce::jmax (W - 220, 0), visibleRows * rowHeight };
    vScrollBar = { area.getRight(), area.getY(), vScrollWidth, area.getHeight() };
    hScrollBar = { area.getX(), area.getBottom(), area.getWidth(), scrollBarHeight };
    // The player spans the ruler above the track area as well as the area itself.
    player = { area.getX(), area.getY() - rulerHeight, area.getWidth(), area.getHeight() + rulerHeight };

    const int parserTop = area.getBottom() + scrollBarHeight + parserGap;
    // The score box takes whatever height is left, but never less than parserMinHeight, even if
    // that runs past the window's bottom.
    parser = { area.getX(), parserTop, area.getWidth(), juce::jmax (parserMinHeight, H - bottomMargin - parserTop) };
}

juce::Rectangle<int> EditorLayout::trackHeader (int index) const noexcept
{
    const auto row = index - topRow;

    // Rows above topRow or below the last visible row get an empty rectangle.
    if (row < 0 || row >= visibleRows)
        return {};

    return { 10, area.getY() + rowHeight * row, 180, rowHeight };
}
} // namespace morvane
