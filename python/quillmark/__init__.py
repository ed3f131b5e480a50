"""quillmark: haplotype blocks, tag SNPs and LD from Python.

The same engine as the program's long-option face runs inside the process:

    import quillmark
    result = quillmark.analyse(vcf="ceph.phased.vcf.gz", blocks="gabriel", tags="capture")
    result.blocks          # the PREFIX.blocks.tsv table as a data frame
    result.write("out/r")  # the files of --out out/r

Every long option is a keyword of `analyse` with the face's default (the
option's name with '_' for '-': tag_threshold=0.8). Arrays may stand for
the file: `haplotypes=` (2 rows a sample by SNPs, 0/1, -1 missing) or
`genotypes=` (samples by SNPs, 0/1/2 copies of the second allele, -1
missing), with `snp_names=` and `positions=` (and `chromosomes=`,
`sample_names=`, `alleles=`).
"""

import inspect
import os
import tempfile
import warnings

import numpy as np

try:
    import pandas as _pandas
except ImportError:  # the tables are then dicts of numpy arrays
    _pandas = None

from . import _engine
from ._array_checks import check_code_type, check_sample_names
from ._input_files import check_named_files
from ._name_lists import names_of_frame
from ._options import INPUTS, parse_help
from ._positions import array_positions

# The long options as keywords, read from the engine's --help.
OPTIONS = parse_help(_engine.option_help())

__all__ = ["analyse", "ld", "Result", "OPTIONS", "QuillmarkWarning"]
__version__ = "2.0.0"


class QuillmarkWarning(UserWarning):
    """A warning of the program: a result is not what one may think."""


# Keywords of analyse beyond the long options: the data as arrays and the
# progress callback.
_ARRAY_KEYWORDS = ("haplotypes", "genotypes", "snp_names", "positions", "chromosomes",
                   "sample_names", "alleles")
_LIST_OPTIONS = ("include_tags", "exclude_tags", "evaluate")


def _nearest(word, words):
    """The word of words nearest to word (by edit distance), or None."""
    best, best_distance = None, 3
    for candidate in words:
        previous = list(range(len(candidate) + 1))
        for i, a in enumerate(word, 1):
            current = [i]
            for j, b in enumerate(candidate, 1):
                current.append(min(previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a != b)))
            previous = current
        if previous[-1] < best_distance:
            best, best_distance = candidate, previous[-1]
    return best


def _check_keywords(given):
    known = set(OPTIONS) | set(_ARRAY_KEYWORDS) | {"progress"}
    for keyword in given:
        if keyword not in known:
            nearest = _nearest(keyword, sorted(known))
            hint = f"; did you mean {nearest}?" if nearest else ""
            raise TypeError(f"analyse() got an unknown keyword '{keyword}'{hint}")


def _is_list(value):
    return not isinstance(value, (str, bytes, os.PathLike)) and hasattr(value, "__iter__")


def _option_text(option, value):
    """The command-line text of a keyword's value."""
    if option.kind == "float":
        if isinstance(value, bool) or not isinstance(value, (int, float, np.floating, np.integer)):
            raise TypeError(f"{option.keyword} must be a number, not {value!r}")
        return repr(float(value))
    if option.kind == "int":
        if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
            raise TypeError(f"{option.keyword} must be a whole number, not {value!r}")
        return str(int(value))
    return os.fspath(value) if isinstance(value, os.PathLike) else str(value)


def _write_lines(folder, name, lines):
    path = os.path.join(folder, name)
    with open(path, "w") as file:
        file.writelines(f"{line}\n" for line in lines)
    return path


def _frame_file(folder, name, frame):
    """A data frame (or Result) given for --blocks-from or --populations as a file."""
    if isinstance(frame, Result):
        frame = frame.blocks
    if _pandas is not None and isinstance(frame, _pandas.Series) and name == "populations.txt":
        frame = frame.to_dict()  # sample names as the index, populations as values
    path = os.path.join(folder, name)
    if isinstance(frame, dict) and name == "populations.txt":
        return _write_lines(folder, name, [f"{s}\t{p}" for s, p in frame.items()])
    if _pandas is not None and isinstance(frame, _pandas.DataFrame):
        header = name != "populations.txt"
        frame.to_csv(path, sep="\t", index=False, header=header)
        return path
    if isinstance(frame, dict):  # columns as arrays, as the tables are without pandas
        columns = list(frame)
        rows = zip(*(frame[c] for c in columns))
        return _write_lines(folder, name, ["\t".join(columns)] +
                            ["\t".join(str(v) for v in row) for row in rows])
    raise TypeError(f"{name.split('.')[0].replace('_', '-')} must be a file name, a data frame "
                    f"or a dict, not {type(frame).__name__}")


def _array_input(kwargs, samples):
    """The arrays given for the data, checked, as the engine takes them."""
    haplotypes, genotypes = kwargs.get("haplotypes"), kwargs.get("genotypes")
    if haplotypes is not None and genotypes is not None:
        raise ValueError("give haplotypes= or genotypes=, not both")
    phased = haplotypes is not None
    values = np.asarray(haplotypes if phased else genotypes)
    what = "haplotypes" if phased else "genotypes"
    if values.ndim != 2:
        raise ValueError(f"{what} must be a matrix (rows by SNPs), not of {values.ndim} dimensions")
    check_code_type(values, what)
    if not np.issubdtype(values.dtype, np.integer):
        if not np.all(np.isin(values[~np.isnan(values)] if values.dtype.kind == "f" else values,
                              (-1, 0, 1, 2))):
            raise ValueError(f"{what} must hold the codes 0, 1{', 2' if not phased else ''} "
                             "and -1 (missing)")
        values = np.where(np.isnan(values), -1, values) if values.dtype.kind == "f" else values
    low, high = (values.min(), values.max()) if values.size else (0, 0)
    if low < -1 or high > (1 if phased else 2):
        raise ValueError(f"{what} holds the value {low if low < -1 else high}: the codes are 0, 1"
                         f"{', 2' if not phased else ''} and -1 (missing)")
    values = values.astype(np.int8)
    rows, snps = values.shape
    if phased and rows % 2:
        raise ValueError(f"haplotypes has {rows} rows: two a sample, so an even number")
    samples_count = rows // 2 if phased else rows
    names = kwargs.get("snp_names")
    positions = kwargs.get("positions")
    if names is None or positions is None:
        raise ValueError(f"{what} needs snp_names= and positions= (one a SNP)")
    names = [str(n) for n in names]
    positions = array_positions(positions, names)
    chromosomes = kwargs.get("chromosomes")
    if chromosomes is None or isinstance(chromosomes, (str, int)):
        chromosomes = [str(chromosomes if chromosomes is not None else "")] * snps
    chromosomes = [str(c) for c in chromosomes]
    sample_ids = kwargs.get("sample_names")
    sample_ids = ([f"sample{k + 1}" for k in range(samples_count)] if sample_ids is None
                  else [str(s) for s in sample_ids])
    alleles = kwargs.get("alleles")
    if alleles is not None and any(_is_list(pair) is False or len(pair) != 2 for pair in alleles):
        raise ValueError("alleles is a list of pairs of texts (first allele, second), one a SNP")
    alleles = [("", "")] * snps if alleles is None else [(str(a), str(b)) for a, b in alleles]
    for label, column in (("snp_names", names), ("positions", positions),
                          ("chromosomes", chromosomes), ("alleles", alleles)):
        if len(column) != snps:
            raise ValueError(f"{label} has {len(column)} entries for {snps} SNPs")
    finished, last = set(), None
    for j, (chromosome, position) in enumerate(zip(chromosomes, positions)):
        if last is not None and chromosome == last[0] and position < last[1]:
            raise ValueError(f"positions: column {j + 1} ({names[j]}, {chromosome}:{position}) lies "
                             f"before column {j} ({last[0]}:{last[1]}) on its chromosome: the "
                             "columns go in position order")
        if last is not None and chromosome != last[0]:
            finished.add(last[0])
            if chromosome in finished:
                raise ValueError(f"chromosomes: column {j + 1} ({names[j]}) returns to chromosome "
                                 f"{chromosome}: each chromosome's columns lie together")
        last = (chromosome, position)
    if len(sample_ids) != samples_count:
        raise ValueError(f"sample_names has {len(sample_ids)} names for {samples_count} samples")
    check_sample_names(sample_ids)
    if samples is not None:
        wanted = set(str(s) for s in samples)
        keep = [k for k, s in enumerate(sample_ids) if s in wanted]
        if not keep:
            raise ValueError("samples names no sample of the arrays")
        rows_kept = [r for k in keep for r in ((2 * k, 2 * k + 1) if phased else (k,))]
        values = values[rows_kept]
        sample_ids = [sample_ids[k] for k in keep]
    data = _engine.ArrayInput()
    data.phased = phased
    data.values = np.ascontiguousarray(values)
    data.sample_ids = sample_ids
    data.names = names
    data.chromosomes = chromosomes
    data.positions = positions
    data.allele1 = [a for a, _ in alleles]
    data.allele2 = [b for _, b in alleles]
    return data, f"({'haplotype' if phased else 'genotype'} array)"


def analyse(**kwargs):
    """Runs one analysis and returns its Result (see the module's help)."""
    _check_keywords(kwargs)
    arrays = None
    lists = {}
    args = []
    with tempfile.TemporaryDirectory(prefix="quillmark-") as folder:
        given_inputs = [name for name in INPUTS if kwargs.get(name) is not None]
        uses_arrays = kwargs.get("haplotypes") is not None or kwargs.get("genotypes") is not None
        samples = kwargs.get("samples")
        if samples is not None and hasattr(samples, "columns"):
            samples = names_of_frame("samples", samples, "sample")
            kwargs = dict(kwargs, samples=samples)
        check_named_files(kwargs)
        if kwargs.get("progress") is not None and not callable(kwargs["progress"]):
            raise TypeError(f"progress must be callable (given each step's text), "
                            f"not {kwargs['progress']!r}")
        if uses_arrays:
            if given_inputs:
                raise ValueError(f"give either arrays or --{given_inputs[0]}, not both")
            arrays, label = _array_input(kwargs, list(samples) if samples is not None and
                                         _is_list(samples) else None)
            args += ["--vcf", label]
            if samples is not None and not _is_list(samples):
                raise ValueError("with arrays, samples= is a list of sample names")
        for keyword, option in OPTIONS.items():
            value = kwargs.get(keyword)
            if value is None or keyword == "out":
                continue
            if keyword == "samples" and uses_arrays:
                continue
            if option.kind == "flag":
                if not isinstance(value, (bool, np.bool_)):
                    raise TypeError(f"{keyword} is on or off (True or False), not {value!r}")
                if value:
                    args.append("--" + option.name)
                continue
            if keyword in _LIST_OPTIONS and _is_list(value):
                lists[keyword] = (names_of_frame(keyword, value) if hasattr(value, "columns")
                                  else [str(name).strip() for name in value])
                args += ["--" + option.name, f"(list of {len(lists[keyword])} names)"]
                continue
            if keyword == "samples" and _is_list(value):
                value = _write_lines(folder, "samples.txt", [str(s) for s in value])
            elif keyword in ("blocks_from", "populations") and not isinstance(
                    value, (str, os.PathLike)):
                value = _frame_file(folder, f"{keyword}.txt", value)
            if option.kind == "choice" and value not in option.choices:
                raise ValueError(f"{keyword}='{value}' is not one of {', '.join(option.choices)}")
            args += ["--" + option.name, _option_text(option, value)]
        # The engine's options always name an output prefix; the files are
        # written under one only by write() (or out=).
        args += ["--out", "quillmark"]
        session = _engine.run(args, arrays, lists.get("include_tags"),
                              lists.get("exclude_tags"), lists.get("evaluate"),
                              kwargs.get("progress"))
    result = Result(session, kwargs)
    for text in session.warnings:
        warnings.warn(text, QuillmarkWarning, stacklevel=2)
    if kwargs.get("out") is not None:
        result.write(kwargs["out"])
    return result


def _signature():
    parameters = [inspect.Parameter(o.keyword, inspect.Parameter.KEYWORD_ONLY, default=o.default)
                  for o in OPTIONS.values()]
    parameters += [inspect.Parameter(k, inspect.Parameter.KEYWORD_ONLY, default=None)
                   for k in _ARRAY_KEYWORDS + ("progress",)]
    return inspect.Signature(parameters)


analyse.__signature__ = _signature()


# Columns kept as text whatever they hold: chromosome names ("22", "X").
_TEXT_COLUMNS = {"chrom"}


def _column(texts, name=""):
    """A table column: whole numbers, then numbers, when every value reads as one or is
    "." (the tables' mark of no value, read as missing: pandas' nullable integers, or NaN);
    text else."""
    if name in _TEXT_COLUMNS:
        return np.array(texts, dtype=object)
    present = [t for t in texts if t != "."]
    if not present:
        return np.array(texts, dtype=object)
    try:
        whole = [int(t) for t in present]
    except (ValueError, OverflowError):
        whole = None
    if whole is not None:
        if len(present) == len(texts):
            return np.array(whole, dtype=np.int64)
        if _pandas is not None:
            return _pandas.array([None if t == "." else int(t) for t in texts], dtype="Int64")
    if any(t.strip().lower() in ("nan", "inf", "-inf", "infinity") for t in present):
        return np.array(texts, dtype=object)
    try:
        return np.array([np.nan if t == "." else float(t) for t in texts], dtype=np.float64)
    except ValueError:
        return np.array(texts, dtype=object)


def _table(path):
    """A TSV table of the program as a data frame (dict of arrays without pandas)."""
    with open(path) as file:
        lines = file.read().splitlines()
    header = lines[0].split("\t")
    rows = [line.split("\t") for line in lines[1:]]
    columns = {name: _column([row[i] for row in rows], name) for i, name in enumerate(header)}
    return _pandas.DataFrame(columns) if _pandas is not None else columns


def _log_table(text):
    """The log as rows of (section, line): each line under the '# ' heading before it."""
    sections, lines = [], []
    section = ""
    for line in text.splitlines():
        if line.startswith("# "):
            section = line[2:].split(" ")[0] if line[2:].startswith("input ") else line[2:]
            if section.startswith("quillmark ") or section.startswith("command: "):
                sections.append("header")
                lines.append(line[2:])
            continue
        sections.append(section)
        lines.append(line.strip())
    columns = {"section": np.array(sections, dtype=object), "line": np.array(lines, dtype=object)}
    return _pandas.DataFrame(columns) if _pandas is not None else columns


class Result:
    """What one analysis found: its tables, its log, and the ways to the rest."""

    def __init__(self, session, options):
        self._session = session
        self._options = {k: v for k, v in options.items() if k in OPTIONS}
        self._tables = None

    def _read_tables(self):
        if self._tables is None:
            with tempfile.TemporaryDirectory(prefix="quillmark-") as folder:
                prefix = os.path.join(folder, "tables")
                self._session.write(prefix, True)
                with open(prefix + ".log") as file:
                    log_text = file.read().replace(prefix, "PREFIX")
                self._tables = (_table(prefix + ".blocks.tsv"), _table(prefix + ".snps.tsv"),
                                log_text)
        return self._tables

    @property
    def blocks(self):
        """PREFIX.blocks.tsv: one row a block."""
        return self._read_tables()[0]

    @property
    def snps(self):
        """PREFIX.snps.tsv: one row a SNP of the input."""
        return self._read_tables()[1]

    @property
    def log_text(self):
        """The text of PREFIX.log, the prefix written PREFIX."""
        return self._read_tables()[2]

    @property
    def log(self):
        """PREFIX.log as rows of section and line."""
        return _log_table(self.log_text)

    @property
    def warnings(self):
        """The warnings of the analysis, as the log gives them."""
        return list(self._session.warnings)

    @property
    def samples(self):
        """The samples analysed, in input order."""
        return list(self._session.sample_ids)

    @property
    def kept_snps(self):
        """The names of the SNPs that passed the filter, the LD matrix's order."""
        return list(self._session.kept_names)

    def write(self, prefix):
        """Writes the files --out PREFIX writes (the options given to analyse decide
        which). Raises OSError naming the file when one can not be written."""
        for text in self._session.write(os.fspath(prefix), False):
            warnings.warn(text, QuillmarkWarning, stacklevel=2)

    def ld(self, measure="r2", max_kb=None):
        """The pair matrix of the kept SNPs (see quillmark.ld)."""
        if max_kb is None:
            max_kb = self._options.get("plot_max_kb", OPTIONS["plot_max_kb"].default)
        if int(max_kb) < 0:
            raise ValueError(f"max_kb must be 0 (every pair) or more, not {max_kb}")
        matrix = self._session.ld(measure, int(max_kb))
        if _pandas is None:
            return matrix
        names = self.kept_snps
        return _pandas.DataFrame(matrix, index=names, columns=names)

    def haplotypes(self, block):
        """The haplotypes of block (numbered from 1, as in the blocks table) over its SNPs,
        most frequent first: one column a SNP (1 allele 1, 2 allele 2, 0 missing, 3 of
        unknown phase) and their frequency."""
        if int(block) < 1:
            raise IndexError(f"block {int(block)} is not one of the blocks (numbered from 1)")
        rows = self._session.haplotypes(int(block))
        first, last = self._session.block_columns[int(block) - 1]
        names = self.kept_snps[first - 1:last]
        columns = {name: np.array([int(codes[i]) for codes, _ in rows], dtype=np.int8)
                   for i, name in enumerate(names)}
        columns["frequency"] = np.array([frequency for _, frequency in rows])
        return _pandas.DataFrame(columns) if _pandas is not None else columns

    def phased(self, names=False):
        """The phased haplotypes, two rows a sample by SNP, 0/1 (-1 missing): of every
        input SNP for genotypes (the phasing --write-phased writes), of the kept SNPs
        (missing alleles filled) for phased input. names=True also returns the SNPs'
        names."""
        matrix, snp_names = self._session.phased()
        return (matrix, list(snp_names)) if names else matrix


def _input_keyword(path):
    path = os.fspath(path)
    lower = path.lower()
    if lower.endswith((".vcf", ".vcf.gz", ".bcf", ".vcf.bgz")):
        return "vcf"
    if os.path.exists(path + ".bed"):
        return "bfile"
    if os.path.exists(path + ".ped"):
        return "ped"
    raise ValueError(f"{path}: not a VCF/BCF file nor the prefix of a PLINK fileset")


def ld(data=None, measure="r2", max_kb=None, **options):
    """The pairwise LD matrix of the kept SNPs: r-square (measure="r2") or |D'|
    ("dprime"), the program's own values (those of PREFIX.ld.tsv.gz), pairs farther
    apart than max_kb NaN (default: plot_max_kb, 500; 0: every pair on a chromosome).
    data: a Result, a VCF/BCF file or PLINK prefix, or None with arrays among the
    options; the other options go to analyse (with tags="none" unless given)."""
    if isinstance(data, Result):
        if options:
            raise TypeError("ld() of a Result takes no analysis options")
        return data.ld(measure, max_kb)
    if data is not None:
        options[_input_keyword(data)] = data
    options.setdefault("tags", "none")
    if max_kb is not None:
        options.setdefault("plot_max_kb", max_kb)
    return analyse(**options).ld(measure, max_kb)
