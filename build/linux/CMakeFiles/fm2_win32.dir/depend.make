# Empty dependencies file for fm2_win32.
# This may be replaced when dependencies are built.
