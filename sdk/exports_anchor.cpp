// Anchors the shared library target; the exports live in the static archive.
