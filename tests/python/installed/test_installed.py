# What `cmake --install` laid out under JETDB_INSTALLED_ROOT, used as a
# system's python3 and C compiler would: the module imported from its
# dist-packages, and the example built with pkg-config against the header
# and library.
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(os.environ["JETDB_INSTALLED_ROOT"])
LIBDIR = ROOT / os.environ["JETDB_INSTALLED_LIBDIR"]
SOURCE = pathlib.Path(__file__).parents[3]
JETDB = os.environ["JETDB_BINARY"]
FILE = SOURCE / "tests" / "fixtures" / "realdata" / "data-V2010-test.accdb"


def tables_by_jetdb():
    return subprocess.run([JETDB, "tables", str(FILE)], check=True, capture_output=True, text=True).stdout


def test_the_installed_module_reads_a_file():
    env = dict(os.environ, PYTHONPATH=str(ROOT / "lib" / "python3" / "dist-packages"))
    script = "import jetdb, sys; print(jetdb.__file__); print(*jetdb.open(sys.argv[1]).tables(), sep='\\n')"
    r = subprocess.run([sys.executable, "-c", script, str(FILE)], env=env, check=True, capture_output=True, text=True)
    where, _, tables = r.stdout.partition("\n")
    assert pathlib.Path(where).is_relative_to(ROOT), where
    assert tables == tables_by_jetdb()


def test_the_example_builds_with_pkg_config(tmp_path):
    env = dict(os.environ, PKG_CONFIG_PATH=str(LIBDIR / "pkgconfig"))
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "jetdb"], env=env, check=True,
                           capture_output=True, text=True).stdout.split()
    assert f"-I{ROOT / 'include'}" in flags
    program = tmp_path / "list_tables"
    # The header is plain C: it builds warning-free as C99.
    subprocess.run(["cc", "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", str(SOURCE / "examples" / "list_tables.c"),
                    *flags, "-o", str(program)], check=True)
    r = subprocess.run([str(program), str(FILE)], env=dict(os.environ, LD_LIBRARY_PATH=str(LIBDIR)),
                       check=True, capture_output=True, text=True)
    assert r.stdout == tables_by_jetdb()
