"""Settings of the genome-wide workflow: which files and chromosomes to run,
which program, and the program's long options taken from the config.

Standard library only. Every check that fails raises SettingsError with a
message for the user; the Snakefile turns it into a stop before any job runs.
"""

import math
import os
import re
import shlex
import shutil
import subprocess


class SettingsError(Exception):
    """A config that the workflow can not run: the message says why."""


# Config keys that belong to the workflow itself and are not passed on.
WORKFLOW_KEYS = {
    "vcf",             # one VCF/BCF (bgzipped and indexed), or a list of them
    "vcfs",            # a list of VCF/BCF files, one per chromosome
    "outdir",          # folder of every output
    "quillmark",       # path of the program
    "chromosomes",     # chromosomes to run, in the order of the genome tables
    "mem_mb",          # memory of a chromosome's job, in MB (in place of the estimate)
    "runtime",         # wall time of a chromosome's job, in minutes (for clusters)
    "beagle",          # command that runs Beagle
    "beagle_threads",  # threads of a phasing job
    "beagle_mem_mb",   # memory of a phasing job, in MB (in place of the estimate)
    "beagle_seed",     # Beagle's seed
    "threads",         # threads of a chromosome's job (passed as the program's --threads)
}

# Options that the workflow sets itself for each chromosome, or that make no
# sense in a run per chromosome.
WORKFLOW_SET_OPTIONS = {
    "vcf": "the input is given by vcf= or vcfs=",
    "bfile": "the workflow reads VCF/BCF files (vcf= or vcfs=)",
    "ped": "the workflow reads VCF/BCF files (vcf= or vcfs=)",
    "hap": "the workflow reads VCF/BCF files (vcf= or vcfs=)",
    "geno": "the workflow reads VCF/BCF files (vcf= or vcfs=)",
    "out": "the outputs go below outdir=",
    "chr": "the chromosomes are taken from the index or from chromosomes=",
    "region": "each job runs a whole chromosome; list them with chromosomes=",
    "help": "not an analysis setting",
    "version": "not an analysis setting",
}

TRUE_WORDS = {"true", "yes", "on"}
FALSE_WORDS = {"false", "no", "off"}


def option_name(key):
    """The program's long option of a config key: Snakemake's --config takes
    no dash in a key, so tag_threshold stands for --tag-threshold."""
    return str(key).replace("_", "-")


def as_list(value):
    """A config value that may be one item or a list, as a list of texts."""
    if value is None:
        return []
    if isinstance(value, (list, tuple)):
        return [str(v) for v in value]
    return [str(value)]


def program_options(config):
    """The program's arguments from every key that is not the workflow's own,
    as a list: key=value gives --key value; a flag is given as key=true and
    left out with key=false. `phase` is the workflow's when it says `beagle`
    and the program's otherwise."""
    arguments = []
    for key in config:
        value = config[key]
        if key in WORKFLOW_KEYS:
            continue
        if key == "phase" and str(value).lower() == "beagle":
            continue
        name = option_name(key)
        if name in WORKFLOW_SET_OPTIONS:
            raise SettingsError(f"config key '{key}' can not be used here: {WORKFLOW_SET_OPTIONS[name]}")
        if value is None:
            raise SettingsError(f"config key '{key}' has no value (a flag is given as {key}=true)")
        if isinstance(value, bool) or str(value).lower() in TRUE_WORDS | FALSE_WORDS:
            if value is True or str(value).lower() in TRUE_WORDS:
                arguments.append("--" + name)
            continue
        if isinstance(value, (list, dict)):
            raise SettingsError(f"config key '{key}' needs one value, not {value!r}")
        arguments += ["--" + name, str(value)]
    return arguments


def flag_set(config, key):
    """Whether a flag of the program (such as plot) is asked for."""
    value = config.get(key, config.get(key.replace("-", "_")))
    return value is True or str(value).lower() in TRUE_WORDS


def wants_beagle(config):
    return str(config.get("phase", "")).lower() == "beagle"


def find_program(config, checkout):
    """The program: quillmark=PATH, else quillmark on PATH, else build/quillmark
    of the checkout. Returns an absolute path."""
    given = config.get("quillmark")
    if given:
        path = shutil.which(str(given)) or str(given)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            raise SettingsError(f"quillmark={given}: no executable program there")
        return os.path.abspath(path)
    on_path = shutil.which("quillmark")
    if on_path:
        return os.path.abspath(on_path)
    built = os.path.join(checkout, "build", "quillmark")
    if os.path.isfile(built) and os.access(built, os.X_OK):
        return os.path.abspath(built)
    raise SettingsError(
        "quillmark not found: put it on PATH, build it in the checkout (build/quillmark) "
        "or give quillmark=PATH")


def check_options_known(program, arguments):
    """Stops before any job when an option is not in the program's --help, so a
    misspelt key fails once and not once per chromosome. When --help can not
    be read, the program itself judges each job's options."""
    try:
        done = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60,
                              stdin=subprocess.DEVNULL)
    except (OSError, subprocess.TimeoutExpired):
        return
    text = done.stdout + done.stderr
    listed = set(re.findall(r"--[A-Za-z0-9][A-Za-z0-9-]*", text))
    if "--out" not in listed:
        return
    for argument in arguments:
        if argument.startswith("--") and argument not in listed:
            raise SettingsError(
                f"{program} has no option {argument} (see {program} --help); "
                f"config keys are its long options without the dashes")


def index_chromosomes(path):
    """The chromosomes of an indexed VCF/BCF in index order, or None when the
    file has no index that bcftools or tabix can read."""
    for command in (["bcftools", "index", "-s", path], ["tabix", "-l", path]):
        try:
            done = subprocess.run(command, capture_output=True, text=True, timeout=300)
        except OSError:
            continue
        if done.returncode == 0 and done.stdout.strip():
            return [line.split("\t")[0] for line in done.stdout.splitlines() if line.strip()]
    return None


def index_record_counts(path):
    """Records per chromosome from the index's statistics ({} when unknown)."""
    try:
        done = subprocess.run(["bcftools", "index", "-s", path], capture_output=True, text=True,
                              timeout=300)
    except OSError:
        return {}
    counts = {}
    if done.returncode == 0:
        for line in done.stdout.splitlines():
            fields = line.split("\t")
            if len(fields) >= 3 and fields[2].isdigit():
                counts[fields[0]] = int(fields[2])
    return counts


def sample_count(path):
    """Samples of a VCF/BCF (0 when its header can not be read)."""
    try:
        done = subprocess.run(["bcftools", "query", "-l", path], capture_output=True, text=True,
                              timeout=300)
    except OSError:
        return 0
    return len(done.stdout.split()) if done.returncode == 0 else 0


def chromosome_inputs(config):
    """The chromosomes to run, in order, each with its input file:
    [(chromosome, file)]. From vcfs= (one file per chromosome) or vcf= (one
    file of any number of chromosomes); the chromosomes from chromosomes= or
    else from the files' indexes."""
    files = as_list(config.get("vcfs")) + as_list(config.get("vcf"))
    if not files:
        raise SettingsError("no input: give vcf=FILE (bgzipped, indexed) or vcfs=[FILE,...]")
    for path in files:
        if not os.path.exists(path):
            raise SettingsError(f"input {path} does not exist")
    wanted = as_list(config.get("chromosomes"))
    if len(set(wanted)) != len(wanted):
        raise SettingsError(f"chromosomes= lists a chromosome twice: {wanted}")

    indexed = {path: index_chromosomes(path) for path in files}
    if len(files) > 1 and wanted and len(wanted) == len(files) and \
            any(indexed[path] is None for path in files):
        # One file per chromosome, paired in the order given.
        return list(zip(wanted, files))
    found = []
    for path in files:
        chromosomes = indexed[path]
        if chromosomes is None:
            if len(files) == 1 and wanted:
                return [(chromosome, path) for chromosome in wanted]
            raise SettingsError(
                f"{path} has no index: index it (tabix -p vcf FILE or bcftools index FILE), "
                "or list the chromosomes in chromosomes=[...] (with vcfs=, one per file in order)")
        found += [(chromosome, path) for chromosome in chromosomes]
    where = {}
    for chromosome, path in found:
        if chromosome in where:
            raise SettingsError(f"chromosome {chromosome} is in both {where[chromosome]} and {path}")
        where[chromosome] = path
    if not wanted:
        return found
    missing = [chromosome for chromosome in wanted if chromosome not in where]
    if missing:
        raise SettingsError(f"chromosomes {', '.join(missing)} are in no index of {', '.join(files)}")
    return [(chromosome, where[chromosome]) for chromosome in wanted]


def cell_estimates(inputs):
    """Haplotype cells (records x haplotypes) per chromosome, estimated from the
    index's record counts and the header's samples; where the index holds no
    counts, from the file's size shared among its chromosomes (a bgzipped
    genotype column takes roughly a byte per 16 cells)."""
    by_file = {}
    for chromosome, path in inputs:
        by_file.setdefault(path, []).append(chromosome)
    estimates = {}
    for path, chromosomes in by_file.items():
        haplotypes = 2 * sample_count(path)
        counts = index_record_counts(path)
        size = os.path.getsize(path)
        compressed = path.endswith((".gz", ".bgz", ".bcf"))
        share = size * (16 if compressed else 0.5) / max(1, len(chromosomes))
        for chromosome in chromosomes:
            if chromosome in counts and haplotypes:
                estimates[chromosome] = counts[chromosome] * haplotypes
            else:
                estimates[chromosome] = int(share)
    return estimates


def program_mem_mb(cells, attempt=1):
    """Memory of a chromosome's job: a base for the program and its buffers,
    and 2 bytes a haplotype cell (eight times the packed matrix of 2 bits a
    cell: the input, the filtered copy and the stages' work on top). Doubled
    for each retry (--restart-times) after a job ran out of memory."""
    return int((256 + math.ceil(cells * 2 / 2**20)) * 2 ** (attempt - 1))


def beagle_mem_mb(cells, attempt=1):
    """Memory of a phasing job: the Java machine's base and 40 bytes a cell.
    Beagle 5.4 on 1,000 haplotypes x 20,000 SNPs (20 million cells) peaked
    at 2.3 GB when its heap was left at the Java default (a quarter of the
    machine) and finished within a 1.4 GB heap, which this gives."""
    return int((1024 + math.ceil(cells * 40 / 2**20)) * 2 ** (attempt - 1))


def quoted(arguments):
    return " ".join(shlex.quote(a) for a in arguments)
