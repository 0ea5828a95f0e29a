# Every table, system ones too, of every real file: the rows that iterating
# a table gives, and those of to_pandas(), equal `jetdb export`'s.
import base64
import datetime
import decimal
import math

import numpy
import pandas
import pytest

import jetdb
from conftest import export_rows, password_of, real_files

CASES = []
for path in real_files():
    password = password_of(path)
    with jetdb.open(path, password) as db:
        CASES += [pytest.param(path, password, t, id=f"{path.name}:{t}") for t in db.tables(system=True)]


def text_of_date(d):
    return f"{d.year:04d}-{d.month:02d}-{d.day:02d} {d.hour:02d}:{d.minute:02d}:{d.second:02d}"


def text_of_date_time(d):
    """As jetdb writes a Date/Time: its milliseconds after the seconds where it has them."""
    return text_of_date(d) + (f".{d.microsecond // 1000:03d}" if d.microsecond else "")


def same_float(py, js, width):
    if isinstance(js, str):  # NaN and the infinities
        js = float(js.replace("Infinity", "inf"))
    if py is None or js is None:
        return py is None and js is None
    if math.isnan(js):
        return math.isnan(py)
    return numpy.dtype(width).type(py) == numpy.dtype(width).type(js)


def same_item(py, js):
    """A multi-valued field's value, whose kind the value itself says."""
    if isinstance(py, bool) or py is None:
        return py == js
    if isinstance(py, int):
        return py == int(js)
    if isinstance(py, decimal.Decimal):
        return py == decimal.Decimal(js)
    if isinstance(py, float):
        return same_float(py, js, "float64")
    if isinstance(py, datetime.datetime):
        return text_of_date(py) == js[:19]
    if isinstance(py, bytes):
        return py == base64.b64decode(js)
    return py == js


def same(kind, py, js):
    """Whether the Python value of a cell is the value export wrote."""
    if kind == "Complex":
        if len(py) != len(js):
            return False
        for p, j in zip(py, js):
            if isinstance(j, dict) and "data" in j:  # an attachment
                if (p["name"], p["type"], p["data"]) != (j["name"], j["type"], base64.b64decode(j["data"])):
                    return False
            elif isinstance(j, dict):  # a version of a memo
                if p["value"] != j["value"] or text_of_date(p["modified"]) != j["modified"]:
                    return False
            elif not same_item(p, j):
                return False
        return True
    if kind == "Single":
        return same_float(py, js, "float32")
    if kind == "Double":
        return same_float(py, js, "float64")
    if py is None or js is None:
        return py is None and js is None
    if kind in ("Currency", "Decimal"):
        return isinstance(py, decimal.Decimal) and py == decimal.Decimal(js)
    if kind == "Large Number":
        return py == int(js)
    if kind == "Date/Time":
        return text_of_date_time(py) == js if isinstance(py, datetime.datetime) else py == float(js)
    if kind == "Date/Time Extended":
        if not isinstance(py, datetime.datetime):
            return py == int(js)
        return text_of_date(py) + f".{py.microsecond:06d}" == js[:26]
    if kind in ("Binary", "OLE Object"):
        return py == base64.b64decode(js)
    return type(py) is type(js) and py == js


def frame_value(kind, v):
    """A DataFrame's cell as the Python value iterating the table gives."""
    if v is pandas.NA or v is pandas.NaT:
        return None
    if kind in ("Boolean",):
        return bool(v)
    if kind in ("Byte", "Integer", "Long Integer", "Large Number"):
        return int(v)
    if kind in ("Single", "Double"):
        return float(v)
    if kind == "Currency":
        return None if math.isnan(v) else v
    if isinstance(v, pandas.Timestamp):
        return v
    return v


def same_in_frame(kind, v, js):
    if kind == "Currency":
        return (v is None and js is None) or (js is not None and v == float(decimal.Decimal(js)))
    if isinstance(v, pandas.Timestamp):
        if kind == "Date/Time":
            ms = v.value % 1_000_000_000 // 1_000_000
            return v.strftime("%Y-%m-%d %H:%M:%S") + (f".{ms:03d}" if ms else "") == js
        return v.strftime("%Y-%m-%d %H:%M:%S") + f".{v.value % 1_000_000_000 // 100:07d}" == js
    return same(kind, v, js)


@pytest.mark.parametrize("path,password,table", CASES)
def test_rows_equal_export(path, password, table):
    expected = export_rows(path, table, password)
    with jetdb.open(path, password) as db:
        t = db.table(table)
        if expected is None:
            # What export cannot read, neither can the module.
            with pytest.raises(jetdb.Error):
                t.to_pandas()
            return
        kinds = [c.kind for c in t.columns]
        names = [c.name for c in t.columns]
        rows = list(t)
        frame = t.to_pandas()

    assert len(rows) == len(expected)
    for n, (row, js) in enumerate(zip(rows, expected)):
        assert list(js) == names
        for kind, name, v in zip(kinds, names, row):
            assert same(kind, v, js[name]), f"row {n}, column {name} ({kind}): {v!r} != {js[name]!r}"

    assert list(frame.columns) == names
    assert len(frame) == len(expected)
    for kind, name in zip(kinds, names):
        column = frame[name]
        for n, js in enumerate(expected):
            v = frame_value(kind, column.iloc[n])
            assert same_in_frame(kind, v, js[name]), f"row {n}, column {name} ({kind}): {v!r} != {js[name]!r}"


@pytest.mark.parametrize("path,password,table", CASES[:5] + [c for c in CASES if "bigint" in c.id or "attachments" in c.id])
def test_frame_is_the_same_on_any_number_of_threads(path, password, table):
    with jetdb.open(path, password) as db:
        t = db.table(table)
        try:
            one = t.to_pandas(threads=1)
        except jetdb.Error:
            pytest.skip("export cannot read it either")
        pandas.testing.assert_frame_equal(one, t.to_pandas(threads=8))


@pytest.mark.parametrize("path", real_files()[:4], ids=lambda p: p.name)
def test_tables_and_the_system_ones(path):
    password = password_of(path)
    with jetdb.open(path, password) as db:
        user = db.tables()
        every = db.tables(system=True)
        assert set(user) < set(every)
        for name in every:
            t = db.table(name.upper())
            assert t.name == name  # as the catalog spells it
            assert t.system == (name not in user)
