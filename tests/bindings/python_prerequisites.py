"""Exits 0 when this Python can build and install the package with no
package index: venv with pip (ensurepip), setuptools and wheel, and Python's
headers. Otherwise prints what is missing, with Debian's package names."""

import importlib.util
import os
import sys
import sysconfig

missing = []
for module, package in (("ensurepip", "python3-venv"), ("setuptools", "python3-setuptools"),
                        ("wheel", "python3-wheel")):
    if importlib.util.find_spec(module) is None:
        missing.append("%s (Debian: %s)" % (module, package))
if not os.path.isfile(os.path.join(sysconfig.get_paths()["include"], "Python.h")):
    missing.append("Python.h (Debian: python3-dev)")
if missing:
    print("%s lacks %s" % (sys.executable, ", ".join(missing)), end="")
    sys.exit(1)
