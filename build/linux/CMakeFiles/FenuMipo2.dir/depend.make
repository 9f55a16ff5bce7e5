# Empty dependencies file for FenuMipo2.
# This may be replaced when dependencies are built.
