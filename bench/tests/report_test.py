"""The benchmark report's rows, read from result files laid out as the benchmark library writes them."""
import contextlib
import io
import json
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import report  # noqa: E402


def result(name, **fields):
    row = {"name": name, "run_name": name, "run_type": "iteration", "iterations": 1,
           "real_time": 2.0e6, "cpu_time": 2.0e6, "time_unit": "ns"}
    row.update(fields)
    return row


def report_lines(*files):
    """Runs the report over a folder holding one result file per list of rows; its rows by label."""
    with tempfile.TemporaryDirectory() as folder:
        for i, rows in enumerate(files):
            Path(folder, f"qm_bench_{i}.json").write_text(json.dumps({"context": {}, "benchmarks": rows}))
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            report.main(folder)
    return Lines(out.getvalue())


class Lines:
    def __init__(self, text):
        self.rows = [line.strip() for line in text.splitlines() if line.startswith("  ")]

    def __getitem__(self, label):
        found = [row for row in self.rows if row.startswith(label + " ")]
        if len(found) != 1:
            raise KeyError(f"{label}: {len(found)} rows")
        return found[0]


UPDATE = "update of 200 x 256 KiB bundles"
PLAIN = "update, 200 plain bundles (nothing to unpack)"
CDB = "constant-database hit"
QUEUE = "queue, 1 producer"


class RowNames(unittest.TestCase):
    def test_run_settings_are_not_part_of_the_row(self):
        cases = [
            ("BM_HotUpdateRatio/iterations:1", "BM_HotUpdateRatio"),
            ("BM_DownloadEngine/iterations:5/real_time", "BM_DownloadEngine/real_time"),
            ("BM_QMConcurrentQueue/4/min_time:0.500/real_time", "BM_QMConcurrentQueue/4/real_time"),
            ("BM_StepActors/10000/repeats:3", "BM_StepActors/10000"),
            ("BM_QMConcurrentQueue/1/real_time", "BM_QMConcurrentQueue/1/real_time"),
            ("BM_Threads/threads:4", "BM_Threads/threads:4"),
        ]
        for name, key in cases:
            with self.subTest(name=name):
                self.assertEqual(report.row_key(name), key)


class Rows(unittest.TestCase):
    def test_a_row_that_ran_prints_its_figure(self):
        lines = report_lines([
            result("BM_HotUpdateRatio/iterations:1", ratio=0.8125, engine_s=1.3, reference_s=1.6),
            result("BM_HotUpdatePlainRatio/iterations:1", ratio=1.25),
            result("BM_CdbReaderFind", real_time=50.0),
            result("BM_MarkupModelKeystroke", real_time=4200.0),
            result("BM_StepActors/10000", real_time=0.5e6),
        ], [result("BM_TinyCdbFind", real_time=100.0)])
        self.assertIn("0.81x", lines[UPDATE])
        self.assertIn("goal <= 1.0x", lines[UPDATE])
        self.assertIn("1.25x", lines[PLAIN])
        self.assertIn("0.50x time (50.0 ns vs 100.0 ns)", lines[CDB])
        self.assertIn("4.20 us", lines["markup model keystroke"])
        self.assertIn("0.50 ms per frame", lines["actors through the frame loop, 10,000"])

    def test_a_row_that_did_not_run_says_why(self):
        lines = report_lines([
            result("BM_HotUpdateRatio/iterations:1", error_occurred=True,
                   error_message="the two download runs it compares did not both run and succeed before it"),
            result("BM_HotUpdatePlainRatio/iterations:1"),
            result("BM_CdbReaderFind"),
            result("BM_QMConcurrentQueue/1/real_time", skipped=True, skip_message="too few cores"),
        ])
        cases = [
            (UPDATE, "not measured in this run: BM_HotUpdateRatio stopped: the two download runs it compares"),
            (PLAIN, "not measured in this run: BM_HotUpdatePlainRatio gave no ratio"),
            (CDB, "not measured in this run: BM_TinyCdbFind did not run"),
            (QUEUE, "not measured in this run: BM_QMConcurrentQueue/1/real_time stopped: too few cores"),
            ("path query, fixture level", "not measured in this run: BM_PathThroughMoveController did not run"),
        ]
        for label, text in cases:
            with self.subTest(label=label):
                self.assertIn(text, lines[label])

    def test_an_unreadable_result_file_leaves_the_others(self):
        with tempfile.TemporaryDirectory() as folder:
            Path(folder, "broken.json").write_text("{not json")
            Path(folder, "good.json").write_text(json.dumps(
                {"benchmarks": [result("BM_HotUpdateRatio/iterations:1", ratio=0.5)]}))
            out, err = io.StringIO(), io.StringIO()
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                report.main(folder)
        self.assertIn("[bench] broken.json: unreadable", err.getvalue())
        self.assertIn("0.50x", out.getvalue())


if __name__ == "__main__":
    unittest.main()
