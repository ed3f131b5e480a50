#!/usr/bin/env bash
# Installs the Python package from the checkout into a virtual environment
# in the build folder, offline (the system's packages seen, no build
# isolation, no index), and runs its tests with pytest against the
# executable. Exits 77 (skipped) only when python3-venv, pybind11, numpy,
# pandas or pytest are missing.
# Usage: run_python_tests.sh SOURCE BUILD QUILLMARK SIMULATOR DATA
set -uo pipefail
source_dir=$1 build_dir=$2 binary=$3 simulator=$4 data=$5
python=${QUILLMARK_TEST_PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=$(command -v python3) || { echo "skipped: no python3"; exit 77; }
for module in venv ensurepip pybind11 numpy pandas pytest; do
  if ! "$python" -c "import $module" >/dev/null 2>&1; then
    echo "skipped: $python has no module $module (apt-get install python3-venv python3-pybind11 python3-numpy python3-pandas python3-pytest)"
    exit 77
  fi
done
venv=$build_dir/python-venv
if [ ! -x "$venv/bin/python" ]; then
  "$python" -m venv --system-site-packages "$venv" || exit 1
fi
# The package's own build folder, in the build folder: a second run builds
# only what changed.
export QUILLMARK_PYTHON_BUILD=$build_dir/python-build
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
"$venv/bin/python" -m pip install --quiet --no-build-isolation --no-index --no-deps \
  --force-reinstall "$source_dir" || exit 1
cd "$build_dir" || exit 1
QUILLMARK_BINARY=$binary QUILLMARK_SIMULATOR=$simulator QUILLMARK_DATA=$data MPLBACKEND=Agg \
  "$venv/bin/python" -m pytest -q -p no:cacheprovider "$source_dir/tests/python"
