"""Checks of the arrays given for the data that the VCF reader makes of a file's
header and records."""

import numpy as np


def check_code_type(values, what):
    """Nothing when values holds numbers (integers, floats, booleans or Python
    objects, whose codes are checked after). Raises ValueError naming the type
    otherwise (texts, complex numbers, dates), which would be compared or cast
    with numpy's warnings in place of an error."""
    if values.dtype.kind not in "biufO":
        raise ValueError(f"{what} must hold the codes as numbers, not of the type {values.dtype}")


def check_sample_names(names):
    """Nothing when no two samples share a name. Raises ValueError naming the first
    name given twice and both places, as the VCF and PLINK readers refuse such a
    header or .fam file (the tables and the samples list name samples by name)."""
    seen = {}
    for k, name in enumerate(names):
        if name in seen:
            raise ValueError(f"sample_names: sample {name} is named twice, samples {seen[name] + 1} "
                             f"and {k + 1}: name each sample once")
        seen[name] = k
