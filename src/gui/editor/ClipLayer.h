#pragma once

#include "gui/editor/ScoreComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace morvane
{
/** Draws the arrangement's clips in one pass: each clip that is shown and
    meets the area being repainted is drawn at its ScoreComponent's bounds
    (in this layer's coordinates). The ScoreComponents only hold the values
    and bounds; they are not children, so thousands of clips cost no
    component walk. The clip being drawn with the pencil is drawn last. */
class ClipLayer : public juce::Component
{
public:
    ClipLayer (const std::vector<std::unique_ptr<ScoreComponent>>& clips,
               const std::unique_ptr<ScoreComponent>& drawnClip);

    void paint (juce::Graphics& g) override;

    /** Draws one clip into the rectangle `bounds` of `g`. */
    static void paintClip (juce::Graphics& g, const Clip& clip, juce::Rectangle<int> bounds);

private:
    const std::vector<std::unique_ptr<ScoreComponent>>& clips;
    const std::unique_ptr<ScoreComponent>& drawnClip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipLayer)
};
} // namespace morvane
