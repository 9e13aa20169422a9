#!/usr/bin/env bash
# The plug-ins in Ardour 7's headless Lua session tool (ardour7-lua) with its
# dummy audio backend: its VST3 scanner finds the VST3, and a new session
# loads the VST3 and the LV2 each as the instrument of a MIDI track, with one
# MIDI input, one MIDI output and a stereo output. Then each plug-in gets an
# ORCHESTRATOR document through a preset of its format (a .vstpreset and an
# LV2 preset bundle, loaded by Ardour), a MIDI region holding a C-E-G chord
# (written through Ardour's MIDI model) goes on its track, and the track is
# bounced with processing: the bounced MIDI region, exported as a Standard
# MIDI File, holds the orchestrated notes on the tracks' channels, all
# released, and the same for both formats. The session is saved and opened
# again, and both plug-ins come back.
#
# Usage: host-check-ardour.sh VST3_BUNDLE LV2_BUNDLE DEMO_STATE_TOOL
# Exits 77 (skipped) when Ardour 7 (package ardour) or python3-mido is not
# installed.
set -uo pipefail
vst3=$(cd "${1:?usage: host-check-ardour.sh VST3_BUNDLE LV2_BUNDLE}" && pwd) || { echo "FAILED: no bundle $1"; exit 1; }
lv2=$(cd "${2:?usage: host-check-ardour.sh VST3_BUNDLE LV2_BUNDLE}" && pwd) || { echo "FAILED: no bundle $2"; exit 1; }
demo=${3:?usage: host-check-ardour.sh VST3_BUNDLE LV2_BUNDLE DEMO_STATE_TOOL}
uri=http://morvane.audio/plugins/morvane
scanner=/usr/lib/ardour7/ardour-vst3-scanner

if ! command -v ardour7-lua >/dev/null || [ ! -x "$scanner" ]; then
    echo "SKIPPED: Ardour 7 (package ardour) is not installed"
    exit 77
fi
# Debian's python3 with its mido reads the bounced MIDI file.
if ! /usr/bin/python3 -c 'import mido' 2>/dev/null; then
    echo "SKIPPED: python3-mido is not installed"
    exit 77
fi

work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] && echo "work folder kept: $work" || rm -rf "$work"' EXIT
export HOME=$work LV2_PATH=$work/.lv2:$(dirname "$lv2")
# The plug-ins may open JACK ports: keep them off any server the user runs.
export JACK_DEFAULT_SERVER=morvane-ardour-$$
mkdir -p "$HOME/.vst3"
ln -s "$vst3" "$HOME/.vst3/"

# Ardour knows VST3 plug-ins only from its scanner's cache.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f "$HOME/.vst3/$(basename "$vst3")" >"$work/scan.log" 2>&1
grep -q "Found Plugin: Morvane" "$work/scan.log" || { cat "$work/scan.log"; echo "FAILED: Ardour's VST3 scanner did not find Morvane"; exit 1; }
echo "VST3 scanner: $(grep "Found Plugin" "$work/scan.log")"

# --- the ORCHESTRATOR document as a preset of each format
"$demo" orchestrator "$work/demo.settings" >/dev/null || { echo "FAILED: could not write the demo document"; exit 1; }
# Ardour checks a .vstpreset's class ID against the plug-in's, as its scanner saw it.
cid=$(grep -rhoE 'uid="[0-9A-F]{32}"' "$HOME/.cache/ardour7/vst" 2>/dev/null | head -n 1 | cut -d'"' -f2)
[ -n "$cid" ] || { echo "FAILED: no class ID in Ardour's VST3 cache"; exit 1; }
python3 - "$work/demo.settings" "$cid" "$uri" "$HOME" <<'PY' || { echo "FAILED: could not write the presets"; exit 1; }
import os, struct, sys, xml.etree.ElementTree as E
settings, cid, uri, home = sys.argv[1:]
text = [v.get("val") for v in E.parse(settings).getroot().iter("VALUE") if v.get("name") == "filterState"][0]
# JUCE's MemoryBlock base64: "<size>.<chars>", 6 bits a character, little-endian bits.
size, chars = text.split(".", 1)
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
value = sum(table.index(c) << (6 * i) for i, c in enumerate(chars))
blob = (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")
assert blob[:4] == b"VC2!", "not a JUCE state blob"
# The VST3 preset file: header, the component state, the chunk list.
folder = os.path.join(home, ".vst3", "presets", "Morvane", "Morvane")
os.makedirs(folder)
header = b"VST3" + struct.pack("<i", 1) + cid.encode() + struct.pack("<q", 48 + len(blob))
chunks = b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", 48, len(blob))
open(os.path.join(folder, "check orchestrator.vstpreset"), "wb").write(header + blob + chunks)
# The LV2 preset bundle, in the LV2 state format jalv and Ardour load.
bundle = os.path.join(home, ".lv2", "morvane-check.lv2")
os.makedirs(bundle)
prefixes = """@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

"""
open(os.path.join(bundle, "manifest.ttl"), "w").write(prefixes + f"""<preset.ttl> a pset:Preset ;
    lv2:appliesTo <{uri}> ;
    rdfs:seeAlso <preset.ttl> .
""")
open(os.path.join(bundle, "preset.ttl"), "w").write(prefixes + f"""<> a pset:Preset ;
    lv2:appliesTo <{uri}> ;
    rdfs:label "check orchestrator" ;
    state:state [ <{uri}:StateString> "{text}" ] .
""")
print(f"presets: the document ({len(blob)} bytes) as a .vstpreset for class {cid} and as an LV2 preset")
PY

cat >"$work/check.lua" <<'EOF'
local session_dir, out_dir = arg[1], arg[2]
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
local midi = ARDOUR.DataType ("midi")
local rate = 48000
local span = 16 * rate / 2 -- 16 quarters at 120 BPM

local function step (text)
  io.stderr:write ("step: " .. text .. "\n")
end

local function kind_of (plug)
  return plug:get_info ().type == ARDOUR.PluginType.VST3 and "VST3" or "LV2"
end

local function describe (s)
  local found = {}
  for t in s:get_tracks ():iter () do
    local p = t:to_track ():nth_plugin (0)
    if not p:isnil () then
      local pi = p:to_insert ()
      local plug = pi:plugin (0)
      local cfg = pi:output_streams ()
      print (string.format ("track %s: %s (%s), outputs: %d audio %d midi", t:name (), p:name (),
        kind_of (plug), cfg:n_audio (), cfg:n_midi ()))
      found[#found + 1] = t:name ()
    end
  end
  return #found
end

local function print_notes (what, region)
  local n = 0
  for note in ARDOUR.LuaAPI.note_list (region:model ()):iter () do
    print (string.format ("  %s: channel %d note %d velocity %d at %s for %s", what, note:channel () + 1, note:note (),
      note:velocity (), note:time ():str (), note:length ():str ()))
    n = n + 1
  end
  return n
end

local s = create_session (session_dir, "check", rate)
assert (s, "no session")
for _, kind in ipairs ({ { "VST3", ARDOUR.PluginType.VST3 }, { "LV2", ARDOUR.PluginType.LV2 } }) do
  local pi = ARDOUR.LuaAPI.new_plugin_info ("Morvane", kind[2])
  assert (not pi:isnil (), "Ardour does not know the " .. kind[1])
  local tl = s:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
    true, pi, nil, nil, 1, kind[1], ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  assert (tl:size () == 1, "no track for the " .. kind[1])
end
assert (describe (s) == 2, "a plug-in is missing")

-- A MIDI region of our own: bounce a MIDI track without plug-ins (an empty
-- region of the span), then write a C-E-G held for 14 quarters into it.
local keys = s:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (midi, 1),
  true, ARDOUR.PluginInfo (), nil, nil, 1, "Keys", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front ()
local itt = ARDOUR.InterThreadInfo ()
step ("bounce of the empty Keys track")
local chord = keys:bounce_range (0, span, itt, keys:main_outs (), false, "chord", false)
assert (not chord:isnil (), "Ardour made no MIDI region")
chord = chord:to_midiregion ()
local cmd = chord:model ():new_note_diff_command ("chord")
for _, pitch in ipairs ({ 60, 64, 67 }) do
  cmd:add (ARDOUR.LuaAPI.new_noteptr (0, Temporal.Beats (0, 0), Temporal.Beats (14, 0), pitch, 100))
end
chord:model ():apply_diff_command_as_commit (s, cmd)
print ("region:")
assert (print_notes ("in", chord) == 3, "the chord region does not hold 3 notes")

-- Each plug-in: the document by preset, the region on its track, a bounce
-- with processing up to the track's outputs.
for t in s:get_tracks ():iter () do
  local track = t:to_track ()
  local p = track:nth_plugin (0)
  if not p:isnil () then
    local plug = p:to_insert ():plugin (0)
    local kind = kind_of (plug)
    step (kind .. ": preset")
    local preset = plug:preset_by_label ("check orchestrator")
    assert (preset and preset.valid, kind .. ": Ardour does not list the preset")
    assert (plug:load_preset (preset), kind .. ": Ardour could not load the preset")
    ARDOUR.LuaAPI.usleep (500000) -- the plug-in applies a state on its message thread
    step (kind .. ": region and bounce")
    track:playlist ():add_region (chord, Temporal.timepos_t (0), 1, false, 0, 0, false)
    local out = track:bounce_range (0, span, itt, track:main_outs (), false, kind .. " out", false)
    assert (not out:isnil (), kind .. ": the bounce made no region")
    out = out:to_midiregion ()
    print (kind .. " bounced:")
    print_notes (kind, out)
    assert (out:do_export (out_dir .. "/" .. kind .. ".mid"), kind .. ": could not export the bounced region")
  end
end

step ("save")
s:save_state ("", false, false, false, false, false)
close_session ()

s = load_session (session_dir, "check")
assert (s, "the session does not open again")
print ("session opened again:")
assert (describe (s) == 2, "a plug-in did not come back")
close_session ()
print ("ardour7-lua: ok")
EOF
t0=$SECONDS
timeout ${ARDOUR_TIMEOUT:-240} ardour7-lua "$work/check.lua" "$work/session" "$work" >"$work/ardour.log" 2>&1
rc=$?
grep -E "^(track|session|ardour|region|VST3|LV2|  |Error)|assert" "$work/ardour.log"
[ $rc -eq 0 ] && grep -q "ardour7-lua: ok" "$work/ardour.log" || { tail -n 30 "$work/ardour.log"; echo "FAILED: Ardour check (exit $rc)"; exit 1; }
echo "ardour7-lua took $((SECONDS - t0)) s"

# The bounced regions as Standard MIDI Files, read by mido.
/usr/bin/python3 - "$work/VST3.mid" "$work/LV2.mid" <<'PY' || { echo "FAILED: the bounced notes are not as expected"; exit 1; }
import sys, mido
results = []
for path in sys.argv[1:]:
    f = mido.MidiFile(path)
    tick, events = 0, []
    for m in mido.merge_tracks(f.tracks):
        tick += m.time
        if not m.is_meta:
            events.append((tick / f.ticks_per_beat, m))
    ons = [(q, m) for q, m in events if m.type == "note_on" and m.velocity > 0]
    name = path.rsplit("/", 1)[-1]
    assert ons, f"{name}: no notes"
    channels = {m.channel for q, m in ons}
    # The document's clips of tracks 1 and 3 play in the held span (track 2's is empty).
    assert channels == {0, 2}, f"{name}: notes on channels {channels}"
    assert {m.note % 12 for q, m in ons} <= {0, 4, 7}, f"{name}: a note outside the held C-E-G"
    assert all(q < 14 for q, m in ons), f"{name}: a note starts after the release"
    sounding = set()
    for q, m in events:
        if m.type == "note_on" and m.velocity > 0:
            sounding.add((m.channel, m.note))
        elif m.type in ("note_on", "note_off"):
            sounding.discard((m.channel, m.note))
    assert not sounding, f"{name}: never released {sounding}"
    notes = [(round(q, 3), m.channel + 1, m.note, m.velocity) for q, m in ons]
    print(f"{name}: {len(ons)} notes on channels {sorted(c + 1 for c in channels)}, all released; first {notes[:4]}")
    results.append(notes)
assert results[0] == results[1], "the VST3 and the LV2 bounced different notes"
print("the VST3 and the LV2 bounced the same notes")
PY
echo "ardour host check: ok"
