"""Shared pieces of the Python package's tests: the bundled data, the
program's executable, and a run of it whose files the module's are held
against."""

import gzip
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

SOURCE = Path(__file__).resolve().parents[2]
DATA = Path(os.environ.get("QUILLMARK_DATA", SOURCE.parent / "shared" / "data"))
BINARY = os.environ.get("QUILLMARK_BINARY", str(SOURCE / "build" / "quillmark"))
SIMULATOR = os.environ.get("QUILLMARK_SIMULATOR", str(SOURCE / "build" / "simulate_data"))

# The inputs of the bundled data, as the command line names them.
INPUTS = {
    "phased-vcf": ("vcf", DATA / "ceph.phased.vcf.gz"),
    "vcf": ("vcf", DATA / "ceph.vcf.gz"),
    "bfile": ("bfile", DATA / "plink" / "ceph"),
}


def pytest_collection_modifyitems(config, items):
    if not (DATA / "ceph.phased.vcf.gz").exists():
        skip = pytest.mark.skip(reason=f"the bundled data are not at {DATA}")
        for item in items:
            item.add_marker(skip)


def run_cli(tmp_path, *args):
    """Runs the executable with the arguments; returns its prefix's path."""
    prefix = tmp_path / "cli" / "r"
    done = subprocess.run([BINARY, *map(str, args), "--out", str(prefix)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return prefix


def log_lines(prefix):
    """The lines of PREFIX.log, the prefix written PREFIX, but those that name the
    run's own command line and time."""
    kept = []
    for line in Path(str(prefix) + ".log").read_text().replace(str(prefix), "PREFIX").splitlines():
        if line.startswith(("# command:", "run time:")):
            continue
        kept.append(line)
    return kept


def read_vcf(path):
    """The calls of a VCF (GT first in FORMAT) read with no help of the program:
    sample names, SNP records and the alleles as 0/1 (-1 missing), two rows a sample."""
    samples, records, rows = [], [], []
    with gzip.open(path, "rt") as file:
        for line in file:
            if line.startswith("##"):
                continue
            fields = line.rstrip("\n").split("\t")
            if line.startswith("#"):
                samples = fields[9:]
                continue
            records.append((fields[2], fields[0], int(fields[1]), fields[3], fields[4]))
            column = []
            for call in fields[9:]:
                gt = call.split(":")[0].replace("|", "/").split("/")
                column += [-1 if a == "." else int(a) for a in gt]
            rows.append(column)
    alleles = np.array(rows, dtype=np.int8).T  # (2 x samples) by SNPs
    return samples, records, alleles
