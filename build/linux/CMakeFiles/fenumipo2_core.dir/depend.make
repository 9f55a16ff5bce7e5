# Empty dependencies file for fenumipo2_core.
# This may be replaced when dependencies are built.
