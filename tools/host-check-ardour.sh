#!/usr/bin/env bash
# The plug-ins in Ardour 7's headless Lua session tool (ardour7-lua) with its
# dummy audio backend: its VST3 scanner finds the VST3, and a new session
# loads the VST3 and the LV2 each as the instrument of a MIDI track, with one
# MIDI input, one MIDI output and a stereo output. The session is saved and
# opened again, and both plug-ins come back.
#
# Usage: host-check-ardour.sh VST3_BUNDLE LV2_BUNDLE
# Exits 77 (skipped) when Ardour 7 (package ardour) is not installed.
set -uo pipefail
vst3=$(cd "${1:?usage: host-check-ardour.sh VST3_BUNDLE LV2_BUNDLE}" && pwd) || { echo "FAILED: no bundle $1"; exit 1; }
lv2=$(cd "${2:?usage: host-check-ardour.sh VST3_BUNDLE LV2_BUNDLE}" && pwd) || { echo "FAILED: no bundle $2"; exit 1; }
scanner=/usr/lib/ardour7/ardour-vst3-scanner

if ! command -v ardour7-lua >/dev/null || [ ! -x "$scanner" ]; then
    echo "SKIPPED: Ardour 7 (package ardour) is not installed"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work LV2_PATH=$(dirname "$lv2")
# The plug-ins may open JACK ports: keep them off any server the user runs.
export JACK_DEFAULT_SERVER=morvane-ardour-$$
mkdir -p "$HOME/.vst3"
ln -s "$vst3" "$HOME/.vst3/"

# Ardour knows VST3 plug-ins only from its scanner's cache.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f "$HOME/.vst3/$(basename "$vst3")" >"$work/scan.log" 2>&1
grep -q "Found Plugin: Morvane" "$work/scan.log" || { cat "$work/scan.log"; echo "FAILED: Ardour's VST3 scanner did not find Morvane"; exit 1; }
echo "VST3 scanner: $(grep "Found Plugin" "$work/scan.log")"

cat >"$work/check.lua" <<'EOF'
local session_dir = arg[1]
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)

local function describe (s)
  local found = {}
  for t in s:get_tracks ():iter () do
    local p = t:to_track ():nth_plugin (0)
    if not p:isnil () then
      local pi = p:to_insert ()
      local plug = pi:plugin (0)
      local cfg = pi:output_streams ()
      print (string.format ("track %s: %s (%s), outputs: %d audio %d midi", t:name (), p:name (),
        plug:get_info ().type == ARDOUR.PluginType.VST3 and "VST3" or "LV2",
        cfg:n_audio (), cfg:n_midi ()))
      found[#found + 1] = t:name ()
    end
  end
  return #found
end

local s = create_session (session_dir, "check", 48000)
assert (s, "no session")
for _, kind in ipairs ({ { "VST3", ARDOUR.PluginType.VST3 }, { "LV2", ARDOUR.PluginType.LV2 } }) do
  local pi = ARDOUR.LuaAPI.new_plugin_info ("Morvane", kind[2])
  assert (not pi:isnil (), "Ardour does not know the " .. kind[1])
  local tl = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
    true, pi, nil, nil, 1, kind[1], ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  assert (tl:size () == 1, "no track for the " .. kind[1])
end
assert (describe (s) == 2, "a plug-in is missing")
s:save_state ("", false, false, false, false, false)
close_session ()

s = load_session (session_dir, "check")
assert (s, "the session does not open again")
print ("session opened again:")
assert (describe (s) == 2, "a plug-in did not come back")
close_session ()
print ("ardour host check: ok")
EOF
timeout 240 ardour7-lua "$work/check.lua" "$work/session" >"$work/ardour.log" 2>&1
rc=$?
grep -E "^(track|session|ardour|Error)|assert" "$work/ardour.log"
[ $rc -eq 0 ] && grep -q "ardour host check: ok" "$work/ardour.log" || { tail -n 30 "$work/ardour.log"; echo "FAILED: Ardour check"; exit 1; }
