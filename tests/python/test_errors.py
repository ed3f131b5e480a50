"""Bad inputs and bad keywords raise Python exceptions with the program's
message; the engine runs without the interpreter's lock; progress reaches
the callback."""

import gzip
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import quillmark
from conftest import DATA, INPUTS, SIMULATOR


def small_arrays(**changes):
    data = dict(haplotypes=np.array([[0, 1, 0], [1, 0, 1], [0, 1, 1], [1, 1, 0]]),
                snp_names=["a", "b", "c"], positions=[100, 200, 300], chromosomes="1")
    data.update(changes)
    return data


def test_keywords_and_defaults_are_the_long_options():
    parameters = __import__("inspect").signature(quillmark.analyse).parameters
    defaults = {"blocks": "gabriel", "tags": "capture", "maf": 0.05, "tag_threshold": 0.8,
                "search_limit": 100000, "phase_method": "hmm", "plot": False, "region": None,
                "samples": None, "capture_kb": 250, "blocks_in": "pooled"}
    for keyword, default in defaults.items():
        assert parameters[keyword].default == default, keyword
    # Every option --help lists is a keyword.
    done = subprocess.run([__import__("conftest").BINARY, "--help"], capture_output=True, text=True)
    listed = {line.split()[0].split(",")[-1][2:].replace("-", "_")
              for line in done.stdout.splitlines() if line.startswith(("  --", "  -h,"))}
    listed -= {"help", "version"}
    assert len(listed) > 40
    assert listed <= set(parameters)


BAD = [
    # (keywords, exception, text the message holds)
    (dict(vcf="missing.vcf.gz"), (ValueError, OSError), "missing.vcf.gz"),
    (dict(bfile="nowhere/ceph"), (ValueError, OSError), "nowhere/ceph"),
    (dict(vcf="broken.vcf.gz"), ValueError, "broken.vcf.gz"),
    (dict(vcf=str(INPUTS["vcf"][1]), tag_treshold=0.5), TypeError, "tag_threshold"),
    (dict(vcf=str(INPUTS["vcf"][1]), maf=0.7), ValueError, "--maf"),
    (dict(vcf=str(INPUTS["vcf"][1]), maf="much"), TypeError, "maf"),
    (dict(vcf=str(INPUTS["vcf"][1]), blocks="gabriell"), ValueError, "gabriel"),
    (dict(vcf=str(INPUTS["vcf"][1]), plot="yes"), TypeError, "plot"),
    (dict(vcf=str(INPUTS["vcf"][1]), region="22:900-100"), ValueError, "region"),
    (dict(vcf=str(INPUTS["vcf"][1]), include_tags=["rs0000"]), ValueError, "rs0000"),
    (dict(vcf=str(INPUTS["vcf"][1]), tags="none", evaluate=["rs5993821"]), ValueError, "--tags none"),
    (dict(), ValueError, "no input"),
    (small_arrays(haplotypes=np.array([[0, 3, 0], [1, 0, 1]])), ValueError, "-1 (missing)"),
    (small_arrays(haplotypes=np.array([[0, 1, 0]])), ValueError, "even"),
    (small_arrays(snp_names=["a", "b"]), ValueError, "snp_names"),
    (small_arrays(positions=[300, 200, 100]), ValueError, "column 2 (b, 1:200)"),
    (small_arrays(chromosomes=["1", "2", "1"]), ValueError, "column 3 (c)"),
    (small_arrays(positions=None), ValueError, "positions"),
    (small_arrays(genotypes=np.zeros((2, 3))), ValueError, "not both"),
    # Positions as the VCF reader takes them: whole numbers from 1 up.
    (small_arrays(positions=[100, 200.5, 300]), ValueError, "column 2 (b) has the position 200.5"),
    (small_arrays(positions=[100, float("nan"), 300]), ValueError, "column 2 (b)"),
    (small_arrays(positions=[-300, -200, -100]), ValueError, "column 1 (a) has the position -300"),
    (small_arrays(positions=[0, 200, 300]), ValueError, "column 1 (a) has the position 0"),
    (small_arrays(positions=[2**64, 2**64 + 1, 2**64 + 2]), ValueError, "column 1 (a)"),
    (small_arrays(alleles=["A", "C", "G"]), ValueError, "pairs"),
    (small_arrays(haplotypes=np.array([["0", "1", "0"], ["1", "0", "1"]])), ValueError, "<U1"),
    (small_arrays(haplotypes=np.array([[0, 1j, 0], [1, 0, 1]])), ValueError, "complex"),
    (small_arrays(sample_names=["x", "x"]), ValueError, "sample x is named twice, samples 1 and 2"),
    (small_arrays(progress=5), TypeError, "progress must be callable"),
    (dict(vcf=str(INPUTS["vcf"][1]), evaluate="panel.txt"), FileNotFoundError,
     "can not read the SNP list panel.txt (evaluate)"),
    (dict(vcf=str(INPUTS["vcf"][1]), blocks_from="old.blocks.tsv"), FileNotFoundError,
     "old.blocks.tsv"),
    (dict(vcf=str(INPUTS["vcf"][1]), evaluate=__import__("pandas").DataFrame(
        {"chrom": ["22"], "pos": [1]})), TypeError, "evaluate: a data frame of 2 columns"),
]


@pytest.mark.parametrize("keywords,exception,text", BAD)
def test_bad_input_raises_with_the_message(tmp_path, monkeypatch, keywords, exception, text):
    monkeypatch.chdir(tmp_path)
    with gzip.open("broken.vcf.gz", "wt") as file:
        file.write("##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n"
                   "22\tten\trs1\tA\tG\t.\t.\t.\tGT\t0|1\n")
    with pytest.raises(exception) as raised:
        quillmark.analyse(**keywords)
    assert text in str(raised.value)


def test_unwritable_prefix_raises_oserror(tmp_path):
    result = quillmark.analyse(**small_arrays())
    (tmp_path / "file").write_text("")
    with pytest.raises(OSError) as raised:
        result.write(tmp_path / "file" / "r")
    assert "file" in str(raised.value)


def test_progress_reaches_the_callback_and_its_exception_the_caller():
    steps = []
    quillmark.analyse(vcf=str(INPUTS["vcf"][1]), progress=steps.append)
    assert any(step.startswith("blocks and tags over") for step in steps)

    def fails(text):
        raise KeyError("stop here")

    with pytest.raises(KeyError, match="stop here"):
        quillmark.analyse(vcf=str(INPUTS["vcf"][1]), progress=fails)


def test_the_engine_runs_without_the_interpreter_lock(tmp_path):
    path = tmp_path / "sim.vcf"
    subprocess.run([SIMULATOR, "--haplotypes", "2000", "--snps", "6000", "--missing", "0",
                    "--seed", "5", "--format", "vcf", "--out", str(path)],
                   check=True, capture_output=True)
    found = {}
    worker = threading.Thread(target=lambda: found.update(
        result=quillmark.analyse(vcf=str(path), tags="r2", threads=2)))
    ticks, gaps, last = 0, [], time.perf_counter()
    worker.start()
    while worker.is_alive():
        now = time.perf_counter()
        gaps.append(now - last)
        last = now
        ticks += 1
    worker.join()
    seconds = found["result"]._session.seconds
    assert seconds > 0.2
    # Held by the engine, the lock would stop this loop for the whole analysis.
    assert max(gaps) < seconds / 2, (max(gaps), seconds)


def test_the_notebook_example_runs_to_its_end(tmp_path):
    script = __import__("conftest").SOURCE / "examples" / "notebook.py"
    done = subprocess.run([sys.executable, str(script), str(DATA), str(tmp_path)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "ld_r2.png").stat().st_size > 1000
    assert (tmp_path / "ceph.blocks.tsv").exists()
    assert "captures" in done.stdout


def test_whole_numbered_float_positions_are_taken():
    # A pandas column of positions is often float64: 100.0 is the position 100.
    as_floats = quillmark.analyse(**small_arrays(positions=np.array([100.0, 200.0, 300.0])))
    assert list(as_floats.snps["pos"]) == [100, 200, 300]


def test_panel_as_a_data_frame_is_its_snp_column():
    pandas = pytest.importorskip("pandas")
    panel = ["rs5993821", "rs361944"]
    vcf = str(INPUTS["phased-vcf"][1])
    by_list = quillmark.analyse(vcf=vcf, evaluate=panel).snps
    for frame in (pandas.DataFrame({"chrom": ["22", "22"], "snp": panel}),
                  pandas.DataFrame({"name": panel})):
        by_frame = quillmark.analyse(vcf=vcf, evaluate=frame).snps
        assert list(by_frame["captured"]) == list(by_list["captured"])
    # Both listed SNPs are tags of the panel: they capture themselves.
    captured = by_list.set_index("snp")["captured"]
    assert captured["rs5993821"] == "yes" and captured["rs361944"] == "yes"


def test_bad_block_and_distance_of_a_result():
    result = quillmark.analyse(**small_arrays())
    with pytest.raises(IndexError):
        result.haplotypes(-1)
    with pytest.raises(ValueError, match="max_kb"):
        result.ld("r2", -5)


def test_samples_and_populations_as_pandas_are_the_list_and_the_dict():
    pandas = pytest.importorskip("pandas")
    vcf = str(INPUTS["phased-vcf"][1])
    chosen = ["NA06985", "NA06991", "NA06993"]
    by_list = quillmark.analyse(vcf=vcf, samples=chosen)
    by_frame = quillmark.analyse(vcf=vcf, samples=pandas.DataFrame({"sample": chosen}))
    assert by_frame.samples == chosen == by_list.samples
    everyone = quillmark.analyse(vcf=vcf, tags="none").samples
    groups = {name: "AB"[k % 2] for k, name in enumerate(everyone)}
    by_dict = quillmark.analyse(vcf=vcf, populations=groups).blocks
    by_series = quillmark.analyse(vcf=vcf, populations=pandas.Series(groups)).blocks
    assert by_series.equals(by_dict)
