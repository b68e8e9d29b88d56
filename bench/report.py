#!/usr/bin/env python3
"""Prints the hot-path figures of one ./run bench run, each beside its reference and goal.

Reads the JSON files the benchmark executables wrote (one per executable) and pairs the rows by
name, so every ratio comes from a single run on one machine.
"""
import json
import re
import sys
from pathlib import Path

# Segments the benchmark library adds to a name for how a run was set up, not for what it
# measures: "BM_HotUpdateRatio/iterations:1" is the row BM_HotUpdateRatio.
RUN_SETTING = re.compile(r"^(iterations|repeats|min_time|min_warmup_time):")


def row_key(name):
    return "/".join(part for part in name.split("/") if not RUN_SETTING.match(part))


def load(folder):
    rows = {}
    for path in sorted(Path(folder).glob("*.json")):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError) as e:
            print(f"[bench] {path.name}: unreadable ({e})", file=sys.stderr)
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") == "iteration":
                rows.setdefault(row_key(b["name"]), b)
    return rows


def why_not(row, name, key=None):
    """Why a row cannot give its figure, or None when it can."""
    if row is None:
        return f"{name} did not run"
    if row.get("error_occurred") or row.get("skipped"):
        message = row.get("error_message") or row.get("skip_message") or "no reason given"
        return f"{name} stopped: {message}"
    if key is not None and key not in row:
        return f"{name} gave no {key}"
    return None


def human(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.2f} {unit}"
    return f"{ns:.1f} ns"


def time_ns(row):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[row.get("time_unit", "ns")]
    return row["real_time"] * scale


def main(folder):
    rows = load(folder)
    # (label, ours, reference, kind, goal): kind "time" compares times (lower is better),
    # "rate" a counter of ours against the reference's (higher is better), "value" reports a
    # counter of ours alone against an absolute goal.
    table = [
        ("queue, 1 producer", "BM_QMConcurrentQueue/1/real_time", "BM_MoodycamelConcurrentQueue/1/real_time",
         "time", "<= 2x"),
        ("queue, 4 producers", "BM_QMConcurrentQueue/4/real_time", "BM_MoodycamelConcurrentQueue/4/real_time",
         "time", "<= 2x"),
        ("queue single-thread round trip", "BM_QMQueueSingleThreadRoundTrip", "BM_MoodycamelSingleThreadRoundTrip",
         "time", "<= 1.5x"),
        ("socket to dispatch, 64-byte frames", "BM_SocketToDispatch/64/real_time", "BM_AsioCopyLoop/64/real_time",
         "rate:items_per_second", ">= 0.25x"),
        ("constant-database hit", "BM_CdbReaderFind", "BM_TinyCdbFind", "time", "<= 1.0x"),
        ("leaf actions stepped per ms, direct", "BM_StepActionsDirect", None, "value:leaf_actions_per_ms",
         ">= 64000"),
        ("actors through the frame loop, 10,000", "BM_StepActors/10000", None, "value:ms", "<= 1.0 ms"),
        ("update of 200 x 256 KiB bundles", "BM_HotUpdateRatio", None, "value:ratio", "<= 1.0x"),
        ("update, 200 plain bundles (nothing to unpack)", "BM_HotUpdatePlainRatio", None, "value:ratio",
         "report"),
        ("path query, fixture level", "BM_PathThroughMoveController", "BM_PathThroughDetour", "time", "<= 1.1x"),
        ("ray cast, fixture level + 20k triangles", "BM_RayThroughPhysics", "BM_RayThroughBullet", "time",
         "<= 1.1x"),
        ("move-to-point plans per ms, 1,000 characters", "BM_PlanMoveToPoint", None, "value:plans_per_ms",
         "report"),
        ("allocations per move-to-point plan", "BM_PlanMoveToPoint", None, "value:allocs_per_plan", "0"),
        ("allocations per started move to a point", "BM_StartMoveToPoint", None, "value:allocs_per_plan",
         "report"),
        ("paste of 16,382 chars into the chat field", "BM_PasteIntoChatField/16382", None, "value:time",
         "< 16 ms"),
        ("markup model keystroke", "BM_MarkupModelKeystroke", None, "value:time", "<= 6 us"),
        ("area-trigger poll, 10,000 triggers", "BM_TriggerPoll/10000", None, "value:ms",
         "10,000 triggers < 0.5 ms per frame"),
    ]
    print("\n[bench] hot paths (this project / reference, one run)")
    for label, ours, ref, kind, goal in table:
        a = rows.get(row_key(ours))
        b = rows.get(row_key(ref)) if ref else None
        # These kinds read the row's time; the others a counter of that name.
        counter = None if kind in ("time", "value:ms", "value:time") else kind.split(":", 1)[1]
        reason = why_not(a, ours, counter)
        if not reason and ref:
            reason = why_not(b, ref, counter if kind.startswith("rate:") else None)
        if reason:
            print(f"  {label:42} not measured in this run: {reason}")
            continue
        if kind == "time":
            ratio = time_ns(a) / time_ns(b)
            text = f"{ratio:.2f}x time ({human(time_ns(a))} vs {human(time_ns(b))})"
        elif kind.startswith("rate:"):
            key = kind[5:]
            ratio = a[key] / b[key]
            text = f"{ratio:.3f}x throughput ({a[key] / 1e6:.2f} M/s vs {b[key] / 1e6:.2f} M/s)"
        else:
            key = kind[6:]
            if key == "ms":
                text = f"{time_ns(a) / 1e6:.2f} ms per frame"
            elif key == "time":
                text = human(time_ns(a))
            elif key in ("plans_per_ms", "allocs_per_plan"):
                text = f"{a[key]:,.2f}"
            elif key == "leaf_actions_per_ms":
                # Google Benchmark reports rate counters per second of CPU time.
                text = f"{a[key]:,.0f} per ms"
            else:
                text = f"{a[key]:.2f}x"
        print(f"  {label:42} {text:52} goal {goal}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/release/bench-results")
