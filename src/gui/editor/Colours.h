#pragma once

#include <juce_graphics/juce_graphics.h>

namespace morvane
{
/** The colours the editor, piano roll and panels share (ARGB). */
namespace Colours
{
    constexpr juce::uint32 panelGrey = 0xff2f4f4f;  // buttons, outlines
    constexpr juce::uint32 toggleOn = 0xff20b2aa;   // a chosen tool
    constexpr juce::uint32 deleteRed = 0xff8b0000;  // Delete, close
    constexpr juce::uint32 background = 0xff555555; // behind the grid
    constexpr juce::uint32 darkGrey = 0xff2a2a2a;   // small boxes
} // namespace Colours
} // namespace morvane
