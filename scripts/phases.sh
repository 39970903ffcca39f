# Sourced by the build scripts: runs named phases, keeps each one's wall and CPU time, and
# prints them at the end with the slowest suites of a CTest log. CI's time is bounded, so a run
# says where its time went.

phase_lines=()
phases_started=$(date +%s.%N)

# `times` must run in this shell (a subshell counts only its own children), so its report goes
# through a file.
phase_times=$(mktemp)
trap 'rm -f "$phase_times"' EXIT

# Sets cpu_user and cpu_system to the CPU seconds of every child this shell has waited for.
children_cpu() {
    times >"$phase_times"
    read -r cpu_user cpu_system < <(awk 'NR == 2 {
        for (i = 1; i <= 2; i++) {
            split($i, part, "m"); sub("s", "", part[2]); seconds[i] = part[1] * 60 + part[2]
        }
        printf "%.1f %.1f\n", seconds[1], seconds[2]
    }' "$phase_times")
}

# phase NAME COMMAND...: runs COMMAND and keeps its times under NAME. Returns COMMAND's status.
phase() {
    local name=$1
    shift
    local start user0 sys0 status=0
    start=$(date +%s.%N)
    children_cpu
    user0=$cpu_user sys0=$cpu_system
    "$@" || status=$?
    children_cpu
    phase_lines+=("$(awk -v n="$name" -v s="$start" -v e="$(date +%s.%N)" \
        -v u="$user0" -v U="$cpu_user" -v y="$sys0" -v Y="$cpu_system" \
        'BEGIN { printf "%-10s %7.0f s wall %8.0f s user %7.0f s system", n, e - s, U - u, Y - y }')")
    return "$status"
}

phases_summary() {
    children_cpu
    echo
    echo "Time by phase (on $(nproc) cores):"
    printf '  %s\n' "${phase_lines[@]}"
    awk -v s="$phases_started" -v e="$(date +%s.%N)" -v u="$cpu_user" -v y="$cpu_system" \
        'BEGIN { printf "  %-10s %7.0f s wall %8.0f s user %7.0f s system\n", "all", e - s, u, y }'
}

# slowest_suites LOG: the ten CTest entries of LOG that took longest. awk reads to the end
# rather than head stopping early: under pipefail, sort killed by a closed pipe would turn the
# whole run red.
slowest_suites() {
    echo "Slowest suites:"
    sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+.* ([0-9.]+) sec$/\2 \1/p' "$1" |
        sort -rn | awk 'NR <= 10 { printf "  %8.1f s  %s\n", $1, $2 }'
}
