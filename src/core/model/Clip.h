#pragma once

#include <vector>

namespace morvane
{
/** Ticks per quarter note everywhere in the program. */
constexpr int ticksPerQuarter = 960;

/** The arrangement spans 33 bars of 4/4. */
constexpr int arrangementQuarters = 132;

/** The arrangement's end in ticks. */
constexpr int lastTick = arrangementQuarters * ticksPerQuarter;

/** Track numbers and channels are 1 to 16; anything else is held to them. */
constexpr int clampChannel (int channel) noexcept { return channel < 1 ? 1 : (channel > 16 ? 16 : channel); }

/** How a controller curve runs between its points: a straight line, or each
    value held until the next point. Playback and the MIDI files send what the
    curve shows (Lanes::controllerEvents). */
enum class CurveMode
{
    linear = 0,
    steps = 1
};

/** One note of a clip; times are ticks from the clip's start. */
struct Note
{
    int pitch = 60;
    int startTick = 0;
    int lengthTicks = ticksPerQuarter;
    int velocity = 100;

    bool operator== (const Note& o) const noexcept
    {
        return pitch == o.pitch && startTick == o.startTick && lengthTicks == o.lengthTicks && velocity == o.velocity;
    }
};

/** One point of a controller curve (CC1 or CC11); tick from the clip's start. */
struct ControllerPoint
{
    int tick = 0;
    int value = 0;

    bool operator== (const ControllerPoint& o) const noexcept { return tick == o.tick && value == o.value; }
};

/** A clip on a track: whole-quarter placement, notes and two controller
    curves, each list in insertion order. */
struct Clip
{
    int track = 1; // 1-based
    int startQ = 0;
    int lengthQ = 4;
    std::vector<Note> notes;
    std::vector<ControllerPoint> cc1Points;
    std::vector<ControllerPoint> cc11Points;
    /** For both curves; clips read from MIDI files hold their events as steps. */
    CurveMode curveMode = CurveMode::linear;

    int endQ() const noexcept { return startQ + lengthQ; }

    bool operator== (const Clip& o) const noexcept
    {
        return track == o.track && startQ == o.startQ && lengthQ == o.lengthQ && notes == o.notes
               && cc1Points == o.cc1Points && cc11Points == o.cc11Points && curveMode == o.curveMode;
    }
};
} // namespace morvane
