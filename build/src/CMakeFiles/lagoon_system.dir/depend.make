# Empty dependencies file for lagoon_system.
# This may be replaced when dependencies are built.
