// The piano roll's drawing: keyboard, grid, notes and the controller lane.
#include "gui/editor/Colours.h"
#include "gui/pianoroll/PianoRollComponent.h"
#include "gui/pianoroll/PianoRollLaneStyles.h"

#include "core/model/BarNumbers.h"
#include "core/music/NoteNames.h"
#include "gui/pianoroll/VelocityLaneRaster.h"

#include <cmath>

namespace morvane
{
namespace
{
    // Alpha runs 0 to 255, so 76 is about 30% white and 153 about 60%.
    juce::Colour whiteAlpha (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) alpha); }

    bool isBlackKey (int pitch)
    {
        // Remainders 1, 3, 6, 8 and 10 are the five black keys of each octave; pitch 61 gives 1,
        // black, and pitch 60 gives 0, white.
        switch (pitch % 12)
        {
            case 1:
            case 3:
            case 6:
            case 8:
            case 10:
                return true;
            default:
                return false;
        }
    }

    /** JUCE rasterises a path over the whole clip region, so a small shape
        drawn under a wide clip costs as much as a big one; a clip around the
        shape keeps its cost to its own pixels. */
    struct ClipAround
    {
        ClipAround (juce::Graphics& g, juce::Rectangle<float> shape)
            : state (g)
        {
            // The 2 px margin keeps antialiased edges and outlines inside the clip; the clip is
            // undone when the saved state is destroyed.
            g.reduceClipRegion (shape.expanded (2.0f).getSmallestIntegerContainer());
        }

        juce::Graphics::ScopedSaveState state;
    };
} // namespace

void PianoRollComponent::paint (juce::Graphics& g)
{
    // The grid is synced from the grid box before anything is drawn, so the view's mapping below
    // uses the grid currently chosen.
    syncGrid();

    g.fillAll (juce::Colour (Colours::darkGrey));
    g.setColour (juce::Colour (0xff1a1a1a));
    // A 50 px dark strip across the top holds the title and the buttons.
    g.fillRect (0, 0, getWidth(), 50);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font());
    g.drawText (titleText (clipStartQ, view.clipLengthQ), titleArea, juce::Justification::centredLeft, true);

    // The layers are painted in this order so that each covers the one before: keys, grid, notes,
    // the lane below, and the rubber band on top of all.
    paintKeyboard (g);
    paintGrid (g);
    paintNotes (g);
    paintLane (g);
    paintRubberBand (g);
}

void PianoRollComponent::paintKeyboard (juce::Graphics& g)
{
    // Rows cut by the scroll position stay inside the keyboard.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (keyboardArea);

    const auto keys = keyboardArea.toFloat();
    const auto kh = view.keyHeight();
    // The label font follows the row height, minus 2 px and clamped to 1 to 10; rows of 8 px get a
    // 6 px font.
    g.setFont (juce::jlimit (1.0f, 10.0f, kh - 2.0f));

    // Rows are walked from the highest pitch down, matching their top-to-bottom order, and rows
    // scrolled fully out of the keyboard are skipped.
    for (int pitch = PianoRollView::topPitch; pitch >= PianoRollView::bottomPitch; --pitch)
    {
        const juce::Rectangle<float> row (keys.getX(), view.rowTop (pitch), 60.0f, kh);

        if (! row.intersects (keys))
            continue;

        g.setColour (isBlackKey (pitch) ? juce::Colours::black : juce::Colours::white);
        g.fillRect (row);
        g.setColour (juce::Colour (0xff808080));
        g.drawRect (row, 1.0f);

        // Only the C rows are labelled, so each octave gets one name.
        if (pitch % 12 == 0)
        {
            g.setColour (juce::Colours::black);
            g.drawText (keyLabel (pitch), juce::Rectangle<float> (keys.getX() + 5.0f, row.getY() + 2.0f, 30.0f, kh - 4.0f), juce::Justification::centredLeft, false);
        }
    }
}

void PianoRollComponent::paintGrid (juce::Graphics& g)
{
    const auto& na = view.noteArea;
    const auto left = (float) na.getX();
    const auto right = (float) na.getRight();
    const auto top = (float) na.getY();
    const auto bottom = (float) na.getBottom();
    const auto inX = [&] (float x)
    { return x >= left && x < right; };

    g.setColour (juce::Colour (0xff474747));
    g.fillRect (na);

    // There are numRows + 1 lines, one above each row plus the bottom edge; i == numRows is kept
    // out of the octave test because it has no row.
    for (int i = 0; i <= PianoRollView::numRows; ++i)
    {
        const auto y = top + (float) i * view.keyHeight() - view.scrollY;

        if (y < top || y >= bottom)
            continue;

        // The line above each C row is drawn brighter to mark the octave.
        const bool octave = i < PianoRollView::numRows && (PianoRollView::topPitch - i) % 12 == 0;
        g.setColour (whiteAlpha (octave ? 76 : 26));
        g.drawHorizontalLine ((int) y, left, right);
    }

    g.setFont (10.0f);

    // Bars are assumed to be 4 quarters, and the count rounds up: a 10-quarter clip gives (10 + 3)
    // / 4 = 3, so lines at bars 0 to 3, and the last one is dropped by inX when it falls outside
    // the note area.
    for (int bar = 0; bar <= (view.clipLengthQ + 3) / 4; ++bar)
    {
        const auto x = view.tickToX (bar * 4 * ticksPerQuarter);

        if (! inX (x))
            continue;

        g.setColour (whiteAlpha (102));
        g.drawVerticalLine ((int) x, top, bottom);
        g.setColour (whiteAlpha (153));
        // The label sits 15 px above the note area, in the strip that getBarLabelStrip returns,
        // numbered from the clip's start in the arrangement.
        g.drawText ("Misura " + juce::String (BarNumbers::barOf (clipStartQ + 4 * bar)), juce::Rectangle<float> (x + 2.0f, top - 15.0f, 60.0f, 12.0f), juce::Justification::centredLeft, false);
    }

    g.setColour (whiteAlpha (38));

    for (int q = 0; q <= view.clipLengthQ; ++q)
    {
        const auto x = view.tickToX (q * ticksPerQuarter);

        // Quarters divisible by 4 are skipped here because the brighter bar lines already cover
        // them.
        if (q % 4 != 0 && inX (x))
            g.drawVerticalLine ((int) x, top, bottom);
    }
}

void PianoRollComponent::paintNotes (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (view.noteArea);

    const auto area = view.noteArea.toFloat();
    const auto normal = juce::Colour (0xff00bfff).withAlpha ((juce::uint8) 178);
    const auto selected = juce::Colour (0xffffff00).withAlpha ((juce::uint8) 204);
    const auto dragged = juce::Colour (0xff800080).withAlpha ((juce::uint8) 204);
    const auto outline = whiteAlpha (128);

    // Notes come in few lengths: each shape and its outline are built once
    // per paint and moved into place.
    struct Shape
    {
        juce::Path fill, outline;
    };
    // Shapes are keyed by width and height; a clip of hundreds of equal-length notes builds only
    // one path pair.
    std::map<std::pair<float, float>, Shape> shapes;

    for (const auto& n : editNotes)
    {
        // Notes whose pitch lies outside the roll's range have no row and are not drawn.
        if (! PianoRollView::isShown (n->pitch))
            continue;

        const auto r = view.noteBounds (*n);

        if (! r.intersects (area))
            continue;

        auto& shape = shapes[{ r.getWidth(), r.getHeight() }];

        if (shape.fill.isEmpty())
        {
            shape.fill.addRoundedRectangle (r.withPosition (0.0f, 0.0f), 3.0f);
            // The outline is the stroke turned into a filled ring, so it can be drawn with
            // fillPath under the same translation as the body.
            juce::PathStrokeType (1.0f).createStrokedPath (shape.outline, shape.fill);
        }

        const ClipAround around (g, r);
        const auto place = juce::AffineTransform::translation (r.getX(), r.getY());
        // Unselected notes are blue; selected notes are yellow, or purple while a move drag is in
        // progress.
        g.setColour (! isSelected (n.get()) ? normal : (moving ? dragged : selected));
        g.fillPath (shape.fill, place);
        g.setColour (outline);
        g.fillPath (shape.outline, place);
    }

    // The note being drawn exists only during a Draw drag and is shown green on top of the rest.
    if (creating && pendingNote != nullptr)
    {
        const auto r = view.noteBounds (*pendingNote);
        const ClipAround around (g, r);
        g.setColour (juce::Colour (0xff00ff00).withAlpha ((juce::uint8) 153));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (whiteAlpha (178));
        g.drawRoundedRectangle (r, 3.0f, 1.5f);
    }
}

void PianoRollComponent::paintLane (juce::Graphics& g)
{
    const auto& la = view.laneArea;
    const auto lx = (float) la.getX();
    const auto right = (float) la.getRight();
    const auto top = la.getY();
    const auto bottom = la.getBottom();

    g.setColour (juce::Colour (0xff1e1e1e));
    g.fillRect (la);
    g.setColour (whiteAlpha (76));
    g.drawHorizontalLine (top, lx, right);

    g.setColour (whiteAlpha (38));
    // The usable height excludes a margin at top and bottom; the three guide lines mark values
    // 127, the middle and 0.
    const auto span = la.getHeight() - 2 * PianoRollView::laneMargin;
    for (auto y : { top + PianoRollView::laneMargin, top + PianoRollView::laneMargin + span / 2, bottom - PianoRollView::laneMargin })
        g.drawHorizontalLine (y, lx, right);

    g.setColour (whiteAlpha (128));
    g.setFont (10.0f);
    g.drawText ("127", juce::Rectangle<int> (la.getX() + 2, top, 30, 10), juce::Justification::centredLeft, false);
    g.drawText ("0", juce::Rectangle<int> (la.getX() + 2, bottom - 10, 30, 10), juce::Justification::centredLeft, false);

    g.setColour (whiteAlpha (51));
    // Lane bar lines use laneTickToX, the lane's own mapping, so they line up with the bars and
    // points drawn in it.
    for (int q = 0; q <= view.clipLengthQ; q += 4)
    {
        const auto x = view.laneTickToX (q * ticksPerQuarter);

        if (x >= lx && x < right)
            g.drawVerticalLine ((int) x, (float) top, (float) bottom);
    }

    switch (lane)
    {
        case ControllerLane::velocity:
            paintVelocities (g);
            break;
        case ControllerLane::cc1:
            // laneStyles is indexed in lane order: 0 for velocity, 1 for CC1, 2 for CC11.
            paintCurve (g, editCc1Points, juce::Colour (laneStyles[1].colour));
            break;
        case ControllerLane::cc11:
            paintCurve (g, editCc11Points, juce::Colour (laneStyles[2].colour));
            break;
    }
}

void PianoRollComponent::paintVelocities (juce::Graphics& g)
{
    const auto& la = view.laneArea;
    const auto lx = (float) la.getX();
    const auto right = (float) la.getRight();
    const auto base = (float) (la.getBottom() - PianoRollView::laneMargin);
    const auto span = (float) (la.getHeight() - 2 * PianoRollView::laneMargin);
    const juce::Colour orange (laneStyles[0].colour);
    const auto outline = whiteAlpha (76);

    std::vector<VelocityLaneRaster::Bar> bars;
    juce::Rectangle<int> touched;

    for (const auto& n : editNotes)
    {
        // Each bar stands at its note's start; notes starting left or right of the lane are
        // skipped even if they extend into it.
        const auto x = view.laneTickToX (n->startTick);

        if (x < lx || x >= right)
            continue;

        const auto velocity = juce::jlimit (0, 127, n->velocity);
        // Height is proportional to velocity: velocity 64 in a 100 px span gives about 50 px.
        const auto height = span * (float) velocity / 127.0f;
        // Bars are 80% of the note's pixel length, clamped to 4 to 20 px, so very short notes stay
        // visible and long ones do not merge.
        const auto width = juce::jlimit (4.0f, 20.0f, 0.8f * (float) n->lengthTicks * view.tickScale());
        const juce::Rectangle<float> area (x, base - height, width, height);
        // Louder notes are more opaque, from 0.6 at velocity 0 to 1.0 at 127.
        bars.push_back ({ area, orange.withAlpha (0.6f + 0.4f * (float) velocity / 127.0f) });
        // touched grows to the union of every bar's pixels so a single image covers them all.
        touched = touched.isEmpty() ? VelocityLaneRaster::pixelsOf (area) : touched.getUnion (VelocityLaneRaster::pixelsOf (area));
    }

    touched = touched.getIntersection (getLocalBounds());

    // With no bars, or none inside the component, nothing is rendered.
    if (bars.empty() || touched.isEmpty())
        return;

    // Rendered at the display's own resolution, so that the bars stay sharp when scaled.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // At scale 2, a 100 by 50 px touched area becomes a 200 by 100 pixel image, drawn back into
    // the 100 by 50 logical rectangle.
    const auto pixels = (touched.toFloat() * scale).getSmallestIntegerContainer();
    // Opacity is reset so the image is not faded by the alpha of the last colour set.
    g.setOpacity (1.0f);

    // At scale 1 the image is drawn at its pixel position without resampling.
    if (scale == 1.0f)
        g.drawImageAt (VelocityLaneRaster::render (bars, outline, pixels), pixels.getX(), pixels.getY());
    else
        g.drawImage (VelocityLaneRaster::render (bars, outline, pixels, scale), pixels.toFloat() / scale);
}

void PianoRollComponent::paintCurve (juce::Graphics& g, const std::vector<ControllerPoint>& points, juce::Colour colour)
{
    const auto& la = view.laneArea;
    const auto lx = (float) la.getX();
    const auto right = (float) la.getRight();

    if (points.empty())
    {
        g.setColour (colour.withAlpha ((juce::uint8) 76));
        const auto span = (float) (la.getHeight() - 2 * PianoRollView::laneMargin);
        g.drawHorizontalLine ((int) ((float) (la.getY() + PianoRollView::laneMargin) + span * 0.5f), lx, right);
        return;
    }

    // The points are copied and sorted by tick; the stable sort keeps points on the same tick in
    // their stored order.
    auto sorted = points;
    std::stable_sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b)
                      { return a.tick < b.tick; });

    // The path reaches 50 px past the lane's edges so that it runs on out of
    // view; the clip keeps it off the buttons beside the lane.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (la);

    struct Sample
    {
        float x, y;
    };
    std::vector<Sample> visible;
    juce::Path path;
    bool started = false;

    // The curve is sampled every Lanes::sampleTicks from the clip's start to its end, and samples
    // more than 50 px beyond either edge are dropped.
    for (int s = 0; s <= view.clipTicks(); s += Lanes::sampleTicks)
    {
        const auto x = view.laneTickToX (s);

        if (x < lx - 50.0f || x > right + 50.0f)
            continue;

        const auto y = view.laneValueToY (Lanes::curveValueAt (sorted, s, curveMode));

        if (! started)
        {
            path.startNewSubPath (x, y);
            started = true;
        }
        else if (curveMode == CurveMode::steps)
        {
            path.lineTo (x, path.getCurrentPosition().y);
            path.lineTo (x, y);
        }
        else
        {
            path.lineTo (x, y);
        }

        // Dots are drawn only for samples inside the lane, though the line extends beyond it.
        if (x >= lx && x < right)
            visible.push_back ({ x, y });
    }

    g.setColour (colour.withAlpha ((juce::uint8) 204));
    g.strokePath (path, juce::PathStrokeType (2.0f));

    // One dot shape, moved onto each sample.
    juce::Path dot, dotOutline;
    // The dot is centred on the origin so that the translation puts its centre on the sample.
    dot.addEllipse (-3.0f, -3.0f, 6.0f, 6.0f);
    juce::PathStrokeType (1.0f).createStrokedPath (dotOutline, dot);

    for (const auto& p : visible)
    {
        const ClipAround around (g, { p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f });
        const auto place = juce::AffineTransform::translation (p.x, p.y);
        g.setColour (colour.withAlpha ((juce::uint8) 204));
        g.fillPath (dot, place);
        g.setColour (whiteAlpha (153));
        g.fillPath (dotOutline, place);
    }
}

} // namespace morvane
