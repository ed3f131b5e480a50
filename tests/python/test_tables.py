"""The module's tables and files against the command line's, on the bundled
data, for every block definition and every tag criterion."""

import csv
import gzip
import math

import numpy as np
import pytest

import quillmark

try:
    from pandas import NA as pd_NA
except ImportError:  # the tables are dicts of arrays without pandas
    pd_NA = None
from conftest import INPUTS, log_lines, run_cli

DEFINITIONS = ["gabriel", "four-gamete", "mean-dprime", "coverage", "plink"]
CRITERIA = ["coverage", "diversity", "r2", "pairwise", "capture", "none"]
# Every definition under the default criterion and every criterion under the
# default definition, on each input.
CASES = ([(name, d, "capture") for name in INPUTS for d in DEFINITIONS] +
         [(name, "gabriel", c) for name in INPUTS for c in CRITERIA if c != "capture"])


def assert_frame_is_file(frame, path):
    """Every cell of the frame reads as the file's text: the same text, or the number
    the text says."""
    with open(path, newline="") as file:
        rows = list(csv.reader(file, delimiter="\t"))
    assert list(frame.columns) == rows[0]
    assert len(frame) == len(rows) - 1
    for i, name in enumerate(rows[0]):
        column = frame[name].tolist()
        for value, row in zip(column, rows[1:]):
            text = row[i]
            if isinstance(value, str):
                assert value == text, (name, value, text)
            elif text == ".":
                assert value is None or value is pd_NA or math.isnan(value), (name, value)
            else:
                assert value == float(text), (name, value, text)


@pytest.mark.filterwarnings("ignore::quillmark.QuillmarkWarning")
@pytest.mark.parametrize("input_name,definition,criterion", CASES)
def test_tables_and_files_equal_the_command_line(tmp_path, input_name, definition, criterion):
    keyword, path = INPUTS[input_name]
    cli = run_cli(tmp_path, f"--{keyword}", path, "--blocks", definition, "--tags", criterion)
    result = quillmark.analyse(**{keyword: str(path)}, blocks=definition, tags=criterion)
    prefix = tmp_path / "py" / "r"
    result.write(prefix)
    for suffix in (".blocks.tsv", ".snps.tsv", ".qmk"):
        assert (prefix.parent / ("r" + suffix)).read_bytes() == (cli.parent / ("r" + suffix)).read_bytes()
    assert log_lines(prefix) == log_lines(cli)
    assert_frame_is_file(result.blocks, str(cli) + ".blocks.tsv")
    assert_frame_is_file(result.snps, str(cli) + ".snps.tsv")
    assert result.log["line"].tolist()[-2].startswith("capture" if criterion != "none" else "tags")


@pytest.mark.parametrize("input_name", list(INPUTS))
def test_every_file_of_the_outputs_is_written(tmp_path, input_name):
    keyword, path = INPUTS[input_name]
    flags = ["--plot", "--ld-table", "--html", "--write-phased", "--plink-files"]
    cli = run_cli(tmp_path, f"--{keyword}", path, *flags)
    result = quillmark.analyse(**{keyword: str(path)}, plot=True, ld_table=True, html=True,
                               write_phased=True, plink_files=True)
    prefix = tmp_path / "py" / "r"
    with pytest.warns(quillmark.QuillmarkWarning) if input_name == "phased-vcf" else _none():
        result.write(prefix)
    names = sorted(p.name for p in cli.parent.iterdir())
    assert sorted(p.name for p in prefix.parent.iterdir()) == names
    for name in names:
        if name.endswith(".log"):
            continue
        ours, theirs = (prefix.parent / name).read_bytes(), (cli.parent / name).read_bytes()
        if name.endswith(".gz"):
            ours, theirs = gzip.decompress(ours), gzip.decompress(theirs)
        if name.endswith((".svg", ".html")):
            # The picture's and the viewer's titles name the input and the prefix alike.
            ours = ours.replace(str(prefix).encode(), b"PREFIX")
            theirs = theirs.replace(str(cli).encode(), b"PREFIX")
        assert ours == theirs, name
        assert (prefix.parent / name).stat().st_mode == (cli.parent / name).stat().st_mode, name


class _none:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


@pytest.mark.parametrize("input_name,measure", [("phased-vcf", "r2"), ("phased-vcf", "dprime"),
                                                ("vcf", "r2"), ("bfile", "dprime")])
def test_ld_matrix_holds_the_ld_table(tmp_path, input_name, measure):
    keyword, path = INPUTS[input_name]
    cli = run_cli(tmp_path, f"--{keyword}", path, "--ld-table", "--plot-max-kb", "100")
    matrix = quillmark.ld(str(path), measure=measure, max_kb=100)
    names = list(matrix.index)
    index = {name: i for i, name in enumerate(names)}
    listed = np.zeros(matrix.shape, dtype=bool)
    with gzip.open(str(cli) + ".ld.tsv.gz", "rt") as file:
        reader = csv.DictReader(file, delimiter="\t")
        for row in reader:
            a, b = index[row["snp_a"]], index[row["snp_b"]]
            assert f"{matrix.iat[a, b]:.6f}" == row[measure]
            assert matrix.iat[a, b] == matrix.iat[b, a]
            listed[a, b] = listed[b, a] = True
    np.fill_diagonal(listed, True)
    # Pairs the table leaves out (farther apart than 100 kb) are NaN.
    assert np.isnan(matrix.to_numpy()[~listed]).all()
    assert not np.isnan(matrix.to_numpy()[listed]).any()


def test_out_writes_the_files_as_the_analysis_ends(tmp_path):
    path = str(INPUTS["vcf"][1])
    cli = run_cli(tmp_path, "--vcf", path, "--threads", "3", "--max-block-kb", "100")
    quillmark.analyse(vcf=path, threads=3, max_block_kb=100, out=str(tmp_path / "py" / "r"))
    for suffix in (".blocks.tsv", ".snps.tsv", ".qmk"):
        assert (tmp_path / "py" / ("r" + suffix)).read_bytes() == (cli.parent / ("r" + suffix)).read_bytes()
    assert log_lines(tmp_path / "py" / "r") == log_lines(cli)


def test_ld_of_a_result_and_of_every_pair():
    result = quillmark.analyse(vcf=str(INPUTS["phased-vcf"][1]))
    near = result.ld("r2")
    whole = result.ld("r2", max_kb=0)
    assert whole.shape == (len(result.kept_snps),) * 2
    assert not np.isnan(whole.to_numpy()).any()
    same = ~np.isnan(near.to_numpy())
    assert (near.to_numpy()[same] == whole.to_numpy()[same]).all()


def test_block_haplotypes_count_the_phased_rows():
    samples, records, alleles = __import__("conftest").read_vcf(INPUTS["phased-vcf"][1])
    result = quillmark.analyse(vcf=str(INPUTS["phased-vcf"][1]))
    blocks = result.blocks
    block = blocks.loc[blocks["snps"].idxmax()]
    table = result.haplotypes(int(block["block"]))
    names = [r[0] for r in records]
    snps = result.kept_snps[result.kept_snps.index(block["first_snp"]):
                            result.kept_snps.index(block["last_snp"]) + 1]
    assert list(table.columns) == snps + ["frequency"]
    # The haplotypes counted by hand from the VCF's rows (the file has no missing call).
    columns = alleles[:, [names.index(s) for s in snps]] + 1
    rows, counts = np.unique(columns, axis=0, return_counts=True)
    expected = {tuple(r): c / len(columns) for r, c in zip(rows, counts)}
    got = {tuple(r[:-1].astype(int)): r[-1] for r in table.to_numpy()}
    assert got.keys() == expected.keys()
    for key, frequency in expected.items():
        assert math.isclose(got[key], frequency, rel_tol=1e-6)
    assert table["frequency"].is_monotonic_decreasing


def test_without_pandas_the_tables_are_dicts_of_arrays(tmp_path):
    script = ("import sys; sys.modules['pandas'] = None\n"
              "import numpy as np, quillmark\n"
              f"r = quillmark.analyse(vcf={str(INPUTS['phased-vcf'][1])!r})\n"
              "b = r.blocks\n"
              "assert isinstance(b, dict) and isinstance(b['snps'], np.ndarray), type(b)\n"
              "assert b['snps'].dtype.kind == 'i' and b['tags'].dtype == object\n"
              "s = r.snps; gone = s['status'] != 'kept'\n"
              "assert gone.any() and np.isnan(s['r2_pairwise'][gone]).all()\n"
              "assert np.isnan(s['block'][gone]).all() and not np.isnan(s['block'][~gone]).any()\n"
              "assert isinstance(r.ld('r2'), np.ndarray)\n"
              "print(len(b['block']), ','.join(b))\n")
    done = __import__("subprocess").run([__import__("sys").executable, "-c", script],
                                        capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    count, columns = done.stdout.split()
    frame = quillmark.analyse(vcf=str(INPUTS["phased-vcf"][1])).blocks
    assert int(count) == len(frame) and columns.split(",") == list(frame.columns)


def test_numeric_columns_read_the_tables_dot_as_missing():
    # The SNPs the filter dropped have "." in every column of the kept SNPs.
    snps = quillmark.analyse(vcf=str(INPUTS["phased-vcf"][1])).snps
    gone = snps["status"] != "kept"
    assert gone.any() and (~gone).any()
    assert str(snps["block"].dtype) == "Int64" and snps["block"][gone].isna().all()
    assert snps["block"][~gone].notna().all()
    assert snps["r2_pairwise"].dtype == np.float64 and snps["r2_pairwise"][gone].isna().all()
    assert (snps["r2_pairwise"][~gone] >= 0).all() and snps["maf"].dtype == np.float64
    assert snps["tag"].dtype == object and set(snps["tag"][gone]) == {"."}
