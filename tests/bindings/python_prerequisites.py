"""Exits 0 when this Python can build and install the package with no
package index: venv with pip (ensurepip), Debian's setuptools and wheel as
wheels for pip's isolated build, and Python's headers. Otherwise prints what
is missing, with Debian's package names."""

import glob
import importlib.util
import os
import sys
import sysconfig

missing = []
if importlib.util.find_spec("ensurepip") is None:
    missing.append("ensurepip (Debian: python3-venv)")
for name, package in (("setuptools", "python3-setuptools-whl"), ("wheel", "python3-wheel-whl")):
    if not glob.glob("/usr/share/python-wheels/%s-*.whl" % name):
        missing.append("/usr/share/python-wheels/%s-*.whl (Debian: %s)" % (name, package))
if not os.path.isfile(os.path.join(sysconfig.get_paths()["include"], "Python.h")):
    missing.append("Python.h (Debian: python3-dev)")
if missing:
    print("%s lacks %s" % (sys.executable, ", ".join(missing)), end="")
    sys.exit(1)
