# Empty dependencies file for fm2_host.
# This may be replaced when dependencies are built.
