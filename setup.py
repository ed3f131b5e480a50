"""Builds the module quillmark._engine with the project's CMake build.

The extension is the CMake target _engine (python/CMakeLists.txt, on with
-DQUILLMARK_PYTHON=ON), linked against the system's htslib as the program
is; setuptools only copies the built module into the package.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    """Builds the one extension by CMake and puts it where setuptools wants it."""

    def build_extension(self, ext):
        import pybind11

        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        folder = Path(self.build_temp).resolve() / "cmake"
        folder.mkdir(parents=True, exist_ok=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(4, os.cpu_count() or 1)))
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(folder),
                        "-DCMAKE_BUILD_TYPE=Release", "-DQUILLMARK_PYTHON=ON",
                        "-DBUILD_TESTING=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
                        f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"], check=True)
        subprocess.run(["cmake", "--build", str(folder), "--target", "_engine", "-j", jobs],
                       check=True)
        built = next((folder / "python").glob("_engine*" + Path(target).suffix))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("quillmark._engine", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      # Apart from the program's own build/ folder; the tests put it in
      # theirs.
      options={"build": {"build_base": os.environ.get("QUILLMARK_PYTHON_BUILD",
                                                      "build-python")}})
