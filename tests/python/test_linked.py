# Linked tables (a file that our writer made, JETDB_TEST_LINKED): listed on
# request, described without an ODBC password, and refused with where their
# rows are.
import os

import pytest

import jetdb

FILE = os.environ.get("JETDB_TEST_LINKED")
pytestmark = pytest.mark.skipif(not FILE, reason="JETDB_TEST_LINKED names no file")


def test_listed_after_the_others_on_request():
    with jetdb.open(FILE) as db:
        assert db.tables() == ["Local"]
        assert db.tables(linked=True) == ["Local", "Orders", "Remote"]
        assert "Orders" not in db.tables(system=True)


def test_links_say_where():
    with jetdb.open(FILE) as db:
        links = db.links()
    assert [(l["name"], l["kind"], l["foreign_name"]) for l in links] == [
        ("Orders", "access", "Orders"),
        ("Remote", "odbc", "dbo.Customers"),
    ]
    assert links[0]["location"] == "C:\\data\\sales.mdb"
    assert "s3cret" not in links[1]["location"] and "PWD=***" in links[1]["location"]


@pytest.mark.parametrize("name", ["Orders", "remote"])
def test_a_linked_table_is_refused_saying_where(name):
    with jetdb.open(FILE) as db:
        with pytest.raises(jetdb.LinkedTable) as raised:
            db.table(name)
    assert raised.value.kind == "linked_table"
    assert "s3cret" not in str(raised.value)
    assert raised.value.detail


def test_the_local_table_reads():
    with jetdb.open(FILE) as db:
        assert list(db.table("Local")) == [(1,), (2,), (3,)]
        assert list(db.table("Local").to_pandas()["id"]) == [1, 2, 3]
