"""Lists of SNP names (include_tags, exclude_tags, evaluate) given as a data frame."""


def names_of_frame(keyword, frame):
    """The names of a data frame's column snp, or of its one column. Raises TypeError
    naming keyword when the frame has several columns and none is snp (iterating it
    would give its column names, not the SNPs)."""
    columns = list(frame.columns)
    if "snp" in columns:
        column = "snp"
    elif len(columns) == 1:
        column = columns[0]
    else:
        raise TypeError(f"{keyword}: a data frame of {len(columns)} columns names no SNPs: "
                        "give it a column snp, or give one column")
    return [str(name).strip() for name in frame[column]]
