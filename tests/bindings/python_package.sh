#!/bin/sh
# Installs the Python package as a user does, with no package index: a fresh
# virtual environment that sees the system's setuptools, pip install of the
# package's directory, then, from /, reads the sample through it.
# Usage: python_package.sh PYTHON PACKAGE_DIR VENV SAMPLE VERSION
set -eu
python=$1 package=$2 venv=$3 sample=$4 version=$5
export PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_CACHE_DIR=1
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-index --no-build-isolation "$package"
cd /
"$venv/bin/python" - "$sample" "$version" "$venv" <<'PY'
import os, sys
import listings
sample, version, venv = sys.argv[1:]
where = os.path.dirname(listings.__file__)
assert where.startswith(venv), "imported from %s, not the environment" % where
assert os.path.isfile(os.path.join(where, "py.typed")), "no py.typed"
assert listings.__version__ == version, "version %s, not %s" % (listings.__version__, version)
with listings.ListingsFile(sample) as guide:
    items = list(guide)
good = sum(1 for p in items if p.error is None)
print("%d items, %d good" % (len(items), good))
assert (len(items), good) == (503, 500), "expected 503 items, 500 good"
PY
