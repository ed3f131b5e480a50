"""A notebook in one script: the Python package on the bundled CEU data.

    python examples/notebook.py [DATA_FOLDER] [OUTPUT_FOLDER]

DATA_FOLDER holds ceph.phased.vcf.gz and ceph.vcf.gz (default: ../shared/data
beside the checkout); OUTPUT_FOLDER gets the picture and the files (default:
a new temporary folder). Each cell is a step one would run by hand.
"""

import os
import sys
import tempfile
from pathlib import Path

import matplotlib

matplotlib.use("Agg")  # no screen needed
import matplotlib.pyplot as plt
import numpy as np

import quillmark

data = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[1].parent / "shared" / "data"
out = Path(sys.argv[2]) if len(sys.argv) > 2 else Path(tempfile.mkdtemp(prefix="quillmark-notebook-"))
out.mkdir(parents=True, exist_ok=True)

# %% Blocks and tag SNPs of the phased haplotypes, every setting as the command line's.
steps = []
result = quillmark.analyse(vcf=str(data / "ceph.phased.vcf.gz"), blocks="gabriel", tags="capture",
                           progress=steps.append)
blocks, snps = result.blocks, result.snps
print(f"{len(blocks)} blocks, {int(blocks['tag_count'].sum())} tags over {len(result.kept_snps)} SNPs")
print("steps:", "; ".join(steps))
print(blocks.sort_values("snps", ascending=False).head(5)[["block", "first_snp", "last_snp", "snps", "tags"]])

# %% The longest block's haplotypes and their frequencies.
longest = int(blocks.loc[blocks["snps"].idxmax(), "block"])
print(result.haplotypes(longest))

# %% The LD matrix (r-square, pairs within 500 kb), drawn with the blocks marked.
r2 = result.ld("r2")
figure, axes = plt.subplots(figsize=(7, 6))
shown = axes.imshow(r2.to_numpy(), cmap="Reds", vmin=0, vmax=1, interpolation="nearest")
figure.colorbar(shown, ax=axes, label="r²")
index = {name: i for i, name in enumerate(r2.index)}
for first, last in zip(blocks["first_snp"], blocks["last_snp"]):
    a, b = index[first] - 0.5, index[last] + 0.5
    axes.plot([a, b, b, a, a], [a, a, b, b, a], color="black", linewidth=0.4)
axes.set_title(f"CEU chr22: {len(r2)} SNPs, {len(blocks)} blocks")
figure.savefig(out / "ld_r2.png", dpi=120)
print("picture:", out / "ld_r2.png")

# %% Score a panel: every fifth SNP, as --evaluate scores a list of names.
panel = result.kept_snps[::5]
scored = quillmark.analyse(vcf=str(data / "ceph.phased.vcf.gz"), evaluate=panel)
captured = (scored.snps["captured"] == "yes").mean()
print(f"a panel of {len(panel)} SNPs captures {captured:.1%} of the SNPs")

# %% The same data as arrays: the genotypes of ceph.vcf.gz as a samples-by-SNPs matrix.
genotypes = quillmark.analyse(vcf=str(data / "ceph.vcf.gz"))
haplotypes, names = genotypes.phased(names=True)
counts = haplotypes.reshape(-1, 2, haplotypes.shape[1]).sum(axis=1)
positions = genotypes.snps.set_index("snp").loc[names, "pos"].to_numpy()
again = quillmark.analyse(genotypes=counts, snp_names=names, positions=positions, chromosomes="22")
print(f"phased genotypes as an array: {len(again.blocks)} blocks")

# %% The files of the command line's --out PREFIX.
result.write(out / "ceph")
print("files:", ", ".join(sorted(p.name for p in out.glob("ceph.*"))))
