"""to_pandas() of a T_MSG of 1,000,000 rows beside pandas.read_csv of
jetdb's CSV of the same table, in one run: medians of the times, their
ratio (the goal: at most 0.5), and each one's peak memory.

Each read runs in a process of its own, so that its peak (the high-water
mark of its resident memory, beyond what the imports took) is its own.

  bench_to_pandas.py --jetdb JETDB [--rows N] [--repeat R] [--dir D] [--keep]
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

READ = r"""
import resource, sys, time
import pandas, jetdb
method, path = sys.argv[1], sys.argv[2]
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
if method == "read_csv":
    frame = pandas.read_csv(path)
else:
    frame = jetdb.open(path).table("T_MSG").to_pandas(threads=int(method.split("=")[1]))
seconds = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(seconds, len(frame), before, after, frame.memory_usage(deep=True).sum())
"""


def measure(method, path):
    out = subprocess.run([sys.executable, "-c", READ, method, path], check=True, capture_output=True, text=True).stdout
    seconds, rows, before, after, frame_bytes = out.split()
    return float(seconds), int(rows), int(before) * 1024, int(after) * 1024, int(frame_bytes)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jetdb", required=True)
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--dir")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    folder = args.dir or tempfile.mkdtemp(prefix="bench_to_pandas")
    os.makedirs(folder, exist_ok=True)
    mdb = os.path.join(folder, "t_msg.mdb")
    csv = os.path.join(folder, "t_msg.csv")
    try:
        subprocess.run([args.jetdb, "make-demo", mdb, "--rows", str(args.rows), "--seed", "1", "--force"], check=True,
                       stdout=subprocess.DEVNULL)
        with open(csv, "wb") as out:
            subprocess.run([args.jetdb, "export", mdb, "T_MSG"], check=True, stdout=out)
        threads = len(os.sched_getaffinity(0))
        methods = {"read_csv": csv, f"to_pandas threads={threads}": mdb, "to_pandas threads=1": mdb}
        runs = {m: [] for m in methods}
        for _ in range(args.repeat):
            for m, path in methods.items():  # interleaved, so that drift hits all alike
                runs[m].append(measure(m if m == "read_csv" else m.split()[1], path))

        print(f"T_MSG, {args.rows:,} rows: the .mdb {os.path.getsize(mdb) / 1e6:.1f} MB, "
              f"its CSV {os.path.getsize(csv) / 1e6:.1f} MB; medians of {args.repeat} runs, each in a process of its own")
        print(f"{'':28} {'seconds':>8} {'ratio':>6} {'peak MB':>8} {'above imports':>14} {'frame MB':>9}")
        base = statistics.median(r[0] for r in runs["read_csv"])
        for m, rs in runs.items():
            assert all(r[1] == args.rows for r in rs), f"{m} read a wrong number of rows"
            t = statistics.median(r[0] for r in rs)
            peak = statistics.median(r[3] for r in rs)
            above = statistics.median(r[3] - r[2] for r in rs)
            name = "pandas.read_csv of the CSV" if m == "read_csv" else m
            print(f"{name:28} {t:8.3f} {t / base:6.2f} {peak / 1e6:8.0f} {above / 1e6:14.0f} {rs[0][4] / 1e6:9.0f}")
        ratio = statistics.median(r[0] for r in runs[f"to_pandas threads={threads}"]) / base
        print(f"to_pandas / read_csv: {ratio:.2f} (goal: at most 0.5)")
    finally:
        if not args.keep and not args.dir:
            shutil.rmtree(folder, ignore_errors=True)
        elif not args.keep:
            for f in (mdb, csv):
                if os.path.exists(f):
                    os.remove(f)


if __name__ == "__main__":
    main()
