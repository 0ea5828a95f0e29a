# The engine reads without the GIL: another Python thread runs meanwhile.
import subprocess
import threading

import pytest

import jetdb
from conftest import JETDB


@pytest.fixture(scope="module")
def demo(tmp_path_factory):
    path = tmp_path_factory.mktemp("demo") / "demo.mdb"
    subprocess.run([JETDB, "make-demo", str(path), "--rows", "300000", "--seed", "7"], check=True)
    return path


def test_other_threads_run_while_the_engine_reads(demo):
    ticks = 0
    reading = threading.Event()
    stop = threading.Event()

    def count():
        nonlocal ticks
        reading.wait()
        while not stop.is_set():
            ticks += 1

    counter = threading.Thread(target=count)
    counter.start()
    with jetdb.open(demo) as db:
        table = db.table("T_MSG")
        before = ticks
        reading.set()
        frame = table.to_pandas(threads=1)
        during = ticks - before
    stop.set()
    counter.join()
    assert len(frame) == 300000
    assert list(frame["id"][:3]) == [1, 2, 3]
    # Held throughout, the GIL would have let the counter run only at the
    # switches before and after the call.
    assert during > 1000


def test_rows_and_frame_agree_on_a_large_table(demo):
    with jetdb.open(demo) as db:
        table = db.table("T_MSG")
        frame = table.to_pandas()
        rows = list(table)
    assert [c.kind for c in table.columns] == ["Long Integer", "Long Integer", "Text"]
    assert str(frame["id"].dtype) == "int32" and frame["msg"].dtype == object
    assert len(rows) == len(frame) == 300000
    assert rows[123456] == tuple(frame.iloc[123456])
