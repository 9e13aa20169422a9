#pragma once

#include <juce_core/juce_core.h>

namespace morvane
{
/** The controller lanes' button texts and colours, in ControllerLane order:
    the colour marks both the lane's button and its drawing. */
struct PianoRollLaneStyle
{
    const char* text;
    juce::uint32 colour;
};

inline constexpr PianoRollLaneStyle laneStyles[] = {
    { "Velocity", 0xffffa500 },
    { "CC1 Mod", 0xff00ffff },
    { "CC11 Expr", 0xffff00ff },
};
} // namespace morvane
