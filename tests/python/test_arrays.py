"""Arrays in give what the VCF of the same data gives; lists and frames
stand for the list files and tables."""

import numpy as np
import pandas as pd
import pytest

import quillmark
from conftest import INPUTS, read_vcf, run_cli


def vcf_arrays(path):
    samples, records, alleles = read_vcf(path)
    return dict(snp_names=[r[0] for r in records], chromosomes=[r[1] for r in records],
                positions=[r[2] for r in records], alleles=[(r[3], r[4]) for r in records],
                sample_names=samples), alleles


def assert_same_tables(ours, theirs):
    pd.testing.assert_frame_equal(ours.blocks, theirs.blocks)
    pd.testing.assert_frame_equal(ours.snps, theirs.snps)


@pytest.mark.parametrize("options", [{}, {"region": "22:15500000-16500000"},
                                     {"blocks": "four-gamete", "tags": "r2"},
                                     {"samples": ["NA06985", "NA06991", "NA06993", "NA06994",
                                                  "NA07000", "NA07019", "NA07022", "NA07029"]}])
def test_haplotype_array_is_the_phased_vcf(options):
    path = INPUTS["phased-vcf"][1]
    records, alleles = vcf_arrays(path)
    ours = quillmark.analyse(haplotypes=alleles, **records, **options)
    theirs = quillmark.analyse(vcf=str(path), **options)
    assert_same_tables(ours, theirs)
    np.testing.assert_array_equal(ours.ld("dprime", 0).to_numpy(), theirs.ld("dprime", 0).to_numpy())


@pytest.mark.parametrize("options", [{}, {"phase": "whole-first", "blocks": "four-gamete"}])
def test_genotype_array_is_the_unphased_vcf(options):
    path = INPUTS["vcf"][1]
    records, alleles = vcf_arrays(path)
    # Copies of the second allele: the sum of each sample's two rows, missing when either is.
    pairs = alleles.reshape(-1, 2, alleles.shape[1])
    genotypes = np.where((pairs < 0).any(axis=1), -1, pairs.sum(axis=1))
    ours = quillmark.analyse(genotypes=genotypes, **records, **options)
    theirs = quillmark.analyse(vcf=str(path), **options)
    assert_same_tables(ours, theirs)
    np.testing.assert_array_equal(ours.phased(), theirs.phased())


def test_phased_genotypes_are_those_of_the_phased_vcf_file(tmp_path):
    path = INPUTS["vcf"][1]
    result = quillmark.analyse(vcf=str(path), write_phased=True)
    result.write(tmp_path / "r")
    _, _, written = read_vcf(tmp_path / "r.phased.vcf.gz")
    matrix, names = result.phased(names=True)
    np.testing.assert_array_equal(matrix, written)
    # The phase keeps every genotype the input calls.
    _, records, alleles = read_vcf(path)
    assert names == [r[0] for r in records]
    ours = matrix.reshape(-1, 2, matrix.shape[1]).sum(axis=1)
    called = alleles.reshape(-1, 2, alleles.shape[1])
    known = (called >= 0).all(axis=1)
    assert known.mean() > 0.9
    np.testing.assert_array_equal(ours[known], called.sum(axis=1)[known])


def test_lists_and_frames_stand_for_files(tmp_path):
    path = str(INPUTS["phased-vcf"][1])
    first = quillmark.analyse(vcf=path)
    tags = first.snps[first.snps["tag"] == "yes"]["snp"].tolist()
    include, exclude = tags[:3], tags[3:6]
    (tmp_path / "in.txt").write_text("\n".join(include) + "\n")
    (tmp_path / "out.txt").write_text("\n".join(exclude) + "\n")
    (tmp_path / "panel.txt").write_text("\n".join(tags[::2]) + "\n")
    cases = [
        (dict(include_tags=include, exclude_tags=exclude),
         ["--include-tags", tmp_path / "in.txt", "--exclude-tags", tmp_path / "out.txt"]),
        (dict(evaluate=tags[::2]), ["--evaluate", tmp_path / "panel.txt"]),
    ]
    for options, args in cases:
        cli = run_cli(tmp_path, "--vcf", path, *args)
        ours = quillmark.analyse(vcf=path, **options)
        ours.write(tmp_path / "py")
        assert (tmp_path / "py.blocks.tsv").read_bytes() == (cli.parent / "r.blocks.tsv").read_bytes()
        assert (tmp_path / "py.snps.tsv").read_bytes() == (cli.parent / "r.snps.tsv").read_bytes()
    # The blocks of one run, given to another as a frame, as --blocks-from takes the file.
    given = quillmark.analyse(vcf=path, tags="r2", blocks_from=first.blocks)
    cli = run_cli(tmp_path, "--vcf", path, "--tags", "r2", "--blocks-from", str(cli.parent / "r.blocks.tsv"))
    assert given.blocks[["first_snp", "last_snp"]].values.tolist() == \
        first.blocks[["first_snp", "last_snp"]].values.tolist()
    pd.testing.assert_frame_equal(given.blocks, quillmark.analyse(vcf=path, tags="r2").blocks)


def test_populations_as_a_dict_or_frame(tmp_path):
    path = str(INPUTS["phased-vcf"][1])
    samples = quillmark.analyse(vcf=path, tags="none").samples
    labels = {s: ("A" if k % 2 else "B") for k, s in enumerate(samples)}
    (tmp_path / "pop.txt").write_text("".join(f"{s} {p}\n" for s, p in labels.items()))
    cli = run_cli(tmp_path, "--vcf", path, "--populations", tmp_path / "pop.txt")
    frame = pd.DataFrame({"sample": list(labels), "population": list(labels.values())})
    for given in (labels, frame):
        ours = quillmark.analyse(vcf=path, populations=given)
        ours.write(tmp_path / "py")
        assert (tmp_path / "py.blocks.tsv").read_bytes() == (cli.parent / "r.blocks.tsv").read_bytes()
