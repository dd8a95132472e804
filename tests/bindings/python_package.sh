#!/bin/sh
# Installs the Python package as a user does, with no package index, into a
# plain virtual environment (it sees nothing of the system's packages):
#   1. pip install --no-build-isolation, in an environment without `wheel`,
#      fails with the message that says what to add;
#   2. the documented install, pip building in isolation from Debian's
#      wheels (--find-links /usr/share/python-wheels), succeeds;
# then, from /, reads the sample through it.
# Usage: python_package.sh PYTHON PACKAGE_DIR VENV SAMPLE VERSION
set -eu
python=$1 package=$2 venv=$3 sample=$4 version=$5
export PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_CACHE_DIR=1
# Only what the command line says: no index or wheel directory of this machine.
unset PIP_FIND_LINKS PIP_INDEX_URL PIP_EXTRA_INDEX_URL PIP_NO_INDEX PIP_CONFIG_FILE || true
export PIP_CONFIG_FILE=/dev/null
rm -rf "$venv"
"$python" -m venv "$venv"
if ! "$venv/bin/python" -c 'import wheel' 2>/dev/null; then
  if "$venv/bin/pip" install --no-index --no-build-isolation "$package" >"$venv/refused.log" 2>&1; then
    echo "pip install --no-build-isolation succeeded without the wheel package" >&2
    exit 1
  fi
  grep -q "pip install --no-index --find-links /usr/share/python-wheels" "$venv/refused.log" || {
    echo "the failed install does not say what to add:" >&2
    cat "$venv/refused.log" >&2
    exit 1
  }
fi
"$venv/bin/pip" install --quiet --no-index --find-links /usr/share/python-wheels "$package"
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
