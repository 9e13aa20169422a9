#!/usr/bin/env bash
# The plug-ins in Ardour 7's headless Lua session tool (ardour7-lua) with its
# dummy audio backend: its VST3 scanner finds the VST3, and a new session
# loads the VST3 and the LV2 each as the instrument of a MIDI track, with one
# MIDI input, one MIDI output and a stereo output. A MIDI region holding a
# C-E-G chord (written through Ardour's MIDI model) goes on both tracks and
# the session is saved; an ORCHESTRATOR document is put into the saved
# session as each plug-in's state. Opened again, both plug-ins come back, and
# each track is bounced through its plug-in: the bounced MIDI files, read by
# mido, hold the chord orchestrated onto the tracks' channels, released with
# all-notes-off, the same for both formats.
#
# Usage: host-check-ardour.sh VST3_BUNDLE LV2_BUNDLE DEMO_STATE_TOOL
# Exits 77 (skipped) when Ardour 7 (package ardour), python3-mido, jackd or
# Xvfb is not installed.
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

. "$(dirname "$0")/host-check-env.sh"
require_tools "jackd2, xvfb" jackd jack_lsp Xvfb
export LV2_PATH=$(dirname "$lv2")
# The plug-ins open their per-track JACK ports and, without a display of our
# own, JUCE would reach for whatever X server is at :0.
start_jack_and_display ardour 256
mkdir -p "$HOME/.vst3"
ln -s "$vst3" "$HOME/.vst3/"

# Ardour knows VST3 plug-ins only from its scanner's cache.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f "$HOME/.vst3/$(basename "$vst3")" >"$work/scan.log" 2>&1
grep -q "Found Plugin: Morvane" "$work/scan.log" || { cat "$work/scan.log"; echo "FAILED: Ardour's VST3 scanner did not find Morvane"; exit 1; }
echo "VST3 scanner: $(grep "Found Plugin" "$work/scan.log")"

# Shared by both Lua runs: the dummy backend, the tracks' plug-ins, notes.
cat >"$work/common.lua" <<'EOF'
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
midi = ARDOUR.DataType ("midi")

function step (text)
  io.stderr:write ("step: " .. text .. "\n")
end

function kind_of (plug)
  return plug:get_info ().type == ARDOUR.PluginType.VST3 and "VST3" or "LV2"
end

function describe (s)
  local found = 0
  for t in s:get_tracks ():iter () do
    local p = t:to_track ():nth_plugin (0)
    if not p:isnil () then
      local pi = p:to_insert ()
      local cfg = pi:output_streams ()
      print (string.format ("track %s: %s (%s), outputs: %d audio %d midi", t:name (), p:name (),
        kind_of (pi:plugin (0)), cfg:n_audio (), cfg:n_midi ()))
      found = found + 1
    end
  end
  return found
end

function print_notes (what, region)
  local n = 0
  for note in ARDOUR.LuaAPI.note_list (region:model ()):iter () do
    print (string.format ("  %s: channel %d note %d velocity %d at %s for %s", what, note:channel () + 1, note:note (),
      note:velocity (), note:time ():str (), note:length ():str ()))
    n = n + 1
  end
  return n
end
EOF

# 1. A new session with the VST3 and the LV2 each on a MIDI track, saved.
cat >"$work/create.lua" <<'EOF'
dofile (arg[1] .. "/common.lua")
local span = 16 * 48000 / 2 -- 16 quarters at 120 BPM
local s = create_session (arg[1] .. "/session", "check", 48000)
assert (s, "no session")
for _, kind in ipairs ({ { "VST3", ARDOUR.PluginType.VST3 }, { "LV2", ARDOUR.PluginType.LV2 } }) do
  local pi = ARDOUR.LuaAPI.new_plugin_info ("Morvane", kind[2])
  assert (not pi:isnil (), "Ardour does not know the " .. kind[1])
  local tl = s:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
    true, pi, nil, nil, 1, kind[1], ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  assert (tl:size () == 1, "no track for the " .. kind[1])
end
assert (describe (s) == 2, "a plug-in is missing")
-- Ardour bounces audio where a track carries audio: for the render below the
-- plug-ins' MIDI output only, set up before the session is opened again.
for t in s:get_tracks ():iter () do
  local p = t:to_track ():nth_plugin (0)
  assert (t:to_track ():customize_plugin_insert (p, 1, ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (midi, 1)),
    "Ardour refuses a MIDI-only output")
end
step ("the chord region")
local keys = s:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (midi, 1), true, ARDOUR.PluginInfo (),
  nil, nil, 1, "Keys", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front ()
local itt = ARDOUR.InterThreadInfo ()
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

for t in s:get_tracks ():iter () do
  if not t:to_track ():nth_plugin (0):isnil () then
    t:to_track ():playlist ():add_region (chord, Temporal.timepos_t (0), 1, false, 0, 0, false)
  end
end
s:save_state ("", false, false, false, false, false)
close_session ()
print ("session saved")
EOF

# 2. The session opened again; a region with a C-E-G held for 14 quarters
# (written through Ardour's MIDI model into the empty region that bouncing a
# plug-in-less MIDI track gives) on each plug-in's track, and each track
# bounced with processing through the plug-in.
cat >"$work/render.lua" <<'EOF'
dofile (arg[1] .. "/common.lua")
local span = 16 * 48000 / 2 -- 16 quarters at 120 BPM
local s = load_session (arg[1] .. "/session", "check")
assert (s, "the session does not open again")
print ("session opened again:")
assert (describe (s) == 2, "a plug-in did not come back")
ARDOUR.LuaAPI.usleep (500000) -- the plug-ins apply their state on their message threads
local itt = ARDOUR.InterThreadInfo ()
local bounced = {}
for t in s:get_tracks ():iter () do
  local track = t:to_track ()
  local p = track:nth_plugin (0)
  if not p:isnil () then
    local kind = kind_of (p:to_insert ():plugin (0))
    step (kind .. ": bounce")
    local out = track:bounce_range (0, span, itt, p, true, kind .. " out", false)
    assert (not out:isnil (), kind .. ": the bounce made no region")
    bounced[kind] = out:source (0):to_filesource ():path ()
  end
end
-- Saving writes the MIDI sources' models into their files.
s:save_state ("", false, false, false, false, false)
for kind, file in pairs (bounced) do
  print (kind .. " bounced into " .. file)
  os.execute ("cp '" .. file .. "' '" .. arg[1] .. "/" .. kind .. ".mid'")
end
close_session ()
print ("rendered")
EOF

run_lua() { # script done-line
    local t0=$SECONDS rc
    timeout "${ARDOUR_TIMEOUT:-180}" ardour7-lua "$work/$1" "$work" >"$work/$1.log" 2>&1
    rc=$?
    grep -E "^(track|session|region|VST3|LV2|  |rendered|Error)|assert" "$work/$1.log"
    if [ $rc -ne 0 ] || ! grep -q "^$2" "$work/$1.log"; then
        grep -v -E "^$|jack|Jack|ALSA" "$work/$1.log" | tail -n 20
        echo "FAILED: Ardour check, $1 (exit $rc)"
        exit 1
    fi
    echo "($1: $((SECONDS - t0)) s)"
}
run_lua create.lua "session saved"

# The ORCHESTRATOR document into the saved session, where Ardour keeps each
# plug-in's state: the VST3's component state inside the chunk (a .vstpreset
# image) and the LV2's StateString in its state folder. Loading a .vstpreset
# through Plugin:load_preset hangs Ardour 7.3 (its restartComponent waits for
# a lock its load_state holds, when JUCE's setComponentState calls it), so
# the session is the way in for both.
"$demo" orchestrator "$work/demo.settings" >/dev/null || { echo "FAILED: could not write the demo document"; exit 1; }
python3 - "$work/demo.settings" "$work/session" <<'PY' || { echo "FAILED: could not put the document into the session"; exit 1; }
import base64, glob, re, struct, sys, xml.etree.ElementTree as E
settings, session = sys.argv[1:]
text = [v.get("val") for v in E.parse(settings).getroot().iter("VALUE") if v.get("name") == "filterState"][0]
# JUCE's MemoryBlock base64: "<size>.<chars>", 6 bits a character, little-endian bits.
size, chars = text.split(".", 1)
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
value = sum(table.index(c) << (6 * i) for i, c in enumerate(chars))
blob = (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")
assert blob[:4] == b"VC2!", "not a JUCE state blob"

path = session + "/check.ardour"
doc = open(path).read()
chunks = re.findall(r"<chunk>([^<]*)</chunk>", doc)
assert len(chunks) == 1, f"{len(chunks)} VST3 chunks"
old = base64.b64decode(chunks[0])
assert old[:4] == b"VST3", "the chunk is not a .vstpreset image"
# Header (tag, version, class ID, offset of the chunk list), the component
# state, the chunk list.
image = old[:40] + struct.pack("<q", 48 + len(blob)) + blob
image += b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", 48, len(blob))
open(path, "w").write(doc.replace(chunks[0], base64.b64encode(image).decode()))

states = glob.glob(session + "/plugins/*/state*/state.ttl")
assert len(states) == 1, f"{len(states)} LV2 states"
ttl = open(states[0]).read()
ttl, n = re.subn(r'(:StateString> ")[^"]*(")', lambda m: m.group(1) + text + m.group(2), ttl)
assert n == 1, f"{n} StateString properties"
open(states[0], "w").write(ttl)
print(f"document ({len(blob)} bytes) put into the VST3 chunk (class {old[8:40].decode()}) and the LV2 state")
PY

run_lua render.lua "rendered"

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
    # Orchestrated notes take the key's velocity; releasing the chord stops
    # the transport and sends all-notes-off on every channel at that time.
    assert {m.velocity for q, m in ons} == {100}, f"{name}: velocities {({m.velocity for q, m in ons})}"
    stops = [(q, m.channel) for q, m in events if m.type == "control_change" and m.control == 123]
    assert sorted(c for q, c in stops) == list(range(16)), f"{name}: all-notes-off on {stops}"
    assert all(abs(q - 14) < 0.01 for q, c in stops), f"{name}: all-notes-off at {stops}"
    offs = [q for q, m in events if m.type == "note_off" or (m.type == "note_on" and m.velocity == 0)]
    assert max(offs) <= 14.01, f"{name}: a note ends after the release"
    notes = [(round(q, 3), m.channel + 1, m.note, m.velocity) for q, m in ons]
    print(f"{name}: {len(ons)} notes on channels {sorted(c + 1 for c in channels)}, velocity 100, "
          f"all released, all-notes-off on 16 channels at quarter {stops[0][0]:g}")
    print("  (quarter, channel, note):", " ".join(f"{q:g}/{c}/{n}" for q, c, n, v in notes))
    results.append(notes)
assert results[0] == results[1], "the VST3 and the LV2 bounced different notes"
print("the VST3 and the LV2 bounced the same notes")
PY
echo "ardour host check: ok"
