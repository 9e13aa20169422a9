#pragma once

/*  MORVANE_NONBLOCKING marks a function of the audio path: it must not
    allocate, free, lock, wait or make a blocking system call, and neither may
    anything it calls. With clang 20 or later this is [[clang::nonblocking]]:
    -Wfunction-effects checks callees that the compiler can see, and a
    RealtimeSanitizer build (-fsanitize=realtime, CMake option MORVANE_RTSAN)
    reports at run time every such call made while a marked function is on
    the stack. Other compilers see nothing.

    It is a function type attribute: it goes after the parameter list and
    noexcept, before override, e.g.
        void renderBlock (juce::MidiBuffer&, int) noexcept MORVANE_NONBLOCKING;
    and needs to be on the declaration only. */

#if defined(__has_cpp_attribute)
 #if __has_cpp_attribute(clang::nonblocking)
  #define MORVANE_NONBLOCKING [[clang::nonblocking]]
 #endif
#endif

#ifndef MORVANE_NONBLOCKING
 #define MORVANE_NONBLOCKING
#endif
