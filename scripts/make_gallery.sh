#!/usr/bin/env bash
# Renders every gauge module in a few telling states with the substitute host
# and writes the pictures to docs/gallery/ and the page docs/GALLERY.md.
#
#   scripts/make_gallery.sh [BUILD_DIR [DOCS_DIR]]   (defaults: build, docs)
#
# DOCS_DIR gets GALLERY.md and gallery/; the tests render into a temporary
# one and compare it with the committed pictures.
#
# The modules are taken from BUILD_DIR/dist, the renderer is
# BUILD_DIR/host/gaugehost. Every picture is rendered after FRAMES updates so
# that rate-limited needles have settled on their values.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$repo/$build ;; esac

host=$build/host/gaugehost
modules=$build/dist
docs=${2:-$repo/docs}
gallery=$docs/gallery
page=$docs/GALLERY.md
readonly FRAMES=200
readonly DEFAULT_WIDTH=240
# Mouse-area labels are drawn at a fixed text size; a larger picture keeps
# them apart.
readonly OVERLAY_WIDTH=420

[[ -x $host ]] || { echo "make_gallery: no gaugehost in $build (build first)" >&2; exit 1; }
[[ -d $modules ]] || { echo "make_gallery: no modules in $modules (build first)" >&2; exit 1; }

mkdir -p "$gallery"
rm -f "$gallery"/*.png
exec 3>"$page"
# The renderer notes each font it substitutes; they are shown once at the end.
font_notes=$(mktemp)
trap 'rm -f "$font_notes"' EXIT

module=""
width=$DEFAULT_WIDTH
pictures=0

# subsystem TITLE: a new section of the page.
subsystem() {
  printf '\n## %s\n' "$1" >&3
}

# gauge FILE WIDTH TITLE TEXT: starts the table of one gauge module.
# TEXT says what the gauge shows and which host variables the states set.
gauge() {
  module=$modules/$1.gau
  width=$2
  [[ -f $module ]] || { echo "make_gallery: missing module $module" >&2; exit 1; }
  printf '\n### %s — `%s.gau`\n\n%s\n\n' "$3" "$1" "$4" >&3
  printf '| Picture | State | Set for this picture |\n|---|---|---|\n' >&3
}

# describe_options ARGS...: the render options in words, for the table.
describe_options() {
  local words=() option
  while (($#)); do
    option=$1
    shift
    case $option in
      --var) words+=("\`$1\`"); shift ;;
      --failure) words+=("failure key $1 active"); shift ;;
      --mouse-overlay) words+=("mouse areas outlined") ;;
      *) echo "make_gallery: unknown render option $option" >&2; exit 1 ;;
    esac
  done
  local IFS=,
  local joined="${words[*]}"
  printf '%s' "${joined//,/, }"
}

# shot NAME STATE RENDER_OPTIONS...: renders one picture of the current gauge
# and adds its row to the table.
shot() {
  local name=$1 state=$2 picture_width=$width
  shift 2
  [[ " $* " == *" --mouse-overlay "* ]] && picture_width=$OVERLAY_WIDTH
  "$host" render "$module" "$@" --frames "$FRAMES" --width "$picture_width" \
    -o "$gallery/$name.png" >>"$font_notes"
  printf '| ![%s](gallery/%s.png) | %s | %s |\n' \
    "$name" "$name" "$state" "$(describe_options "$@")" >&3
  pictures=$((pictures + 1))
}

cat >&3 <<'EOF'
# Gauge gallery

Every instrument of the panel, rendered by the substitute host `gaugehost`
from the built `.gau` modules in a few states. Each picture is the module's
own artwork and records as the host draws them after 200 updates, so
rate-limited needles have reached their values. `N=V` sets host variable N to
V; a failure key makes that host failure active. Variables not listed are 0.

Made again with `make gallery` (or `scripts/make_gallery.sh BUILD_DIR`); do
not edit this page by hand.
EOF

# ---------------------------------------------------------------------------
subsystem "Flight and navigation instruments"

gauge Orvane.Clock $DEFAULT_WIDTH "Clock" \
  "Time of day on hour, minute and second hands; a host number with two decimals in the readout box. Variables: 3 hours, 4 minutes, 5 seconds, 336 readout value."
shot clock_morning "10:08:37, readout 12.25" --var 3=10 --var 4=8 --var 5=37 --var 336=12.25
shot clock_afternoon "15:30:00: hour hand halfway between 3 and 4; readout 3.5 shown as 03.50" --var 3=15 --var 4=30 --var 5=0 --var 336=3.5
shot clock_evening "21:45:15, readout 99.99" --var 3=21 --var 4=45 --var 5=15 --var 336=99.99
shot clock_wide_readout "00:00:00: all hands up; readout 123.45 needs six characters and is held at 99.99" --var 336=123.45
shot clock_mouse_areas "For panel authors: the click areas (readout −/+, hours −/+ lower left, minutes −/+ lower right) and help ids" --var 3=10 --var 4=8 --var 5=37 --var 336=12.25 --mouse-overlay

gauge orvane_airspeed $DEFAULT_WIDTH "Airspeed indicator" \
  "Indicated airspeed 60–400 kt, striped maximum-speed pointer, red speed bug, Mach drums (tenths, hundredths). Variables: 61 airspeed in knots, 63 maximum speed in 1/128 knot, 64 Mach (65535 = Mach 3.2), 116 speed bug in knots."
shot airspeed_slow "Approach: 80 kt, Mach .12, maximum speed 350 kt, bug at 140 kt" --var 61=80 --var 63=44800 --var 64=2458 --var 116=140
shot airspeed_cruise "Cruise: 280 kt, Mach .78 on the drums, maximum speed 350 kt, bug at 280 kt" --var 61=280 --var 63=44800 --var 64=16000 --var 116=280
shot airspeed_overspeed "Overspeed: 365 kt past the 340 kt maximum-speed pointer, Mach .86, bug at 250 kt" --var 61=365 --var 63=43520 --var 64=17613 --var 116=250
shot airspeed_failed "Cruise with failure key 6 active: the host draws the gauge as failed" --var 61=280 --var 63=44800 --var 64=16000 --var 116=280 --failure 6
shot airspeed_mouse_areas "For panel authors: the speed bug −/+ click areas in the lower right corner" --var 61=280 --var 63=44800 --var 64=16000 --var 116=280 --mouse-overlay

gauge Orvane_hsi $DEFAULT_WIDTH "Horizontal situation indicator" \
  "Compass card, heading bug, course pointer with deviation bar, TO/FROM arrows, NAV flag, glideslope pointer and flag. Variables: 81 heading, 45 selected course, 107 heading bug (degrees), 40 lateral deviation, 43 TO/FROM (1 TO, 2 FROM), 49 navigation signal (0 none), 41 glideslope deviation, 44 glideslope signal (0 none)."
shot hsi_on_course "Heading 000, course 000, bug 030; on course (TO), on glideslope" --var 81=0 --var 45=0 --var 107=30 --var 49=1 --var 43=1 --var 40=0 --var 44=1 --var 41=0
shot hsi_from_deviation "Heading 090, course 120, bug 100; FROM, lateral deviation +40 (bar left of the aircraft symbol), glideslope deviation +60 (pointer below centre)" --var 81=90 --var 45=120 --var 107=100 --var 49=1 --var 43=2 --var 40=40 --var 44=1 --var 41=60
shot hsi_full_deflection "Heading 300, course 270, bug 330; TO, lateral deviation −80 (bar on the outer right dot), glideslope deviation −120 (pointer at its upper limit)" --var 81=300 --var 45=270 --var 107=330 --var 49=1 --var 43=1 --var 40=-80 --var 44=1 --var 41=-120
shot hsi_no_signal "Heading 225, course 180, bug 200; no navigation signal (NAV flag, no arrow) and no glideslope signal (glideslope flag)" --var 81=225 --var 45=180 --var 107=200 --var 49=0 --var 44=0
shot hsi_mouse_areas "For panel authors: course knob −/+ (lower left) and heading knob −/+ (lower right)" --var 81=0 --var 45=0 --var 107=30 --var 49=1 --var 43=1 --var 44=1 --mouse-overlay

gauge Orvane.TurnCoord $DEFAULT_WIDTH "Turn coordinator" \
  "Rate-of-turn needle (546 = standard rate), slip ball and warning flag. Variables: 70 rate of turn, 69 slip, 279 flag (0 shows the flag, any other value hides it)."
shot turn_level "Wings level, ball centred, flag away" --var 70=0 --var 69=0 --var 279=1
shot turn_left "Standard-rate turn to the left, ball out to the left" --var 70=-546 --var 69=-40 --var 279=1
shot turn_right "Standard-rate turn to the right with the ball well out to the right" --var 70=546 --var 69=60 --var 279=1
shot turn_flag "No power: warning flag shown" --var 70=0 --var 69=0 --var 279=0
shot turn_failed "Right turn with failure key 1 active: face and needle hidden" --var 70=546 --var 69=20 --var 279=1 --failure 1

gauge orvane_glideslope 40 "Glideslope indicator" \
  "Narrow glideslope deviation scale with a sliding marker; the marker is hidden without a signal. Variables: 41 glideslope deviation (±120 = strip ends), 44 glideslope signal (0 none)."
shot glideslope_up "Deviation −100: marker near the top" --var 44=1 --var 41=-100
shot glideslope_centre "On the glideslope: marker on the centre mark" --var 44=1 --var 41=0
shot glideslope_down "Deviation +100: marker near the bottom" --var 44=1 --var 41=100
shot glideslope_no_signal "No glideslope signal: marker hidden" --var 44=0 --var 41=0

# ---------------------------------------------------------------------------
subsystem "Engine instruments"

gauge Orvane.N1Eng1 $DEFAULT_WIDTH "Engine 1 rotor speed" \
  "Percent RPM of engine 1 (face lettered N2), 0 at the top to 107 at the left, with a 0–9 sub-dial. Variable: 136 rotor speed, 16384 = 100 %. No host failure acts on this dial."
shot n1eng1_idle "Idle, 60 %" --var 136=9830
shot n1eng1_cruise "Cruise, 92 %" --var 136=15073
shot n1eng1_max "Maximum, 104 %" --var 136=17039

gauge Orvane.N2Eng2 $DEFAULT_WIDTH "Engine 2 rotor speed" \
  "Percent RPM of engine 2 (face lettered N1), 0 at the top to 110 at the left, with a 0–9 sub-dial. Variable: 170 rotor speed, 16384 = 100 %. No host failure acts on this dial."
shot n2eng2_idle "Idle, 25 %" --var 170=4096
shot n2eng2_cruise "Cruise, 85 %" --var 170=13926
shot n2eng2_max "Maximum, 104 %" --var 170=17039

gauge Orvane.EGT2 $DEFAULT_WIDTH "Exhaust gas temperature, engine 2" \
  "Exhaust gas temperature, numerals 0–9 in hundreds of °C. Variable: 179 temperature, raw host units (15240 at the 9 mark). Failure keys 1 and 2 hide the pointer."
shot egt2_idle "Idle, raw 5715" --var 179=5715
shot egt2_cruise "Cruise, raw 9525" --var 179=9525
shot egt2_max "High power, raw 12500" --var 179=12500
shot egt2_failed "Cruise with failure key 1 active: pointer hidden" --var 179=9525 --failure 1

gauge Orvane.PressRatio1 $DEFAULT_WIDTH "Engine pressure ratio, engine 1" \
  "Engine pressure ratio .8 to 2.4. Variable: 142 pressure ratio, 10240 = 1.0. Failure keys 1 and 2 hide the pointer."
shot pr1_idle "Idle, ratio 1.0" --var 142=10240
shot pr1_cruise "Cruise, ratio 1.5 (heavy bottom mark)" --var 142=15360
shot pr1_max "Take-off, ratio 2.0" --var 142=20480
shot pr1_failed "Cruise with failure key 2 active: pointer hidden" --var 142=15360 --failure 2

gauge Orvane.FuelFlow1 $DEFAULT_WIDTH "Fuel flow, engine 1" \
  "Fuel flow in thousands of pounds per hour on the rim, fuel used in pounds in the readout: (292 + 294 − 304) × 6.6015. Variables: 138 fuel flow (lb/h), 292, 294, 304 fuel quantities (host volume unit). Failure key 1 hides the pointer, key 10 freezes it."
shot ff1_idle "Idle, 900 lb/h; 100 units used: 00660 lb" --var 138=900 --var 292=3000 --var 294=3000 --var 304=5900
shot ff1_cruise "Cruise, 3200 lb/h; 1000 units used: 06601 lb" --var 138=3200 --var 292=3000 --var 294=3000 --var 304=5000
shot ff1_max "Take-off, 9000 lb/h; 2000 units used: 13203 lb" --var 138=9000 --var 292=3000 --var 294=3000 --var 304=4000
shot ff1_failed "Cruise with failure key 1 active: pointer hidden, readout still counting" --var 138=3200 --var 292=3000 --var 294=3000 --var 304=5000 --failure 1

# ---------------------------------------------------------------------------
subsystem "Fuel quantity instruments"

gauge Orvane.LeftTank $DEFAULT_WIDTH "Left tank quantity" \
  "Left tank quantity as a share of a full-scale reference (292 + 294 + 296), 100 % at the numeral 10. Variables: 304 left tank, 292, 294, 296 the reference quantities (host volume unit). Failure key 1 hides the pointer, key 10 freezes it."
shot lefttank_full "Full: 4000 of 4000" --var 304=4000 --var 292=1500 --var 294=1500 --var 296=1000
shot lefttank_half "Half: 2000 of 4000" --var 304=2000 --var 292=1500 --var 294=1500 --var 296=1000
shot lefttank_empty "Empty" --var 304=0 --var 292=1500 --var 294=1500 --var 296=1000
shot lefttank_failed "Half with failure key 1 active: pointer hidden" --var 304=2000 --var 292=1500 --var 294=1500 --var 296=1000 --failure 1

gauge Orvane.TotalFuel $DEFAULT_WIDTH "Total fuel quantity" \
  "Total fuel in pounds: (304 + 303 + 305) × 6.6015 in a five-digit readout. Variables: 304, 303, 305 tank quantities (host volume unit). Failure key 1 hides the readout."
shot totalfuel_full "Full: 14000 units, 92421 lb" --var 304=4000 --var 303=4000 --var 305=6000
shot totalfuel_half "Half: 7000 units, 46210 lb" --var 304=2000 --var 303=2000 --var 305=3000
shot totalfuel_empty "Empty: 00000 lb" --var 304=0 --var 303=0 --var 305=0
shot totalfuel_failed "Half with failure key 1 active: readout hidden" --var 304=2000 --var 303=2000 --var 305=3000 --failure 1

# ---------------------------------------------------------------------------
subsystem "Airframe configuration and warning indicators"

gauge Orvane.FlapDial $DEFAULT_WIDTH "Flap position dial" \
  "Flap position from UP at the top through 10–40 to DN at the bottom; clicking the left or right half steps the flaps up or down. Variable: 329 flap position, 0 up to 16383 fully down."
shot flapdial_up "Flaps up" --var 329=0
shot flapdial_10 "Flaps 10" --var 329=3277
shot flapdial_25 "Half way, between 20 and 30" --var 329=8192
shot flapdial_40 "Flaps 40" --var 329=13107
shot flapdial_down "Fully down (DN)" --var 329=16383
shot flapdial_mouse_areas "For panel authors: flaps up (left) and flaps down (right) click areas" --var 329=8192 --mouse-overlay

gauge orvane_flaps 110 "Flap lever indicator" \
  "The flap lever knob slides down as the lever moves. Variable: 328 flap lever, 0 up to 16383 fully down."
shot flaps_up "Lever up" --var 328=0
shot flaps_mid "Lever half way" --var 328=8192
shot flaps_three_quarters "Lever three quarters down: the knob starts to leave the lower edge" --var 328=12287
shot flaps_down "Lever fully down: the knob has run to the lower edge; only its top row is left" --var 328=16383

gauge orvane_speedbrake 110 "Speedbrake lever indicator" \
  "The speedbrake grip slides down as the lever extends. Variable: 325 speedbrake lever, 0 retracted to 16384 fully extended."
shot speedbrake_retracted "Retracted" --var 325=0
shot speedbrake_mid "Half extended" --var 325=8192
shot speedbrake_three_quarters "Three quarters extended: the grip leaves the lower edge" --var 325=12288
shot speedbrake_extended "Fully extended: the grip has left the gauge; nothing shows" --var 325=16383

gauge Orvane.Trim 80 "Stabiliser trim indicator" \
  "The trim wheel, seen edge-on, rises in its window as the trim value grows. Variable: 318 elevator trim, −16384 to +16384."
shot trim_nose_down "Trim −16384 (full nose down)" --var 318=-16384
shot trim_neutral "Trim 0 (neutral)" --var 318=0
shot trim_nose_up "Trim +16384 (full nose up)" --var 318=16384

gauge orvane_reverser $DEFAULT_WIDTH "Thrust reverser light" \
  "REVERSE THRUST and REVERSE UNLOCK lamps, lit together while variable 128 is below zero."
shot reverser_off "Forward thrust: lamps dark" --var 128=0
shot reverser_on "Reverse thrust selected: both lamps lit" --var 128=-1

gauge orvane_stall 160 "Stall warning light" \
  "The red word STALL while variable 67 (stall warning) is not zero."
shot stall_off "No warning: nothing is drawn (the gauge is transparent)" --var 67=0
shot stall_on "Stall warning" --var 67=1

exec 3>&-
sort -u "$font_notes"
echo "make_gallery: $pictures pictures in $gallery, page $page"
