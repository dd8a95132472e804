"""Compiles or runs every code block of a Markdown guide that is marked as
one of the languages below, so that what the guides show cannot drift from
the code. Prints FILE:LINE: error: for each block that fails; exit 1 then,
77 when a tool a block needs is missing (Debian's package named).

  c            compiled as C99 with -Wall -Wextra -Werror against
               include/listings.h; a block that includes <windows.h> with
               both mingw-w64 compilers (32- and 64-bit)
  csharp, cs   compiled with Mono's mcs against the built Listings.Net.dll
  pascal       compiled with fpc against bindings/pascal
  python       run with the Python the package is installed in, in a
               scratch directory whose guide.tsv is examples/sample.tsv
  cmake        the snippet in a project of one host (tests/cmake/host.c as
               my_host), configured and built against the build tree
  sh, bash     parsed by bash -n, and every path into the repository it
               names must exist; a block marked "sh run" is run, from a
               scratch directory that links the repository's folders and
               the build tree as build/
  text         a block marked "text golden=PATH" shows a command ("$ ...")
               and then what the tool wrote: the lines after the command
               must be the file PATH of the repository (a golden test's
               expected output, which the tests keep true)

Usage: doc_blocks.py --source DIR --build DIR [--assembly Listings.Net.dll]
                     [--python PYTHON] GUIDE.md..."""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

LANGUAGES = {"c": "c", "csharp": "csharp", "cs": "csharp", "pascal": "pascal",
             "python": "python", "cmake": "cmake", "sh": "sh", "bash": "sh", "text": "text"}
# The repository's top folders: a word starting with one names a file of it.
TOP = ("bench", "bindings", "cmake", "docs", "examples", "fuzz", "include", "scripts", "src",
       "tests", "tools")


class Missing(Exception):
    """A tool a block needs is not installed."""


def blocks(path):
    """(line, language, attributes, text) of each fenced block, the fence's
    indentation taken off its lines."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found = []
    i = 0
    while i < len(lines):
        opening = re.match(r"^( *)(```+)(.*)$", lines[i])
        if not opening:
            i += 1
            continue
        indent, fence, info = opening.group(1), opening.group(2), opening.group(3).split()
        start = i + 1
        body = []
        i += 1
        while i < len(lines) and not re.match(r"^ *" + fence + r"\s*$", lines[i]):
            line = lines[i]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            i += 1
        i += 1
        if info and info[0].lower() in LANGUAGES:
            found.append((start, LANGUAGES[info[0].lower()], info[1:], "\n".join(body) + "\n"))
    return found


def tool(name, package):
    found = shutil.which(name)
    if not found:
        raise Missing("%s not found (Debian: %s)" % (name, package))
    return found


def run(command, cwd, env=None):
    result = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, check=False, timeout=600)
    if result.returncode != 0:
        raise RuntimeError("%s: exit %d\n%s" % (" ".join(command), result.returncode,
                                                result.stdout))
    return result.stdout


def check_c(text, work, options):
    source = os.path.join(work, "block.c")
    with open(source, "w", encoding="utf-8") as f:
        f.write(text)
    include = os.path.join(options.source, "include")
    flags = ["-std=c99", "-Wall", "-Wextra", "-Werror", "-c", "-I", include, source, "-o",
             os.path.join(work, "block.o")]
    if re.search(r"#include\s*<windows\.h>", text):
        for compiler in ("i686-w64-mingw32-gcc", "x86_64-w64-mingw32-gcc"):
            run([tool(compiler, "gcc-mingw-w64-i686-posix, gcc-mingw-w64-x86-64-posix")] + flags,
                work)
    else:
        run([tool("cc", "gcc"), "-pedantic"] + flags, work)


def check_csharp(text, work, options):
    if not options.assembly:
        raise Missing("no Listings.Net.dll given (the C# binding is built with Mono: mono-mcs)")
    source = os.path.join(work, "Block.cs")
    with open(source, "w", encoding="utf-8") as f:
        f.write(text)
    run([tool("mcs", "mono-mcs"), "-nologo", "-warnaserror+", "-target:library",
         "-r:" + options.assembly, "-out:" + os.path.join(work, "Block.dll"), source], work)


def check_pascal(text, work, options):
    source = os.path.join(work, "block.pas")
    with open(source, "w", encoding="utf-8") as f:
        f.write(text)
    run([tool("fpc", "fpc"), "-vewn", "-Sew", "-FE" + work, "-FU" + work,
         "-Fu" + os.path.join(options.source, "bindings", "pascal"),
         "-Fl" + options.build, source], work)


def check_python(text, work, options):
    if not options.python:
        raise Missing("no Python with the listings package given (python3-venv, python3-dev)")
    shutil.copy(os.path.join(options.source, "examples", "sample.tsv"),
                os.path.join(work, "guide.tsv"))
    source = os.path.join(work, "block.py")
    with open(source, "w", encoding="utf-8") as f:
        f.write(text)
    run([options.python, source], work)


def check_cmake(text, work, options):
    project = os.path.join(work, "project")
    os.makedirs(project)
    shutil.copy(os.path.join(options.source, "tests", "cmake", "host.c"),
                os.path.join(project, "host.c"))
    with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write("cmake_minimum_required(VERSION 3.16)\nproject(doc_block C)\n"
                "add_executable(my_host host.c)\n" + text)
    cmake = tool("cmake", "cmake")
    run([cmake, "-S", project, "-B", os.path.join(work, "build"),
         "-DCMAKE_PREFIX_PATH=" + options.build], work)
    run([cmake, "--build", os.path.join(work, "build")], work)


def check_sh(text, work, options, attributes):
    script = os.path.join(work, "block.sh")
    with open(script, "w", encoding="utf-8") as f:
        f.write(text)
    run(["bash", "-n", script], work)
    code = re.sub(r"#[^\n]*", "", text)
    for word in re.findall(r"(?<![\w/$.-])(?:\./)?((?:%s)/[\w./*-]*\w)" % "|".join(TOP), code):
        if not glob.glob(os.path.join(options.source, word)):
            raise RuntimeError("%s: no such file in the repository" % word)
    if "run" in attributes:
        for name in os.listdir(options.source):
            if name in TOP or name in ("CMakeLists.txt",):
                os.symlink(os.path.join(options.source, name), os.path.join(work, name))
        os.symlink(options.build, os.path.join(work, "build"))
        run(["bash", "-e", script], work)


def check_text(text, work, options, attributes):
    golden = [a[len("golden="):] for a in attributes if a.startswith("golden=")]
    if not golden:
        return
    lines = text.split("\n")
    if not lines or not lines[0].startswith("$ "):
        raise RuntimeError("the block does not start with the command it shows")
    path = os.path.join(options.source, golden[0])
    if not os.path.isfile(path):
        raise RuntimeError("%s: no such file in the repository" % golden[0])
    with open(path, encoding="utf-8") as f:
        expected = f.read()
    shown = "\n".join(lines[1:])
    if shown != expected:
        raise RuntimeError("what it shows is not %s:\n%s" % (golden[0], expected))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--assembly")
    parser.add_argument("--python")
    parser.add_argument("guides", nargs="+")
    options = parser.parse_args()
    options.source = os.path.abspath(options.source)
    options.build = os.path.abspath(options.build)
    if options.python:
        options.python = os.path.abspath(options.python)
    if options.assembly:
        options.assembly = os.path.abspath(options.assembly)
    failed = missing = checked = 0
    for guide in options.guides:
        shown = os.path.relpath(guide, options.source)
        for line, language, attributes, text in blocks(guide):
            work = tempfile.mkdtemp(prefix="listings-doc-block-")
            try:
                if language == "sh":
                    check_sh(text, work, options, attributes)
                elif language == "text":
                    check_text(text, work, options, attributes)
                else:
                    globals()["check_" + language](text, work, options)
                checked += 1
            except Missing as reason:
                print("%s:%d: %s block not checked: %s" % (shown, line, language, reason))
                missing += 1
            except (RuntimeError, subprocess.TimeoutExpired) as error:
                print("%s:%d: error: the %s block does not %s:\n%s"
                      % (shown, line, language,
                         "match" if language == "text" else
                         "run" if language == "python" or "run" in attributes else "build",
                         error))
                failed += 1
            finally:
                shutil.rmtree(work, ignore_errors=True)
    print("%d blocks checked, %d failed, %d not checked" % (checked, failed, missing))
    if failed:
        return 1
    return 77 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
