"""Builds the listings package: the library's sources and the module over its
C functions, compiled into one extension module, listings._listings. The
version is the library's, read from its CMakeLists.txt.

In a checkout the library's sources are two directories up; a source
distribution carries a copy of them in _library/."""

import importlib.util
import os
import re
import shutil
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = os.path.dirname(os.path.abspath(__file__))
LIBRARY_FILES = ["CMakeLists.txt", "include", "src"]


def library_root():
    for root in (os.path.join(HERE, "_library"), os.path.join(HERE, "..", "..")):
        if os.path.isfile(os.path.join(root, "src", "listings_api.cpp")):
            return os.path.normpath(root)
    raise SystemExit("setup.py: the listings library's sources are neither in _library/ "
                     "nor two directories up")


ROOT = library_root()


def library_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake:
        found = re.search(r"project\(listings\s+VERSION\s+([0-9.]+)", cmake.read())
    if not found:
        raise SystemExit("setup.py: no version in the library's CMakeLists.txt")
    return found.group(1)


def library_sources():
    platform = "platform_win32.cpp" if os.name == "nt" else "platform_posix.cpp"
    names = ["listings_api.cpp", "error_text.cpp", "file_loader.cpp", "record_reader.cpp", platform]
    return [os.path.join(ROOT, "src", name) for name in names]


class BuildExt(build_ext):
    """Compiles the library's C++ sources with their own flags (C++17, no
    exceptions), apart from the module's C, and links them in."""

    def build_extension(self, ext):
        cxx = library_sources()
        if self.compiler.compiler_type == "msvc":
            flags = ["/std:c++17", "/O2", "/W4"]
        else:
            flags = ["-std=c++17", "-O3", "-Wall", "-Wextra", "-fno-exceptions", "-fno-rtti",
                     "-fvisibility=hidden"]
            ext.extra_compile_args = ["-Wall", "-Wextra"] + list(ext.extra_compile_args or [])
        objects = self.compiler.compile(cxx, output_dir=self.build_temp, macros=ext.define_macros,
                                        include_dirs=ext.include_dirs, debug=self.debug,
                                        extra_postargs=flags)
        ext.extra_objects = objects + list(ext.extra_objects or [])
        super().build_extension(ext)


class Sdist(sdist):
    """Carries the library's sources in _library/, so the distribution builds
    on its own."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        for name in LIBRARY_FILES:
            source = os.path.join(ROOT, name)
            target = os.path.join(base_dir, "_library", name)
            if os.path.isdir(source):
                shutil.copytree(source, target, dirs_exist_ok=True)
            else:
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy2(source, target)


def require_wheel():
    """A wheel is built by setuptools' bdist_wheel, which before setuptools
    70.1 is the `wheel` package's: without it say what to add, in place of
    setuptools' "invalid command 'bdist_wheel'"."""
    if not {"bdist_wheel", "dist_info"} & set(sys.argv[1:]):
        return
    if importlib.util.find_spec("wheel") or importlib.util.find_spec("setuptools.command.bdist_wheel"):
        return
    raise SystemExit(
        "setup.py: building the listings package needs the `wheel` package, which this Python "
        "environment lacks. With no package index, let pip build it from Debian's wheels (Debian: "
        "python3-setuptools-whl, python3-wheel-whl):\n"
        "    pip install --no-index --find-links /usr/share/python-wheels ./bindings/python\n"
        "or add wheel to this environment first (pip install --no-index "
        "/usr/share/python-wheels/wheel-*.whl), or, with a package index, pip install wheel.")


require_wheel()
VERSION = library_version()

# The library's sources lie outside this directory, where setuptools takes no
# file names: BuildExt compiles them.
setup(
    version=VERSION,
    packages=["listings"],
    package_data={"listings": ["py.typed", "*.pyi"]},
    ext_modules=[
        Extension(
            "listings._listings",
            sources=[os.path.join("src", "_listings.c")],
            depends=[os.path.join("src", "open_failure_cause.h")],
            include_dirs=[os.path.join(ROOT, "include"), os.path.join(ROOT, "src")],
            define_macros=[("LISTINGS_STATIC", None), ("LISTINGS_VERSION", '"%s"' % VERSION)],
        )
    ],
    cmdclass={"build_ext": BuildExt, "sdist": Sdist},
)
