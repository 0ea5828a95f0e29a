# What the tests of the Python module share: where the real files and the
# jetdb program are, and how to read a table as `jetdb export` writes it.
import json
import os
import pathlib
import subprocess

import pytest

import jetdb

REALDATA = pathlib.Path(os.environ.get("JETDB_TEST_REALDATA", pathlib.Path(__file__).parents[1] / "fixtures" / "realdata"))
JETDB = os.environ.get("JETDB_BINARY", "jetdb")
# The password of every protected file among the real ones.
PASSWORD = "password"


def real_files():
    return sorted(p for p in REALDATA.iterdir() if p.suffix in (".mdb", ".accdb"))


def password_of(path):
    """The password the file needs: None, or PASSWORD."""
    try:
        jetdb.open(path).close()
        return None
    except jetdb.PasswordNeeded:
        return PASSWORD


def export_rows(path, table, password):
    """The table's rows as JSON objects as `jetdb export --format jsonl` writes them, or None when it fails."""
    command = [JETDB, "export", str(path), table, "--format", "jsonl"]
    if password:
        command += ["--password", password]
    r = subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL)
    if r.returncode != 0:
        return None
    return [json.loads(line) for line in r.stdout.decode("utf-8").splitlines()]


@pytest.fixture
def fixture_file():
    def get(name):
        path = REALDATA / name
        if not path.exists():
            # The real files the project keeps are the fixtures; another folder may lack one.
            path = pathlib.Path(__file__).parents[1] / "fixtures" / "realdata" / name
        return path

    return get
