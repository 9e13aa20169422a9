/*
 * Converts between pixels and the piano roll's ticks, pitches and controller values, using the
 * areas, scroll offsets and zoom held in PianoRollView. In the note area, x spans the whole clip
 * across contentWidth and y counts rows down from topPitch. In the lane, x snaps to grid lines and
 * y maps onto 0-127. The hit tests walk the note list in order and return the first note that
 * matches.
 */
#include "gui/pianoroll/PianoRollView.h"

#include "core/model/Arrangement.h"

namespace morvane
{
void PianoRollView::clampScroll() noexcept
{
    // Both offsets stay between 0 and the amount the content overflows its area. When the content
    // fits, that amount is 0, and so is the offset.
    scrollX = juce::jlimit (0.0f, maxScrollX(), scrollX);
    scrollY = juce::jlimit (0.0f, maxScrollY(), scrollY);
}

int PianoRollView::rowAt (float y) const noexcept
{
    // Truncated towards zero, so a little above the top row still reads row 0;
    // the callers only ask inside the note area or clamp the result.
    return (int) ((y - (float) noteArea.getY() + scrollY) / keyHeight());
}

int PianoRollView::xToTick (float x) const noexcept
{
    const auto width = contentWidth();

    if (width <= 0.0f)
        return 0;

    // If clipTicks is 3840 and the content is 800 px wide, x 205 px into it gives 984. The next
    // line cuts that down to 960, a multiple of pointerTicks.
    auto t = (int) ((x - (float) noteArea.getX() + scrollX) * (float) clipTicks() / width);
    t = (t / pointerTicks) * pointerTicks;
    // Points left of the clip read tick 0, and points past its end read the last tick.
    return t < 0 ? 0 : juce::jmin (t, clipTicks() - 1);
}

int PianoRollView::yToPitch (float y) const noexcept
{
    const auto row = rowAt (y);
    // Row 0 is pitch 108 and row 87 is pitch 21. Row 88 or a negative row gives -1.
    return row >= 0 && row < numRows ? topPitch - row : -1;
}

int PianoRollView::snapTick (int tick) const noexcept
{
    return Arrangement::snapToGrid (tick, gridTicks);
}

juce::Rectangle<float> PianoRollView::noteBounds (const Note& note) const noexcept
{
    // At least 2 px wide, so very short notes can still be seen and caught by the rubber band.
    const auto width = juce::jmax (2.0f, (float) note.lengthTicks * tickScale());
    return { tickToX (note.startTick), rowTop (note.pitch) + 2.0f, width, keyHeight() - 4.0f };
}

bool PianoRollView::noteContains (const Note& note, float x, float y) const noexcept
{
    if (! isShown (note.pitch))
        return false;

    const auto left = tickToX (note.startTick);
    const auto top = rowTop (note.pitch);
    // Half-open on both axes, 2 px inside the row, and measured without the 2 px minimum width.
    return left <= x && x < left + (float) note.lengthTicks * tickScale()
           && top + 2.0f <= y && y < top + keyHeight() - 2.0f;
}

bool PianoRollView::resizeHandleContains (const Note& note, float x, float y) const noexcept
{
    if (! isShown (note.pitch))
        return false;

    const auto width = juce::jmax (2.0f, (float) note.lengthTicks * tickScale());
    const auto right = tickToX (note.startTick) + width;
    const auto top = rowTop (note.pitch);
    // The handle covers the full row height with closed bounds. Its width comes from the drawn
    // width, which has the 2 px minimum.
    return right - width * 15.0f / 100.0f <= x && x <= right && top <= y && y <= top + keyHeight();
}

Note* PianoRollView::noteAt (const NoteList& notes, float x, float y) const noexcept
{
    for (const auto& n : notes)
        if (noteContains (*n, x, y))
            return n.get();

    return nullptr;
}

Note* PianoRollView::resizeHandleAt (const NoteList& notes, float x, float y) const noexcept
{
    for (const auto& n : notes)
        if (resizeHandleContains (*n, x, y))
            return n.get();

    return nullptr;
}

int PianoRollView::laneTickAt (float x) const noexcept
{
    const auto width = (float) laneArea.getWidth() * zoomX;

    if (width <= 0.0f)
        return 0;

    auto t = (int) ((x - (float) laneArea.getX() + scrollX) * (float) clipTicks() / width);
    // Adding half a grid step before cutting down rounds to the nearest line. With gridTicks 240,
    // tick 130 becomes 370 and then 240, while tick 110 becomes 350 and then 0. A grid of 0 skips
    // the modulo.
    t = juce::jmax (0, t) + gridTicks / 2;
    return gridTicks > 0 ? t - t % gridTicks : t;
}

int PianoRollView::laneValueAt (float y) const noexcept
{
    const auto span = (float) (laneArea.getHeight() - 2 * laneMargin);

    if (span <= 0.0f)
        return 0;

    // The top of the span reads 127 and the bottom reads 0, and points in the margins are clamped.
    // With a span of 128 px, y 64 px below the top margin gives 63.
    const auto value = (int) ((1.0f - (y - (float) laneArea.getY() - (float) laneMargin) / span) * 127.0f);
    return juce::jlimit (0, 127, value);
}

float PianoRollView::laneValueToY (int value) const noexcept
{
    const auto span = (float) (laneArea.getHeight() - 2 * laneMargin);
    // The inverse of laneValueAt: 0 sits on the bottom margin and 127 on the top one.
    return (float) (laneArea.getBottom() - laneMargin) - (float) value / 127.0f * span;
}
} // namespace morvane
