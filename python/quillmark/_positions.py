"""The positions given with arrays, checked as the VCF reader checks a record's."""

import math

import numpy as np

# The largest position the engine holds (a signed 64-bit integer).
_LARGEST = 2**63 - 1


def array_positions(positions, names):
    """The positions as Python integers, one a SNP. Raises ValueError naming the
    first SNP whose position is not a whole number from 1 up (a fraction, NaN, a
    text, zero or below), where the VCF reader refuses the record."""
    checked = []
    for j, position in enumerate(positions):
        whole = None
        if isinstance(position, (int, np.integer)) and not isinstance(position, (bool, np.bool_)):
            whole = int(position)
        elif isinstance(position, (float, np.floating)) and math.isfinite(position) \
                and float(position).is_integer():
            whole = int(position)
        name = names[j] if j < len(names) else "?"
        if whole is None:
            raise ValueError(f"positions: column {j + 1} ({name}) has the position {position!r}: "
                             "positions are whole numbers")
        if not 1 <= whole <= _LARGEST:
            raise ValueError(f"positions: column {j + 1} ({name}) has the position {whole}: "
                             f"positions run from 1 to {_LARGEST}")
        checked.append(whole)
    return checked
