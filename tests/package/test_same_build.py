"""scripts/same-build.sh, by which the package build takes the program from the tree the test
command built instead of compiling it again: it agrees only where that tree would make exactly
what the package build's own tree makes, and is up to date. Tried on a small project laid out as
the package build lays out its copy (the build tree inside the sources)."""
import os
import shutil
import subprocess
import time

import pytest

from conftest import SOURCE

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(small LANGUAGES CXX)
file(GLOB SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*.cpp)
add_executable(small ${SOURCES})
install(TARGETS small RUNTIME DESTINATION sbin)
"""


def configure(src, flags):
    subprocess.run(["cmake", "-S", str(src), "-B", str(src / "build"), "-DCMAKE_BUILD_TYPE=None",
                    "-DCMAKE_CXX_FLAGS=" + flags], check=True, capture_output=True)


def same_build(built, fresh):
    return subprocess.run(["bash", str(SOURCE / "scripts" / "same-build.sh"), str(built), str(fresh)],
                          capture_output=True, text=True)


@pytest.fixture
def built(tmp_path):
    """A project configured and built with the flags of its own place, as scripts/build.sh does."""
    src = tmp_path / "work"
    src.mkdir()
    (src / "CMakeLists.txt").write_text(PROJECT)
    (src / "main.cpp").write_text("int main() { return 0; }\n")
    configure(src, "-O2 -ffile-prefix-map=%s=." % src)
    time.sleep(0.01)  # the build begins after its sources were written
    (src / "build" / "built-from-sources").touch()
    subprocess.run(["cmake", "--build", str(src / "build")], check=True, capture_output=True)
    return src


def copy_of(src, tmp_path):
    """The clean copy of the sources the package is made of, file times kept, unbuilt."""
    copy = tmp_path / "copy" / "small-1.0"
    shutil.copytree(src, copy, ignore=shutil.ignore_patterns("build"))
    return copy


def test_a_tree_built_with_the_same_commands_stands_in(built, tmp_path):
    copy = copy_of(built, tmp_path)
    configure(copy, "-O2 -ffile-prefix-map=%s=." % copy)  # its own place in the prefix map
    r = same_build(built / "build", copy / "build")
    assert r.returncode == 0, r.stderr


def _other_flags(copy):
    configure(copy, "-O0 -ffile-prefix-map=%s=." % copy)


def _another_source(copy):
    (copy / "extra.cpp").write_text("int extra() { return 1; }\n")
    configure(copy, "-O2 -ffile-prefix-map=%s=." % copy)


def _source_changed_since(copy):
    configure(copy, "-O2 -ffile-prefix-map=%s=." % copy)
    later = time.time() + 5
    os.utime(copy / "main.cpp", (later, later))


def _other_install_rules(copy):
    (copy / "CMakeLists.txt").write_text(PROJECT.replace("DESTINATION sbin", "DESTINATION bin"))
    configure(copy, "-O2 -ffile-prefix-map=%s=." % copy)


@pytest.mark.parametrize("change, reason", [
    (_other_flags, "flags.make is not the same"),
    (_another_source, "link.txt is not the same"),
    (_source_changed_since, "main.cpp changed after its last complete build began"),
    (_other_install_rules, "cmake_install.cmake is not the same"),
])
def test_a_tree_that_would_make_something_else_does_not(built, tmp_path, change, reason):
    copy = copy_of(built, tmp_path)
    change(copy)
    r = same_build(built / "build", copy / "build")
    assert r.returncode == 1
    assert reason in r.stderr, r.stderr


def test_a_tree_without_a_complete_build_does_not(built, tmp_path):
    copy = copy_of(built, tmp_path)
    configure(copy, "-O2 -ffile-prefix-map=%s=." % copy)
    (built / "build" / "built-from-sources").unlink()
    r = same_build(built / "build", copy / "build")
    assert r.returncode == 1
    assert "no record of a complete build" in r.stderr, r.stderr
