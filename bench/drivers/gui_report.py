"""What the GUI latency probe reports, as the rows of figures 5 and 5d name it."""

# By the probe's report key.
LABELS = {
    "latency_median_ms": "count -> bar, median (ms)",
    "latency_p90_ms": "count -> bar, 90th pct (ms)",
    "latency_worst_ms": "count -> bar, worst (ms)",
    "wait_for_poll_median_ms": "wait for a poll, median (ms)",
    "wait_for_poll_worst_ms": "wait for a poll, worst (ms)",
    "poll_gap_median_ms": "poll gap, median (ms)",
    "poll_gap_p99_ms": "poll gap, 99th pct (ms)",
    "poll_gap_worst_ms": "poll gap, worst (ms)",
    "polls_over_150ms": "polls over 150 ms, median",
    "box_latency_ms": "end marker -> box (ms)",
    "poll_calls": "polls",
    "poll_time_median_ms": "poll's own time, median (ms)",
    "poll_time_p99_ms": "poll's own time, 99th pct (ms)",
    "poll_time_worst_ms": "poll's own time, worst (ms)",
    "poll_cpu_median_ms": "poll's CPU, median (ms)",
    "poll_cpu_total_ms": "polls' CPU, whole batch (ms)",
    "gui_cpu_batch_ms": "GUI thread's CPU, batch (ms)",
}
