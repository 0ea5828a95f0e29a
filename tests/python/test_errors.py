# The engine's errors as Python exceptions, by kind, with its message.
import shutil
import subprocess

import pytest

import jetdb
from conftest import JETDB, PASSWORD

PROTECTED = ["encryption-data-office-agile-4.2.accdb", "encryption-data-office-agile-4.4.accdb"]


@pytest.mark.parametrize("name", PROTECTED)
def test_protected_file_with_its_password(fixture_file, name):
    with jetdb.open(fixture_file(name), PASSWORD) as db:
        assert db.tables() == ["Table1"]
        assert len(db.table("Table1").to_pandas()) > 0


@pytest.mark.parametrize("name", PROTECTED)
@pytest.mark.parametrize(
    "password,error,kind",
    [
        (None, jetdb.PasswordNeeded, "password_required"),
        ("wrong", jetdb.WrongPassword, "password_wrong"),
        (b"passwort", jetdb.WrongPassword, "password_wrong"),
    ],
)
def test_protected_file_without_its_password(fixture_file, name, password, error, kind):
    path = fixture_file(name)
    with pytest.raises(error) as raised:
        jetdb.open(path, password)
    assert isinstance(raised.value, jetdb.Error)
    assert raised.value.kind == kind
    assert raised.value.path == str(path)
    assert str(path) in str(raised.value)


def test_a_bytearray_password_is_cleansed(fixture_file):
    password = bytearray(PASSWORD, "ascii")
    with jetdb.open(fixture_file(PROTECTED[1]), password) as db:
        assert db.tables() == ["Table1"]
    assert password == bytearray(len(PASSWORD))


def written(folder, name, data):
    (folder / name).write_bytes(data)
    return folder / name


@pytest.mark.parametrize(
    "make,error,kind",
    [
        (lambda d: d / "missing.mdb", FileNotFoundError, "not_found"),
        (lambda d: d, IsADirectoryError, "not_a_file"),
        (lambda d: written(d, "empty.mdb", b""), jetdb.NotADatabase, "empty_file"),
        (lambda d: written(d, "text.mdb", b"not a database" * 1000), jetdb.NotADatabase, "not_a_database"),
    ],
    ids=["missing", "a folder", "empty", "not a database"],
)
def test_files_that_are_no_database(tmp_path, make, error, kind):
    path = make(tmp_path)
    with pytest.raises(error) as raised:
        jetdb.open(path)
    assert raised.value.kind == kind
    assert str(path) in str(raised.value)


def test_a_damaged_table(tmp_path, fixture_file):
    # Page 29 of this file is the definition of Table1 (2 KiB pages).
    path = tmp_path / "damaged.mdb"
    shutil.copyfile(fixture_file("data-V1997-test.mdb"), path)
    with open(path, "r+b") as f:
        f.seek(29 * 2048)
        f.write(b"\xff" * 2048)
    with jetdb.open(path) as db:
        assert "Table1" in db.tables()
        with pytest.raises(jetdb.Damaged) as raised:
            db.table("Table1").to_pandas()
        assert raised.value.kind == "damaged"
        assert raised.value.page == 29
        assert "damaged" in str(raised.value)
        # The other tables are still read.
        assert len(db.table("Table2").to_pandas()) >= 0


def test_no_such_table(fixture_file):
    with jetdb.open(fixture_file("data-V2010-test.accdb")) as db:
        with pytest.raises(jetdb.NoSuchTable) as raised:
            db.table("NoSuchTable")
        assert isinstance(raised.value, LookupError)
        assert raised.value.detail == "NoSuchTable"


def test_a_closed_database(fixture_file):
    db = jetdb.open(fixture_file("data-V2010-test.accdb"))
    table = db.table("Table1")
    db.close()
    with pytest.raises(ValueError):
        db.tables()
    # A table keeps the file open with it.
    assert list(table.to_pandas().columns) == [c.name for c in table.columns]


def test_damage_part_way_comes_after_the_rows_before_it(tmp_path):
    # A demo table, and one of its data pages in the middle given a row
    # count that does not fit.
    path = tmp_path / "demo.mdb"
    subprocess.run([JETDB, "make-demo", str(path), "--rows", "20000", "--seed", "3"], check=True)
    intact = path.read_bytes()
    page_size = 4096
    for page in range(len(intact) // page_size // 2, len(intact) // page_size):
        damaged = bytearray(intact)
        damaged[page * page_size + 8 : page * page_size + 40] = b"\xff" * 32
        path.write_bytes(damaged)
        with jetdb.open(path) as db:
            try:
                db.table("T_MSG").to_pandas()
            except jetdb.Damaged as e:
                assert e.page == page
                break
    else:
        pytest.fail("no damaged page was found")

    exported = subprocess.run([JETDB, "export", str(path), "T_MSG"], capture_output=True)
    assert exported.returncode == 1
    rows_exported = exported.stdout.count(b"\n") - 1  # the header
    with jetdb.open(path) as db:
        rows = []
        with pytest.raises(jetdb.Damaged) as raised:
            for row in db.table("T_MSG"):
                rows.append(row)
    assert raised.value.page == page
    assert 0 < len(rows) == rows_exported
    assert rows[-1][0] == rows_exported
