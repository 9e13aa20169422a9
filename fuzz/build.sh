#!/usr/bin/env bash
# Builds the score fuzzer with Debian's clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into its own folder, build-fuzz/ by default.
# JUCE's two modules are compiled once, sanitized but without coverage.
# Run:  build-fuzz/score_fuzzer -dict=fuzz/score.dict -max_len=4096 -timeout=10 \
#           build-fuzz/corpus fuzz/corpus/score
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-fuzz}
cxx=${CXX:-clang++-14}
juce=${JUCE_MODULES:-/usr/share/juce/modules}
mkdir -p "$out/corpus"

flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -I"$juce" -Isrc
       -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=1
       -DJUCE_MODULE_AVAILABLE_juce_core=1 -DJUCE_MODULE_AVAILABLE_juce_audio_basics=1
       -DJUCE_USE_CURL=0 -DNDEBUG=1)

for m in juce_core juce_audio_basics; do
    if [ ! "$out/$m.o" -nt "$juce/$m/$m.cpp" ]; then
        "$cxx" "${flags[@]}" -fsanitize=address,undefined -c "$juce/$m/$m.cpp" -o "$out/$m.o" &
    fi
done
wait

"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    fuzz/ScoreFuzzer.cpp src/core/base/IntParse.cpp src/core/score/ScoreMessages.cpp src/core/score/ScoreCellReader.cpp src/core/score/ScoreLines.cpp src/core/score/ScoreTextReader.cpp \
    src/core/score/ScoreParser.cpp src/core/score/ScoreMidiWriter.cpp \
    src/core/formats/MidiFileReader.cpp "$out/juce_core.o" "$out/juce_audio_basics.o" \
    -o "$out/score_fuzzer" -lpthread -ldl -lrt -lz
echo "built $out/score_fuzzer"
