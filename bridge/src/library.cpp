// libpathwright is the bridge archive linked whole; this file only gives the target a source.
