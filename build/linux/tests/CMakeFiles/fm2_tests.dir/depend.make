# Empty dependencies file for fm2_tests.
# This may be replaced when dependencies are built.
