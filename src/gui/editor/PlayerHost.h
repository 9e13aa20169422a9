#pragma once

namespace morvane
{
class MorvaneVSTProcessor;

/** What the player needs from the window that shows it: the horizontal view
    of the arrangement and the processor whose transport it drives. Kept as an
    interface so the player does not depend on the editor. */
class PlayerHost
{
public:
    virtual ~PlayerHost() = default;

    /** Bars shown across the arrangement area, 1 to 33. */
    virtual int getVisibleBars() const = 0;

    /** Horizontal scroll of the arrangement in pixels. */
    virtual int getScrollX() const = 0;

    /** May be null (no processor to follow the loop settings). */
    virtual MorvaneVSTProcessor* getPlayerProcessor() = 0;
};
} // namespace morvane
