"""Files named for the SNP lists and the block table, looked for before the run."""

import os

# The keywords whose value may name a file, and what the file is.
_NAMED_FILES = {"include_tags": "the SNP list", "exclude_tags": "the SNP list",
                "evaluate": "the SNP list", "blocks_from": "the block table"}


def check_named_files(kwargs):
    """Nothing when every such file named is there. Raises FileNotFoundError naming
    the keyword and the file that is not there, as the input, samples and population
    files do (the engine's own message for these says only that it can not read it)."""
    for keyword, what in _NAMED_FILES.items():
        value = kwargs.get(keyword)
        if isinstance(value, (str, os.PathLike)) and not os.path.exists(value):
            raise FileNotFoundError(f"can not read {what} {os.fspath(value)} ({keyword}): "
                                    "No such file or directory")
