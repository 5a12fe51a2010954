#!/usr/bin/env bash
# Measures what this program adds on top of the work it cannot avoid: each
# figure is taken against its floor (ffmpeg run by xargs, a bare Qt window) in
# the same run, the two sides alternating, and medians are quoted because the
# machine is shared and noisy.
#
#   bench/run.sh                 full run, a few minutes on 2 cores
#   bench/run.sh --quick         smaller batches and fewer runs, to try the set-up
#   bench/run.sh [--quick] 2 4   only the figures named (0 to 11)
#
# Prints every figure with both sides and their ratio, then a summary table.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
figures=()
for argument in "$@"; do
    case $argument in
    --quick) quick=1 ;;
    [0-9] | 1[01]) figures+=("$argument") ;;
    *)
        echo "usage: $0 [--quick] [figure number...]" >&2
        exit 2
        ;;
    esac
done
((${#figures[@]})) || figures=(0 1 2 3 4 5 6 7 8 9 10 11)

if ((quick)); then
    clip_count=4 clip_seconds=1
    batch_count=4 batch_seconds=1 real_runs=2
    short_count=20 short_runs=2
    camera_runs=1
    dispatch_files=500 dispatch_runs=3
    scale_files=2000
    window_runs=3
    latency_clips=8 latency_runs=2
    poll_files=1000 poll_runs=4
    colour_size=640x360 odd_size=639x359 colour_seconds=0.5 colour_runs=2
    # size:seconds of each clip of figure 8's batch, in selection order
    estimate_clips=(320x240:4 640x360:2 320x240:6 640x360:5 320x240:3 640x360:8)
    estimate_load_seconds=10
else
    clip_count=8 clip_seconds=1
    batch_count=8 batch_seconds=3 real_runs=6
    short_count=100 short_runs=2
    camera_runs=2
    dispatch_files=2000 dispatch_runs=3
    scale_files=10000
    window_runs=11
    latency_clips=24 latency_runs=3
    poll_files=1000 poll_runs=6
    colour_size=1280x720 odd_size=853x479 colour_seconds=1 colour_runs=5
    estimate_clips=(640x360:8 320x240:3 960x540:12 320x240:20 640x360:4 960x540:3 320x240:6
        640x360:16 960x540:6 320x240:12 960x540:8 640x360:10)
    estimate_load_seconds=20
fi

source scripts/packages.sh
source scripts/x_display.sh
scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
    libx11-dev time procps

build=build/bench
echo "Building into $build ..."
cmake --preset ci -B "$build" >/dev/null
cmake --build "$build" --target bench_tools -j 2 >"$build.log" 2>&1 || {
    cat "$build.log"
    exit 1
}
tools=$PWD/$build/bench
program=$PWD/$build/src/video-converter

work=$(mktemp -d "${TMPDIR:-/tmp}/vc-bench.XXXXXX")
background_pids=()
cleanup() {
    local pid
    for pid in "${background_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The pool follows the processor count: min(6, P - 2), where 0 becomes 4.
processors=$(nproc)
pool_size=$((processors - 2))
((pool_size == 0)) && pool_size=4
((pool_size > 6)) && pool_size=6
((pool_size < 1)) && pool_size=1

# The instant encoder answers as ffprobe too (failing at once), so that with
# the fake first on PATH every job's probe costs an exec and nothing more.
fake_bin=$work/fake-bin
mkdir -p "$fake_bin"
ln -s "$tools/instant_encoder" "$fake_bin/ffmpeg"
ln -s "$tools/instant_encoder" "$fake_bin/ffprobe"

# --- helpers -------------------------------------------------------------------

least() { printf '%s\n' "$@" | sort -g | head -1; }
median() {
    printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1}
        END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
# The median of the values in one string, separated by spaces.
median_of() {
    local values
    read -ra values <<<"$1"
    median "${values[@]}"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", (b > 0) ? a / b : 0}'; }
value() { sed -n "s/^$2=//p" "$1"; }
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f", b - a}'; }
# Each round runs every side, the first side rotating from round to round, so
# that a drift in the machine's load does not always fall on the same side.
sides_of_round() { # round side...
    local round=$1
    shift
    local start=$(((round - 1) % $#)) i
    for ((i = 0; i < $#; i++)); do
        printf '%s ' "${@:$(((start + i) % $# + 1)):1}"
    done
}

summary=()
# Each row carries the one-minute load average when it was taken: the machine
# is shared, and a ratio means more beside how busy it was.
row() { summary+=("$(printf '%-36s %15s %15s %7s %6s   %s' "$1" "$2" "$3" "$4" "$(cut -d' ' -f1 /proc/loadavg)" "$5")"); }
# figure, program side, floor side, ratio, goal
compare() {
    printf '  -> %s: program %s | floor %s | ratio %s (goal %s)\n' "$@"
    row "$@"
}
# The same, from the two sides' values by STAT (median or least); the values
# are passed as the names of two arrays.
compare_by() { # figure goal stat program-values floor-values
    local -n program_values=$4 floor_values=$5
    local p x
    p=$("$3" "${program_values[@]}") x=$("$3" "${floor_values[@]}")
    compare "$1" "$p" "$x" "$(ratio "$p" "$x")" "$2"
}

# A job's two vectors for one source, exactly as it builds them, NUL after each
# argument: the probe, and the encoder of the common case (what it runs for a
# BT.709 progressive 8-bit 4:2:0 source with at most one plain audio track, or
# when the probe fails), writing the hidden file that the job publishes as the
# result once the encoder has succeeded.
staged_path() { # source
    local base=${1##*/}
    echo "${1%/*}/.${base%.*}.webm.partial-0"
}
probe_vector() { # source
    printf '%s\0' ffprobe -v quiet -of json -read_intervals '%+#1' -show_entries \
        'stream=index,codec_type,codec_name,width,height,pix_fmt,field_order,color_range,color_space,color_transfer,color_primaries,channels,channel_layout:stream_disposition=attached_pic:stream_tags=language:stream_side_data_list:frame=stream_index,interlaced_frame,top_field_first:frame_side_data_list:format=duration,start_time,format_name:stream=start_time,duration,nb_frames,avg_frame_rate:stream_tags=DURATION,DURATION-eng:stream=codec_tag_string,sample_rate:program_tags=service_name:program_stream=index' \
        -i "$1"
}
encoder_vector() { # source
    printf '%s\0' ffmpeg -y -i "$1" -c:v libvpx-vp9 -crf 15 -b:v 0 -row-mt 1 -cpu-used 2 \
        -threads 8 -slices 8 -tile-columns 4 -frame-parallel 1 -c:a libopus -b:a 192k \
        -vbr on -vf scale=iw:ih:flags=lanczos -progress - -loglevel level+error -color_primaries bt709 \
        -colorspace bt709 -color_trc bt709 -auto-alt-ref 0 -map_metadata 0 -f webm "$(staged_path "$1")"
}
count_arguments() { tr -cd '\0' | wc -c; }
probe_arguments=$(probe_vector x | count_arguments)
encoder_arguments=$(encoder_vector x | count_arguments)
# The job per source for probe_then_encode (figures 0 and 2): probe, "--",
# encoder; xargs hands over vector_arguments arguments at a time.
vector_arguments=$((probe_arguments + 1 + encoder_arguments))
write_vectors() { # list vectors
    local source
    while IFS= read -r source; do
        probe_vector "$source"
        printf -- '--\0'
        encoder_vector "$source"
    done <"$1" >"$2"
}
# The encoder vectors alone, without the program's name, for xargs to run
# ffmpeg with (figure 1's floor: ffmpeg as a person would run it, no probe);
# and the probe vectors alone, likewise, to time the probe by itself.
write_alone() { # list vectors kind
    local source
    while IFS= read -r source; do
        "${3}_vector" "$source" | tail -z -n +2
    done <"$1" >"$2"
}

# Runs the batch through this program's engine; prints its wall time.
program_batch() { # list report console
    "$tools/batch_driver" "$1" "$2" >"$3" 2>&1 || {
        echo "batch_driver failed; its report:" >&2
        cat "$2" >&2
        exit 1
    }
    value "$2" wall_s
}

# Runs vectors through xargs, COUNT arguments a job, with the pool's
# parallelism unless XARGS_P says otherwise; the command (with any prefix,
# `nice -n 10`) follows. Prints its wall time and leaves in REPORT the CPU time
# of xargs and all its children; stops the script if any job fails.
xargs_batch() { # vectors log report count command...
    local vectors=$1 log=$2 report=$3 count=$4 start=$EPOCHREALTIME wall
    shift 4
    /usr/bin/time -f 'total_cpu_s=%U %S' -o "$report" \
        xargs -0 -n "$count" -P "${XARGS_P:-$pool_size}" "$@" <"$vectors" >"$log" 2>&1 || {
        # A job that failed would make the floor look cheaper than it is.
        echo "xargs $* failed; the end of its log:" >&2
        tail -5 "$log" >&2
        exit 1
    }
    wall=$(seconds_since "$start")
    awk -v wall="$wall" '{split($0, t, /[= ]/); print t[1] "=" t[2] + t[3]} END {print "wall_s=" wall}' \
        "$report" >"$report.tmp" && mv "$report.tmp" "$report"
    echo "$wall"
}
# The same vectors as a job runs them, each source's probe and then its encoder.
probe_then_encode_batch() { # vectors log report [prefix...]
    local vectors=$1 log=$2 report=$3
    shift 3
    xargs_batch "$vectors" "$log" "$report" "$vector_arguments" "$@" "$tools/probe_then_encode"
}

# Checks the console: every source has exactly one result line. Completed and
# skipped lines name the result, failed and error lines the source.
check_result_lines() { # list console
    awk -v list="$1" '
        function stem(path) { sub(/\.[^.\/]*$/, "", path); return path }
        function after(text) { return substr($0, index($0, text) + length(text)) }
        BEGIN {
            RS = "[\r\n]"
            while ((getline line < list) > 0) if (line != "") { want[stem(line)] = 1; sources++ }
        }
        /Completed: /         { kind["completed"]++; seen[stem(after("Completed: "))]++ }
        /^Skipped existing: / { kind["skipped"]++; seen[stem(after("Skipped existing: "))]++ }
        /Failed: /            { kind["failed"]++; seen[stem(after("Failed: "))]++ }
        /Error processing /   { kind["error"]++; p = after("Error processing ")
                                seen[stem(substr(p, 1, index(p, ": ") - 1))]++ }
        END {
            for (s in want) if (seen[s] == 1) once++; else if (!seen[s]) missing++; else several++
            for (s in seen) if (!(s in want)) stray++
            printf "%d sources, %d with exactly one result line, %d with none, %d with several, %d stray",
                sources, once, missing, several, stray
            printf " (completed %d, skipped %d, failed %d, error %d)\n",
                kind["completed"], kind["skipped"], kind["failed"], kind["error"]
        }' "$2"
}

make_sources() { # dir count: empty .mp4 files and dir.list naming them
    mkdir -p "$1"
    seq -f "$1/source_%05g.mp4" 1 "$2" >"$1.list"
    xargs touch <"$1.list"
}

# Tagged BT.709, so that each job's probe keeps the common case's vector: the
# program and the floor encode alike.
clips=$work/clips
# An H.264/AAC clip with BT.709 tags, as a phone or a camera writes them.
make_clip() { # path size seconds
    ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=$2:rate=25:duration=$3" \
        -f lavfi -i "sine=frequency=440:duration=$3" \
        -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
        -c:v libx264 -preset ultrafast -c:a aac "$1"
}

make_clips() {
    [[ -s $clips.list ]] && return
    mkdir -p "$clips"
    local i
    for i in $(seq -f '%03g' 1 "$clip_count"); do
        make_clip "$clips/clip_$i.mp4" 320x240 "$clip_seconds"
    done
    ls "$clips"/clip_*.mp4 >"$clips.list"
}

# COUNT copies of one clip, each a file of its own, and DIR.list naming them:
# the batches of figures 1, 9 and 11.
make_clip_set() { # dir count size seconds
    [[ -s $1.list ]] && return
    mkdir -p "$1"
    make_clip "$1/clip_001.mp4" "$3" "$4"
    local i
    for ((i = 2; i <= $2; i++)); do
        cp "$1/clip_001.mp4" "$(printf '%s/clip_%03d.mp4' "$1" "$i")"
    done
    ls "$1"/clip_*.mp4 >"$1.list"
}
batch_clips=$work/batch
short_clips=$work/short
make_batch_clips() { make_clip_set "$batch_clips" "$batch_count" 640x360 "$batch_seconds"; }
make_short_clips() { make_clip_set "$short_clips" "$short_count" 320x240 1; }

start_display() {
    [[ -n ${bench_display:-} ]] && return
    start_x_display "$work" 1280x1024x24
    background_pids+=("$x_display_pid")
    bench_display=$DISPLAY
    # Qt wants a private runtime directory; without one it warns on every start.
    mkdir -m 700 "$work/runtime"
    export DISPLAY=$bench_display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime
}

# A session bus of the run's own, so that the launcher entry's signals are sent
# (and cost what they cost on a desktop) without reaching the user's dock.
start_session_bus() {
    [[ -n ${bench_session_bus:-} ]] && return
    local pid
    { read -r bench_session_bus && read -r pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    background_pids+=("$pid")
    export DBUS_SESSION_BUS_ADDRESS=$bench_session_bus
}

# --- figures -------------------------------------------------------------------

figure_0() {
    echo "== 0. Both sides run the same encoder vectors (the program's questions about a source go to its reader)"
    make_sources "$work/vectors" 20
    write_alone "$work/vectors.list" "$work/vectors.encoders" encoder
    BENCH_ARGV_LOG=$work/argv.program PATH=$fake_bin:$PATH \
        program_batch "$work/vectors.list" "$work/vectors.report" "$work/vectors.console" >/dev/null
    BENCH_ARGV_LOG=$work/argv.xargs PATH=$fake_bin:$PATH \
        xargs_batch "$work/vectors.encoders" "$work/vectors.log" "$work/vectors.xargs" \
        "$((encoder_arguments - 1))" ffmpeg >/dev/null
    local side
    for side in program xargs; do
        touch "$work/argv.$side"
        printf '%s: %s vectors, %s arguments, digest %s\n' "$side" \
            "$(wc -l <"$work/argv.$side")" \
            "$(tr '\0' '\037' <"$work/argv.$side" | awk -F'\037' '{print NF - 1}' | sort -u | paste -sd/)" \
            "$(tr '\0' '\037' <"$work/argv.$side" | sort | md5sum | cut -c1-12)"
    done
    if ! cmp -s <(tr '\0' '\037' <"$work/argv.program" | sort) <(tr '\0' '\037' <"$work/argv.xargs" | sort); then
        echo "The two sides do not run the same vectors: the comparisons would be unfair." >&2
        exit 1
    fi
}

# A real batch through the program against the same encoder vectors run by
# xargs, side by side: SIDES of program (the program's batch), xargs (ffmpeg
# alone at nice 0), nice (at nice 10, the program's priority) and probe (each
# clip's probe alone, one at a time), rotating from round to round.
real_batch_figure() { # figure goal clips runs side...
    local figure=$1 goal=$2 set=$3 runs=$4
    shift 4
    local sides=("$@") count
    count=$(wc -l <"$set.list")
    write_alone "$set.list" "$set.encoders" encoder
    write_alone "$set.list" "$set.probes" probe
    # The floor encodes with the common case's vector; so must the program,
    # after its probe. The clips of a set are copies: the first few stand for all.
    local source
    while IFS= read -r source; do
        "$tools/colour_vector" "$source" "$(staged_path "$source")" "$work/real.chosen" >/dev/null
        if ! cmp -s "$work/real.chosen" <(encoder_vector "$source"); then
            echo "The program would encode $source with another vector than the floor." >&2
            exit 1
        fi
    done < <(head -8 "$set.list")
    local program_times=() xargs_times=() nice_times=() program_cpu=() xargs_cpu=() nice_cpu=()
    local own_share=() probe_times=() probe_cpu=() loads=() run side wall line
    for ((run = 1; run <= runs; run++)); do
        loads+=("$(cut -d' ' -f1 /proc/loadavg)")
        line="round $run (load $(cut -d' ' -f1 /proc/loadavg)):"
        for side in $(sides_of_round "$run" "${sides[@]}"); do
            rm -f "$set"/*.webm "$set"/.*.partial-*
            case $side in
            program)
                program_times+=("$(program_batch "$set.list" "$work/real.report" "$work/real.console")")
                program_cpu+=("$(value "$work/real.report" total_cpu_s)")
                own_share+=("$(awk -v u="$(value "$work/real.report" cpu_user_s)" \
                    -v s="$(value "$work/real.report" cpu_sys_s)" \
                    -v e="$(value "$work/real.report" encoders_cpu_s)" 'BEGIN {printf "%.2f", 100 * (u + s) / e}')")
                line+=" program ${program_times[-1]} s (CPU ${program_cpu[-1]} s),"
                ;;
            xargs)
                xargs_times+=("$(xargs_batch "$set.encoders" "$work/real.log" "$work/real.xargs" \
                    "$((encoder_arguments - 1))" ffmpeg)")
                xargs_cpu+=("$(value "$work/real.xargs" total_cpu_s)")
                line+=" xargs ${xargs_times[-1]} s (CPU ${xargs_cpu[-1]} s),"
                ;;
            nice)
                nice_times+=("$(xargs_batch "$set.encoders" "$work/real.log" "$work/real.xargs" \
                    "$((encoder_arguments - 1))" nice -n 10 ffmpeg)")
                nice_cpu+=("$(value "$work/real.xargs" total_cpu_s)")
                line+=" xargs nice -n 10 ${nice_times[-1]} s (CPU ${nice_cpu[-1]} s),"
                ;;
            probe)
                # One at a time, so that each probe's wall time is its own:
                # per file, the batch's time and CPU divided by the clips.
                wall=$(XARGS_P=1 xargs_batch "$set.probes" "$work/probe.log" "$work/probe.xargs" \
                    "$((probe_arguments - 1))" ffprobe)
                probe_times+=("$(awk -v w="$wall" -v n="$count" 'BEGIN {printf "%.1f", 1000 * w / n}')")
                probe_cpu+=("$(awk -v c="$(value "$work/probe.xargs" total_cpu_s)" -v n="$count" \
                    'BEGIN {printf "%.1f", 1000 * c / n}')")
                line+=" probe alone ${probe_times[-1]} ms a clip (CPU ${probe_cpu[-1]} ms),"
                ;;
            esac
        done
        echo "${line%,}"
    done
    echo "results: $(check_result_lines "$set.list" "$work/real.console")"
    echo "  (one-minute load average at the rounds' starts: ${loads[*]})"
    # The program's probes and encoders run at nice 10: the floor at the same
    # priority is the fair one, since other load on the machine takes more
    # from them than from encoders at nice 0. The floor runs no probe, so the
    # program's ratio includes its probes' cost.
    local p floor label goal_text
    for floor in nice xargs; do
        label="nice 10" goal_text="<= $goal"
        [[ $floor == xargs ]] && label="nice 0" goal_text="(reported)"
        [[ $floor == xargs && ${#xargs_times[@]} == 0 ]] && continue
        compare_by "$figure batch, wall, vs $label (s)" "$goal_text" median program_times "${floor}_times"
        # Load from outside only ever adds time: the best rounds show the
        # sides' own cost most clearly.
        compare_by "$figure best round, vs $label (s)" "(reported)" least program_times "${floor}_times"
        # CPU time, children included, hardly depends on what else the
        # machine runs.
        compare_by "$figure CPU incl. children, vs $label (s)" "(reported)" median program_cpu "${floor}_cpu"
    done
    echo "  -> program's own CPU (user + sys, children excluded): $(median "${own_share[@]}") % of its children's CPU"
    row "$figure program's own CPU (% of children's)" "$(median "${own_share[@]}")" "" "" "(reported)"
    if ((${#probe_times[@]})); then
        p=$(median "${probe_times[@]}")
        echo "  -> probe alone, per clip: wall $p ms, CPU $(median "${probe_cpu[@]}") ms"
        row "$figure probe alone, per clip (ms)" "$p" "" "" "(reported)"
        row "$figure probe alone, CPU per clip (ms)" "$(median "${probe_cpu[@]}")" "" "" "(reported)"
    fi
}

figure_1() {
    echo "== 1. Real batch: $batch_count clips of $batch_seconds s (640 x 360), this program (its" \
        "helpers and an encoder per clip) against xargs -P $pool_size running each clip's ffmpeg" \
        "alone with the same vector, at nice 0 and at nice 10"
    make_batch_clips
    real_batch_figure 1 1.02 "$batch_clips" "$real_runs" program xargs nice
}

figure_2() {
    echo "== 2. Dispatch: $dispatch_files files, instant fake encoder, this program (its reader" \
        "and the encoders) against xargs -P $pool_size running the encoders alone"
    make_sources "$work/dispatch" "$dispatch_files"
    write_alone "$work/dispatch.list" "$work/dispatch.encoders" encoder
    local program_times=() xargs_times=() cpu=() run side
    for ((run = 1; run <= dispatch_runs; run++)); do
        for side in $(sides_of_round "$run" program xargs); do
            if [[ $side == program ]]; then
                # The job publishes what the instant encoder left (nothing) as
                # the result; the next round must find no result either.
                rm -f "$work/dispatch"/*.webm
                program_times+=("$(PATH=$fake_bin:$PATH program_batch "$work/dispatch.list" \
                    "$work/dispatch.report" "$work/dispatch.console")")
                cpu+=("$(value "$work/dispatch.report" cpu_us_per_file)")
            else
                xargs_times+=("$(PATH=$fake_bin:$PATH xargs_batch "$work/dispatch.encoders" \
                    "$work/dispatch.log" "$work/dispatch.xargs" "$((encoder_arguments - 1))" ffmpeg)")
            fi
        done
        echo "round $run: program ${program_times[-1]} s (own CPU ${cpu[-1]} us/file), xargs ${xargs_times[-1]} s"
    done
    echo "results: $(check_result_lines "$work/dispatch.list" "$work/dispatch.console")"
    local p x
    p=$(median "${program_times[@]}") x=$(median "${xargs_times[@]}")
    compare "2 dispatch, wall time (s)" "$p" "$x" "$(ratio "$p" "$x")" "<= 0.9"
    echo "  -> program's own CPU (user + sys, children excluded): $(median "${cpu[@]}") us per file"
    row "2 program's own CPU (us/file)" "$(median "${cpu[@]}")" "" "" "(reported)"
}

figure_3() {
    echo "== 3. Scale: $scale_files files, instant fake encoder, every 7th result already there"
    make_sources "$work/scale" "$scale_files"
    awk 'NR % 7 == 0 {sub(/\.mp4$/, ".webm"); print}' "$work/scale.list" | xargs touch
    PATH=$fake_bin:$PATH program_batch "$work/scale.list" "$work/scale.report" "$work/scale.console" >/dev/null
    local r=$work/scale.report
    echo "wall $(value "$r" wall_s) s, own CPU $(value "$r" cpu_us_per_file) us/file," \
        "events 1..n then the marker: $(value "$r" events_in_order)"
    echo "RSS (KiB): before $(value "$r" rss_before_kib), at file $((scale_files / 10))" \
        "$(value "$r" rss_at_tenth_kib), after $(value "$r" rss_after_kib), peak $(value "$r" peak_rss_kib)"
    echo "RSS growth: $(value "$r" rss_growth_b_per_file) bytes per file (largest RSS during the batch" \
        "$(value "$r" largest_rss_kib) KiB over the idle window, per file);" \
        "slope from file $((scale_files / 10)) to the end: $(value "$r" rss_slope_b_per_file) bytes per file"
    echo "open fds: before $(value "$r" fds_before), after $(value "$r" fds_after);" \
        "threads: before $(value "$r" threads_before), after $(value "$r" threads_after)"
    echo "child processes: before $(value "$r" children_before), after $(value "$r" children_after)," \
        "zombies after $(value "$r" zombies_after)"
    local results
    results=$(check_result_lines "$work/scale.list" "$work/scale.console")
    echo "results: $results"
    row "3 RSS growth (bytes/file)" "$(value "$r" rss_growth_b_per_file)" "" "" "<= 2048"
    row "3 RSS slope after set-up (bytes/file)" "$(value "$r" rss_slope_b_per_file)" "" "" "(reported)"
    row "3 peak RSS (KiB)" "$(value "$r" peak_rss_kib)" "" "" "(reported)"
    row "3 fds, before -> after" "$(value "$r" fds_before) -> $(value "$r" fds_after)" "" "" "unchanged"
    row "3 children, before -> after" "$(value "$r" children_before) -> $(value "$r" children_after)" \
        "" "" "unchanged, zombies: $(value "$r" zombies_after)"
    local words
    read -ra words <<<"$results"
    row "3 sources with one result line" "${words[2]} of ${words[0]}" "" "" "every one"
}

figure_4() {
    echo "== 4. Window under Xvfb: start to first paint and peak RSS, this program against a bare Qt window"
    start_display
    # One unmeasured start each, so that both sides find fonts and libraries cached.
    "$tools/first_paint_probe" 0 "$program" >/dev/null
    "$tools/first_paint_probe" 0 "$tools/minimal_window" >/dev/null
    local paint_program=() paint_minimal=() rss_program=() rss_minimal=() run side
    for ((run = 1; run <= window_runs; run++)); do
        for side in $(sides_of_round "$run" program minimal); do
            if [[ $side == program ]]; then
                "$tools/first_paint_probe" 300 "$program" >"$work/window.report"
                paint_program+=("$(value "$work/window.report" first_paint_ms)")
                rss_program+=("$(value "$work/window.report" peak_rss_kib)")
            else
                "$tools/first_paint_probe" 300 "$tools/minimal_window" >"$work/window.report"
                paint_minimal+=("$(value "$work/window.report" first_paint_ms)")
                rss_minimal+=("$(value "$work/window.report" peak_rss_kib)")
            fi
        done
        echo "round $run: program ${paint_program[-1]} ms ${rss_program[-1]} KiB," \
            "bare window ${paint_minimal[-1]} ms ${rss_minimal[-1]} KiB"
    done
    compare_by "4 start to first paint (ms)" "<= 1.1" median paint_program paint_minimal
    compare_by "4 first paint, best round (ms)" "(reported)" least paint_program paint_minimal
    compare_by "4 peak RSS (KiB)" "<= 1.1" median rss_program rss_minimal
}

# One batch through the window with six encoders busy: the pool's, started by
# PROBE, and the rest beside it at NICE. Leaves the report in
# $work/latency.report and the nice values the probe's children were seen at
# in $work/latency.nice.
latency_round() { # probe nice
    local latency=$work/latency i
    rm -f "$latency"/*.webm
    # The pool runs at most pool_size encoders here; the rest of the six run
    # beside it with the same encoder options, looping a clip, until the batch
    # is over, at the priority the program gives its own.
    local load_pids=() pid
    for ((i = 0; i < 6 - pool_size; i++)); do
        nice -n "$2" ffmpeg -v error -nostdin -stream_loop -1 -i "$clips/clip_001.mp4" \
            -c:v libvpx-vp9 -crf 15 -b:v 0 -row-mt 1 -cpu-used 2 -threads 8 -slices 8 \
            -tile-columns 4 -frame-parallel 1 -c:a libopus -b:a 192k -vbr on \
            -vf scale=iw:ih:flags=lanczos -auto-alt-ref 0 -f webm -y /dev/null >/dev/null 2>&1 &
        load_pids+=($!)
        background_pids+=($!)
    done
    local status=0 probe_pid
    "$tools/$1" "$latency.list" "$work/latency.report" >"$work/latency.console" \
        2>"$work/latency.stderr" &
    probe_pid=$!
    # Which priority the encoders really got, sampled while the batch runs.
    : >"$work/latency.nice"
    while kill -0 "$probe_pid" 2>/dev/null; do
        ps -o ni= --ppid "$probe_pid" >>"$work/latency.nice" || true
        sleep 0.5
    done
    wait "$probe_pid" || status=$?
    for pid in "${load_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if ((status != 0)); then
        echo "$1 failed:" >&2
        cat "$work/latency.report" "$work/latency.stderr" >&2
        exit 1
    fi
    echo "results: $(check_result_lines "$latency.list" "$work/latency.console")"
}

# The rows of figures 5 and 5d, by the probe's report key.
latency_label() { # key
    case $1 in
    latency_median_ms) echo "count -> bar, median (ms)" ;;
    latency_p90_ms) echo "count -> bar, 90th pct (ms)" ;;
    latency_worst_ms) echo "count -> bar, worst (ms)" ;;
    wait_for_poll_median_ms) echo "wait for a poll, median (ms)" ;;
    wait_for_poll_worst_ms) echo "wait for a poll, worst (ms)" ;;
    poll_gap_median_ms) echo "poll gap, median (ms)" ;;
    poll_gap_p99_ms) echo "poll gap, 99th pct (ms)" ;;
    poll_gap_worst_ms) echo "poll gap, worst (ms)" ;;
    polls_over_150ms) echo "polls over 150 ms, median" ;;
    box_latency_ms) echo "end marker -> box (ms)" ;;
    poll_calls) echo "polls" ;;
    poll_time_median_ms) echo "poll's own time, median (ms)" ;;
    poll_time_p99_ms) echo "poll's own time, 99th pct (ms)" ;;
    poll_time_worst_ms) echo "poll's own time, worst (ms)" ;;
    poll_cpu_median_ms) echo "poll's CPU, median (ms)" ;;
    poll_cpu_total_ms) echo "polls' CPU, whole batch (ms)" ;;
    gui_cpu_batch_ms) echo "GUI thread's CPU, batch (ms)" ;;
    esac
}
# Over rounds: the worst of the worst values, the median of the others.
over_rounds() { # key values
    # shellcheck disable=SC2086 # one value per round
    if [[ $1 == *worst* ]]; then
        printf '%s\n' $2 | sort -g | tail -1
    else
        median $2
    fi
}

figure_5() {
    local extra_encoders=$((6 - pool_size > 0 ? 6 - pool_size : 0))
    echo "== 5. GUI latency: $latency_clips clips through the window, $pool_size encoders of the" \
        "pool + $extra_encoders beside it, all at nice 10 (the program as it is), at nice 0" \
        "(the engine's setpriority wrapped away at link time), and at nice 10 without the" \
        "caption's updates and launcher signals (the caption's update wrapped away)"
    make_clips
    start_display
    start_session_bus
    local latency=$work/latency i
    mkdir -p "$latency"
    for ((i = 1; i <= latency_clips; i++)); do
        cp "$(sed -n "$(((i - 1) % clip_count + 1))p" "$clips.list")" "$(printf '%s/clip_%03d.mp4' "$latency" "$i")"
    done
    ls "$latency"/clip_*.mp4 >"$latency.list"
    local run side probe nice r key
    local -A rounds=()
    local keys=(latency_median_ms latency_p90_ms latency_worst_ms wait_for_poll_median_ms
        wait_for_poll_worst_ms poll_gap_median_ms poll_gap_p99_ms poll_gap_worst_ms box_latency_ms
        polls_over_150ms caption_updates poll_time_median_ms poll_time_p99_ms poll_time_worst_ms
        poll_cpu_total_ms gui_cpu_batch_ms)
    for ((run = 1; run <= latency_runs; run++)); do
        for side in $(sides_of_round "$run" nice10 nice0 quiet); do
            case $side in
            nice10) probe=gui_latency_probe nice=10 ;;
            nice0) probe=gui_latency_probe_nice0 nice=0 ;;
            quiet) probe=gui_latency_probe_quiet nice=10 ;;
            esac
            latency_round "$probe" "$nice"
            r=$work/latency.report
            for key in "${keys[@]}"; do
                rounds[$side.$key]+=" $(value "$r" "$key")"
            done
            rounds[$side.seen]+=" $(sort -un "$work/latency.nice" | paste -sd,)"
            echo "round $run, $side, encoders at nice $nice (seen at $(sort -un "$work/latency.nice" | paste -sd,)):" \
                "counts measured $(value "$r" counts_measured) of $(value "$r" files);" \
                "count -> bar median $(value "$r" latency_median_ms) ms, worst $(value "$r" latency_worst_ms) ms;" \
                "poll gaps median $(value "$r" poll_gap_median_ms) ms, worst $(value "$r" poll_gap_worst_ms) ms;" \
                "$(value "$r" polls_over_150ms) of $(value "$r" polls) polls over 150 ms;" \
                "$(value "$r" caption_updates) caption updates;" \
                "poll's own time median $(value "$r" poll_time_median_ms) ms, worst $(value "$r" poll_time_worst_ms) ms"
        done
    done
    # Medians of the rounds' medians and 90th percentiles; the worst of all rounds.
    local -A summed=()
    for side in nice10 nice0 quiet; do
        for key in "${keys[@]}"; do
            summed[$side.$key]=$(over_rounds "$key" "${rounds[$side.$key]}")
        done
    done
    for key in latency_median_ms latency_p90_ms latency_worst_ms wait_for_poll_median_ms \
        wait_for_poll_worst_ms poll_gap_median_ms poll_gap_p99_ms poll_gap_worst_ms box_latency_ms; do
        compare "5 $(latency_label "$key")" "${summed[nice10.$key]}" "${summed[nice0.$key]}" \
            "$(ratio "${summed[nice10.$key]}" "${summed[nice0.$key]}")" \
            "$([[ $key == latency_* ]] && echo "near the caption's 1 s pace" || echo "(reported)")"
    done
    echo "  -> program side: encoders at nice 10, seen at${rounds[nice10.seen]};" \
        "floor side: encoders at nice 0, seen at${rounds[nice0.seen]}"
    # The caption's cost: the program against itself without the caption's
    # updates and signals, both at nice 10.
    for key in poll_gap_median_ms poll_gap_p99_ms poll_gap_worst_ms polls_over_150ms; do
        compare "5c $(latency_label "$key")" "${summed[nice10.$key]}" "${summed[quiet.$key]}" \
            "$(ratio "${summed[nice10.$key]}" "${summed[quiet.$key]}")" "(reported)"
    done
    echo "  -> 5c program side: caption and launcher signal once a second (updates per round:" \
        "${rounds[nice10.caption_updates]}); floor side: neither (updates:${rounds[quiet.caption_updates]})"
    # The poll's own cost: the caption's updates and signals are in the program's.
    for key in poll_time_median_ms poll_time_p99_ms poll_time_worst_ms poll_cpu_total_ms gui_cpu_batch_ms; do
        compare "5c $(latency_label "$key")" "${summed[nice10.$key]}" "${summed[quiet.$key]}" \
            "$(ratio "${summed[nice10.$key]}" "${summed[quiet.$key]}")" "(reported, against quiet)"
    done
    poll_cost_figure
}

# The poll's cost with the window's 详情 list open against closed: the same
# batch of instant files (nothing loads the machine but the batch itself), the
# probe once with the list opened before the start and once without,
# alternating. Each poll then also applies the files' changes to the list,
# which repaints the rows that changed.
poll_round() { # details|closed
    local flag=()
    [[ $1 == details ]] && flag=(--details)
    rm -f "$work/poll"/*.webm "$work/poll"/.*.partial-*
    PATH=$fake_bin:$PATH "$tools/gui_latency_probe" "${flag[@]}" "$work/poll.list" "$work/poll.report" \
        >"$work/poll.console" 2>"$work/poll.stderr" || {
        echo "gui_latency_probe ${flag[*]} failed:" >&2
        cat "$work/poll.report" "$work/poll.stderr" >&2
        exit 1
    }
}

poll_cost_figure() {
    echo "== 5d. The poll's cost with the 详情 list open against closed: $poll_files files," \
        "instant fake encoder, $poll_runs round(s), alternating"
    [[ -s $work/poll.list ]] || make_sources "$work/poll" "$poll_files"
    local run side r key load
    local -A got=()
    local keys=(poll_calls poll_time_median_ms poll_time_p99_ms poll_time_worst_ms poll_cpu_median_ms
        poll_cpu_total_ms gui_cpu_batch_ms poll_gap_median_ms poll_gap_worst_ms)
    for ((run = 1; run <= poll_runs; run++)); do
        for side in $(sides_of_round "$run" details closed); do
            load=$(cut -d' ' -f1 /proc/loadavg)
            poll_round "$side"
            r=$work/poll.report
            for key in "${keys[@]}"; do
                got[$side.$key]+=" $(value "$r" "$key")"
            done
            echo "round $run, list $side (load $load): $(value "$r" poll_calls) polls, own time median" \
                "$(value "$r" poll_time_median_ms) ms, 99th pct $(value "$r" poll_time_p99_ms) ms, worst" \
                "$(value "$r" poll_time_worst_ms) ms; polls' CPU $(value "$r" poll_cpu_total_ms) ms;" \
                "GUI thread's CPU over the batch $(value "$r" gui_cpu_batch_ms) ms; poll gaps median" \
                "$(value "$r" poll_gap_median_ms) ms, worst $(value "$r" poll_gap_worst_ms) ms;" \
                "results: $(check_result_lines "$work/poll.list" "$work/poll.console")"
        done
    done
    local p f
    for key in "${keys[@]}"; do
        p=$(over_rounds "$key" "${got[details.$key]}") f=$(over_rounds "$key" "${got[closed.$key]}")
        compare "5d $(latency_label "$key")" "$p" "$f" "$(ratio "$p" "$f")" "(reported: list open / closed)"
    done
}

# One clip per colour path, as a phone or camera would write it: H.264 for SDR,
# 10-bit HEVC with HDR10 metadata for PQ, 10-bit HEVC for HLG. Then one per new
# filter, with what calls for it and nothing else: interlaced H.264 tagged
# BT.709 (top field first, woven from 50 fields a second), an untagged SD clip
# of odd size (FFV1 4:2:0: H.264 takes no odd size), and BT.709 H.264 with
# sound in 5.1(side), the layout of film rips, beside its twin in 5.1, which
# libopus takes as it is. The twins' sound is FLAC: AC-3 reads back as
# 5.1(side) whichever layout went in.
colour_clips=$work/colour
make_colour_clips() {
    [[ -d $colour_clips ]] && return
    mkdir -p "$colour_clips"
    local picture="testsrc2=size=$colour_size:rate=25:duration=$colour_seconds"
    local sound="sine=frequency=440:duration=$colour_seconds"
    local name tags codec
    for name in bt709 bt601 pq hlg; do
        case $name in
        bt709) tags="bt709 bt709 bt709" codec="libx264 -pix_fmt yuv420p" ;;
        bt601) tags="smpte170m smpte170m smpte170m" codec="libx264 -pix_fmt yuv420p" ;;
        pq) tags="bt2020 smpte2084 bt2020nc" codec="libx265 -pix_fmt yuv420p10le -x265-params
            log-level=error:hdr10=1:max-cll=1000,400:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)" ;;
        hlg) tags="bt2020 arib-std-b67 bt2020nc" codec="libx265 -pix_fmt yuv420p10le -x265-params log-level=error" ;;
        esac
        read -r primaries transfer matrix <<<"$tags"
        # shellcheck disable=SC2086 # codec holds several arguments
        ffmpeg -v error -nostdin -y -f lavfi -i "$picture" -f lavfi -i "$sound" \
            -color_primaries "$primaries" -color_trc "$transfer" -colorspace "$matrix" \
            -c:v $codec -preset ultrafast -c:a aac "$colour_clips/$name.mp4"
    done
    local bt709=(-color_primaries bt709 -color_trc bt709 -colorspace bt709)
    ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=$colour_size:rate=50:duration=$colour_seconds" \
        -f lavfi -i "$sound" -vf interlace=scan=tff "${bt709[@]}" -c:v libx264 -flags +ildct+ilme \
        -pix_fmt yuv420p -preset ultrafast -c:a aac "$colour_clips/interlaced.mkv"
    local order
    order=$(ffprobe -v error -select_streams v:0 -show_entries stream=field_order -of csv=p=0 \
        "$colour_clips/interlaced.mkv")
    if [[ ! $order =~ ^(tt|bb|tb|bt)$ ]]; then
        echo "The interlaced clip reads as field order '$order', not as interlaced." >&2
        exit 1
    fi
    # testsrc2 rounds its size to even; testsrc does not.
    ffmpeg -v error -nostdin -y -f lavfi -i "testsrc=size=$odd_size:rate=25:duration=$colour_seconds" \
        -f lavfi -i "$sound" -vf format=yuv420p -c:v ffv1 -c:a aac "$colour_clips/odd.mkv"
    local layout
    for layout in '5.1(side)' 5.1; do
        ffmpeg -v error -nostdin -y -f lavfi -i "$picture" -f lavfi -i "$sound,aformat=channel_layouts=$layout" \
            "${bt709[@]}" -c:v libx264 -pix_fmt yuv420p -preset ultrafast -c:a flac \
            "$colour_clips/surround-${layout//[^a-z0-9]/}.mkv"
    done
}

# Runs a NUL-separated vector, program name first; prints its wall time.
run_vector() { # vector
    local args start
    mapfile -d '' -t args <"$1"
    start=$EPOCHREALTIME
    "${args[@]}" </dev/null >/dev/null 2>&1 || {
        echo "ffmpeg failed: ${args[*]}" >&2
        exit 1
    }
    seconds_since "$start"
}

figure_6() {
    echo "== 6. Colour and the other filters: each path's vector against the plain vector on the same" \
        "$colour_size clip of $colour_seconds s ($odd_size for the odd size), and the probe that chooses it"
    make_colour_clips
    local path source floor_source flag plain chosen encode_times probe_times floor_times run side p x want
    for path in bt709 bt601 bt601-colorspace pq hlg deinterlace odd-zscale surround; do
        flag=() want=
        case $path in
        deinterlace) source=$colour_clips/interlaced.mkv want=bwdif= ;;
        odd-zscale) source=$colour_clips/odd.mkv want=zscale= ;;
        surround) source=$colour_clips/surround-51side.mkv want=aformat=channel_layouts= ;;
        *) source=$colour_clips/${path%-colorspace}.mp4 ;;
        esac
        [[ $path == *-colorspace ]] && flag=(--without-zscale)
        # The plain vector fails on 5.1(side) (libopus refuses the layout):
        # its floor is the same clip with the sound in 5.1.
        floor_source=$source
        [[ $path == surround ]] && floor_source=$colour_clips/surround-51.mkv
        plain=$work/colour.plain chosen=$work/colour.chosen
        encoder_vector "$floor_source" >"$plain"
        encode_times=() probe_times=() floor_times=()
        for ((run = 1; run <= colour_runs; run++)); do
            for side in $(sides_of_round "$run" program floor); do
                if [[ $side == program ]]; then
                    # The probe runs afresh each round, as each job runs it.
                    "$tools/colour_vector" "${flag[@]}" "$source" "${source%.*}.webm" "$chosen" \
                        >"$work/colour.report"
                    if [[ -n $want ]] && ! tr '\0' '\n' <"$chosen" | grep -q "$want"; then
                        echo "The plan for $source has no $want: the figure would measure another path." >&2
                        tr '\0' ' ' <"$chosen" >&2
                        exit 1
                    fi
                    probe_times+=("$(value "$work/colour.report" probe_ms)")
                    encode_times+=("$(run_vector "$chosen")")
                else
                    floor_times+=("$(run_vector "$plain")")
                fi
            done
        done
        echo "$path: filter $(value "$work/colour.report" filter)$(tr '\0' '\n' <"$chosen" |
            grep -A1 -x -- '-filter:a:[0-9]*' | paste -sd' ' | sed 's/^./, audio &/')"
        echo "  rounds: chosen vector ${encode_times[*]} s; plain vector ${floor_times[*]} s;" \
            "probe ${probe_times[*]} ms"
        p=$(median "${encode_times[@]}") x=$(median "${floor_times[@]}")
        compare "6 $path, encode (s)" "$p" "$x" "$(ratio "$p" "$x")" \
            "$([[ $path == bt709 ]] && echo "1 (same vector)" || echo "(reported)")"
        p=$(median "${probe_times[@]}")
        echo "  -> probe: median $p ms, $(awk -v p="$p" -v x="$x" 'BEGIN {printf "%.1f", p / 10 / x}') %" \
            "of the plain vector's encode"
        row "6 $path, probe (ms)" "$p" "" "" "(reported)"
    done
}

# One clip per filter path and size, 10 frames, as a phone or camera writes it:
# H.264 for 8-bit SDR, 10-bit HEVC for 10-bit SDR and for HLG, interlaced
# H.264 (top field first) for the deinterlacer.
memory_clips=$work/memory
memory_kinds=(plain8 plain10 zscale8 hlg10 interlaced8)
make_memory_clips() {
    [[ -d $memory_clips ]] && return
    mkdir -p "$memory_clips"
    local size kind tags codec extra
    for size in 1280x720 1920x1080 3840x2160; do
        for kind in "${memory_kinds[@]}"; do
            tags="bt709 bt709 bt709" codec="libx264 -pix_fmt yuv420p" extra=()
            case $kind in
            plain10) codec="libx265 -pix_fmt yuv420p10le -x265-params log-level=error" ;;
            zscale8) tags="smpte170m smpte170m smpte170m" ;;
            hlg10) tags="bt2020 arib-std-b67 bt2020nc" codec="libx265 -pix_fmt yuv420p10le -x265-params log-level=error" ;;
            interlaced8) extra=(-vf setfield=tff -flags +ildct+ilme) ;;
            esac
            read -r primaries transfer matrix <<<"$tags"
            # shellcheck disable=SC2086 # codec holds several arguments
            nice -n 10 ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=$size:rate=25:duration=0.4" \
                -f lavfi -i "sine=frequency=440:duration=0.4" \
                -color_primaries "$primaries" -color_trc "$transfer" -colorspace "$matrix" \
                "${extra[@]}" -c:v $codec -preset ultrafast -c:a aac "$memory_clips/${kind}_${size#*x}.mp4"
        done
    done
}

# The encoder vector a job builds for CLIP (colour_vector), into FILE; the
# interlaced clip must come out on the deinterlacing path.
memory_vector() { # kind clip file
    "$tools/colour_vector" "$2" "$work/memory.webm" "$3" >"$work/memory.report"
    if [[ $1 == interlaced8 && $(value "$work/memory.report" filter) != bwdif=* ]]; then
        echo "The plan for $2 does not deinterlace: $(value "$work/memory.report" filter)" >&2
        exit 1
    fi
}

memory_path() { # kind
    case $1 in
    plain*) echo plain ;; zscale8) echo zscale ;; hlg10) echo hdr_tonemap ;; interlaced8) echo deinterlace ;;
    esac
}

figure_7() {
    echo "== 7. Memory: one encoder's peak RSS (wait4) against the engine's estimate, per filter path and" \
        "size, with the decoder's threads as on this machine ($processors processors) and as on 8"
    make_memory_clips
    local size kind cpus clip args peak estimate
    printf '  %-12s %5s %5s %12s %12s %8s\n' path height cpus "peak KiB" "estimate KiB" error
    for cpus in "$processors" 8; do
        for size in 720 1080 2160; do
            for kind in "${memory_kinds[@]}"; do
                clip=$memory_clips/${kind}_$size.mp4
                memory_vector "$kind" "$clip" "$work/memory.vector"
                mapfile -d '' -t args <"$work/memory.vector"
                # -cpucount sets the processor count the decoder sizes its threads by; the
                # rest is the job's vector unchanged.
                peak=$(nice -n 10 "$tools/peak_rss" "${args[0]}" -cpucount "$cpus" "${args[@]:1}" |
                    sed -n 's/^peak_rss_kib=//p')
                estimate=$("$tools/encoder_estimate" "$(memory_path "$kind")" "$(((size * 16 / 9 + 1) / 2 * 2))" \
                    "$size" "${kind//[^0-9]/}" "$cpus")
                printf '  %-12s %5s %5s %12s %12s %7s%%\n' "$kind" "$size" "$cpus" "$peak" "$estimate" \
                    "$(awk -v e="$estimate" -v p="$peak" 'BEGIN {printf "%+.1f", 100 * (e - p) / p}')"
                row "7 $kind ${size}p, $cpus cpus (KiB)" "$estimate" "$peak" "$(ratio "$estimate" "$peak")" ">= 1"
            done
        done
    done

    # Six 4K HLG clips, as a phone writes them, with the budget of an 8 GB
    # machine against no budget; the pool is this machine's.
    local batch=$work/memory-batch i vectors=() side report
    mkdir -p "$batch"
    for i in 1 2 3 4 5 6; do
        cp "$memory_clips/hlg10_2160.mp4" "$batch/clip_$i.mp4"
        memory_vector hlg10 "$batch/clip_$i.mp4" "$batch/vector_$i"
        vectors+=("$batch/vector_$i")
    done
    echo "== 7b. Six 4K HLG clips of 10 frames, pool of $pool_size: budget of an 8 GiB machine against none"
    local -A result=()
    for side in budget none; do
        report=$work/memory-batch.$side
        if [[ $side == budget ]]; then
            VC_MEMORY_BYTES=$((8 << 30)) nice -n 10 "$tools/memory_batch" "$pool_size" hdr_tonemap 3840 2160 10 \
                "${vectors[@]}" >"$report"
        else
            nice -n 10 "$tools/memory_batch" "$pool_size" hdr_tonemap 3840 2160 10 "${vectors[@]}" >"$report"
        fi
        result[$side.rss]=$(value "$report" peak_summed_rss_kib)
        result[$side.wall]=$(value "$report" wall_s)
        local budget_text=none
        [[ -n $(value "$report" budget_bytes) ]] && budget_text="$(($(value "$report" budget_bytes) >> 20)) MiB"
        echo "$side: at most $(value "$report" most_running) encoders at once (estimate" \
            "$(($(value "$report" estimate_bytes) >> 20)) MiB each, budget $budget_text);" \
            "peak summed RSS ${result[$side.rss]} KiB; wall ${result[$side.wall]} s"
    done
    compare "7b peak summed RSS (KiB)" "${result[budget.rss]}" "${result[none.rss]}" \
        "$(ratio "${result[budget.rss]}" "${result[none.rss]}")" "<= 4 GiB"
    compare "7b wall (s)" "${result[budget.wall]}" "${result[none.wall]}" \
        "$(ratio "${result[budget.wall]}" "${result[none.wall]}")" "(reported)"
}

# Mixed clips for figure 8: three frame sizes and lengths from 2 to 20 s, more
# of them than the pool runs at once, so that the batch has a tail.
estimate_dir=$work/estimate
make_estimate_clips() {
    [[ -s $estimate_dir.list ]] && return
    mkdir -p "$estimate_dir"
    local i=0 clip size seconds
    for clip in "${estimate_clips[@]}"; do
        i=$((i + 1))
        size=${clip%:*} seconds=${clip#*:}
        make_clip "$(printf '%s/clip_%02d_%s_%ss.mp4' "$estimate_dir" "$i" "$size" "$seconds")" \
            "$size" "$seconds"
    done
    ls "$estimate_dir"/clip_*.mp4 >"$estimate_dir.list"
}

# One batch through the engine, its reports to the window recorded in
# progress_recorder's memory and written at the end; with LOAD > 0, two more
# encoders at nice 0 load the machine for the batch's first LOAD seconds.
record_series() { # series load note
    rm -f "$estimate_dir"/*.webm "$estimate_dir"/.*.partial-*
    local load_pids=() i pid
    if (($2 > 0)); then
        for i in 1 2; do
            timeout "$2" ffmpeg -v error -nostdin -stream_loop -1 -i "$(tail -1 "$estimate_dir.list")" \
                -c:v libvpx-vp9 -crf 15 -b:v 0 -row-mt 1 -cpu-used 2 -threads 8 -f webm -y /dev/null \
                >/dev/null 2>&1 &
            load_pids+=($!)
            background_pids+=($!)
        done
    fi
    "$tools/progress_recorder" "$estimate_dir.list" "$1" \
        "$3; load average $(cut -d' ' -f1-3 /proc/loadavg) at the start" >"$1.console" 2>&1 || {
        echo "progress_recorder failed:" >&2
        tail -5 "$1.console" >&2
        exit 1
    }
    for pid in "${load_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    echo "$(basename "$1"): $(tail -1 "$1" | cut -d' ' -f1) s;" \
        "results: $(check_result_lines "$estimate_dir.list" "$1.console")"
}

figure_8() {
    echo "== 8. Time left: ${#estimate_clips[@]} mixed clips (${estimate_clips[*]}; size:seconds)," \
        "pool of $pool_size; recorded once as is and once with two more encoders for the first" \
        "$estimate_load_seconds s; each replayed through the caption (recent pace) and through the" \
        "estimate before it (average rate since the start)"
    make_estimate_clips
    # Kept after the run, beside the build, to be committed as test data.
    local kept=$PWD/$build/series
    mkdir -p "$kept"
    record_series "$kept/mixed_start.series" 0 "${#estimate_clips[@]} mixed clips"
    record_series "$kept/mixed_loaded_start.series" "$estimate_load_seconds" \
        "${#estimate_clips[@]} mixed clips, two more encoders for the first $estimate_load_seconds s"
    echo "series kept in $kept"
    "$tools/estimate_replay" --summary "$work/estimate.summary" \
        "$kept/mixed_start.series" "$kept/mixed_loaded_start.series" | tee "$work/estimate.figure"
    local series moment now before
    for series in mixed_start mixed_loaded_start; do
        for moment in first 10 25 50 75; do
            now=$(value "$work/estimate.summary" "$series.$moment.caption")
            before=$(value "$work/estimate.summary" "$series.$moment.average")
            row "8 ${series#mixed_}, $moment$([[ $moment == first ]] || echo " %") (x truth)" \
                "${now:--}" "${before:--}" "" "$([[ $moment == first ]] && echo "<= 1.5" || echo "0.75-1.25")"
        done
    done
}

figure_9() {
    echo "== 9. Many short clips: $short_count clips of 1 s (320 x 240), this program against" \
        "xargs -P $pool_size nice -n 10 ffmpeg with the same vectors"
    make_short_clips
    real_batch_figure 9 1.08 "$short_clips" "$short_runs" program nice
}

# --- a slow medium (figures 10 and 11) -----------------------------------------

# Every process of a side loads the slow medium (slow_medium.cpp): reads of the
# files named are paced to medium_rate for all of them together, and logged.
medium_rate=25000000
medium_env() { # log files...
    local log=$1
    shift
    local IFS=:
    printf '%s\0' "LD_PRELOAD=$tools/libslow_medium.so" "BENCH_MEDIUM_FILES=$*" \
        "BENCH_MEDIUM_RATE=${BENCH_MEDIUM_RATE:-$medium_rate}" "BENCH_MEDIUM_STATE=$log.state" \
        "BENCH_MEDIUM_LOG=$log"
}

# From a medium's log: per source (its place in the list), the encoder's pid
# (the first ffmpeg that opened it), when that process started and first read
# the source, and the bytes of the source read by then by anyone; times in s
# from START_NS. Then the CPU of every process that exited, by name, with the
# encoders apart. key=value lines.
medium_summary() { # log start_ns sources
    awk -v start="$2" -v sources="$3" -v rate="${BENCH_MEDIUM_RATE:-$medium_rate}" '
        $1 == "start" { started[$3, $4] = $2 }
        $1 == "open" && $4 == "ffmpeg" && !($5 in encoder) { encoder[$5] = $3 }
        $1 == "read" { reads[++n] = $2 " " $3 " " $5 " " $6
                       if (($5 in encoder) && encoder[$5] == $3 && !($5 in first_read)) first_read[$5] = $2 }
        $1 == "exit" { cpu[$3] = $5; name[$3] = $4 }
        END {
            for (i = 0; i < sources; i++) {
                if (!(i in encoder)) { print "encoder_" i "_start_s=none"; continue }
                at = started[encoder[i], "ffmpeg"]
                before = 0
                for (r = 1; r <= n; r++) {
                    split(reads[r], f, " ")
                    if (f[3] == i && f[1] < at) before += f[4]
                }
                printf "encoder_%d_start_s=%.3f\n", i, (at - start) / 1e9
                printf "encoder_%d_first_read_s=%.3f\n", i, (first_read[i] - start) / 1e9
                printf "encoder_%d_bytes_before=%.0f\n", i, before
                is_encoder[encoder[i]] = 1
                if (at > last_start) last_start = at
                if (!first_start || at < first_start) first_start = at
            }
            for (pid in cpu) {
                if (is_encoder[pid]) encoders_cpu += cpu[pid]
                else { helper_cpu[name[pid]] += cpu[pid]; helper_count[name[pid]]++ }
            }
            for (c in helper_cpu) {
                printf "helper_%s_cpu_us=%.0f\n", c, helper_cpu[c]
                printf "helper_%s_count=%d\n", c, helper_count[c]
            }
            printf "encoders_cpu_us=%.0f\n", encoders_cpu
            # Bytes of all sources read before the first encoder started.
            for (r = 1; r <= n; r++) {
                split(reads[r], f, " ")
                if (f[1] < first_start) all_before += f[4]
            }
            printf "bytes_before_first_encoder=%.0f\n", all_before
            # What the medium really served until the last encoder started,
            # from the start of its first read.
            for (r = 1; r <= n; r++) {
                split(reads[r], f, " ")
                if (f[1] >= last_start) continue
                served += f[4]
                began = f[1] - f[4] / rate * 1e9
                if (!first || began < first) first = began
                if (f[1] > last) last = f[1]
            }
            if (last > first) printf "served_mb_s=%.1f\n", served / 1e6 / ((last - first) / 1e9)
        }' "$1"
}

# Runs one side over LIST with every source on one slow medium, until every
# source's encoder has started (an ffmpeg has opened it), then stops the batch:
# the program by its stop (SIGUSR1 to the driver), the floor by ending its
# ffmpegs. Leaves the summary in $work/medium.summary; nothing of the side may
# be left beside the sources.
medium_round() { # side list
    local side=$1 list=$2 log=$work/medium.log dir
    dir=$(dirname "$(head -1 "$list")")
    rm -f "$log" "$log.state"
    local count start_ns pid sources=()
    mapfile -t sources <"$list"
    count=${#sources[@]}
    local environment=()
    mapfile -d '' -t environment < <(medium_env "$log" "${sources[@]}")
    start_ns=$(awk -v t="$EPOCHREALTIME" 'BEGIN {printf "%.0f", t * 1e9}')
    case $side in
    program)
        env "${environment[@]}" "$tools/batch_driver" "$list" "$work/medium.report" \
            >"$work/medium.console" 2>&1 &
        ;;
    floor)
        env "${environment[@]}" xargs -0 -n "$((encoder_arguments - 1))" -P "$pool_size" \
            nice -n 10 ffmpeg <"$list.encoders" >"$work/medium.xargs.log" 2>&1 &
        ;;
    esac
    pid=$!
    background_pids+=("$pid")
    # Polled four times a second: the times come from the log, not from here.
    local waited=0 started=0
    while kill -0 "$pid" 2>/dev/null && ((waited < 2400)); do
        started=0
        [[ -f $log ]] && started=$(awk '$1 == "open" && $4 == "ffmpeg" {seen[$5] = 1} END {print length(seen)}' "$log")
        ((started >= count)) && break
        sleep 0.25
        waited=$((waited + 1))
    done
    case $side in
    program)
        kill -USR1 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        start_ns=$(value "$work/medium.report" start_epoch_ns)
        ;;
    floor)
        # xargs's own children only: nice has become each ffmpeg. xargs
        # exits as soon as one of them ends by a signal, so each is waited
        # for here, lest it go on into the next side's time.
        local encoders=() encoder
        mapfile -t encoders < <(ps -o pid= --ppid "$pid")
        for encoder in "${encoders[@]}"; do
            kill -TERM "$encoder" 2>/dev/null || true
        done
        wait "$pid" 2>/dev/null || true
        for encoder in "${encoders[@]}"; do
            for ((waited = 0; waited < 600; waited++)); do
                kill -0 "$encoder" 2>/dev/null || break
                sleep 0.1
            done
        done
        # ffmpeg alone leaves its unfinished output; a person would delete it.
        rm -f "$dir"/.*.partial-*
        ;;
    esac
    medium_summary "$log" "$start_ns" "$count" >"$work/medium.summary"
    local left
    left=$(find "$dir" -mindepth 1 ! -name '*.mp4' -printf '%f ')
    if [[ -n $left ]]; then
        echo "The $side left files beside the sources: $left" >&2
        exit 1
    fi
}

camera=$work/camera
# A camera-like recording: 1080p25 H.264 at 60 Mbit/s (x264's CBR with filler,
# so that the size does not hang on how well the test picture compresses) and
# 48 kHz stereo AAC, its index at the end as a camera writes it; a 4 s piece
# looped by stream copy to 32 s, about 240 MB. Four copies, four files.
make_camera_files() {
    [[ -s $camera/one.list ]] && return
    mkdir -p "$camera/one" "$camera/four"
    ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=4" \
        -f lavfi -i "sine=frequency=440:duration=4:sample_rate=48000" \
        -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
        -c:v libx264 -preset ultrafast -b:v 60M -minrate 60M -maxrate 60M -bufsize 30M \
        -x264-params nal-hrd=cbr -c:a aac -ac 2 -b:a 192k "$camera/piece.mp4"
    ffmpeg -v error -nostdin -y -stream_loop 7 -i "$camera/piece.mp4" -c copy "$camera/one/camera_1.mp4"
    rm "$camera/piece.mp4"
    local i
    for i in 1 2 3 4; do
        cp "$camera/one/camera_1.mp4" "$camera/four/camera_$i.mp4"
    done
    ls "$camera"/one/*.mp4 >"$camera/one.list"
    ls "$camera"/four/*.mp4 >"$camera/four.list"
    write_alone "$camera/one.list" "$camera/one.list.encoders" encoder
    write_alone "$camera/four.list" "$camera/four.list.encoders" encoder
    local source=$camera/one/camera_1.mp4
    "$tools/colour_vector" "$source" "$(staged_path "$source")" "$work/camera.chosen" >/dev/null
    if ! cmp -s "$work/camera.chosen" <(encoder_vector "$source"); then
        echo "The program would encode $source with another vector than the floor." >&2
        exit 1
    fi
}

figure_10() {
    make_camera_files
    local size
    size=$(stat -c %s "$camera/one/camera_1.mp4")
    echo "== 10. A camera file ($((size / 1000000)) MB, 32 s of 1080p H.264 at 60 Mbit/s and AAC, index at" \
        "the end) on a medium that serves $((medium_rate / 1000000)) MB/s to every process together:" \
        "from the batch's start to its encoder's start, this program against xargs -P $pool_size" \
        "nice -n 10 ffmpeg; then four such files on one medium. $camera_runs round(s); each batch is" \
        "stopped once every encoder has started"
    local run side shape key i
    local -A got=()
    for ((run = 1; run <= camera_runs; run++)); do
        for shape in one four; do
            for side in $(sides_of_round "$run" program floor); do
                local load
                load=$(cut -d' ' -f1 /proc/loadavg)
                medium_round "$side" "$camera/$shape.list"
                local m=$work/medium.summary count line="round $run, $shape file(s), $side (load $load):"
                count=$(wc -l <"$camera/$shape.list")
                for ((i = 0; i < count; i++)); do
                    got[$shape.$side.$i.start]+=" $(value "$m" "encoder_${i}_start_s")"
                    got[$shape.$side.$i.bytes]+=" $(awk -v b="$(value "$m" "encoder_${i}_bytes_before")" \
                        'BEGIN {printf "%.1f", b / 1e6}')"
                    line+=" encoder $((i + 1)) started at $(value "$m" "encoder_${i}_start_s") s (first read"
                    line+=" $(value "$m" "encoder_${i}_first_read_s") s) with"
                    line+=" $(awk -v b="$(value "$m" "encoder_${i}_bytes_before")" 'BEGIN {printf "%.1f", b / 1e6}')"
                    line+=" MB of its source read before;"
                done
                got[$shape.$side.first]+=" $(awk -v b="$(value "$m" bytes_before_first_encoder)" \
                    'BEGIN {printf "%.1f", b / 1e6}')"
                line+=" $(awk -v b="$(value "$m" bytes_before_first_encoder)" 'BEGIN {printf "%.1f", b / 1e6}')"
                line+=" MB of the sources read before the first encoder started;"
                local helpers served
                served=$(value "$m" served_mb_s)
                helpers=$(sed -n 's/^helper_\(.*\)_count=\(.*\)/\1 x\2/p' "$m" | grep -v '^batch_driver \|^xargs \|^nice ' |
                    paste -sd, || true)
                local helper_us
                helper_us=$(awk -F= '/^helper_.*_cpu_us=/ && !/helper_(batch_driver|xargs|nice)_/ {s += $2}
                    END {printf "%.0f", s}' "$m")
                got[$shape.$side.helpers]+=" $(awk -v u="$helper_us" -v n="$count" 'BEGIN {printf "%.1f", u / 1000 / n}')"
                echo "$line helpers: ${helpers:-none}, $(awk -v u="$helper_us" 'BEGIN {printf "%.3f", u / 1e6}') s CPU;" \
                    "the medium served ${served:--} MB/s until the last encoder started"
            done
        done
    done
    local p f
    p=$(median_of "${got[one.program.0.start]}") f=$(median_of "${got[one.floor.0.start]}")
    compare "10 start to encoder start (s)" "$p" "$f" "$(ratio "$p" "$f")" "<= 1 s"
    p=$(median_of "${got[one.program.0.bytes]}") f=$(median_of "${got[one.floor.0.bytes]}")
    compare "10 source read before it (MB)" "$p" "$f" "" "no whole read ($((size / 1000000)) MB)"
    echo "  -> helpers' CPU per file (all but the encoders, as they exited): $(median_of "${got[one.program.helpers]}") ms"
    row "10 helpers' CPU per file (ms)" "$(median_of "${got[one.program.helpers]}")" "" "" "<= 20"
    for i in 0 1 2 3; do
        p=$(median_of "${got[four.program.$i.start]}") f=$(median_of "${got[four.floor.$i.start]}")
        compare "10b encoder $((i + 1)) of 4 start (s)" "$p" "$f" "$(ratio "$p" "$f")" "<= 2 s"
    done
    for i in 0 1 2 3; do
        p=$(median_of "${got[four.program.$i.bytes]}") f=$(median_of "${got[four.floor.$i.bytes]}")
        compare "10b source $((i + 1)) read before (MB)" "$p" "$f" "" "no whole read"
    done
    p=$(median_of "${got[four.program.first]}") f=$(median_of "${got[four.floor.first]}")
    compare "10b all read before 1st encoder (MB)" "$p" "$f" "" "(reported)"
}

figure_11() {
    echo "== 11. Helpers' CPU: the processes the program starts besides its encoders (today ffprobe)," \
        "per file, over $batch_count clips of $batch_seconds s; from their" \
        "own rusage as each exited, and as the children's CPU less the encoders'"
    make_batch_clips
    rm -f "$batch_clips"/*.webm "$batch_clips"/.*.partial-*
    local log=$work/helpers.log sources=() environment=()
    rm -f "$log" "$log.state"
    mapfile -t sources <"$batch_clips.list"
    # The clips are "on a medium" only so that the encoders are told apart by
    # what they open; at this rate nothing waits.
    mapfile -d '' -t environment < <(BENCH_MEDIUM_RATE=1000000000000 medium_env "$log" "${sources[@]}")
    env "${environment[@]}" "$tools/batch_driver" "$batch_clips.list" "$work/helpers.report" \
        >"$work/helpers.console" 2>&1 || {
        echo "batch_driver failed:" >&2
        tail -5 "$work/helpers.console" >&2
        exit 1
    }
    echo "results: $(check_result_lines "$batch_clips.list" "$work/helpers.console")"
    local m=$work/helpers.summary count=${#sources[@]}
    medium_summary "$log" "$(value "$work/helpers.report" start_epoch_ns)" "$count" >"$m"
    local helper_us children_us encoders_us
    helper_us=$(awk -F= '/^helper_.*_cpu_us=/ && !/helper_batch_driver_/ {s += $2} END {printf "%.0f", s}' "$m")
    encoders_us=$(value "$m" encoders_cpu_us)
    children_us=$(awk -v c="$(value "$work/helpers.report" encoders_cpu_s)" 'BEGIN {printf "%.0f", c * 1e6}')
    echo "by name: $(sed -n 's/^helper_\(.*\)_count=\(.*\)/\1 x\2/p' "$m" | grep -v '^batch_driver ' | paste -sd,)"
    local per_file others
    per_file=$(awk -v u="$helper_us" -v n="$count" 'BEGIN {printf "%.1f", u / 1000 / n}')
    others=$(awk -v c="$children_us" -v e="$encoders_us" -v n="$count" 'BEGIN {printf "%.1f", (c - e) / 1000 / n}')
    echo "  -> helpers' CPU per file: $per_file ms as they exited; children's CPU less the encoders': $others ms" \
        "(encoders: $(awk -v e="$encoders_us" -v n="$count" 'BEGIN {printf "%.0f", e / 1000 / n}') ms a file)"
    row "11 helpers' CPU per file (ms)" "$per_file" "" "" "<= 20"
    row "11 children less encoders, per file (ms)" "$others" "" "" "(reported)"
}

# --- run -----------------------------------------------------------------------

echo
echo "== Machine"
echo "processors: $processors, pool size: $pool_size"
echo "cpu: $(lscpu | sed -n 's/^Model name: *//p')"
echo "kernel: $(uname -sr)"
echo "ffmpeg: $(ffmpeg -version | head -1)"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

for figure in "${figures[@]}"; do
    echo
    "figure_$figure"
done

echo
echo "== Summary (medians; the floor is xargs running ffmpeg alone for 1 and probe then encoder" \
    "for 2, the bare Qt window for 4, the encoders at nice 0 for 5, the plain vector for 6; for 7" \
    "the estimate against the measured peak, and the 8 GiB budget against none; for 8 the time" \
    "left shown over the time really left, the caption's against the average rate's; for 9 and 10" \
    "xargs running ffmpeg alone at nice 10, for 10 on the same slow medium; load: the one-minute" \
    "load average when the row was taken)"
printf '%-36s %15s %15s %7s %6s   %s\n' figure program floor ratio load goal
printf '%s\n' "${summary[@]}"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
