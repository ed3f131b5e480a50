"""Lists of names (include_tags, exclude_tags, evaluate, samples) given as a data frame."""


def names_of_frame(keyword, frame, column_name="snp"):
    """The names of a data frame's column column_name (snp), or of its one column. Raises TypeError
    naming keyword when the frame has several columns and none is snp (iterating it
    would give its column names, not the SNPs)."""
    columns = list(frame.columns)
    if column_name in columns:
        column = column_name
    elif len(columns) == 1:
        column = columns[0]
    else:
        raise TypeError(f"{keyword}: a data frame of {len(columns)} columns names no SNPs: "
                        f"give it a column {column_name}, or give one column")
    return [str(name).strip() for name in frame[column]]
