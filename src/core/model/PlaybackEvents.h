#pragma once

namespace morvane
{
/** One note of the playback snapshot: times in quarter notes from the
    arrangement's start. The track number is also the MIDI channel. */
struct PlaybackNote
{
    int trackIndex = 0;
    int trackNumber = 1;
    int pitch = 60;
    int velocity = 100;
    double startQ = 0.0;
    double endQ = 0.0;
    bool play = true;
};

/** One controller value of the playback snapshot (CC1 or CC11). */
struct PlaybackController
{
    int trackIndex = 0;
    int trackNumber = 1;
    int controller = 1;
    int value = 0;
    double timeQ = 0.0;
};
} // namespace morvane
